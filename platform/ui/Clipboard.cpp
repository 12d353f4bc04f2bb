/*
 * Keeps the text last set here, and prefers the display's clipboard functions for reading when
 * they are set.
 */
#include "platform/ui/Clipboard.h"

namespace ui {

namespace {
std::string gText;
tSystemClipboard gSystem;
}  // namespace

std::string ClipboardText() { return gSystem.Get ? gSystem.Get() : gText; }

void SetClipboardText(const std::string& text) {
  gText = text;
  if (gSystem.Set) gSystem.Set(text);
}

void SetSystemClipboard(tSystemClipboard clipboard) { gSystem = std::move(clipboard); }

}  // namespace ui
