/*
 * Defines the single store object that the header declares extern.
 */
#include "extcontrol/model/ExtControlStore.h"

tExtControlStore ExtControlStore;
