/*
 * Defines the one store of the mix editor settings block.
 */
#include "automation/AutomationStore.h"

tAutomationStore AutomationStore;
