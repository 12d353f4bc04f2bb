// The Audio I-O panel over a built console whose racks are of every kind:
// the panel opens on the local IO, the port list lists the racks, and each
// kind of rack binds its strips to the sockets its hardware shows; touching
// a strip selects it and its slot. The socket strips show their numbers,
// meters, sample-rate captions and split tallies.
#include <gtest/gtest.h>

#include <string>

#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/lib/FiFo.h"
#include "core/model/RTControl.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Group.h"
#include "core/model/RackTable.h"
#include "core/engine/EngineHooks.h"
#include "screens/io/AudioIOPanel.h"
#include "screens/io/SocketStrips.h"
#include "support/ConsoleFixture.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/Scrollers32.h"
#include <algorithm>
#include "core/modules/SocketModules.h"
#include "console/commands/CommandManager.h"
#include "support/ReferenceImage.h"
#include "links/metering/LinkHooks.h"
#include "screens/strips/StripScreens.h"

namespace {

// The console's first racks: a CompactCrate, a P-Crate, a KzRack and a
// generic stage rack of type 7 (a new console builds racks 1 to 4).
constexpr int kCompact = 1, kPCrate = 2, kKz = 3, kType7 = 4;

class AudioIOPanel : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    tConsole::BuildSocketGroups(true);
    auto rack = [](int r, int type, int port, int mode) {
      RackTable[r].RackType = uint8_t(type);
      RackTable[r].EnginePort = uint8_t(port);
      RackTable[r].ChannelMode = uint8_t(mode);
      RackTable[r].PortType = 2;
      for (int s = 1; s <= kRackSlots; ++s) RackTable[r].Slots[s][0] = s <= 7 ? 22 : 1;
    };
    rack(kCompact, 5, 5, 57);
    RackTable[kCompact].Slots[1][0] = 7;   // a two-way card
    RackTable[kCompact].Slots[9][0] = 7;
    RackTable[kCompact].Slots[2][0] = 22;  // mic inputs
    RackTable[kCompact].Slots[3][0] = 0;   // slot 3: line outputs only
    RackTable[kCompact].Slots[11][0] = 1;
    rack(kPCrate, 4, 6, 57);
    rack(kKz, 11, 8, 57);
    rack(kType7, 7, 7, 57);
    tConsoleRec rec;
    rec.nInputs[0] = 2;
    Build(rec);
    TheConsole->CreateModules();
    TheConsole->SetAllSocketGroups();
    form = new TAudioIOForm(nullptr);
    form->FormCreate();
  }
  void TearDown() override {
    delete form;
    ConsoleWorld::TearDown();
  }
  static int Socket(const TSocketChannelForm* s) { return s && s->Channel && s->Visible() ? s->SocketNumber() : -1; }
  TAudioIOForm* form = nullptr;
};

int In(int Rack, int Index) { return (28 + Rack) << 8 | Index; }
int Out(int Rack, int Index) { return (78 + Rack) << 8 | Index; }

TEST_F(AudioIOPanel, OpensOnTheLocalIOWithItsThreeRows) {
  EXPECT_EQ(form->nRack, 0);
  EXPECT_EQ(form->PanelKind(), 0);
  EXPECT_EQ(form->Title(), "Audio I/O");
  for (int c = 0; c < 8; ++c) {
    EXPECT_EQ(Socket(form->LocalInputForms[size_t(c)][1]), In(0, c));
    EXPECT_EQ(Socket(form->LocalOutputForms[size_t(c)][2]), Out(0, c));
  }
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(Socket(form->LocalInputForms[size_t(2 * k)][0]), In(0, 8 + 2 * k));
    EXPECT_EQ(Socket(form->LocalOutputForms[size_t(2 * k)][0]), Out(0, 8 + 2 * k));
    EXPECT_EQ(form->LocalOutputForms[size_t(2 * k)][0]->Left() - form->LocalInputForms[size_t(2 * k)][0]->Left(), 43);
  }
  EXPECT_EQ(form->BoundStrips().size(), 24u);
  EXPECT_EQ(form->ListedRacks(), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(form->PortButtons[0]->Value(), 1);
  EXPECT_FALSE(form->PortButtons[5]->Visible());
}

