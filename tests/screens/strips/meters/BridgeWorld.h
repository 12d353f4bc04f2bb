// A console for the meter forms and bridges: mono, stereo, three-leg and
// six-leg inputs, a stereo aux, a multi; the strip screens installed, a
// bank list, and helpers to find a channel and put a bank on a surface.
#pragma once

#include "core/model/Channel.h"
#include "core/model/ChannelBanks.h"
#include "core/model/Console.h"
#include "core/model/ConsoleLayout.h"
#include "screens/strips/StripScreens.h"
#include "support/ConsoleFixture.h"

class tBridgeWorld : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    InstallStripScreens();
    tConsoleRec rec;
    rec.nInputs[0] = 12;
    rec.nInputs[1] = 2;
    rec.nInputs[2] = 1;
    rec.nInputs[5] = 1;
    rec.nAuxes[1] = 1;
    rec.nMultiGroups = 1;
    Build(rec);
    TheConsole->CreateModules();
    if (!ChannelBanks) ChannelBanks = new tChannelBanks;
  }
  // The first input of a width.
  static tChannel* Input(int Width, int Nth = 0) {
    for (uint16_t id = 0x100; id < 0x200; ++id)
      if (tChannel* c = TheConsole->FindChannelID(id); c && c->StereoMode() == Width && Nth-- == 0) return c;
    return nullptr;
  }
  static tChannel* Multi() { return TheConsole->FindChannelID(0x1200); }
  // The multi takes these channels as members, in order.
  static void JoinMulti(std::initializer_list<tChannel*> Members) {
    uint8_t i = 0;
    for (tChannel* m : Members) {
      m->DataRec.MultiChannelID = Multi()->ID();
      m->DataRec.MultiChannelIndex = i++;
    }
  }
  // A bank of these channels (0 leaves a strip empty) in a slot of a
  // surface's layer.
  static tChannelBankRec* PutBank(int Surface, int Layer, int Row, std::initializer_list<uint16_t> IDs) {
    tChannelBankRec* bank = ChannelBanks->CreateBank(nullptr);
    int index = -1;
    for (int i = 0; i < ChannelBanks->Count(); ++i)
      if (ChannelBanks->Bank(i) == bank) index = i;
    size_t s = 0;
    for (uint16_t id : IDs) bank->ChannelIDs[s++] = id;
    ConsoleLayout.Section(Surface).BankSlots[size_t(Layer)][size_t(Row - 1)] = int16_t(index);
    return bank;
  }
};
