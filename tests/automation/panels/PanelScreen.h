// The main screen the automation panels open on in their tests: a form of
// the test's own as ScreenForms[0] at 1024 x 768, the command registry as
// the program has it once started, the commands passed to peers written
// down as "id/sub:index,value", and a panel's picture as painted there.
// A fixture takes it as a second base and calls its steps where its own
// set-up and tear-down need them.
#pragma once

#include <string>
#include <vector>

#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "core/engine/EngineHooks.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/ui/Forms.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/TouchForms.h"

namespace paneltest {

class PanelScreen {
protected:
  // A fresh command registry, past the program's start.
  static void StartCommands() {
    Initialising = false;
    FreeCommandList();
    EnsureCommandList();
    InitIndicators32();
  }
  static void EndCommands() {
    FreeCommandList();
    Initialising = true;
  }
  void ShowScreen() {
    ScreenForms[0] = &main;
    main.SetBounds(0, 0, 1024, 768);
    NetworkLayerHooks.SendCommand = [this](uint16_t id, uint16_t sub, int32_t index, int32_t value) {
      sent.push_back(std::to_string(id) + "/" + std::to_string(sub) + ":" + std::to_string(index) + "," +
                     std::to_string(value));
    };
  }
  void HideScreen() {
    ScreenForms[0] = nullptr;
    NetworkLayerHooks = {};
  }
  // The form f as the screen shows it.
  gfx::TBitmap32 Shot(ui::TForm* f) {
    main.PaintAll();
    gfx::TBitmap32 shot;
    shot.SetSize(f->Width(), f->Height());
    shot.CopyPixels(0, 0, f->BoundsRect(), main.Surface());
    return shot;
  }

  ui::TForm main{nullptr};
  std::vector<std::string> sent;
};

}  // namespace paneltest
