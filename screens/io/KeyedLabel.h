// A name label of the IO panels whose editor hands each key to the panel
// first: Tab there moves on through the sockets or slots rather than to
// the panel's next field. A key the panel takes (set to 0) goes no further.
#pragma once

#include <functional>

#include "ui/kit/Indicators32.h"

class tKeyedLabel : public tKXLabel32 {
public:
  using tKXLabel32::tKXLabel32;
  std::function<void(char& Key)> OnEditorKey;

  void KeyPress(ui::TObject* Sender, char& Key) override {
    if (OnEditorKey) OnEditorKey(Key);
    if (Key) tKXLabel32::KeyPress(Sender, Key);
  }
};
