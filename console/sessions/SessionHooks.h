// What the session files call in the form kit above them: the progress box
// shown while a session, a mix pass or a library is read or written. Set
// where the main form starts (console/MasterForm). An unset entry shows
// nothing and the file operation runs the same.
//
// Every entry runs on the GUI thread.
#pragma once

#include <functional>
#include <string>

struct tSessionKitHooks {
  // Shows the progress box with the text; the bar runs from 0 to Range.
  std::function<void(const std::string& Text, int Range)> ShowProgress;
  // Moves the bar of the box shown, if any.
  std::function<void(int Position)> MoveProgress;
  // Closes the box, if any.
  std::function<void()> CloseProgress;
};
extern tSessionKitHooks SessionKitHooks;

// Its entries and who fills them: SessionHookOwners (core/lib/HookOwners.h).
