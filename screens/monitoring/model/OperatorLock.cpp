/*
 * Holds the one shared lock state, initially Setup with nothing refused.
 */
#include "screens/monitoring/model/OperatorLock.h"

tOperatorLock OperatorLock;
