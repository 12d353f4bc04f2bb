// A console of twelve inputs whose first bank stands on a fader bay (screen
// 1) over a main form, with the mouse wheel as the bay's touch-turn
// encoder: the world of the wheel tests, with and without a real window.
#pragma once

#include "console/ConsoleSettings.h"
#include "core/model/Console.h"
#include "core/modules/AudioModules.h"
#include "platform/sys/Messages.h"
#include "platform/ui/Forms.h"
#include "screens/strips/StripScreens.h"
#include "support/ConsoleFixture.h"
#include "surface/banks/SurfaceUnit.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/TouchForms.h"

class tWheelBayWorld : public consoletest::ConsoleWorld {
protected:
  void BuildBay() {
    IniSettings.MouseWheelTouchTurn = true;
    InstallStripScreens();
    InstallSurfaceForms();
    tConsoleRec rec;
    rec.nInputs[0] = 12;
    Build(rec);
    TheConsole->CreateModules();
    ScreenForms[0] = &main;
    surface = new tSurfaceForm(&main, 1);
    ScreenForms[1] = surface;
    surface->SwitchBank(1, 1);
  }
  void TearDown() override {
    if (ChannelFormHooks.SetTouchTurnControl) ChannelFormHooks.SetTouchTurnControl(1, nullptr, nullptr);
    delete surface;
    ScreenForms[0] = ScreenForms[1] = nullptr;
    IniSettings = tConsoleIniSettings();
    ChannelFormHooks = tChannelFormHooks();
    ConsoleWorld::TearDown();
  }
  // Touches the control of a strip at its middle, through the bay (the
  // touch hands the control over to the wheel).
  ui::TPoint Touch(tIndicator32* c) {
    const ui::TPoint o = c->Parent()->FormOrigin();
    const ui::TPoint p{o.X + c->Left() + c->Width() / 2, o.Y + c->Top() + c->Height() / 2};
    for (int state : {ui::tsTouch, ui::tsRelease}) {
      sys::TMessage m{ui::UM_TOUCHSCREEN, sys::WPARAM(state), ui::TouchPoint(p.X, p.Y), 0};
      surface->WndProc(m);
    }
    return p;
  }
  ui::TForm main{nullptr};
  tSurfaceForm* surface = nullptr;
};
