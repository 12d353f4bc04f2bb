/*
 * Tests of console effects, run against a message-recording engine: they create effects on
 * channels of the FX group, move controllers and compare the messages sent, while also following
 * the shared counts of engine channels and SHARC room. A controller change returns the messages it
 * caused, and Arrived hands over and empties what has gathered since, so a bare Arrived call
 * clears the ground before a measured step. Tap tempo and preset recalls take effect in
 * ServiceRTControls, which therefore has to run before their messages are read. The base fixture
 * builds the console and checks for leaked resources, a second one loads typed effects under a
 * hand-set tick count, and a third adds a screen for warning boxes and drives presets, commands
 * and cues.
 */
#include "screens/processing/FXModules.h"

#include "core/modules/ModuleEngineFixture.h"

#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "core/lib/Globals.h"
#include "screens/processing/FXFactory.h"
#include "screens/processing/FXPresets.h"
#include "screens/processing/model/Presets.h"
#include "snapshots/ConsoleSnapshot.h"
#include "snapshots/SnapshotList.h"
#include "screens/processing/FXResources.h"
#include "platform/sys/Messages.h"
#include "platform/ui/Forms.h"
#include "ui/kit/TouchForms.h"
#include "ui/kit/WarningForms.h"

namespace moduletest {
namespace {

// The module number that effect messages carry; messages with module 0 or 5 also appear around an
// effect load, so filters on parameter numbers often need this as well.
constexpr uint8_t kFX = 18;
// Base band words of the two kinds of engine effect. The low byte is free for an index, such as
// the tap, line or signal that a parameter belongs to.
constexpr uint16_t kSharcBand = 0x5000, kReverbBand = 0x6000;

class FXChannels : public ModuleEngine {
protected:
  // The resource counts, preset list and command list are globals that outlive a test, so they are
  // emptied before the install calls fill them again. The group can be looked up only after
  // BuildConsole, and the final Arrived drops the messages that building caused.
  void SetUp() override {
    ModuleEngine::SetUp();
    ClearFXResources();
    PresetsList.reset();
    FreeCommandList();
    InstallSharcFXResources();
    InstallFXModules();
    InstallFXPresets();
    BuildConsole();
    group = tConsole::FindGroup(cgFX);
    ASSERT_NE(group, nullptr);
    Arrived();
  }
  // Channels go first, from the last to the first, so that their effects hand back what they hold
  // while the console still stands. The counts checked at the end must then be zero; anything else
  // means that an effect kept a resource after its deletion.
  void TearDown() override {
    while (group && group->Count() > 0) Remove(group->Channel(group->Count() - 1));
    // The reboot test leaves this at 110, which would silence effect removal in the tests that
    // follow.
    ExitState = 0;
    ScreenLayerHooks.RequestSharcFXResources = nullptr;
    FreeCommandList();
    ModuleEngine::TearDown();
    PresetsList.reset();
    for (int c : FXResourceTypeCount) EXPECT_EQ(c, 0);
    EXPECT_EQ(SharcFXResourceManager(0).Resources[0].Reserved, 0);
    EXPECT_EQ(SharcFXResourceManager(1).Resources[0].Reserved, 0);
  }

