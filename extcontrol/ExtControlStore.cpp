/*
 * Defines the single external control store that the program shares.
 */
#include "extcontrol/ExtControlStore.h"

tExtControlStore ExtControlStore;