TEST_F(AudioIOPanel, TheGenericRackShowsItsSlotsAndHidesWhatItLacks) {
  // Rack type 7: six input and four output slot columns.
  form->ChangePort(kType7);
  EXPECT_EQ(form->PanelKind(), 1);
  for (int s = 0; s < 8; ++s)
    for (int c = 0; c < 8; ++c) {
      EXPECT_EQ(Socket(form->InputSocketForms[size_t(s)][size_t(c)]), s < 6 ? In(kType7, s * 8 + c) : -1) << s << c;
      EXPECT_EQ(Socket(form->OutputSocketForms[size_t(s)][size_t(c)]), s < 4 ? Out(kType7, s * 8 + c) : -1) << s << c;
    }
  // A rack of 56 sockets: its eighth slot column stays empty.
  RackTable[kType7].RackType = 1;
  form->ChangePort(kType7);
  EXPECT_EQ(Socket(form->InputSocketForms[6][7]), In(kType7, 55));
  EXPECT_EQ(Socket(form->InputSocketForms[7][0]), -1);
}

TEST_F(AudioIOPanel, EachRackKindBindsItsCards) {
  form->ChangePort(kCompact);
  EXPECT_EQ(form->PanelKind(), 2);
  // Slot 1 holds a two-way card: inputs and outputs 0, 2, 4, 6 in turn.
  for (int j = 0; j < 8; ++j) {
    if (j % 2 == 0) {
      EXPECT_EQ(Socket(form->CompactCrateInputForms[size_t(j)][0]), In(kCompact, j)) << j;
      EXPECT_EQ(Socket(form->CompactCrateOutputForms[size_t(j)][0]), -1) << j;
    } else {
      EXPECT_EQ(Socket(form->CompactCrateOutputForms[size_t(j)][0]), Out(kCompact, j - 1)) << j;
    }
    // Slot 2 mic inputs; slot 3 empty with line outputs; slot 4 inputs.
    EXPECT_EQ(Socket(form->CompactCrateInputForms[size_t(j)][1]), In(kCompact, 8 + j));
    EXPECT_EQ(Socket(form->CompactCrateOutputForms[size_t(j)][2]), Out(kCompact, 16 + j));
    EXPECT_EQ(Socket(form->CompactCrateInputForms[size_t(j)][2]), -1);
    EXPECT_EQ(Socket(form->CompactCrateInputForms[size_t(j)][3]), In(kCompact, 24 + j));
  }
  // Type 6 has two slots.
  RackTable[kCompact].RackType = 6;
  form->ChangePort(kCompact);
  EXPECT_EQ(Socket(form->CompactCrateInputForms[0][3]), -1);
  EXPECT_EQ(Socket(form->CompactCrateInputForms[0][1]), In(kCompact, 8));

  form->ChangePort(kPCrate);
  EXPECT_EQ(form->PanelKind(), 3);
  for (int j = 0; j < 8; ++j) {
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Socket(form->PCrateInputForms[size_t(j)][size_t(i)]), In(kPCrate, i * 8 + j));
    for (int i = 0; i < 2; ++i) EXPECT_EQ(Socket(form->PCrateOutputForms[size_t(j)][size_t(i)]), Out(kPCrate, i * 8 + j));
  }

  form->ChangePort(kKz);
  EXPECT_EQ(form->PanelKind(), 4);
  for (int card = 0; card < 4; ++card) {
    for (int j = 0; j < 12; ++j)
      EXPECT_EQ(Socket(form->KzRackInputForms[size_t(j)][size_t(card)]), In(kKz, card * 12 + j));
    for (int j = 0; j < 6; ++j)
      EXPECT_EQ(Socket(form->KzRackOutputForms[size_t(j)][size_t(card)]), Out(kKz, card * 6 + j));
    EXPECT_EQ(Socket(form->KzRackOutputForms[6][size_t(card)]), Out(kKz, 24 + card * 2));
    EXPECT_EQ(Socket(form->KzRackOutputForms[7][size_t(card)]), Out(kKz, 25 + card * 2));
  }
  // Back on the local IO, nothing of the other kinds stays bound.
  form->ChangePort(0);
  EXPECT_EQ(form->BoundStrips().size(), 24u);
}

