#include "core/model/ConsoleRec.h"

tConsoleRec ConsoleRec;
