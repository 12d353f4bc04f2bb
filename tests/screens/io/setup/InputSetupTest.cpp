// The input setup panel: mono and stereo switched from its keys (new engine
// channels, the alternate input hidden, the stereo tools shown, the panel's
// height), refused with the word of the missing resource, kept still while
// the session locks the widths; the mono/stereo command from a mirrored
// console acting without being sent back; the external channel map left
// by a switched channel; the panel as the operator sees it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/ConsoleSettings.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/EngineAddressing.h"
#include "core/model/ModelHooks.h"
#include "core/model/RTControl.h"
#include "extcontrol/ExternalModule.h"
#include "network/NetTestPlace.h"
#include "platform/ui/Forms.h"
#include "screens/io/routing/Routing.h"
#include "screens/io/setup/ChannelSetup.h"
#include "screens/io/setup/InputSetup.h"
#include "screens/processing/pellark/VorneChannels.h"
#include "screens/strips/InputChannelForm.h"
#include "screens/strips/StripPanels.h"
#include "screens/strips/StripScreens.h"
#include "support/ConsoleFixture.h"
#include "support/MirroredModelWorld.h"
#include "support/ReferenceImage.h"
#include "ui/kit/Indicators32.h"

namespace {

// A four-input console with a bay form to stand strips on, shared by the tests of the setup panel.
// Every message box the model asks for lands in boxes as text, so a refusal can be read back word
// for word. Much of what SetUp touches is global (the console type, the hooks, ConsoleRec), and
// what the tests alter there has to be put back, in TearDown or by the test itself.
class InputSetup : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    ConsoleType = kTarsine5ConsoleType;
    InstallStripScreens();
    InstallChannelSetupForms();
    InstallExternalModules();
    // The stereo check asks the Pellark pool through the model; the
    // strips' routing keys reach the routing panel through the registry.
    InstallVorneProcessing();
    InstallRouting();
    // Only the text is kept; the number and the callback handed over with it are dropped, so
    // whatever a caller hangs on the callback does not run here.
    ModelConsoleHooks.ShowInformation = [this](const std::string& Text, int, std::function<void()>) {
      boxes.push_back(Text);
    };
    tConsoleRec rec;
    rec.nInputs[0] = 4;
    Build(rec);
    // The tests change ConsoleRec to take resources away, so the global starts as the same record
    // the console was built from.
    ConsoleRec = rec;
    TheConsole->CreateModules();
    bay = std::make_unique<ui::TForm>(nullptr);
    bay->SetBounds(0, 0, kScreenWidth, 768);
  }
  void TearDown() override {
    // The panels go before the bay they stand on, and the factories are emptied only once no panel
    // is left.
    FreeScreenPanels();
    bay.reset();
    StripPanelFactories = tStripPanelFactories();
    FreeCommandList();
    IniSettings.DisableMonoStereo = false;
    ExtChannelList.Clear();
    ConsoleType = 0;
    ConsoleWorld::TearDown();
  }
  // Counts from 0: Input(0) is channel 0x100 and Input(3) is 0x103, the last of the four.
  tChannel* Input(int n) { return TheConsole->FindChannelID(uint16_t(0x100 | n)); }
  // Puts a strip on the bay and lets the strip open its own setup panel, so the panel comes
  // through the registered factories as it does on a console. Strip 3 stands at 62 + 2 x 85 = 232.
  // The result is null when the slot holds no input setup panel, so callers assert it first.
  TInputSetupForm* Open(tChannel* Channel, int Screen = 1, int Strip = 3) {
    auto* f = new TInputChannelForm(bay.get(), Screen);
    f->nStrip = uint8_t(Strip);
    f->SetChannel(Channel);
    f->SetBounds(62 + (Strip - 1) * 85, 0, 85, 768);
    f->SetParent(bay.get());
    f->DisplaySetupForm();
    return dynamic_cast<TInputSetupForm*>(ScreenPanel(Screen, tStripPanel::Setup));
  }
  // Flips the key and then runs its handler by hand. A lit key therefore reaches its handler with
  // value 0, which the test of pressing the lit mode relies on.
  static void Press(tKXButton32* b) {
    b->SetValue(b->Value() ? 0 : 1);
    if (b->OnChange) b->OnChange(b);
  }
  std::unique_ptr<ui::TForm> bay;
  std::vector<std::string> boxes;
};