TEST_F(AudioIOPanel, ThePortListPagesAndScrollsTheSelectedRackIntoView) {
  // Racks 5 to 29 as well: 30 listed with the local IO.
  for (int r = 5; r < 30; ++r) {
    RackTable[r].RackType = 1;
    RackTable[r].ChannelMode = 57;
    TheConsole->Add(tGroup::Create(TheConsole, 28 + r, 8, "", ""));
  }
  form->SetPortButtons(false);
  ASSERT_EQ(form->ListedRacks().size(), 30u);
  int shown = 0;
  for (tKXButton32* b : form->PortButtons) shown += b->Visible() ? 1 : 0;
  EXPECT_EQ(shown, 21) << "one page of rows";
  EXPECT_FALSE(form->PortButtons[21]->Visible());
  form->ChangePort(25);
  form->SetPortButtons(true);
  bool inView = false;
  for (tKXButton32* b : form->PortButtons)
    if (b->Visible() && b->MessageHeader() == 25u) inView = b->Value() == 1;
  EXPECT_TRUE(inView) << "the selected rack's row shows, pressed";
  EXPECT_EQ(form->PortScroller->Value(), 5);
  // A rack without groups gets no row.
  EXPECT_EQ(std::count(form->ListedRacks().begin(), form->ListedRacks().end(), 30), 0);
}

TEST_F(AudioIOPanel, TouchingAStripSelectsItAndItsSlot) {
  form->ChangePort(kType7);
  TSocketOutChannelForm* out = form->OutputSocketForms[2][3];
  out->StripTouched();
  EXPECT_EQ(form->AssignedSocketForm, out);
  EXPECT_TRUE(out->Highlighted);
  EXPECT_EQ(form->HighlightedSlot(), 2 + 8) << "output slots count from 8";
  form->InputSocketForms[1][0]->StripTouched();
  EXPECT_FALSE(out->Highlighted);
  EXPECT_EQ(form->HighlightedSlot(), 1);
  form->ChangePort(0);
  form->LocalInputForms[0][1]->StripTouched();
  EXPECT_EQ(form->HighlightedSlot(), -1) << "the local panel has no slots";
}

TEST_F(AudioIOPanel, AddAndRemovePortFollowTheConsoleAndTheRack) {
  struct Case {
    int ConsoleType, Photons, Racks;
    bool Add;
  };
  const Case cases[] = {{16, 0, 4, true}, {16, 0, 5, false}, {24, 0, 5, true}, {16, 1, 5, true}};
  for (const Case& c : cases) {
    ConsoleType = uint8_t(c.ConsoleType);
    PhotonsEnabled = c.Photons;
    const uint8_t keep = RackTable[kType7].RackType;
    if (c.Racks == 4) {
      // One rack fewer listed: rack 4's groups gone from the console.
      tGroup* g = tConsole::FindGroup(uint8_t(28 + kType7));
      g->ID = 200;
      tConsole::FindGroup(uint8_t(78 + kType7))->ID = 201;
      form->SetPortButtons(false);
      g->ID = uint8_t(28 + kType7);
      tConsole::FindGroup(201)->ID = uint8_t(78 + kType7);
    } else {
      form->SetPortButtons(false);
    }
    RackTable[kType7].RackType = keep;
    EXPECT_EQ(form->AddPortButton->Enabled(), c.Add) << c.ConsoleType << " " << c.Racks;
  }
  ConsoleType = 24;
  PhotonsEnabled = 3;
  // Racks with a port up to 4 stay on a console of type 24; rack 0 always.
  form->ChangePort(0);
  EXPECT_FALSE(form->RemovePortButton->Enabled());
  form->ChangePort(4);
  EXPECT_FALSE(form->RemovePortButton->Enabled());
  RackTable[4].EnginePort = 0;
  form->ChangePort(4);
  EXPECT_TRUE(form->RemovePortButton->Enabled());
}

