// The channels' external-control module in a built console: its values
// never become engine messages; the partner type is refused unless the
// console has that partner and then sets the partner's start values;
// switching L-ISA on makes it the partner and shows the view, and the view
// brings the object frame onto the channel's strip; a stereo AFM object's
// legs follow each other; an L-ISA source's link follows its width.
#include <gtest/gtest.h>

#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/Module.h"
#include "core/model/ModelHooks.h"
#include "core/model/ControllerTexts.h"
#include "core/model/RTControl.h"
#include "core/modules/AudioModules.h"
#include "extcontrol/ExternalModule.h"
#include "extcontrol/frames/ExternalFrames.h"
#include "screens/strips/InputChannelForm.h"
#include "screens/strips/StripScreens.h"
#include "support/ConsoleFixture.h"
#include "support/ModelTestTree.h"

namespace {

class ExternalModule : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    InstallStripScreens();
    InstallExternalModules();
    BuildMonoAndStereo(mono, stereo);
  }
  static tController* Ext(tChannel* ch, uint8_t Parameter) {
    tModule* m = ch->FindModule(19, 0);
    return m ? m->FindController(0, Parameter) : nullptr;
  }
  tChannel* mono = nullptr;
  tChannel* stereo = nullptr;
};

TEST_F(ExternalModule, IsTheModelsExternalModuleAndSendsNothingToTheEngine) {
  ASSERT_NE(dynamic_cast<tExternalModule*>(mono->FindModule(19, 0)), nullptr);
  modeltest::tEngineCapture engine;
  // What the console build left queued goes first.
  ProcessQueuedInputs();
  engine.Take();
  for (uint8_t p : {10, 12, 14}) Ext(mono, p)->SetFromSurface(false, 0.8f);
  ProcessQueuedInputs();
  EXPECT_EQ(Ext(mono, 10)->OutputValue, 0.8f);
  // Only external controls changed: nothing at all went to the engine.
  EXPECT_TRUE(engine.Take().empty());
}

TEST_F(ExternalModule, APartnerTypeOnlyWhereTheConsoleHasThePartner) {
  tController* type = Ext(mono, 9);
  ConsoleRec.ExternalOptions = 0;
  type->SetFromSurfaceNow(false, etAFM);
  EXPECT_EQ(type->OutputValue, 0) << "AFM not enabled";
  EXPECT_EQ(mono->DataRec.ExternalControllers, 0);
  ConsoleRec.ExternalOptions = uint16_t(1u << etAFM);
  Ext(mono, 16)->SetOutputValue(true, false, 0.1f);
  type->SetFromSurfaceNow(false, etAFM);
  EXPECT_EQ(type->OutputValue, float(etAFM));
  EXPECT_EQ(mono->DataRec.ExternalControllers, 1u << etAFM);
  // The AFM start values.
  EXPECT_EQ(Ext(mono, 14)->OutputValue, 0.5f);
  EXPECT_EQ(Ext(mono, 16)->OutputValue, 0.875f);
  EXPECT_EQ(Ext(mono, 13)->OutputValue, 0);
  // A value the console derived itself keeps the object as it is.
  type->SetFromSurfaceNow(false, 0);
  Ext(mono, 16)->SetOutputValue(true, false, 0.1f);
  type->Changes |= 1u << 9;
  type->SetFromSurfaceNow(false, etAFM);
  EXPECT_EQ(Ext(mono, 16)->OutputValue, 0.1f);
}

TEST_F(ExternalModule, LISAOnShowsTheObjectFrameOnTheStrip) {
  ConsoleRec.ExternalOptions = uint16_t(1u << etLISA);
  auto* strip = new TInputChannelForm(nullptr, 1);
  strip->SetChannel(mono);
  EXPECT_EQ(strip->ExternalFrame, nullptr);
  Ext(mono, 7)->SetFromSurfaceNow(false, 1);
  EXPECT_EQ(Ext(mono, 9)->OutputValue, float(etLISA));
  EXPECT_EQ(Ext(mono, 8)->OutputValue, 1);
  EXPECT_EQ(mono->DataRec.ExternalControllers, kExternalViewShown | 1u << etLISA);
  ASSERT_NE(strip->ExternalFrame, nullptr);
  EXPECT_EQ(strip->ExternalFrame->Name, "LISAExternalFrame");
  // View off: the frame goes; L-ISA off: the partner and the view go.
  Ext(mono, 8)->SetFromSurfaceNow(false, 0);
  EXPECT_EQ(strip->ExternalFrame, nullptr);
  Ext(mono, 8)->SetFromSurfaceNow(false, 1);
  ASSERT_NE(strip->ExternalFrame, nullptr);
  Ext(mono, 7)->SetFromSurfaceNow(false, 0);
  EXPECT_EQ(Ext(mono, 9)->OutputValue, 0);
  EXPECT_EQ(strip->ExternalFrame, nullptr);
  EXPECT_EQ(mono->DataRec.ExternalControllers, 0);
  delete strip;
}

TEST_F(ExternalModule, ViewWithoutAPartnerStaysOff) {
  Ext(mono, 8)->SetFromSurfaceNow(false, 1);
  EXPECT_EQ(Ext(mono, 8)->OutputValue, 0);
  EXPECT_EQ(mono->DataRec.ExternalControllers & kExternalViewShown, 0);
}

