/*
 * Holds the shared registry as a function-local static, constructed on first call.
 */
#include "console/OpenPanels.h"

TOpenPanels& OpenPanels() {
  static TOpenPanels registry;
  return registry;
}
