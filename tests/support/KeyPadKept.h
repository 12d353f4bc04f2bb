// The keypad's mode and its show and hide hooks as they were when the
// object was made, put back when it goes: a test that starts the keypad as
// the program does leaves the next test the keypad it found.
#pragma once

#include <cstdint>

#include "ui/kit/Indicators32.h"
#include "ui/kit/KeyPad.h"

namespace testsupport {

struct tKeyPadKept {
  uint8_t Mode = KeyPadMode;
  TKeyPadShowProc Show = KeyPadShowHook;
  TKeyPadHideProc Hide = KeyPadHideHook;
  tKeyPadKept() = default;
  tKeyPadKept(const tKeyPadKept&) = delete;
  tKeyPadKept& operator=(const tKeyPadKept&) = delete;
  ~tKeyPadKept() {
    KeyPadMode = Mode;
    KeyPadShowHook = Show;
    KeyPadHideHook = Hide;
  }
};

}  // namespace testsupport