TEST_F(AudioIOPanel, SocketStripsNumberTheirSocketsAndShowTheirRacksCaptionsAndTallies) {
  form->ChangePort(kType7);
  // Rack type 7 numbers its sockets through; types 1, 2, 3, 5 and 6 count
  // each slot's sockets 1 to 8.
  EXPECT_EQ(form->InputSocketForms[1][2]->NumberLabel->Caption(), "11");
  RackTable[kType7].RackType = 2;
  RackTable[kType7].Slots[9 + 1][0] = 1;
  RackTable[kType7].Slots[9 + 1][4] = 0x02 | 0x04;
  form->ChangePort(kType7);
  EXPECT_EQ(form->InputSocketForms[1][2]->NumberLabel->Caption(), "3");
  TSocketOutChannelForm* last = form->OutputSocketForms[1][7];
  TSocketOutChannelForm* other = form->OutputSocketForms[1][6];
  ASSERT_EQ(Socket(last), Out(kType7, 15));
  EXPECT_TRUE(last->SplitLabel->Visible());
  EXPECT_TRUE(last->GainTrackLabel->Visible());
  EXPECT_EQ(last->SplitIndicator->Value(), 1);
  EXPECT_EQ(last->GainTrackIndicator->Value(), 1);
  EXPECT_FALSE(other->SplitLabel->Visible());
  // Rack type 2 reads its value 1 as 96k, type 1 as 32k.
  last->SetSRLabel(last->SocketNumber());
  EXPECT_EQ(last->SRCLabel->Caption().substr(0, 16), "SR sys|SR 96k|SR");
  RackTable[kType7].RackType = 1;
  last->SetSRLabel(last->SocketNumber());
  EXPECT_EQ(last->SRCLabel->Caption().substr(0, 16), "SR sys|SR 32k|SR");
  // A socket without a card hides its name, number and meter.
  RackTable[kType7].Slots[9 + 1][0] = 0;
  RackTable[kType7].RackType = 2;
  last->RefreshSocket();
  EXPECT_FALSE(last->SocketName->Visible());
  EXPECT_FALSE(last->NumberLabel->Visible());
  EXPECT_FALSE(last->InMeter17->Visible());
}

TEST_F(AudioIOPanel, BoundStripsSwitchTheirSocketMetersAndGiveThemBack) {
  form->ChangePort(kType7);
  tChannel* socket = TheConsole->FindChannelID(uint16_t(In(kType7, 3)));
  const tInputSocketModule* m = InputSocketOf(socket);
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(m->MeterActive);
  form->ChangePort(0);
  EXPECT_FALSE(m->MeterActive);
}

// The panel owns its strips. When the console goes while the panel is open
// (a session load, the program's end) the freed sockets leave every strip
// unbound and hidden, still the panel's to free and to bind again.
TEST_F(AudioIOPanel, StripsStayWithThePanelWhenTheConsoleIsFreed) {
  InstallStripScreens();  // the program's closer of a freed channel's screens
  for (int rack : {0, kCompact, kPCrate, kKz, kType7}) form->ChangePort(rack);
  form->ChangePort(kType7);
  const int components = form->ComponentCount();
  ASSERT_FALSE(form->BoundStrips().empty());
  delete TheConsole;
  TheConsole = nullptr;
  EXPECT_EQ(form->ComponentCount(), components) << "no strip was freed under the panel";
  EXPECT_TRUE(form->BoundStrips().empty());
  EXPECT_FALSE(form->InputSocketForms[0][0]->Visible());
  // A new console: the panel binds its strips again.
  tConsoleRec rec;
  rec.nInputs[0] = 2;
  Build(rec);
  TheConsole->CreateModules();
  TheConsole->SetAllSocketGroups();
  form->ChangePort(0);
  form->ChangePort(kType7);
  EXPECT_EQ(Socket(form->InputSocketForms[0][3]), In(kType7, 3));
}

// The input strip's gain readout follows its socket's gain, whoever sets
// it (the rack reporting it, the expanded socket panel).
TEST_F(AudioIOPanel, AnInputStripsGainReadoutReadsItsSocketsGain) {
  TSocketInChannelForm* strip = form->LocalInputForms[0][1];
  ASSERT_EQ(Socket(strip), In(0, 0));
  ASSERT_TRUE(strip->InputGainReadout->Visible());
  tController* gain = TheConsole->FindControllerID(tControlID(134, 17, 0, 0, 28));
  ASSERT_NE(gain, nullptr);
  // The displays take what changed, as the changed-controller service does.
  const auto set = [&](float Value) {
    gain->SetFromSurfaceNow(false, Value);
    tRTControl* c = nullptr;
    while (ChangedQueue().Retrieve(c))
      for (int i = 0; i < c->Tallys.Count(); ++i)
        if (c->Tallys[i].Kind == 0 && c->Tallys[i].Object) c->Tallys[i].Object->TallyChanged();
  };
  const std::string atZero = strip->InputGainReadout->Caption();
  std::string expected;
  gain->GetStringValue(false, expected, 24.0f);
  set(24.0f);
  EXPECT_EQ(strip->InputGainReadout->Caption(), expected);
  EXPECT_NE(strip->InputGainReadout->Caption(), atZero);
  set(0.0f);
  EXPECT_EQ(strip->InputGainReadout->Caption(), atZero);
}