  // An FX channel of the type, made as the effects rack makes one.
  tChannel* AddFX(int FXType, uint8_t Mode) {
    // The count doubles as the new channel's index, so IDs stay unique only while channels leave
    // from the end: with 0, 1 and 2 present, removing 0 would make the next one a second 2.
    const int index = group->Count();
    auto* c = tChannel::Create(group, uint16_t((cgFX << 8) + index), 0, Mode);
    group->Add(c);
    // The type travels as an offset from 20000 in one byte, so 20255 becomes 255, and types
    // outside 20000 to 20255 would wrap.
    c->Add(CreateModuleOfType(c, tControlID(0, mtFX, uint8_t(FXType - 20000), uint8_t(index), cgFX)));
    return c;
  }
  // Taking the channel off the group does not free it, so the delete is needed; it destroys the
  // effect too, which is when its engine channels and SHARC room come back.
  void Remove(tChannel* c) {
    group->Remove(c);
    delete c;
  }
  // Gives null for a null channel, for a channel without an effect and for an effect module of
  // another class, so tests can use it to ask whether an effect is there.
  static tFXModule* FX(tChannel* c) { return c ? dynamic_cast<tFXModule*>(c->FindModule(mtFX, 0)) : nullptr; }
  tGroup* group = nullptr;
};

TEST_F(FXChannels, TheTypeMapGivesClassResourceTypeAndEngineChannels) {
  // The rows build on each other, because no effect is removed in between. The first stereo delay
  // takes engine channels 0 and 1, the mono one 2, the next 3, the ten-tap 4 to 7, and so on,
  // while reverbs count from 128. Inserting or moving a row shifts First in the rows after it.
  struct {
    int Type;
    uint8_t Mode;
    int Resource;
    int Channels;
    int First;
    bool Reverb;
  } cases[] = {
      {20255, smStereo, 8, 2, 0, false}, {20255, smMono, 7, 1, 2, false}, {20254, smMono, 9, 1, 3, false},
      {20253, smMono, 11, 4, 4, false},  {20229, smStereo, 3, 2, 8, false}, {20151, smStereo, 66, 2, 128, true},
      {20175, smMono, 66, 2, 130, true}, {20247, smMono, 12, 2, 10, false},
  };
  for (const auto& k : cases) {
    tChannel* c = AddFX(k.Type, k.Mode);
    tFXModule* m = FX(c);
    ASSERT_NE(m, nullptr) << k.Type;
    EXPECT_EQ(m->EngineFXtype, k.Resource) << k.Type;
    EXPECT_EQ(m->SignalsAllocated, k.Channels) << k.Type;
    EXPECT_EQ(c->nAudioChannel, k.First) << k.Type;
    // The signal count follows the channel's mode, but the allocation follows the effect type: a
    // mono ten-tap delay has one signal and four engine channels, a mono reverb one signal and
    // two.
    EXPECT_EQ(m->nSignals, k.Mode == smStereo ? 2 : 1) << k.Type;
    EXPECT_EQ(dynamic_cast<tFXfReverbModule*>(m) != nullptr, k.Reverb) << k.Type;
    for (int e = k.First; e < k.First + k.Channels; ++e) EXPECT_TRUE(FXResourceUsed(e)) << k.Type;
  }
  EXPECT_EQ(FXResourceTypeCount[66], 2);
  EXPECT_EQ(FXResourceTypeCount[11], 1);
  // Six of the eight rows are SHARC effects; the two reverbs take no SHARC room.
  EXPECT_EQ(SharcFXResourceManager(0).Resources[0].Reserved, 6);
  // The lookup needs no effect to exist: it maps a type and a signal count to a resource type, and
  // some numbers, such as 20130 and 20240, give 0.
  EXPECT_EQ(FXResourceTypeOf(20001, 2), 4);
  EXPECT_EQ(FXResourceTypeOf(20060, 1), 5);
  EXPECT_EQ(FXResourceTypeOf(20110, 2), 6);
  EXPECT_EQ(FXResourceTypeOf(20130, 2), 0);
  EXPECT_EQ(FXResourceTypeOf(20240, 2), 0);
  // Removing one gives its channels and its SHARC room back.
  Remove(group->Channel(0));
  EXPECT_FALSE(FXResourceUsed(0));
  EXPECT_FALSE(FXResourceUsed(1));
  EXPECT_EQ(SharcFXResourceManager(0).Resources[0].Reserved, 5);
  // The mono delay of the same type counts under resource type 7, so 8 falls to zero although that
  // delay is still there.
  EXPECT_EQ(FXResourceTypeCount[8], 0);
}

TEST_F(FXChannels, AStereoTableReverbGetsSilencingTypeTableAndControllers) {
  AddFX(20157, smStereo);  // takes 128 and 129
  tChannel* c = AddFX(20151, smStereo);
  // Reverb messages count their channels from 128, so this effect's 130 and 131 appear below as
  // channels 2 and 3. The first reverb exists to make that offset visible.
  ASSERT_EQ(c->nAudioChannel, 130);
  tFXModule* m = FX(c);
  Arrived();
  const auto sent = Change(m->FindController(0, fxc::Resource), 20151.0f);
  ASSERT_GT(sent.size(), 10u);
  // Seven messages come before the table: the 0x19 switch, four zeroed values on module 5 and a
  // type word for each signal. The last six entries are already the start of the table, which is
  // why the loop below reads from index 7.
  const std::vector<tMsg> head{
      {0, 0x19, 0, 0, 0},
      {5, 60, kReverbBand, 2, W(0.0f)},
      {5, 1, kReverbBand, 2, W(0.0f)},
      {5, 60, kReverbBand, 3, W(0.0f)},
      {5, 1, kReverbBand, 3, W(0.0f)},
      {kFX, 0, kReverbBand, 2, 66},
      {kFX, 0, kReverbBand, 3, 66},
      {kFX, 0x11, kReverbBand, 2, 1},
      {kFX, 0x11, kReverbBand, 3, 1},
      {kFX, 0x35, kReverbBand, 2, 1},
      {kFX, 0x35, kReverbBand, 3, 1},
      {kFX, 0x34, kReverbBand, 2, 0},
      {kFX, 0x34, kReverbBand, 3, 0},
  };
  // Without enough messages the iterator arithmetic in the next check would run past the end.
  ASSERT_GE(sent.size(), head.size());
  EXPECT_EQ(std::vector<tMsg>(sent.begin(), sent.begin() + long(head.size())), head);
  // The whole table went, pair for pair, before the controllers.
  const std::vector<uint32_t>& t = *FXParameterTable(20151);
  // The pairs start at index 0 and one word is left over, so that word is the last one in the
  // table.
  const size_t pairs = (t.size() - 1) / 2;
  EXPECT_GE(pairs, 220u);
  EXPECT_LE(pairs, 256u);
  ASSERT_GE(sent.size(), 5 + 2 + pairs);
  for (size_t i = 0; i < pairs; ++i) {
    const tMsg& s = sent[7 + i];
    // The first word of a pair is an address: bits 0 to 7 hold the parameter, 16 to 23 the low
    // byte of the band and 24 to 27 the signal. A word 0x01000011 means parameter 0x11 on band
    // 0x6000 for signal 1, which is channel 3 here. The second word is the data, sent unchanged.
    const uint32_t a = t[2 * i];
    EXPECT_EQ(s.Module, kFX) << i;
    EXPECT_EQ(s.Parameter, a & 0xFF) << i;
    EXPECT_EQ(s.Band, kReverbBand | (a >> 16 & 0xFF)) << i;
    EXPECT_EQ(s.Channel, 2 + (a >> 24 & 0xF)) << i;
    EXPECT_EQ(s.Data, t[2 * i + 1]) << i;
  }
  // Then the controllers below 48 (mix on 49 and 50, the er level as a
  // gain), and last the effect is heard again.
  const std::vector<tMsg> rest(sent.begin() + long(7 + pairs), sent.end());
  const tController* mix = m->FindController(0, fxc::Mix);
  ASSERT_NE(mix, nullptr);
  // The mix is a percentage split into two shares that add up to 1: at 30 percent, 49 would get
  // 0.3 and 50 would get 0.7. The search below wants these four messages next to each other and in
  // this order.
  const std::vector<tMsg> mixes{{kFX, 49, kReverbBand, 2, W(mix->OutputValue / 100.0f)},
                                {kFX, 50, kReverbBand, 2, W(1.0f - mix->OutputValue / 100.0f)},
                                {kFX, 49, kReverbBand, 3, W(mix->OutputValue / 100.0f)},
                                {kFX, 50, kReverbBand, 3, W(1.0f - mix->OutputValue / 100.0f)}};
  // With two arguments the filter looks at the parameter alone; with three it also checks the
  // module.
  EXPECT_EQ(Only(rest, 49).size(), 2u);
  EXPECT_NE(std::search(rest.begin(), rest.end(), mixes.begin(), mixes.end()), rest.end());
  const tController* er = m->FindController(0, 46);
  ASSERT_NE(er, nullptr);
  EXPECT_EQ(Only(rest, 46).at(0).Data, W(DBToGain(er->OutputValue)));
  // The mirror of the first five messages of the load, with ones for zeros. It has to come last,
  // or the effect would be heard while its parameters were still changing.
  const std::vector<tMsg> unsilence{{0, 0x19, 0, 0, 1},
                                    {5, 60, kReverbBand, 2, W(1.0f)},
                                    {5, 1, kReverbBand, 2, W(1.0f)},
                                    {5, 60, kReverbBand, 3, W(1.0f)},
                                    {5, 1, kReverbBand, 3, W(1.0f)}};
  ASSERT_GE(rest.size(), unsilence.size());
  EXPECT_EQ(std::vector<tMsg>(rest.end() - long(unsilence.size()), rest.end()), unsilence);
  EXPECT_EQ(m->ResourceID, 20151);
}

// The reverb is the first one, so its engine channel 128 is sent as 0. Channel 1 must not appear,
// although a mono reverb has two engine channels allocated.
TEST_F(FXChannels, AMonoReverbSendsTheRightSignalsPairsToItsOnlySignal) {
  tChannel* c = AddFX(20163, smMono);
  tFXModule* m = FX(c);
  Arrived();
  const auto sent = Change(m->FindController(0, fxc::Resource), 20163.0f);
  // One type word (mono), and every table pair on signal 0.
  EXPECT_EQ(Only(sent, kFX, 0).size(), 1u);
  const auto sixteen = Only(sent, 0x11);
  // The table sets 0x11 for both signals. A mono effect drops neither pair but redirects the
  // second one to channel 0, hence two messages.
  ASSERT_EQ(sixteen.size(), 2u);
  for (const tMsg& s : sixteen) EXPECT_EQ(s.Channel, 0);
  for (const tMsg& s : sent) EXPECT_EQ(s.Channel, 0) << s;
}

TEST_F(FXChannels, ResendSilencesClearsAndSetsTheTypeAgain) {
  tChannel* c = AddFX(20255, smStereo);
  tFXModule* m = FX(c);
  // This first load is returned here and ignored, so what is read after the resend comes from the
  // resend alone.
  Change(m->FindController(0, fxc::Resource), 20255.0f);
  m->ResendControllers();
  const auto sent = Arrived();
  const auto types = Only(sent, 0);
  // Cleared first, then the type again: SHARC effects on section 5.
  std::vector<tMsg> fxTypes;
  for (const tMsg& s : types)
    if (s.Module == kFX) fxTypes.push_back(s);
  // A SHARC effect gets one type word even in stereo, where a reverb gets one per signal. Type 0
  // clears the effect, and 8 is the resource type of the stereo delay.
  EXPECT_EQ(fxTypes, (std::vector<tMsg>{{kFX, 0, kSharcBand, 0, 0}, {kFX, 0, kSharcBand, 0, 8}}));
}

// The first reverb holds reverb channels 0 and 1, the second 2 and 3. Removing the first must send
// type 0 on both its channels and end by switching the sound on again. With ExitState at 110
// nothing is sent, yet the teardown still expects the resource counts to reach zero.
TEST_F(FXChannels, RemovalClearsTheEngineTypeExceptWhenClosingForAReboot) {
  tChannel* a = AddFX(20158, smStereo);
  tChannel* b = AddFX(20159, smStereo);
  Change(FX(a)->FindController(0, fxc::Resource), 20158.0f);
  Change(FX(b)->FindController(0, fxc::Resource), 20159.0f);
  Remove(a);
  auto sent = Arrived();
  std::vector<tMsg> types;
  for (const tMsg& s : Only(sent, 0))
    if (s.Module == kFX) types.push_back(s);
  EXPECT_EQ(types, (std::vector<tMsg>{{kFX, 0, kReverbBand, 0, 0}, {kFX, 0, kReverbBand, 1, 0}}));
  EXPECT_EQ(sent.back(), (tMsg{0, 0x19, 0, 0, 1}));
  ExitState = 110;
  Remove(b);
  EXPECT_TRUE(Arrived().empty());
}

TEST_F(FXChannels, TypeChangesAreAllowedWhenTheRoomIsThere) {
  // Same resource type: always.
  EXPECT_TRUE(CanChangeFXType(20155, 2, 20151));
  // A current type of 0 stands for a channel that has no effect yet, so no room is credited to the
  // change.
  EXPECT_TRUE(CanChangeFXType(20255, 2, 0));
  // Pitch shifters fill both SHARCs' MEM1 at five each.
  for (int k = 0; k < 10; ++k) AddFX(20239, smStereo);
  EXPECT_EQ(SharcFXResourceManager(0).Resources[size_t(SharcFXResourceManager(0).IndexOfEffectType(13))].Reserved, 5);
  // Replacing an enhancer frees no pitch shifter room, so the change is refused although the
  // channel already has an effect.
  EXPECT_FALSE(CanChangeFXType(20234, 2, 20229));
  EXPECT_TRUE(CanChangeFXType(20229, 2, 20255)) << "an enhancer still fits";
  // Table reverbs: 16 stereo ones fill the reverb processor.
  for (int k = 0; k < 15; ++k) AddFX(20151, smStereo);
  // Fifteen stereo reverbs hold 30 reverb channels and a sixteenth still fits; once it is added, a
  // further one is refused.
  EXPECT_TRUE(CanChangeFXType(20160, 2, 0));
  AddFX(20151, smStereo);
  EXPECT_FALSE(CanChangeFXType(20160, 2, 0));
  // Giving up a SHARC effect does not help on the reverb processor, while giving up a table
  // reverb, as in the next line, frees the pair that is needed.
  EXPECT_FALSE(CanChangeFXType(20160, 2, 20255));
  EXPECT_TRUE(CanChangeFXType(20160, 2, 20151));
  // 48 effects: nothing new whatever its kind.
  Remove(group->Channel(group->Count() - 1));
  while (group->Count() < MaxEffects) AddFX(20255, smMono);
  // At the maximum count a new effect is refused, but a replacement leaves the count as it was and
  // passes.
  EXPECT_FALSE(CanChangeFXType(20255, 1, 0));
  EXPECT_TRUE(CanChangeFXType(20255, 1, 20255));
}

// An effect can obtain an engine channel and still be denied SHARC room. SharcReserved records
// which happened, and removal has to go by it: giving back room that was never taken would bring
// the count for the five others down to 4.
TEST_F(FXChannels, AnEffectWhoseSharcReservationWasRefusedGivesBackNothing) {
  for (int k = 0; k < 5; ++k) AddFX(20239, smStereo);  // SHARC 0 full for pitch shifters
  auto& m0 = SharcFXResourceManager(0);
  // The engine still offers it, so the search places a sixth on SHARC 0
  // where the console's budget refuses it.
  ModelScreenHooks.IsFXTypeAvailable = [](int Dsp, uint16_t) { return Dsp == 0; };
  tChannel* extra = AddFX(20239, smStereo);
  InstallSharcFXResources();
  ASSERT_GE(extra->nAudioChannel, 0);
  // A channel below 64 shows that the effect was placed on SHARC 0, the one that is already full.
  ASSERT_LT(extra->nAudioChannel, 64);
  EXPECT_FALSE(FX(extra)->SharcReserved);
  const int32_t used = m0.ProcessingUsed;
  Remove(extra);
  EXPECT_EQ(m0.ProcessingUsed, used) << "the five that hold room keep it";
  EXPECT_EQ(m0.Resources[0].Reserved, 5);
}


// The kinds: what each sends for its controllers.
class FXKinds : public FXChannels {
protected:
  // Tap tests set the tick count by hand, so the running value is kept for the teardown. Clearing
  // LastTapTime stops a tap of an earlier test from counting as the start of an interval.
  void SetUp() override {
    FXChannels::SetUp();
    savedTick = TickCount.load();
    LastTapTime = 0;
  }
  void TearDown() override {
    TickCount = savedTick;
    LastTapTime = 0;
    FXChannels::TearDown();
  }
  // Creates an effect, loads its type and drops the messages of the load, so the next change is
  // seen alone. It can return null, since a fatal assertion is not possible in a function that
  // returns a value; callers check the pointer before relying on it.
  template <class T>
  T* Kind(int FXType, uint8_t Mode) {
    tChannel* c = AddFX(FXType, Mode);
    auto* m = dynamic_cast<T*>(FX(c));
    EXPECT_NE(m, nullptr) << FXType;
    if (m) Change(m->FindController(0, fxc::Resource), float(FXType));
    Arrived();
    return m;
  }
  // Builds the expected message of a SHARC effect. The signal is added to the effect's engine
  // channel, without the offset that reverbs need, so this does not suit reverb messages. Data is
  // the raw word: floats go in as their bits, integers as they are.
  static tMsg At(const tFXModule* m, uint8_t Parameter, int Band, int Signal, uint32_t Data) {
    const tChannel* c = AsChannel(m->Parent);
    return {kFX, Parameter, uint16_t(kSharcBand | Band), uint16_t(c->nAudioChannel + Signal), Data};
  }
  uint32_t savedTick = 0;
};

TEST_F(FXKinds, TapsOnADelaysTempoSetItsDelay) {
  auto* d = Kind<tFXSimpleDelayModule>(20255, smStereo);
  ASSERT_NE(d, nullptr);
  tController* tempo = d->FindController(0, 84);
  // Ticks are hundredths of a second: taps at 1000 and 1050 are 50 ticks apart, which makes a
  // delay of 0.5 s.
  TickCount = 1000;
  Change(tempo, 1.0f);
  ServiceRTControls();
  EXPECT_TRUE(Arrived().empty()) << "a first tap after a pause only starts the measure";
  TickCount = 1050;
  Change(tempo, 1.0f);
  // The tap key falls back to 0 by itself, unlike the global tap key in the next test, which keeps
  // its 1.
  EXPECT_EQ(tempo->OutputValue, 0.0f);
  ServiceRTControls();
  const auto sent = Arrived();
  // The delay of each signal carries the signal number in its band.
  EXPECT_EQ(Only(sent, kFX, 2), (std::vector<tMsg>{At(d, 2, 0, 0, W(0.5f)), At(d, 2, 1, 1, W(0.5f))}));
  EXPECT_FLOAT_EQ(d->DelayControl->OutputValue, 0.5f);
  // Mix goes to 10 and 11; feedback in hundredths; a simple delay's type
  // change clears parameter 5.
  EXPECT_EQ(Change(d->FindController(0, fxc::Mix), 40.0f),
            (std::vector<tMsg>{At(d, 10, 0, 0, W(0.4f)), At(d, 11, 0, 0, W(0.6f))}));
  EXPECT_EQ(Change(d->FindController(0, 3), 25.0f), (std::vector<tMsg>{At(d, 3, 0, 0, W(0.25f))}));
  // A new effect is needed here because the helper has already loaded, and thrown away, the
  // messages of the first one.
  tFXModule* fresh = FX(AddFX(20255, smMono));
  const auto typed = Change(fresh->FindController(0, fxc::Resource), 20255.0f);
  ASSERT_FALSE(typed.empty());
  EXPECT_EQ(typed.back(), At(fresh, 5, 0, 0, 0));
}

// Ratio position 6 multiplies the tapped interval by 4. Taps at 2000 and 2120 are 1.2 s apart and
// give 4.8 s; the later tap at 2170 is 0.5 s on and gives 2 s. Position 0 leaves a delay out of
// the global tempo.
TEST_F(FXKinds, TheGlobalTapSetsEveryJoinedDelayByItsRatioWithinItsLimit) {
  auto* simple = Kind<tFXSimpleDelayModule>(20255, smMono);
  auto* tenTap = Kind<tFXTenTapDelayModule>(20253, smMono);
  auto* apart = Kind<tFXStudioDelayModule>(20254, smMono);
  ASSERT_TRUE(simple && tenTap && apart);
  Change(simple->GlobalTempoRatioControl, 6.0f);  // delay x 4
  Change(tenTap->GlobalTempoRatioControl, 6.0f);
  Change(apart->GlobalTempoRatioControl, 0.0f);  // not joined
  // Read after the ratios are set, so the comparisons below show the effect of the taps alone.
  const float before = tenTap->DelayControl->OutputValue, kept = apart->DelayControl->OutputValue;
  TickCount = 2000;
  CommandList->Execute(750, 0, 0, 0, false);
  CommandList->Execute(750, 0, 0, 0, false);  // the same tick: no tap
  const float simpleBefore = simple->DelayControl->OutputValue;
  ServiceRTControls();
  EXPECT_TRUE(Only(Arrived(), kFX, 2).empty());
  EXPECT_EQ(simple->DelayControl->OutputValue, simpleBefore);
  TickCount = 2120;
  CommandList->Execute(750, 0, 0, 0, false);
  ServiceRTControls();
  Arrived();
  EXPECT_FLOAT_EQ(simple->DelayControl->OutputValue, 4.8f);
  // A result beyond the limit is dropped, not cut to the longest delay: the old value stays.
  EXPECT_EQ(tenTap->DelayControl->OutputValue, before) << "4.8 s is beyond a ten-tap delay";
  EXPECT_EQ(apart->DelayControl->OutputValue, kept);
  EXPECT_EQ(LastTapInterval, 120u);
  // The delay's own global tempo key taps too.
  TickCount = 2170;
  Change(simple->GlobalTapTempoControl, 1.0f);
  ServiceRTControls();
  Arrived();
  EXPECT_FLOAT_EQ(simple->DelayControl->OutputValue, 2.0f);
  EXPECT_EQ(simple->GlobalTapTempoControl->OutputValue, 1.0f);
}

TEST_F(FXKinds, TheGlobalTapSendsItsTempoToThePluginServerInWholeBeats) {
  std::vector<int32_t> tempos;
  NetworkLayerHooks.PluginSetTempo = [&](int32_t t) { tempos.push_back(t); };
  // Sent holds the whole list after each tap, so an entry equal to the one before means that the
  // tap sent nothing. The tempo is 6000 divided by the ticks between taps: 50 give 120, 7 give 857
  // and 100 give 60.
  struct Tap {
    uint32_t Tick;
    std::vector<int32_t> Sent;
  };
  // 50 ticks are half a second: 120 beats; 7 ticks give 857.1, sent whole
  // (the bridge holds it to its range); a tap in the same tick measures
  // nothing.
  const Tap taps[] = {{3000, {}}, {3050, {120}}, {3050, {120}}, {3057, {120, 857}}, {3157, {120, 857, 60}}};
  for (const Tap& t : taps) {
    TickCount = t.Tick;
    CommandList->Execute(750, 0, 0, 0, false);
    EXPECT_EQ(tempos, t.Sent) << t.Tick;
  }
  // The hook refers to a local vector, so it must be gone before the test returns. The loop uses
  // checks that do not abort, so this line is reached even when one fails.
  NetworkLayerHooks.PluginSetTempo = nullptr;
}

TEST_F(FXKinds, ATenTapDelayFansItsDelayOutAndRampsItsTaps) {
  auto* d = Kind<tFXTenTapDelayModule>(20253, smStereo);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->SignalsAllocated, 4);
  // One delay value becomes ten messages, tap i getting i + 1 times the value: 0.1 s up to 1.0 s.
  // The band's low byte holds the tap in its upper four bits and the line in its lower four.
  const auto delays = Change(d->DelayControl, 0.1f);
  ASSERT_EQ(delays.size(), 10u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(delays[size_t(i)], At(d, 2, 16 * i, 0, W(float(i + 1) * 0.1f))) << i;
  Change(d->RampControl, 6.0f);
  Change(d->SpreadControl, 18.0f);
  const auto taps = Change(d->EchoesControl, 4.0f);
  ASSERT_EQ(taps.size(), 20u);
  // Line 0 lowers the even taps by the spread, line 1 the odd ones; the
  // echoes fall 2 dB a tap; taps beyond the fourth are silent.
  const float line0[10] = {-18, -2, -22, -6}, line1[10] = {0, -20, -4, -24};
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(taps[size_t(i)], At(d, 16, 16 * i, 0, W(i < 4 ? DBToGain(line0[i]) : 0.0f))) << i;
    EXPECT_EQ(taps[size_t(10 + i)], At(d, 16, 16 * i + 1, 0, W(i < 4 ? DBToGain(line1[i]) : 0.0f))) << i;
  }
  // A rising ramp ends at 0 dB; one echo is one full tap.
  Change(d->SpreadControl, 0.0f);
  // With the spread gone and four echoes still set, the levels now climb from -6 dB at the first
  // tap to 0 dB at the fourth, whose band is 3 x 16 = 48.
  auto rising = Change(d->RampControl, -6.0f);
  EXPECT_EQ(rising[3], At(d, 16, 48, 0, W(DBToGain(0.0f))));
  EXPECT_EQ(rising[0], At(d, 16, 0, 0, W(DBToGain(-6.0f))));
  auto one = Change(d->EchoesControl, 1.0f);
  // A single echo has no later tap to climb towards, so it goes out at full gain although the ramp
  // is still -6.
  EXPECT_EQ(one[0], At(d, 16, 0, 0, W(1.0f)));
  EXPECT_EQ(one[1], At(d, 16, 16, 0, W(0.0f)));
}

// Feedback goes to parameter 3, or to 4 when crossed. On a switch the path being left is set to
// zero before the other gets the value, so both are never open at once. While crossed, a feedback
// change touches 4 alone.
TEST_F(FXKinds, AStudioDelaysCrossFeedbackSwitchMovesTheFeedbackPath) {
  auto* d = Kind<tFXStudioDelayModule>(20254, smStereo);
  ASSERT_NE(d, nullptr);
  ASSERT_NE(d->CrossFBSwitch, nullptr);
  Change(d->FeedbackControl, 50.0f);
  EXPECT_EQ(Change(d->CrossFBSwitch, 1.0f),
            (std::vector<tMsg>{At(d, 3, 0, 0, W(0.0f)), At(d, 4, 0, 0, W(0.5f))}));
  EXPECT_EQ(Change(d->FeedbackControl, 20.0f), (std::vector<tMsg>{At(d, 4, 0, 0, W(0.2f))}));
  EXPECT_EQ(Change(d->CrossFBSwitch, 0.0f),
            (std::vector<tMsg>{At(d, 4, 0, 0, W(0.0f)), At(d, 3, 0, 0, W(0.2f))}));
  auto* mono = Kind<tFXStudioDelayModule>(20254, smMono);
  EXPECT_EQ(mono->CrossFBSwitch, nullptr);
  // A mono delay has no second signal to cross to: there is no switch, and this change sends
  // nothing.
  EXPECT_TRUE(Change(mono->FindController(0, 4), 1.0f).empty());
}

TEST_F(FXKinds, AnEnhancerListensToOneBandAtATime) {
  auto* e = Kind<tFXEnhancerModule>(20229, smStereo);
  ASSERT_NE(e, nullptr);
  // A hi boost of 30 is set first so that its muting and its return can be seen: it must go out as
  // 0 while a low band is heard and come back as 0.3 afterwards.
  Change(e->HiBoostControl, 30.0f);
  Change(e->MidListenControl, 1.0f);
  const auto sent = Change(e->LoListenControl, 1.0f);
  // Listening to the low band turns the mid listen key off, so two bands are never selected
  // together.
  EXPECT_EQ(e->MidListenControl->OutputValue, 0.0f);
  // Hi boost is silent while a low band is heard; per signal, the band
  // word carries the signal.
  const std::vector<tMsg> want{
      At(e, 6, 0, 0, W(0.0f)),   At(e, 19, 0, 0, W(0.0f)),  At(e, 6, 1, 0, W(0.0f)),
      At(e, 19, 1, 0, W(0.0f)),  At(e, 3, 0, 0, W(-0.5f)),  At(e, 10, 0, 0, W(0.0f)),
      At(e, 9, 0, 0, W(0.0f)),   At(e, 3, 1, 0, W(-0.5f)),  At(e, 10, 1, 0, W(0.0f)),
      At(e, 9, 1, 0, W(0.0f))};
  EXPECT_EQ(sent, want);
  const auto off = Change(e->LoListenControl, 0.0f);
  EXPECT_EQ(Only(off, kFX, 6).at(0), At(e, 6, 0, 0, W(0.3f)));
  EXPECT_EQ(Only(off, kFX, 9).at(0), At(e, 9, 0, 0, W(1.0f)));
  // Low drive goes out as parameter 1, "hi drive" as 5.
  EXPECT_EQ(Only(Change(e->FindController(0, 99), 2.0f), kFX, 1).size(), 2u);
  EXPECT_EQ(Only(Change(e->FindController(0, 11), 2.0f), kFX, 5).size(), 2u);
}

// Controller numbers are not parameter numbers, and the mapping depends on the kind of effect. The
// chorus sends controller 3 as parameter 5 and negates controller 12, while the pitch shifter
// sends controller 11 as 5. Controller 16 of the chorus goes out as a plain integer, not as float
// bits.
TEST_F(FXKinds, ChorusAndPitchShiftMapTheirControllers) {
  auto* ch = Kind<tFXChorusModule>(20247, smStereo);
  ASSERT_NE(ch, nullptr);
  EXPECT_EQ(Change(ch->FindController(0, 12), 40.0f), (std::vector<tMsg>{At(ch, 12, 0, 0, W(-40.0f))}));
  EXPECT_EQ(Change(ch->FindController(0, 3), 30.0f), (std::vector<tMsg>{At(ch, 5, 0, 0, W(30.0f))}));
  EXPECT_EQ(Change(ch->FindController(0, 16), 3.0f), (std::vector<tMsg>{At(ch, 16, 0, 0, 3)}));
  auto* p = Kind<tFXPitchModule>(20239, smStereo);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Change(p->FindController(0, fxc::Mix), 75.0f),
            (std::vector<tMsg>{At(p, 3, 0, 0, W(0.75f)), At(p, 4, 0, 0, W(0.25f))}));
  EXPECT_EQ(Change(p->FindController(0, 6), 30.0f), (std::vector<tMsg>{At(p, 6, 0, 0, W(0.3f))}));
  EXPECT_EQ(Only(Change(p->FindController(0, 11), 3.0f), kFX, 5).size(), 1u);
}