TEST_F(InputSetup, StereoTakesANewPairOfEngineChannelsAndShowsTheStereoTools) {
  tChannel* ch = Input(1);
  TInputSetupForm* p = Open(ch);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(ch->StereoMode(), 1);
  const int monoHeight = p->Height();
  const int monoEngine = ch->nAudioChannel;
  // The mono panel is the stereo one less the balance picture and a gap of 5: with a picture 40
  // high it would be 45 shorter.
  EXPECT_EQ(monoHeight, p->StereoHeight - p->BalanceImage->Height() - 5);
  EXPECT_TRUE(p->AltRoutingButton->Visible());
  EXPECT_TRUE(p->MainInputButton->Visible());
  EXPECT_FALSE(p->Balance->Visible());
  EXPECT_EQ(p->MonoButton->Value(), 1);
  Press(p->StereoButton);
  EXPECT_EQ(ch->StereoMode(), 2);
  EXPECT_NE(ch->nAudioChannel, monoEngine) << "a stereo input takes a new run of engine channels";
  // The switch is granted without a message; if one did come up, its text is printed as the reason
  // of the failure.
  EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0]);
  EXPECT_EQ(p->Channel, ch);
  EXPECT_FALSE(p->AltRoutingButton->Visible());
  EXPECT_FALSE(p->AltInputRouteLabel->Visible());
  EXPECT_FALSE(p->AltInputButton1->Visible());
  EXPECT_FALSE(p->LineMicButton2->Visible());
  EXPECT_TRUE(p->Balance->Visible());
  EXPECT_TRUE(p->MSdecodeButton->Visible());
  EXPECT_EQ(p->Height(), monoHeight + p->BalanceImage->Height() + 5);
  EXPECT_EQ(p->StereoButton->Value(), 1);
  EXPECT_EQ(p->MonoButton->Value(), 0);
  // Pressing the lit mode's key keeps it lit and changes nothing.
  Press(p->StereoButton);
  // Press had just set this key to 0, so a 1 here means the panel lit it again.
  EXPECT_EQ(p->StereoButton->Value(), 1);
  EXPECT_EQ(ch->StereoMode(), 2);
  // And back.
  Press(p->MonoButton);
  EXPECT_EQ(ch->StereoMode(), 1);
  EXPECT_TRUE(p->AltRoutingButton->Visible());
  // Exactly the first height again: growing and shrinking use the same amount, so repeated
  // switches do not let the panel creep.
  EXPECT_EQ(p->Height(), monoHeight);
}

TEST_F(InputSetup, StereoIsRefusedWithTheWordOfTheMissingResource) {
  // Each row takes away one or two resources and names the word the message must carry. In the
  // last row both paths and engine channels are gone, and "bus" rather than "audio" shows that the
  // engine check has the final say.
  struct tCase {
    const char* Name;
    bool NoPaths, NoEngineChannels, NoPellark;
    const char* Word;
  } cases[] = {
      {"paths", true, false, false, "audio"},
      {"engine", false, true, false, "bus"},
      {"pellark", false, false, true, "Pellark"},
      {"paths and engine: the last check names it", true, true, false, "bus"},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.Name);
    boxes.clear();
    tChannel* ch = Input(2);
    TInputSetupForm* p = Open(ch);
    ASSERT_NE(p, nullptr);
    const tConsoleRec saved = ConsoleRec;
    // 8-wide auxes take every one of the 288 paths.
    if (c.NoPaths) ConsoleRec.nAuxes[7] = 36;
    // Remembers each run taken, so that exactly these are released afterwards and the channels the
    // console already held stay allocated.
    std::vector<std::pair<int, int>> taken;
    if (c.NoEngineChannels)
      for (int first; (first = FindFreeEngineChannels(0, 1, 0)) >= 0;) {
        // The search gives a negative number once nothing is free, which ends the loop. Each find
        // must be allocated at once, or the next search would come upon the same channel again.
        AllocateEngineChannels(0, first, 1);
        taken.push_back({first, 1});
      }
    if (c.NoPellark) {
      // The pool only counts against a panel that uses it, so the flag is set along with emptying
      // the allocator.
      p->VorneProcessingUsed = true;
      VorneChannelAllocator().ChannelsAvailable = 0;
      VorneChannelAllocator().ChannelUsage.set();
    }
    // The key already shows stereo when the switch is asked for, as after a real press, so a value
    // of 0 later on can only come from the refusal.
    p->StereoButton->SetValue(1);
    p->MonoStereoSwitch(p->StereoButton);
    EXPECT_EQ(ch->StereoMode(), 1);
    // One box even when two resources are missing: the reasons are not shown one after the other.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Stereo not available\r\nInsufficient " + std::string(c.Word) +
                            " processing available for a stereo channel");
    EXPECT_EQ(p->StereoButton->Value(), 0) << "the key springs back";
    // Everything taken is given back before the next row, which must run short of its own resource
    // alone.
    ConsoleRec = saved;
    for (auto [first, n] : taken) ReleaseEngineChannels(0, first, n);
    VorneChannelAllocator().ChannelUsage.reset();
    CloseScreenPanel(1, tStripPanel::Setup);
  }
}

