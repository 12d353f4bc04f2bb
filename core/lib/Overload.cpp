#include "core/lib/Overload.h"

#include <array>
#include <atomic>

#include "core/lib/Utils.h"
#include "platform/sys/Messages.h"

namespace {
std::array<std::atomic<bool>, 256> gOverloadPosted{};
}  // namespace

void PostOverload(uint8_t Code, int Param) {
  // Claiming the code's bit first makes the post happen once even when
  // several threads overflow at the same moment.
  if (gOverloadPosted[Code].exchange(true)) return;
  if (!sys::PostMessage(MainWindowHandle.load(), umOverload, sys::WPARAM(Code),
                        sys::LPARAM(Param)))
    gOverloadPosted[Code].store(false);  // not posted: a later call tries again
}

void ClearOverload(uint8_t Code) { gOverloadPosted[Code].store(false); }

static_assert(umOverload == sys::UM_OVERLOAD, "the main form handles the overload message");