// The factory FX presets and the FX commands.
class FXPresetCommands : public FXChannels {
protected:
  // A refused recall shows a box: it stands on a screen of its own here,
  // which frees it with itself.
  void SetUp() override {
    // The console comes first; the form has no owner and belongs to the fixture, while the screen
    // table holds just a plain pointer to it.
    FXChannels::SetUp();
    screen_ = std::make_unique<ui::TForm>(nullptr);
    ScreenForms[0] = screen_.get();
  }
  void TearDown() override {
    // Messages still waiting may concern the form or its boxes, so they are handled while it
    // exists. The screen table is cleared before the form is freed so that it never points at a
    // dead one.
    sys::ProcessMessages();
    ScreenForms[0] = nullptr;
    screen_.reset();
    FXChannels::TearDown();
  }
  // The boxes shown so far.
  int Boxes() const {
    int n = 0;
    for (int i = 0; i < screen_->ComponentCount(); ++i) n += dynamic_cast<TWarningForm*>(screen_->Components(i)) != nullptr;
    return n;
  }
  std::unique_ptr<ui::TForm> screen_;
  // Finds the first preset of that name and returns its list position, the value the recall
  // command takes, or -1 when there is none.
  int32_t IndexOf(const std::string& Name) const {
    for (int32_t i = 0; i < PresetsList->Count(); ++i)
      if (PresetsList->Item(i)->Name == Name) return i;
    return -1;
  }
  tChannel* Find(uint16_t ID) const { return TheConsole->FindChannelID(ID); }
  // The list is handed the new preset and nothing here deletes it. A Type of 0 makes a preset that
  // is not an effect preset.
  static tPreset* UserFXPreset(const std::string& Name, uint16_t Type) {
    auto* p = new tPreset;
    p->Name = Name;
    p->FXResource = Type;
    PresetsList->Add(p);
    return p;
  }
};

