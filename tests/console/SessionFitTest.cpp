// Whether a session's structure fits this console before it is loaded: the
// type's buss limit with room over for its widest group, and never more
// busses than the engine gives once the console's own are counted in. A
// session the engine cannot build would otherwise come up with auxes or
// groups that carry nothing.
#include <gtest/gtest.h>

#include <string>

#include "console/ConsoleBuilder.h"
#include "console/sessions/SessionFile.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "support/MasterFormWorld.h"

namespace {

class SessionFit : public consoletest::MasterFormWorld {
protected:
  void TearDown() override {
    ConsoleType = kTarsine5ConsoleType;
    MasterFormWorld::TearDown();
  }
  static tConsoleRec Busses(int Auxes, int Groups, int Width = 1) {
    tConsoleRec r;
    r.nInputs[0] = 4;
    r.nAuxes[size_t(Width - 1)] = uint16_t(Auxes);
    r.nGroups[size_t(Width - 1)] = uint16_t(Groups);
    return r;
  }
  static bool Fits(const tConsoleRec& r) {
    tFileHeaderRec h;
    h.ConsoleRecBytes = ConsoleRecToBytes(r);
    return SessionFitsConsole(h);
  }
  // The console of that record as the program builds it; whether every aux
  // and group output found its engine buss.
  static bool BuildsWithEveryBuss(const tConsoleRec& r) {
    delete TheConsole;
    ConsoleRec = r;
    new tConsole(r, "", "", "", "", "", "", "", "");
    TheConsole->CreateModules();
    bool all = true;
    TheConsole->ForEachChannel([&all](tChannel* c) {
      if (IsBussOutputGroup(c->DataRec.ID >> 8) && c->nAudioChannel < 0) all = false;
    });
    return all && !ChannelGlobals.AllocationFailureTold;
  }
};

TEST_F(SessionFit, AuxesAndGroupsFitTheEnginesBussesBesideTheConsolesOwn) {
  struct {
    int Type, Auxes, Groups, Width;
    float Rate;
    int BussingMode;
    bool Fits;
  } cases[] = {
      // 256 engine busses at 48 kHz, four of them the console's.
      {kTarsine5ConsoleType, 126, 126, 1, 48000, 0, true},
      {kTarsine5ConsoleType, 127, 126, 1, 48000, 0, false},
      {kTarsine5ConsoleType, 128, 128, 1, 48000, 0, false},  // within the type's limit with its room over
      {kTarsine5ConsoleType, 63, 63, 2, 48000, 0, true},
      {kTarsine5ConsoleType, 64, 63, 2, 48000, 0, false},
      // At 96 kHz the bussing mode gives its own count, four kept back.
      {kTarsine5ConsoleType, 124, 124, 1, 96000, 3, true},
      {kTarsine5ConsoleType, 125, 124, 1, 96000, 3, false},
      // A type whose limit is below the engine's: its limit and the room for
      // its widest group (two when none is wider than stereo) decide.
      {19, 65, 65, 1, 48000, 0, true},
      {19, 66, 65, 1, 48000, 0, false},
      {19, 21, 22, 3, 48000, 0, true},  // 129: three over for the LCR groups
      {19, 22, 22, 3, 48000, 0, false},
  };
  for (const auto& c : cases) {
    ConsoleType = uint8_t(c.Type);
    tConsoleRec r = Busses(c.Auxes, c.Groups, c.Width);
    r.SampleFrequency = c.Rate;
    r.BussingMode = uint8_t(c.BussingMode);
    EXPECT_EQ(Fits(r), c.Fits) << "type " << c.Type << ": " << c.Auxes << " + " << c.Groups << " of width "
                               << c.Width << " at " << c.Rate;
  }
}

TEST_F(SessionFit, TheLargestSessionTakenIsBuiltWithABussForEveryAuxAndGroup) {
  const tConsoleRec largest = Busses(126, 126);
  ASSERT_TRUE(Fits(largest));
  EXPECT_TRUE(BuildsWithEveryBuss(largest));
  // What the type's limit alone would let through: the engine has no buss
  // for the last auxes, so the session is not taken.
  const tConsoleRec over = Busses(128, 128);
  EXPECT_FALSE(BuildsWithEveryBuss(over));
  EXPECT_FALSE(Fits(over));
}

TEST_F(SessionFit, InputsFitTheEnginesInputChannels) {
  tConsoleRec r = Busses(6, 6);
  r.nInputs[0] = 256;
  EXPECT_TRUE(Fits(r));
  r.nInputs[0] = 257;
  EXPECT_FALSE(Fits(r));
}

TEST_F(SessionFit, ASessionTooLargeForTheEngineIsNotLoadedAndTheRunningConsoleStays) {
  BuildsWithEveryBuss(Busses(128, 128));
  const std::string file = dir.file("over.ses");
  ASSERT_EQ(SaveSessionFile(file, fkind::Session), 0);
  ASSERT_TRUE(BuildsWithEveryBuss(Busses(2, 2)));
  const tConsole* running = TheConsole;
  EXPECT_EQ(LoadSession(file), sesres::NotTaken);
  EXPECT_EQ(TheConsole, running);
  EXPECT_EQ(TheConsole->FindChannelID(uint16_t(cgAuxOutputs << 8 | 2)), nullptr);
}

}  // namespace
