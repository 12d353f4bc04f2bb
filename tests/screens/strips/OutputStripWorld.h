// The output strips over a console of one mono aux, one stereo aux, a 5.1
// and a 7.1 group and two matrix outputs, each with its modules and leg
// channels.
#pragma once

#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/Group.h"
#include "screens/strips/OutputChannelForm.h"
#include "screens/strips/StripScreens.h"
#include "support/ConsoleFixture.h"

class tOutputStripWorld : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    InstallStripScreens();
    tConsoleRec rec;
    rec.nInputs[0] = 1;
    rec.nAuxes[0] = 1;
    rec.nAuxes[1] = 1;
    rec.nGroups[5] = 1;
    rec.nGroups[7] = 1;
    rec.nMatrixInputs = MatrixInputs;
    rec.nMatrixOutputs = 2;
    ChannelGlobals.VorneEnabled = PellarkModules;
    Build(rec);
    TheConsole->CreateModules();
  }
  void TearDown() override {
    delete form;
    form = nullptr;
    ConsoleWorld::TearDown();
  }
  // The first channel of a group with that width (nil when none).
  static tChannel* Of(uint8_t Group, uint8_t Mode) {
    tGroup* g = TheConsole->FindGroup(Group);
    for (int32_t i = 0; g && i < g->Count(); ++i)
      if (tChannel* c = g->Channel(i); (c->StereoMode() ? c->StereoMode() : 1) == Mode) return c;
    return nullptr;
  }
  // The strip the bank builder would make for the channel, bound to it.
  template <class F = TChannelForm>
  F* Strip(tChannel* Channel, bool Unfolded = false) {
    delete form;
    form = CreateOutputStripForm(nullptr, 1, Channel, Unfolded);
    if (form) form->SetChannel(Channel);
    return dynamic_cast<F*>(form);
  }
  TChannelForm* form = nullptr;
  // 32 matrix inputs and up leave the matrix outputs without talk.
  int MatrixInputs = 32;
  // The channels carry the Pellark modules.
  bool PellarkModules = false;
};