TEST_F(FXPresetCommands, ANewConsoleStartsWithTheFactoryPresetsWhichReloadsRefreshInPlace) {
  ASSERT_EQ(PresetsList->Count(), 34);
  for (int i = 0; i < 34; ++i) {
    const tPreset* p = PresetsList->Item(i);
    EXPECT_EQ(p->Name, FactoryFXTable[size_t(i)].Name);
    EXPECT_EQ(p->FXResource, FactoryFXTable[size_t(i)].FXType);
    EXPECT_EQ(p->LockFlag, presetlock::Factory);
    EXPECT_EQ(p->TimeStored, 0);
    ASSERT_EQ(p->Count(), 1);
    EXPECT_EQ(p->Item(0)->ChannelTitle, p->Name);
    // The stored resource controller has to hold the same type number as the preset itself, since
    // loading the effect goes by that controller.
    EXPECT_EQ(p->Item(0)->GetControllerValue(tControlID(fxc::Resource, mtFX, 0, 0, cgFX)), float(p->FXResource));
  }
  EXPECT_EQ(PresetsList->Item(0)->GroupName, "Delays");
  EXPECT_EQ(PresetsList->Item(3)->GroupName, "Specials");
  EXPECT_EQ(PresetsList->Item(14)->GroupName, "Hall Reverbs");
  EXPECT_EQ(PresetsList->Item(29)->GroupName, "Non-Lin Reverbs");
  // A user's preset among them, then the group is read again twice.
  PresetsList->Insert(5, new tPreset);
  const tPreset* mine = PresetsList->Item(5);
  CreateFactoryFXPresets(group);
  CreateFactoryFXPresets(group);
  ASSERT_EQ(PresetsList->Count(), 35);
  EXPECT_EQ(PresetsList->Item(5), mine);
  EXPECT_EQ(PresetsList->Item(6)->Name, "Piano chorus");
  EXPECT_EQ(PresetsList->Item(34)->Name, "Kick Ambience");
  EXPECT_EQ(group->Count(), 0) << "the presets' channel is never one of the console's";
  for (int c : FXResourceTypeCount) EXPECT_EQ(c, 0);
}