// A gain typed on an input strip's readout becomes its socket's gain,
// held within the gain's range; a text that is no number leaves the gain
// as it was. A touch on the readout
// opens its editor and selects the strip as any touch on it does.
TEST_F(AudioIOPanel, AGainTypedOnAnInputStripsReadoutBecomesItsSocketsGain) {
  TSocketInChannelForm* strip = form->LocalInputForms[0][1];
  ASSERT_EQ(Socket(strip), In(0, 0));
  tController* gain = TheConsole->FindControllerID(tControlID(134, 17, 0, 0, 28));
  ASSERT_NE(gain, nullptr);
  int touched = 0;
  strip->OnStripTouched = [&](TSocketChannelForm&) { ++touched; };
  tKXLabel32* readout = strip->InputGainReadout;
  const auto send = [&](int State) {
    sys::TMessage m{ui::UM_TOUCHSCREEN, sys::WPARAM(State),
                    ui::TouchPoint(readout->Left() + readout->Width() / 2, readout->Top() + readout->Height() / 2), 0};
    strip->WndProc(m);
  };
  struct tCase {
    const char* Typed;
    bool Taken;
    float Gain;
  } cases[] = {{"12", true, 12.0f}, {" 7.5 ", true, 7.5f}, {"-6", true, -6.0f}, {"99", true, 60.0f},
               {"-40", true, -20.0f}, {"loud", false, 0.0f}, {"", false, 0.0f}};
  for (const tCase& c : cases) {
    gain->SetFromSurfaceNow(false, 3.0f);
    ASSERT_EQ(gain->NextValue, 3.0f);
    send(ui::tsTouch);
    send(ui::tsRelease);
    ASSERT_NE(readout->Editor, nullptr) << c.Typed;
    readout->Editor->SetText(c.Typed);
    readout->Editor->Modified = true;
    char enter = 13;
    readout->Editor->OnKeyPress(readout->Editor, enter);
    EXPECT_EQ(readout->Editor, nullptr) << c.Typed;
    EXPECT_EQ(gain->NextValue, c.Taken ? c.Gain : 3.0f) << c.Typed;
    // The readout shows the socket's gain, not the typed text.
    std::string shown;
    gain->GetStringValue(false, shown, gain->Value);
    EXPECT_EQ(readout->Caption(), shown) << c.Typed;
    sys::ProcessMessages();
  }
  EXPECT_EQ(touched, int(std::size(cases)) * 1) << "each touch on the readout selects the strip";
}

TEST_F(AudioIOPanel, TheCommandOpensAndClosesThePanel) {
  FreeCommandList();
  RegisterAudioIOPanelCommand();
  ASSERT_NE(CommandList->Find(2000, 0), nullptr);
  CommandList->Execute(2000, 0, 0, 1, true);
  TAudioIOForm* opened = AudioIOForm;
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->nRack, 0);
  CommandList->Execute(2000, 0, 0, 1, true);
  EXPECT_EQ(AudioIOForm, opened) << "at most one";
  // The engine links reach the open panel: a rack's card changed.
  RackTable[kType7].RackType = 2;
  opened->ChangePort(kType7);
  RackTable[kType7].Slots[10][0] = 0;
  ASSERT_TRUE(LinkScreenHooks.RefreshAudioIOCards);
  LinkScreenHooks.RefreshAudioIOCards();
  EXPECT_FALSE(opened->OutputSocketForms[1][0]->SocketName->Visible()) << "the card is gone";
  LinkScreenHooks.RefreshAudioIOPorts();
  EXPECT_EQ(opened->nRack, kType7) << "the selection stays";
  CommandList->Execute(2000, 0, 0, -1, true);
  EXPECT_EQ(AudioIOForm, nullptr);
  LinkScreenHooks.RefreshAudioIOPorts();  // closed: nothing to refresh
  delete opened;
  FreeCommandList();
  LinkScreenHooks = tLinkScreenHooks();
}

// The panel as the operator sees it, one picture per kind of rack.
TEST_F(AudioIOPanel, LooksAsDesigned) {
  const std::pair<int, const char*> views[] = {{0, "audio_io_local"},      {kType7, "audio_io_generic"},
                                               {kCompact, "audio_io_compactcrate"}, {kPCrate, "audio_io_pcrate"},
                                               {kKz, "audio_io_kzrack"}};
  for (auto [rack, name] : views) {
    form->ChangePort(rack);
    form->PaintAll();
    EXPECT_TRUE(testsupport::MatchesReference(form->Surface(), "tests/screens/io/reference", name)) << name;
  }
}

}  // namespace
