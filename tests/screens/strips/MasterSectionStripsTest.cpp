// The master section's own strips: the lower master strip by the kind of
// channel it shows and in its aux-to-master mode, and the control-room
// strip's keys, fader, LED and the surface-offline press and hold.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "OutputStripWorld.h"
#include "console/ConsoleBuilder.h"
#include "core/model/ConsoleLayout.h"
#include "core/model/Controller.h"
#include "core/model/ModelHooks.h"
#include "core/model/ModuleTypes.h"
#include "core/modules/ControlRoomModule.h"
#include "screens/strips/LowerMasterChannel.h"
#include "platform/gfx/Bitmap32.h"
#include "support/ReferenceImage.h"
#include "ui/kit/FaderFrame.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/Sliders32.h"

namespace {

// These tests drive two kinds of strip over the console that the base fixture builds. Some make
// their own strip, through Lower or as a local TControlRoomForm, while the session tests let
// CreateMasterSectionStrips fill the two global form pointers. Global hooks stand in for the
// surface and record what a strip assigns or lights, and the checks compare message headers, bound
// controllers and those records. TearDown frees both kinds of strip before the base fixture ends.
class MasterSectionStrips : public tOutputStripWorld {
protected:
  // Strips go before the base TearDown, because they are bound to channels and controllers of its
  // console. The hooks are global and hold lambdas that refer to a test's locals, so none may stay
  // set for the next test.
  void TearDown() override {
    delete LowerMasterChannelForm;
    LowerMasterChannelForm = nullptr;
    delete ControlRoomForm;
    ControlRoomForm = nullptr;
    delete lower;
    lower = nullptr;
    delete label;
    label = nullptr;
    ChannelFormHooks.AssignSurfaceSwitch = nullptr;
    ChannelFormHooks.AssignSurfaceFader = nullptr;
    ChannelFormHooks.SendSurfaceLED = nullptr;
    tOutputStripWorld::TearDown();
  }
  // Frees the strip of the previous call, so a pointer kept from that call is no longer valid. The
  // label is made once and shared by the successive strips; TearDown deletes it after the strip
  // that was given it.
  TLowerMasterChannelForm* Lower(tChannel* Channel) {
    delete lower;
    if (!label) label = new tKXLabel32(nullptr);
    lower = new TLowerMasterChannelForm(nullptr, label);
    lower->SetChannel(Channel);
    return lower;
  }
  TLowerMasterChannelForm* lower = nullptr;
  tKXLabel32* label = nullptr;
};

TEST_F(MasterSectionStrips, LowerMasterHeadersFollowTheChannelKind) {
  struct Case {
    uint8_t Group, Mode;
    // Expected message headers. The talkback row has the bare numbers 33, 8 and 3, which the other
    // rows pass through StripHeader with mtFader.
    uint32_t Fader, Total, Mute, Meter, Key;
  } cases[] = {
      {cgInputs1, 1, StripHeader(33, mtFader), StripHeader(8, mtFader), StripHeader(29, mtFader), 304,
       StripHeader(3, mtFader)},
      {cgAuxOutputs, 2, StripHeader(33, mtFader), StripHeader(8, mtFader), StripHeader(29, mtFader), 3648,
       StripHeader(3, mtFader)},
      {cgSolo, 2, StripHeader(33, mtFader), StripHeader(8, mtFader), StripHeader(29, mtFader), 3648,
       StripHeader(3, mtFader)},
      // The talkback input has no fader-type module and no mute.
      {cgTalkbackInput, 1, 33, 8, 0, 3648, 3},
  };
  for (const Case& c : cases) {
    tChannel* ch = Of(c.Group, c.Mode);
    ASSERT_NE(ch, nullptr) << int(c.Group);
    TLowerMasterChannelForm* f = Lower(ch);
    TFaderMuteFrame* m = f->MasterFaderMuteFrame;
    EXPECT_EQ(m->Fader->MessageHeader(), c.Fader) << int(c.Group);
    EXPECT_EQ(f->FaderTotReadout->MessageHeader(), c.Total) << int(c.Group);
    EXPECT_EQ(m->MuteButton1->MessageHeader(), c.Mute) << int(c.Group);
    EXPECT_EQ(m->InputMeter->MessageHeader(), c.Meter) << int(c.Group);
    EXPECT_EQ(m->LCDButton->MessageHeader(), c.Key) << int(c.Group);
    if (c.Group != cgTalkbackInput) {
      EXPECT_NE(TChannelForm::BoundController(m->Fader), nullptr) << int(c.Group);
    }
    // The name label the creator gave shows the channel's name.
    EXPECT_EQ(label->MessageHeader(), 511u);
  }
  // A 5.1 group's extra fader meters follow its legs.
  tChannel* group = Of(cgGroupOutputs, 6);
  TLowerMasterChannelForm* f = Lower(group);
  // Meters[0] is left out; the five extra meters are indices 1 to 5. The upper 16 bits of a header
  // carry the leg's buss, so with a BussID of 10 the values 10 to 14 pass. Only this range is
  // checked, not which meter has which leg.
  for (int i = 1; i <= 5; ++i) {
    tVMeter32* m = f->MasterFaderMuteFrame->Meters[size_t(i)];
    ASSERT_NE(m, nullptr) << i;
    const uint16_t leg = uint16_t(m->MessageHeader() >> 16);
    EXPECT_GE(leg, group->BussID()) << i;
    EXPECT_LE(leg, group->BussID() + 4) << i;
    EXPECT_NE(TChannelForm::BoundController(m), nullptr) << i;
  }
}

TEST_F(MasterSectionStrips, AuxToMasterDrivesOneSendOfTheChannel) {
  tChannel* input = Of(cgInputs1, 1);
  TLowerMasterChannelForm* f = Lower(input);
  tGroup* auxes = TheConsole->FindGroup(cgAuxOutputs);
  const uint32_t before = f->MasterFaderMuteFrame->Fader->MessageHeader();
  // Aux indices start at 0, so Count() is the first one out of range.
  f->SetAuxSend(input, auxes->Count());  // no such aux: nothing changes
  EXPECT_FALSE(f->AuxToMaster);
  EXPECT_EQ(f->MasterFaderMuteFrame->Fader->MessageHeader(), before);
  tChannel* aux = auxes->Channel(1);
  f->SetAuxSend(input, 1);
  EXPECT_TRUE(f->AuxToMaster);
  // The header packs the low byte of the aux ID from bit 16, the module type from bit 8 and the
  // parameter in the lowest byte. An aux ID of 0x0501 gives 0x00010000 plus the module type, and h
  // + 1 addresses parameter 1. The status label below uses the full ID instead, 0x0501 in the
  // upper half.
  const uint32_t h = uint32_t(uint8_t(aux->ID())) << 16 | uint32_t(mtAuxSend) << 8;
  EXPECT_EQ(f->MasterFaderMuteFrame->Fader->MessageHeader(), h + 1);
  EXPECT_EQ(f->MasterFaderMuteFrame->MuteButton1->MessageHeader(), h + 6);
  EXPECT_EQ(f->MasterFaderMuteFrame->StatusLabel->MessageHeader(), uint32_t(aux->ID()) << 16 | 3071u);
  EXPECT_NE(TChannelForm::BoundController(f->MasterFaderMuteFrame->Fader), nullptr);
}

TEST_F(MasterSectionStrips, TheSessionStartMakesAndPlacesBothStrips) {
  std::vector<std::pair<int, tIndicator32*>> switches;
  std::vector<std::pair<int, tIndicator32*>> faders;
  // Both hooks must be set before CreateMasterSectionStrips, since the assignments they record are
  // made during that call.
  ChannelFormHooks.AssignSurfaceSwitch = [&](int Surface, int Switch, tIndicator32* c) {
    if (Surface == 0) switches.push_back({Switch, c});
  };
  ChannelFormHooks.AssignSurfaceFader = [&](int Surface, int Fader, int, tIndicator32* c) {
    // Null controls are dropped here but kept for switches, so a switch cleared later reads as
    // null while a fader keeps its last real control.
    if (Surface == 0 && c) faders.push_back({Fader, c});
  };
  tChannel* group = Of(cgGroupOutputs, 6);
  // Decides which channel the lower master shows, so it is set before the strips are made.
  ConsoleLayout.MasterFaderChannelIDs[2] = group->ID();
  CreateMasterSectionStrips();
  ASSERT_NE(LowerMasterChannelForm, nullptr);
  ASSERT_NE(ControlRoomForm, nullptr);
  EXPECT_EQ(LowerMasterChannelForm->Channel, group);
  // The last assignment counts: a switch given first one control and then another yields the
  // second, and one never assigned yields null.
  auto onSwitch = [&](int Switch) -> tIndicator32* {
    tIndicator32* last = nullptr;
    for (const auto& [s, c] : switches)
      if (s == Switch) last = c;
    return last;
  };
  auto onFader = [&](int Fader) -> tIndicator32* {
    tIndicator32* last = nullptr;
    for (const auto& [n, c] : faders)
      if (n == Fader) last = c;
    return last;
  };
  // The lower master: fader 12 and the mute of strip 13.
  EXPECT_EQ(onFader(12), LowerMasterChannelForm->MasterFaderMuteFrame->Fader);
  EXPECT_EQ(onSwitch(35), LowerMasterChannelForm->MasterFaderMuteFrame->MuteButton1);
  // The control room: headphones on switch 50 and fader 14, return to
  // audio on 73, surface offline on 74.
  EXPECT_EQ(onSwitch(50), ControlRoomForm->HeadphoneMuteButton);
  EXPECT_EQ(onFader(14), ControlRoomForm->HeadPhoneLevel);
  EXPECT_EQ(onSwitch(73), ControlRoomForm->ReturnToAudioButton);
  EXPECT_EQ(onSwitch(74), ControlRoomForm->EngineOfflineButton);
  ASSERT_NE(ControlRoomModule, nullptr);
  EXPECT_EQ(TChannelForm::BoundController(ControlRoomForm->HeadPhoneLevel), ControlRoomModule->HeadphoneLevelControl);
  EXPECT_EQ(TChannelForm::BoundController(ControlRoomForm->ReturnToAudioButton),
            ControlRoomModule->ReturnToAudioControl);
}

// A session's close frees both strips before its channels go: a rebuilt
// console must not find the lower master still bound to a freed channel.
TEST_F(MasterSectionStrips, TheSessionCloseFreesBothStrips) {
  ConsoleLayout.MasterFaderChannelIDs[2] = Of(cgGroupOutputs, 6)->ID();
  CreateMasterSectionStrips();
  ASSERT_NE(LowerMasterChannelForm, nullptr);
  // Both globals must come back null as well as freed, or TearDown would delete the same strips
  // again.
  CloseSession();
  EXPECT_EQ(LowerMasterChannelForm, nullptr);
  EXPECT_EQ(ControlRoomForm, nullptr);
}

TEST_F(MasterSectionStrips, ReturnToAudioLightsItsLED) {
  std::vector<std::pair<int, bool>> leds;
  ChannelFormHooks.SendSurfaceLED = [&](int Surface, int LED, bool On) {
    if (Surface == 0) leds.push_back({LED, On});
  };
  // Declared after the list and the hook, so the strip is destroyed first, while what the hook
  // refers to still exists.
  TControlRoomForm f(nullptr);
  tKXButton32* b = f.ReturnToAudioButton;
  b->Touch(2, 2);
  b->Release();
  ASSERT_FALSE(leds.empty());
  // Compared with the key's own value instead of a fixed state: LED, key and controller must agree
  // whichever way the press switched it.
  EXPECT_EQ(leds.back(), std::make_pair(521, b->Value() != 0));
  EXPECT_EQ(ControlRoomModule->ReturnToAudioControl->NextValue, float(b->Value()));
}

// No real time passes: each PopupTimerEvent call plays one half-second tick, so one call is a
// short press and two are the full hold.
TEST_F(MasterSectionStrips, SurfaceOfflineNeedsAHold) {
  std::vector<std::string> boxes;
  ModelConsoleHooks.ShowInformation = [&](const std::string& Text, int, std::function<void()>) {
    boxes.push_back(Text);
  };
  TControlRoomForm f(nullptr);
  tKXButton32* b = f.EngineOfflineButton;
  tController* offline = ControlRoomModule->EngineOfflineControl;
  ASSERT_EQ(TChannelForm::BoundController(b), offline);
  offline->NextValue = 0;
  // A press let go after one half-second tick (700 ms) explains and
  // changes nothing.
  b->Touch(2, 2);
  f.PopupTimerEvent();
  b->Release();
  EXPECT_EQ(b->Value(), 0);
  EXPECT_EQ(offline->NextValue, 0);
  ASSERT_EQ(boxes.size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this tests the prefix and
  // leaves the rest of the text free.
  EXPECT_EQ(boxes[0].rfind("Surface Offline\r\n", 0), 0u);
  // The early release must also stop the timer, or later ticks would go on counting with the key
  // up.
  EXPECT_FALSE(f.PopupTimer.Enabled());
  // A second's hold switches the surface offline; the release says nothing.
  b->Touch(2, 2);
  f.PopupTimerEvent();
  f.PopupTimerEvent();
  EXPECT_EQ(b->Value(), 1);
  EXPECT_EQ(offline->NextValue, 1);
  b->Release();
  // Still the one box from the short press.
  EXPECT_EQ(boxes.size(), 1u);
  // Cleared here because the lambda refers to the local list and this fixture's TearDown does not
  // reset this hook.
  ModelConsoleHooks.ShowInformation = nullptr;
}

// A six-leg group is chosen so that the picture includes the extra fader meters.
TEST_F(MasterSectionStrips, Pictures) {
  TLowerMasterChannelForm* f = Lower(Of(cgGroupOutputs, 6));
  f->Show();
  f->PaintAll();
  EXPECT_TRUE(testsupport::MatchesReference(f->Surface(), "tests/screens/strips/reference", "lower_master_strip"));
  TControlRoomForm room(nullptr);
  room.Show();
  room.PaintAll();
  EXPECT_TRUE(testsupport::MatchesReference(room.Surface(), "tests/screens/strips/reference", "control_room_strip"));
}

}  // namespace