// The name is split into a base and a trailing number, and the new number is one above the highest
// found for that base. A preset without an effect type is passed over, so with 2 and an ignored 12
// the next is 3.
TEST_F(FXPresetCommands, NewFXPresetsAreNumberedAfterTheHighestOfTheirName) {
  struct {
    std::string From, Want;
  } cases[] = {{"Large hall", "Large hall 1"}, {"Cathedral 7", "Cathedral 8"}, {"", " 1"}};
  for (const auto& k : cases) EXPECT_EQ(NextFXPresetName(k.From), k.Want) << k.From;
  UserFXPreset("Large hall 2", 20155);
  UserFXPreset("Large hall 12", 0);  // not an FX preset
  EXPECT_EQ(NextFXPresetName("Large hall"), "Large hall 3");
  EXPECT_EQ(NextFXPresetName("Large hall 2"), "Large hall 3");
  // More than nine digits are part of the name.
  std::string longName = "Take 1234567890";
  // The function cuts the number off its argument in place, so both the result and the string left
  // over are checked. Nine digits always fit a 32-bit integer, ten may not.
  EXPECT_EQ(SplitTrailingNumber(longName), 0);
  EXPECT_EQ(longName, "Take 1234567890");
  std::string nine = "Take 123456789";
  EXPECT_EQ(SplitTrailingNumber(nine), 123456789);
  // The space before the number goes too, while a name with the number directly attached loses its
  // digits alone.
  EXPECT_EQ(nine, "Take");
  std::string glued = "Room12";
  EXPECT_EQ(SplitTrailingNumber(glued), 12);
  EXPECT_EQ(glued, "Room");
  EXPECT_EQ(NextFXPresetName("Take 1234567890"), "Take 1234567890 1");
  // Names are held to 31 characters; with 40 letters there is no room left for the number.
  EXPECT_EQ(NextFXPresetName(std::string(40, 'x')), std::string(31, 'x'));
}

