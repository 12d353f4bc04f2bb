// The clipboard of the program: one text shared by every editor of the
// process. While a display is open the window system's clipboard is used
// instead, so that text moves between this program and others.
// GUI thread only.
#pragma once

#include <functional>
#include <string>

namespace ui {

std::string ClipboardText();
void SetClipboardText(const std::string& text);

// The display's clipboard while it is open; unset, the process-wide text.
struct tSystemClipboard {
  std::function<std::string()> Get;
  std::function<void(const std::string&)> Set;
};
void SetSystemClipboard(tSystemClipboard clipboard);

}  // namespace ui
