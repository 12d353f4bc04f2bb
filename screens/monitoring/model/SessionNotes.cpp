/*
 * Holds the one shared notes text, which starts out empty.
 */
#include "screens/monitoring/model/SessionNotes.h"

std::string SessionNotes;