TEST_F(FXPresetCommands, RecallingMakesTheChannelAndSendsTheEffectOnlyOnce) {
  const int32_t stage = IndexOf("Stage hall");
  ASSERT_GE(stage, 0);
  const uint16_t id = uint16_t(cgFX << 8 | 3);
  // The last number packs two things: the channel ID in the low 16 bits and the stereo mode above
  // them, here 2 for stereo. The second number of the command is the preset's position in the
  // list.
  CommandList->Execute(439, 200, stage, int32_t(id) | 2 << 16, false);
  tChannel* c = Find(id);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->StereoMode(), 2);
  tFXModule* m = FX(c);
  ASSERT_NE(dynamic_cast<tFXfReverbModule*>(m), nullptr);
  ServiceRTControls();
  const auto sent = Arrived();
  EXPECT_EQ(m->ResourceID, 20151);
  EXPECT_EQ(Only(sent, kFX, 0), (std::vector<tMsg>{{kFX, 0, kReverbBand, 0, 66}, {kFX, 0, kReverbBand, 1, 66}}));
  EXPECT_EQ(c->DataRec.Preset, PresetsList->Item(stage));
  // Again: the same effect stays.
  CommandList->Execute(439, 200, stage, int32_t(id) | 2 << 16, false);
  // The same module pointer shows that the recall kept the effect instead of building a new one of
  // the same type.
  EXPECT_EQ(FX(Find(id)), m);
  // Out of the list, or not an FX channel: nothing.
  CommandList->Execute(439, 200, 400, int32_t(id), false);
  CommandList->Execute(439, 200, stage, int32_t(cgInputs1 << 8 | 1), false);
  EXPECT_EQ(group->Count(), 1);
  // 440/0 takes it away and clears the engine's effect.
  CommandList->Execute(440, 0, 0, id, false);
  // The command removes the channel itself, not just its effect.
  EXPECT_EQ(Find(id), nullptr);
  EXPECT_EQ(group->Count(), 0);
  EXPECT_EQ(Only(Arrived(), kFX, 0), (std::vector<tMsg>{{kFX, 0, kReverbBand, 0, 0}, {kFX, 0, kReverbBand, 1, 0}}));
}