TEST_F(ExternalModule, AStereoAFMObjectsLegsFollowEachOther) {
  ASSERT_NE(stereo, nullptr);
  ConsoleRec.ExternalOptions = uint16_t(1u << etAFM);
  struct {
    uint8_t From, To;
    bool Both;
  } pairs[] = {{13, 23, true}, {15, 25, true}, {16, 26, true}, {18, 28, true}, {17, 27, true}, {14, 29, false},
               {11, 21, true}};
  float v = 0.1f;
  for (const auto& p : pairs) {
    Ext(stereo, p.From)->SetFromSurfaceNow(false, v);
    EXPECT_EQ(Ext(stereo, p.To)->OutputValue, v) << int(p.From) << " to " << int(p.To);
    v += 0.1f;
    const float before = Ext(stereo, p.From)->OutputValue;
    Ext(stereo, p.To)->SetFromSurfaceNow(false, v);
    EXPECT_EQ(Ext(stereo, p.From)->OutputValue, p.Both ? v : before) << int(p.To) << " back to " << int(p.From);
    v += 0.1f;
  }
  // A mono channel's legs are its own.
  Ext(mono, 13)->SetFromSurfaceNow(false, 1);
  EXPECT_EQ(Ext(mono, 23)->OutputValue, 0);
}

TEST_F(ExternalModule, AnLISALinkFollowsTheWidthOfTheSource) {
  ASSERT_NE(stereo, nullptr);
  ConsoleRec.ExternalOptions = uint16_t(1u << etLISA);
  struct {
    tChannel* Channel;
    float Set, Want;
  } cases[] = {{stereo, 2, 3}, {stereo, 0, 1}, {stereo, 3, 3}, {mono, 3, 0}};
  for (const auto& c : cases) {
    Ext(c.Channel, 6)->SetFromSurfaceNow(false, c.Set);
    EXPECT_EQ(Ext(c.Channel, 6)->OutputValue, c.Want) << c.Set;
  }
}

}  // namespace

namespace {

TEST_F(ExternalModule, ThePartnersWordsForTheObjectsValues) {
  auto text = [&](uint8_t p, float v) {
    std::string t;
    Ext(mono, p)->GetStringValue(false, t, v);
    return t;
  };
  auto plain = [&](uint8_t p, float v) {
    std::string t;
    ControllerValueToText(Ext(mono, p)->Lib, t, v);
    return t;
  };
  ConsoleRec.ExternalOptions = uint16_t(1u << etLISA);
  EXPECT_EQ(text(10, 0.75f), plain(10, 0.5f)) << "pan reads from -1 to 1";
  EXPECT_EQ(text(20, 0.0f), plain(20, -1.0f));
  EXPECT_EQ(text(18, 0.0f), "OFF");
  EXPECT_EQ(text(28, 0.5f), "-6.0");
  EXPECT_EQ(text(14, 0.3f), plain(14, 0.3f));
  ConsoleRec.ExternalOptions = uint16_t(1u << etMeyer);
  mono->DataRec.MeyerExternalControlRec.Name = "Vox";
  mono->DataRec.MeyerExternalControlRec.SpaceMapAName = "Stage";
  mono->DataRec.MeyerExternalControlRec.SpaceMapBName = "Hall";
  mono->DataRec.MeyerExternalControlRec.TrajectoryName = "(unassigned)";
  EXPECT_EQ(text(20, 0.1f), "Vox");
  EXPECT_EQ(text(22, 0.1f), "Stage");
  EXPECT_EQ(text(24, 0.1f), "Hall");
  EXPECT_EQ(text(26, 0.1f), "(unassigned)");
  EXPECT_EQ(text(10, 0.3f), plain(10, 0.3f));
  ConsoleRec.ExternalOptions = 0;
  EXPECT_EQ(text(18, 0.0f), plain(18, 0.0f));
}

}  // namespace

namespace {

std::vector<std::pair<int, int>> Map() {
  std::vector<std::pair<int, int>> out;  // (object number, stereo)
  for (const tExternalChannelRec& r : ExtChannelList.Records()) out.push_back({r.ExtChannelNumber, r.Stereo});
  return out;
}

TEST_F(ExternalModule, TheMapFollowsTheObjectNumbers) {
  ExtChannelList.Clear();
  ConsoleRec.ExternalOptions = uint16_t(1u << etAFM);
  ASSERT_NE(stereo, nullptr);
  // A stereo AFM object: its right leg answers to the next number.
  Ext(stereo, 5)->SetFromSurfaceNow(false, 7);
  EXPECT_EQ(Map(), (std::vector<std::pair<int, int>>{{7, 0}, {8, 1}}));
  EXPECT_GE(ExtChannelList.FindChannelIndex(8, stereo), 0);
  Ext(stereo, 5)->SetFromSurfaceNow(false, 9);
  EXPECT_EQ(Map(), (std::vector<std::pair<int, int>>{{9, 0}, {10, 1}}));
  // Two channels on one number both answer to it.
  Ext(mono, 5)->SetFromSurfaceNow(false, 9);
  EXPECT_EQ(Map(), (std::vector<std::pair<int, int>>{{9, 0}, {9, 0}, {10, 1}}));
  EXPECT_GE(ExtChannelList.FindChannelIndex(9, mono), 0);
  EXPECT_GE(ExtChannelList.FindChannelIndex(9, stereo), 0);
  EXPECT_TRUE(tExternalModule::CheckIfExtChannelNumberInList(10));
  // Number 0: out of the map.
  Ext(mono, 5)->SetFromSurfaceNow(false, 0);
  EXPECT_EQ(ExtChannelList.FindChannelIndex(9, mono), -1);
  // The AFM mapping goes into the channel's records.
  Ext(stereo, 17)->SetFromSurfaceNow(false, 3);
  ASSERT_EQ(ExtChannelList.Records().size(), 2u);
  for (const tExternalChannelRec& r : ExtChannelList.Records()) EXPECT_EQ(r.AreaNumber, 3);
  // A channel that goes takes its records along.
  delete TheConsole;
  TheConsole = nullptr;
  EXPECT_TRUE(ExtChannelList.Records().empty());
}

}  // namespace