TEST_F(InputSetup, ASessionThatKeepsWidthsDisablesTheModeKeys) {
  struct tCase {
    // Either setting is enough to lock the keys: Enabled is true just in the row where both are
    // false.
    bool Ini, SessionBit, Enabled;
  } cases[] = {{false, false, true}, {true, false, true}, {false, true, true}, {true, true, false}};
  for (const tCase& c : cases) {
    IniSettings.DisableMonoStereo = c.Ini;
    // Bit 5 is the value 32. Both settings are in place before the panel opens, and the panel is
    // closed at the end of each pass so that the next one opens under its own pair.
    ConsoleRec.DisableOptions = c.SessionBit ? uint16_t(1u << 5) : uint16_t(0);
    TInputSetupForm* p = Open(Input(0), 1, 3);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->MonoButton->Enabled(), c.Enabled) << c.Ini << c.SessionBit;
    EXPECT_EQ(p->StereoButton->Enabled(), c.Enabled) << c.Ini << c.SessionBit;
    CloseScreenPanel(1, tStripPanel::Setup);
  }
}

TEST_F(InputSetup, TheCommandIgnoresMissingChannelsAndTheModeAlreadySet) {
  RegisterMonoStereoCommand();
  tChannel* ch = Input(3);
  const int engine = ch->nAudioChannel;
  // 0x1FF would be input 255, which a console of four inputs lacks. The next two calls name a real
  // channel, with the mode it already has and with 7, which is neither mono nor stereo.
  CommandList->Execute(405, 0, 0x1FF, 2, false);
  CommandList->Execute(405, 0, ch->ChannelID(), 1, false);
  CommandList->Execute(405, 0, ch->ChannelID(), 7, false);
  EXPECT_EQ(ch->StereoMode(), 1);
  // An unchanged engine channel shows that asking for the present mode does not reallocate
  // anything.
  EXPECT_EQ(ch->nAudioChannel, engine);
  // The same command with a valid mode does act, so the silence before it came from the arguments
  // and not from a command that was never registered.
  CommandList->Execute(405, 0, ch->ChannelID(), 2, false);
  EXPECT_EQ(ch->StereoMode(), 2);
}

TEST_F(InputSetup, ASwitchedChannelLeavesTheExternalChannelMap) {
  ConsoleRec.ExternalOptions = uint16_t(1u << 5);
  tChannel* ch = Input(0);
  auto* ext = dynamic_cast<tExternalModule*>(ch->FindFirstModule(19));
  if (!ext || !ext->ChannelNumberControl) GTEST_SKIP() << "no external-control module on inputs";
  // The channel is given external number 5 first and the queue is run, so there is a number for
  // the switch to clear.
  ext->ChannelNumberControl->SetFromSurfaceNow(false, 5.0f);
  ProcessQueuedInputs();
  ExtChannelList.AddChannel(5, 0, ch, false);
  ExtChannelList.AddChannel(6, 0, ch, true);
  // A found entry has an index of 0 or more, a missing one is negative. Checked beforehand, or the
  // later absence would prove nothing.
  ASSERT_GE(ExtChannelList.FindChannelIndex(5, ch), 0);
  TInputSetupForm* p = Open(ch);
  ASSERT_NE(p, nullptr);
  Press(p->StereoButton);
  ProcessQueuedInputs();
  EXPECT_EQ(ch->StereoMode(), 2);
  EXPECT_LT(ExtChannelList.FindChannelIndex(5, ch), 0);
  // Both entries go, though they were added with different last arguments.
  EXPECT_LT(ExtChannelList.FindChannelIndex(6, ch), 0);
  EXPECT_EQ(ext->ChannelNumberControl->OutputValue, 0.0f);
}