TEST_F(FXPresetCommands, AnEffectWithoutRoomLeavesTheOldOneInPlace) {
  const uint16_t id = uint16_t(cgFX << 8 | 0);
  CommandList->Execute(439, 200, IndexOf("Simple delay"), int32_t(id) | 2 << 16, false);
  tFXModule* delay = FX(Find(id));
  ASSERT_NE(delay, nullptr);
  // Both SHARCs' room for pitch shifters taken.
  for (int k = 1; k <= 10; ++k)
    ASSERT_TRUE(ObtainPresetFXChannel(uint16_t(cgFX << 8 | k), 20239, 2)) << k;
  // A refused request must also leave no empty channel behind, which the next line checks.
  EXPECT_FALSE(ObtainPresetFXChannel(uint16_t(cgFX << 8 | 11), 20239, 2));
  EXPECT_EQ(Find(uint16_t(cgFX << 8 | 11)), nullptr);
  // Counted beforehand, so the check asks for exactly one more box from this recall.
  const int boxes = Boxes();
  CommandList->Execute(439, 200, IndexOf("Octave Down"), int32_t(id) | 2 << 16, false);
  EXPECT_EQ(Boxes(), boxes + 1) << "the operator is not told";
  EXPECT_EQ(FX(Find(id)), delay) << "the delay, its routes and sends stay";
  EXPECT_EQ(delay->FXType, 20255);
  // Had the old effect been released before room for the new one was found, its engine channel
  // would be free by now.
  EXPECT_TRUE(FXResourceUsed(AsChannel(delay->Parent)->nAudioChannel));
  // A pitch shifter replacing a pitch shifter reuses the room it frees.
  tChannel* pitch = Find(uint16_t(cgFX << 8 | 1));
  CommandList->Execute(439, 200, IndexOf("Octave Down"), int32_t(pitch->ID()) | 2 << 16, false);
  // The channel stays the same object while its effect is exchanged, so the pointer found earlier
  // is still usable.
  EXPECT_EQ(FX(pitch)->FXType, 20234);
  // An enhancer fits where the delay was.
  CommandList->Execute(439, 200, IndexOf("Audio Enhancer"), int32_t(id) | 2 << 16, false);
  ASSERT_NE(dynamic_cast<tFXEnhancerModule*>(FX(Find(id))), nullptr);
}

