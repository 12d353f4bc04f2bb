// The strip screens over a console of two mono inputs with their modules,
// and the one input strip a test makes (freed after the test).
#pragma once

#include "core/model/Console.h"
#include "screens/strips/InputChannelForm.h"
#include "screens/strips/StripScreens.h"
#include "support/ConsoleFixture.h"

class tInputStripWorld : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    InstallStripScreens();
    tConsoleRec rec;
    rec.nInputs[0] = 2;
    Build(rec);
    TheConsole->CreateModules();
  }
  void TearDown() override {
    delete form;
    ConsoleWorld::TearDown();
  }
  TInputChannelForm* form = nullptr;
};