TEST_F(InputSetup, MonoAndStereoPanelsAsTheOperatorSeesThem) {
  for (int mode : {1, 2}) {
    tChannel* ch = Input(mode);
    // Switched before the panel opens, so this picture is of a panel opened on a stereo channel,
    // not of one changed while open.
    if (mode == 2) ch->SwitchStereoMode(2);
    TInputSetupForm* p = Open(ch, mode, 3);
    ASSERT_NE(p, nullptr);
    // Taken off the bay, the panel paints on a surface of its own and the reference holds nothing
    // of the strip or the bay.
    p->SetParent(nullptr);
    p->Show();
    p->PaintAll();
    EXPECT_TRUE(testsupport::MatchesReference(p->Surface(), "tests/screens/io/setup/reference",
                                              mode == 1 ? "input_setup_mono" : "input_setup_stereo"));
  }
}

// The mono/stereo command between mirrored consoles: a change made here
// reaches the peer; one the peer sends acts here and goes no further.
class MonoStereoMirroring : public consoletest::MirroredModelWorld {
protected:
  void Install(tConsoleRec& Rec) override {
    RegisterMonoStereoCommand();
    // Two inputs, 0x100 and 0x101: one for the peer to switch and the other for the local switch.
    Rec.nInputs[0] = 2;
  }
  // The mono/stereo commands the peer received: (channel, mode).
  static std::vector<std::pair<int32_t, int32_t>> Sent405(const std::vector<netsim::tWireMessage>& got) {
    std::vector<std::pair<int32_t, int32_t>> sent;
    // Other traffic on the link is passed over. A switch of channel 0x100 to stereo comes out as
    // (256, 2).
    for (const auto& m : got)
      if (m.Category() == 1 && m.IDhi() == 405 && m.IDlo() == 0) sent.push_back({m.ListIndex(), m.IntValue()});
    return sent;
  }
};

TEST_F(MonoStereoMirroring, APeersSwitchActsHereAndIsNotSentBack) {
  netsim::tNetPeerSim& p = MirroredPeer();
  tChannel* ch = TheConsole->FindChannelID(0x101);
  ASSERT_NE(ch, nullptr);
  p.Send(netsim::CommandMessage(1, 405, 0, 0x101, 2));
  ASSERT_TRUE(PumpUntil([&] { return ch->StereoMode() == 2; }));
  // A local switch goes out. Had the peer's switch been sent back, it
  // would be on the link before this one.
  CommandList->Execute(405, 0, 0x100, 2, true);
  ASSERT_TRUE(PumpUntil([&] { return !Sent405(p.Received()).empty(); }));
  const auto sent = Sent405(p.Received());
  // An echo of the peer's switch would make this two entries, with channel 0x101 in the first.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], std::make_pair(int32_t(0x100), int32_t(2)));
  EXPECT_EQ(TheConsole->FindChannelID(0x100)->StereoMode(), 2);
}

}  // namespace

TEST_F(InputSetup, TheMainInputKeyOpensTheRoutingPanelOnTheInputRoute) {
  tChannel* ch = Input(1);
  TInputSetupForm* p = Open(ch);
  ASSERT_NE(p, nullptr);
  // Stereo first: the alternate input is hidden now, and the main-input key must still work in
  // this layout.
  Press(p->StereoButton);
  Press(p->MainRoutingButton);
  ASSERT_NE(p->RoutingForm, nullptr) << "the main-input key opened no routing panel";
  EXPECT_EQ(p->MainRoutingButton->Value(), 1);
  EXPECT_TRUE(p->RoutingForm->Visible());
  // Beside the setup panel on the bay, whole: not inside the narrow panel,
  // which would clip it away.
  EXPECT_EQ(p->RoutingForm->Parent(), bay.get());
  // The routing panel starts where the setup panel ends and shares its top edge, so neither covers
  // the other.
  EXPECT_EQ(p->RoutingForm->Left(), p->Left() + p->Width());
  EXPECT_EQ(p->RoutingForm->Top(), p->Top());
  EXPECT_LE(p->RoutingForm->Left() + p->RoutingForm->Width(), bay->Width());
}