TEST_F(FXPresetCommands, ACueRecallGivesAnFXChannelWithoutItsEffectTheStoredOne) {
  const uint16_t id = uint16_t(cgFX << 8 | 2);
  CommandList->Execute(439, 200, IndexOf("Warm hall"), int32_t(id) | 2 << 16, false);
  tChannel* c = Find(id);
  ASSERT_NE(FX(c), nullptr);
  // The cue is taken while the reverb is in place, so it holds the type that the emptied channel
  // gets back.
  const tConsoleSnapshot cue = tConsoleSnapshot::Create(*TheConsole);
  // As a loaded session has it: the channel, no effect.
  c->Clear();
  EXPECT_EQ(FX(c), nullptr);
  Arrived();
  cue.Recall(*TheConsole);
  tFXModule* m = FX(c);
  ASSERT_NE(dynamic_cast<tFXfReverbModule*>(m), nullptr);
  EXPECT_EQ(m->FXType, 20153);
  EXPECT_EQ(m->ResourceID, 20153);
  EXPECT_EQ(Only(Arrived(), kFX, 0), (std::vector<tMsg>{{kFX, 0, kReverbBand, 0, 66}, {kFX, 0, kReverbBand, 1, 66}}));
  // A recall onto a channel that has its effect makes none.
  cue.Recall(*TheConsole);
  // Without that check a second recall would put a second effect module on the channel.
  EXPECT_EQ(c->Count(), 1);
}

TEST_F(FXPresetCommands, ACueOfTheListGivesAnFXChannelOfAnotherEffectItsStoredOne) {
  const uint16_t id = uint16_t(cgFX << 8 | 2);
  CommandList->Execute(439, 200, IndexOf("Warm hall"), int32_t(id) | 2 << 16, false);
  ASSERT_NE(dynamic_cast<tFXfReverbModule*>(FX(Find(id))), nullptr);
  // The cue list is shared by the whole program, so it is emptied before use and again at the end
  // of the test.
  SnapshotList().Clear();
  // The scope has one bit per module type; without the effects bit a recall leaves the group's
  // effects alone, as the last part of the test shows.
  group->GlobalModuleRecallScope = 1u << mtFX;
  SnapshotList().Add(tConsoleSnapshot::Create(nullptr, 100, false, true, false, false));
  CommandList->Execute(439, 200, IndexOf("Audio Enhancer"), int32_t(id) | 2 << 16, false);
  ASSERT_NE(dynamic_cast<tFXEnhancerModule*>(FX(Find(id))), nullptr);
  Arrived();
  SnapshotList().RecallSnapshot(0);
  ServiceRTControls();
  // The effect is looked up again because the recall replaced it, and a pointer to the enhancer
  // would no longer be valid.
  tFXModule* m = FX(Find(id));
  ASSERT_NE(dynamic_cast<tFXfReverbModule*>(m), nullptr);
  EXPECT_EQ(m->FXType, 20153);
  EXPECT_EQ(Find(id)->Count(), 1);
  // The enhancer's engine type is cleared before the reverb is set.
  EXPECT_EQ(Only(Arrived(), kFX, 0), (std::vector<tMsg>{{kFX, 0, kSharcBand, 0, 0},
                                                       {kFX, 0, kReverbBand, 0, 66},
                                                       {kFX, 0, kReverbBand, 1, 66}}));
  // Out of the FX group's recall scope the effect stays.
  CommandList->Execute(439, 200, IndexOf("Audio Enhancer"), int32_t(id) | 2 << 16, false);
  group->GlobalModuleRecallScope = 0;
  SnapshotList().RecallSnapshot(0);
  ServiceRTControls();
  EXPECT_NE(dynamic_cast<tFXEnhancerModule*>(FX(Find(id))), nullptr);
  SnapshotList().Clear();
}
}  // namespace
}  // namespace moduletest
