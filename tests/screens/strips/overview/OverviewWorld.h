// A console for the overview tiles and bank windows: twelve mono inputs,
// two stereo ones, a six-leg input, a stereo aux, a six-leg group, a
// control group, a soft channel and a multi; the strip screens installed
// and a bank list.
#pragma once

#include "core/model/Channel.h"
#include "core/model/ChannelBanks.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "screens/strips/StripScreens.h"
#include "support/ConsoleFixture.h"

class tOverviewWorld : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    InstallStripScreens();
    tConsoleRec rec;
    rec.nInputs[0] = 12;
    rec.nInputs[1] = 2;
    rec.nInputs[5] = 1;
    rec.nAuxes[1] = 1;
    rec.nGroups[5] = 1;
    rec.nControlGroups = 1;
    rec.nSoftChannels = 1;
    rec.nMultiGroups = 1;
    Build(rec);
    TheConsole->CreateModules();
    if (!ChannelBanks) ChannelBanks = new tChannelBanks;
  }
  void TearDown() override {
    for (uint8_t t : {uint8_t(1), uint8_t(5), uint8_t(6), uint8_t(16)})
      if (tGroup* g = tConsole::FindGroup(t)) g->OverviewOptions = 0;
    ConsoleWorld::TearDown();
  }
  // The first channel of a type and width.
  static tChannel* OfType(int Type, int Width = 0, int Nth = 0) {
    for (uint16_t id = uint16_t(Type << 8); id < uint16_t((Type + 1) << 8); ++id)
      if (tChannel* c = TheConsole->FindChannelID(id); c && (Width == 0 || c->StereoMode() == Width) && Nth-- == 0)
        return c;
    return nullptr;
  }
  static tChannel* Multi() { return TheConsole->FindChannelID(0x1200); }
  // The multi takes the first Count mono inputs as members.
  static void JoinMulti(int Count) {
    for (int i = 0; i < Count; ++i) {
      tChannel* m = OfType(1, 1, i);
      m->DataRec.MultiChannelID = Multi()->ID();
      m->DataRec.MultiChannelIndex = uint8_t(i);
    }
  }
  // Shows a controller's change on its screen objects, as the main form's
  // changed-controller service does.
  static void ShowChange(tController* c) {
    for (int i = 0; i < c->Tallys.Count(); ++i)
      if (c->Tallys[i].Kind == 0 && c->Tallys[i].Object) c->Tallys[i].Object->TallyChanged();
  }
  static void SetOutput(tController* c, float v) {
    ASSERT_NE(c, nullptr);
    c->OutputValue = v;
    c->Value = v;
    ShowChange(c);
  }
};
