// How a channel presents itself: formatted numbers, status texts, default
// names, renames and what follows them, and the name colour.
#include <gtest/gtest.h>

#include "core/model/Channel.h"
#include "core/model/Controller.h"
#include "core/model/EngineAddressing.h"
#include "core/model/RackTable.h"
#include "support/ModelTestSeams.h"
#include "support/ChannelWorld.h"

using channeltest::tChannelWorld;

namespace {

class ChannelNamesTest : public tChannelWorld {
protected:
  // Channel 0x1Dnn: sockets of rack 1 (input group 29, output group 79),
  // the first slot of each side holding a card of the socket type.
  static void RackSockets(int SocketTypeValue) {
    RackTable[1].Slots[1][0] = uint8_t(SocketTypeValue);
    RackTable[1].Slots[9][0] = uint8_t(SocketTypeValue);
  }
  // The controller carries the route as a bit pattern, so the bits are copied and the number is
  // not converted. The upper half is the ID of the source channel: 0x1D05 becomes 0x1D050000.
  static void Route(tController* c, int32_t route) { c->OutputValue = BitsFloat(route); }
};

// The channel's own methods fill a string handed to them. This helper and the two after it return
// it, so that a call fits into a comparison.
std::string Formatted(tChannel* c) {
  std::string s;
  c->GetFormattedNumber(s);
  return s;
}
std::string Status(tChannel* c) {
  std::string s;
  c->GetStatus(s);
  return s;
}
std::string Default(tChannel* c) {
  std::string s;
  c->GetDefaultChannelName(s);
  return s;
}

TEST_F(ChannelNamesTest, FormattedNumbers) {
  // The legs of the busses live in group 7, so the group and the buss numbers are set up before
  // any buss is added.
  Group(7);
  InitialiseBussNumbers();
  Add(5, 0);
  Add(5, 1);
  tChannel* aux3 = Add(5, 2, 2);
  tChannel* grp = Add(6, 0, 6);
  for (int i = 0; i < 11; ++i) Add(1, uint8_t(i));
  tChannel* in12 = Add(1, 11);
  // Numbers shown count from 1, so aux index 2 is A3. The ending depends on the third argument of
  // Add, 2 giving s and 6 giving ~, and an input shows its number alone.
  EXPECT_EQ(Formatted(aux3), "A3s");
  EXPECT_EQ(Formatted(grp), "G1~");
  EXPECT_EQ(Formatted(in12), "12");
}

TEST_F(ChannelNamesTest, StatusTexts) {
  Group(7);
  InitialiseBussNumbers();
  tChannel* grp = Add(6, 0, 2);
  tChannel* leg = Group(7)->Channel(0);
  EXPECT_EQ(Status(leg), "G1  St -- R");
  EXPECT_EQ(Status(grp), "G1  St");
  grp->DataRec.SnapshotSafe = 1;  // the whole channel
  EXPECT_EQ(Status(grp), "G1  St !!");
  // The leg has no flag of its own set here; it repeats the marks of its main channel.
  EXPECT_EQ(Status(leg), "G1  St -- R !!");
  // Bit 0 means the whole channel and gives two marks, while another bit covers a part and gives
  // one.
  grp->DataRec.SnapshotSafe = 1u << 6;
  EXPECT_EQ(Status(grp), "G1  St !");
  grp->DataRec.SnapshotSafe = 0;
  grp->GangEndFlag = 2;
  EXPECT_EQ(Status(grp), std::string("G1  St ") + char(0x82) + char(0x84));
  grp->GangEndFlag = 3;
  EXPECT_EQ(Status(grp), std::string("G1  St ") + char(0x82));

  EXPECT_EQ(Status(Add(9, 0)), "TALKBACK");
  EXPECT_EQ(Status(Add(12, 0)), "TALKBACK");
  Add(11, 0, 2);
  EXPECT_EQ(Status(Add(11, 1)), "SOLO 2");
  EXPECT_EQ(Status(Add(1, 0)), "1  Mo");
  EXPECT_EQ(Status(Add(16, 0)), "M1");

  // A control group answers for its members and its aux-send source.
  struct tTestControlGroup : tModule {
    using tModule::tModule;
    int VisibleMembers() const override { return 3; }
    tConsoleList* AuxSendSource() const override { return Source; }
    tConsoleList* Source = nullptr;
  };
  // Modules are made while a channel is added, so the override must be in place before Add. Other
  // modules still come from NewModule.
  ModuleFactoryOverride = [](tChannel* c, const tControlID& id) -> tModule* {
    return id.Module == 16 ? NewModule<tTestControlGroup>(c, id) : NewModule(c, id);
  };
  tChannel* cg = Add(10, 0);
  auto* group = dynamic_cast<tTestControlGroup*>(cg->FindFirstModule(16));
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(Status(cg), "CG1   [3]");
  group->Source = grp;
  // With a source set, its name replaces the group's own number while the member count stays.
  EXPECT_EQ(Status(cg), "Grp 1   [3]");

  // A leg whose main channel is gone reports nothing.
  leg->DataRec.BussID = 0x0677;
  // The ID 0x0677 would be index 0x77 of group 6, where only index 0 was added.
  EXPECT_EQ(Status(leg), "");
}

TEST_F(ChannelNamesTest, DefaultNames) {
  tChannel* in = Add(1, 0);
  Add(1, 1);
  tChannel* in3 = Add(1, 2);
  EXPECT_EQ(Default(in3), "Ch 3");
  // Routed, the name is the socket channel's.
  Add(29, 5)->DataRec.Title = "Mic 5";
  // The upper half 0x1D05 names the source: group 0x1D, which is 29, index 5.
  in->DataRec.InputRoute = 0x1D050000;
  EXPECT_EQ(Default(in), "Mic 5");
  EXPECT_EQ(Default(Add(19, 0)), "cam");
  Add(19, 1);
  // The first channel of this group has a name of its own, so the number of the others equals the
  // index, with no 1 added.
  EXPECT_EQ(Default(Add(19, 2)), "ext 2");
  EXPECT_EQ(Default(Add(9, 0)), "");
  EXPECT_EQ(Default(Add(8, 0)), "Monitoring");
  tChannel* tb = Add(12, 0);
  EXPECT_EQ(Default(tb), "TB In");
  Add(16, 0);
  EXPECT_EQ(Default(Add(16, 1)), "Matrix 2");
  Add(5, 0);
  Add(5, 1);
  // The title is read directly here: a channel just added already carries its default name.
  EXPECT_EQ(Add(5, 2)->Title(), "Aux 3");
}

TEST_F(ChannelNamesTest, ARenameIsCutAndTravelsAsAToggle) {
  tChannel* in = Add(1, 0);
  ASSERT_NE(in->LabelControl, nullptr);
  in->SetChannelName(std::string(40, 'x'), false, false, false);
  EXPECT_EQ(in->Title(), std::string(31, 'x'));
  // The control does not carry the name, it only flips between 0 and 1 so that each rename counts
  // as a change. The next rename takes it back to 0.
  EXPECT_EQ(in->LabelControl->NextValue, 1);
  EXPECT_TRUE(ChannelGlobals.NamesChanged);
  in->SetChannelName("Kick", false, true, false);
  EXPECT_EQ(in->LabelControl->NextValue, 0);
  EXPECT_TRUE(in->LabelControl->Changes & chLocalOnly);
}

TEST_F(ChannelNamesTest, LocalStereoSocketPairsRenameTogether) {
  // Local IO sockets from 8 on are of a paired type, the first eight not.
  tChannel* even = Add(28, 8);
  tChannel* odd = Add(28, 9);
  even->SetChannelName("Keys", false, false, false);
  EXPECT_EQ(odd->Title(), "Keys");
  // The pairing works one way: the even socket renames the odd one, but the odd one may then get a
  // name of its own.
  odd->SetChannelName("Keys R", false, false, false);
  EXPECT_EQ(even->Title(), "Keys");
  // A socket type that does not pair keeps the partner's name.
  tChannel* single = Add(28, 0);
  tChannel* next = Add(28, 1);
  // The partner is named first, so that a rename wrongly passed on by the first socket would
  // overwrite it.
  next->SetChannelName("Keys R", false, false, false);
  single->SetChannelName("Vox", false, false, false);
  EXPECT_EQ(next->Title(), "Keys R");
}

TEST_F(ChannelNamesTest, InputsNamedAfterTheirSocketFollowIt) {
  RackSockets(1);
  tChannel* socket = Add(29, 5);
  // With an empty socket name the comparison of titles below would prove nothing.
  ASSERT_FALSE(SocketName(0x1D05).empty());
  EXPECT_EQ(socket->Title(), SocketName(0x1D05));
  tChannel* follower = Add(1, 0);
  tChannel* own = Add(1, 1);
  // Both inputs are routed to the same socket and differ only in their title. The one whose title
  // equals the socket's old name follows the rename.
  follower->DataRec.Title = socket->Title();
  own->DataRec.Title = "My Name";
  Route(follower->Module(0)->FindController(0, 0), 0x1D050000);
  Route(own->Module(0)->FindController(0, 0), 0x1D050000);
  socket->SetChannelName("Snare", false, false, false);
  EXPECT_EQ(follower->Title(), "Snare");
  EXPECT_EQ(own->Title(), "My Name");

  // Inputs routed from another input keep their names.
  tChannel* from = Add(1, 2);
  from->DataRec.Title = "Source";
  tChannel* copy = Add(1, 3);
  copy->DataRec.Title = "Source";
  // The shift is done unsigned, so an ID with a high top bit cannot overflow. Title and route both
  // match the source, yet the name stays because the source is not a socket.
  Route(copy->Module(0)->FindController(0, 0), int32_t(uint32_t(from->ID()) << 16));
  from->SetChannelName("Renamed", false, false, false);
  EXPECT_EQ(copy->Title(), "Source");
}

TEST_F(ChannelNamesTest, InputSocketsShowTheirInputWasRenamed) {
  RackSockets(1);
  tChannel* socket = Add(29, 2);
  ASSERT_NE(socket->StatusControl, nullptr);
  tChannel* in = Add(1, 0);
  in->DataRec.InputRoute = 0x1D020000;
  in->SetChannelName("Bass", false, false, false);
  // The status flips with each rename, so the second one brings it back to 0.
  EXPECT_EQ(socket->StatusControl->OutputValue, 1);
  in->SetChannelName("Bass DI", false, false, false);
  EXPECT_EQ(socket->StatusControl->OutputValue, 0);
}

TEST_F(ChannelNamesTest, RouteControlsAndControlGroupMembersRefresh) {
  RackSockets(1);
  tChannel* socket = Add(29, 5);
  tChannel* in = Add(1, 0);
  tController* source = in->Module(0)->FindController(0, 0);
  Route(source, 0x1D050000);
  tController* key = in->FindModule(5, 1)->FindController(0, 22);
  ASSERT_NE(key, nullptr);
  Route(key, 0x1D050000);
  tController* other = in->FindModule(8, 0)->FindController(0, 254);
  Route(other, 0x1D060000);
  // Adding and routing may have marked changes already; clearing them leaves only those of the
  // rename.
  source->Changes = key->Changes = other->Changes = 0;
  socket->SetChannelName("Tom", false, false, false);
  EXPECT_TRUE(source->Changes & chValue);
  EXPECT_TRUE(source->Changes & chLocalOnly);
  EXPECT_TRUE(key->Changes & chValue);
  // This control is routed to the next socket, 0x1D06, so it must not be refreshed.
  EXPECT_EQ(other->Changes, 0);

  tChannel* cg = Add(10, 2);
  tChannel* member = Add(1, 1);
  tChannel* outsider = Add(1, 2);
  // Bit 2 stands for control group index 2, the one added above.
  member->DataRec.ControlGroups = 1ull << 2;
  tController* m27 = member->FindController(tControlID(27, 12, 0, 0, 0));
  tController* o27 = outsider->FindController(tControlID(27, 12, 0, 0, 0));
  ASSERT_NE(m27, nullptr);
  m27->Changes = o27->Changes = 0;
  cg->SetChannelName("Drums", false, false, false);
  EXPECT_TRUE(m27->Changes & chValue);
  EXPECT_EQ(o27->Changes, 0);
}

TEST_F(ChannelNamesTest, BussLegsFollowTheirMain) {
  Group(7);
  InitialiseBussNumbers();
  tChannel* grp = Add(6, 0, 3);
  tChannel* c = Group(7)->Channel(0);
  tChannel* r = Group(7)->Channel(1);
  EXPECT_EQ(c->Title(), "Grp 1 C");
  // Once a leg's title is no longer the one derived from its main, a rename of the main leaves it
  // alone.
  r->DataRec.Title = "Custom";
  grp->SetChannelName("Drums", false, false, false);
  EXPECT_EQ(grp->Title(), "Drums");
  EXPECT_EQ(c->Title(), "Drums C");
  EXPECT_EQ(r->Title(), "Custom");
}

TEST_F(ChannelNamesTest, RenamesReachTheScreensAndPanels) {
  int auxCalls = 0, panel = 0, pivex = 0;
  ModelScreenHooks.AuxNameChanged = [&](tChannel*) { ++auxCalls; };
  ModelScreenHooks.RefreshChannelNamesPanel = [&] { ++panel; };
  ModelScreenHooks.PivexUpdateNameFromChannel = [&](tChannel*) { ++pivex; };
  Add(5, 0)->SetChannelName("FX send", false, false, false);
  Add(1, 0)->SetChannelName("Kick", false, false, false);
  Add(16, 0)->SetChannelName("Fill", false, false, false);
  // Three renames, of an aux, an input and a matrix output, give one, one and two calls: a hook is
  // called only for the kinds of channel it serves.
  EXPECT_EQ(auxCalls, 1);
  EXPECT_EQ(panel, 1);
  EXPECT_EQ(pivex, 2);
}

TEST_F(ChannelNamesTest, PlugInNamesRenameBothDirections) {
  RackSockets(1);
  tChannel* in = Add(29, 4);
  tChannel* out = Add(79, 4);
  in->ChangePlugInName("Reverb");
  EXPECT_EQ(in->Title(), "Reverb");
  EXPECT_EQ(out->Title(), "Reverb");
  // The rename passes between input and output sockets of the same index, whichever side it starts
  // from.
  out->ChangePlugInName("Delay");
  EXPECT_EQ(in->Title(), "Delay");
}

TEST_F(ChannelNamesTest, NameColours) {
  // The input module says whether the input is listen-safe.
  struct tTestInput : tModule {
    using tModule::tModule;
    bool ListenSafe() const override { return Safe; }
    bool Safe = false;
  };
  ModuleFactoryOverride = [](tChannel* c, const tControlID& id) -> tModule* {
    return id.Module == 1 ? NewModule<tTestInput>(c, id) : NewModule(c, id);
  };
  tChannel* in = Add(1, 0);
  ASSERT_NE(in->LabelColourControl, nullptr);
  auto colour = [&] { return in->LabelColourControl->NextValue; };
  in->SetNameColour(0);
  EXPECT_EQ(colour(), 0);
  in->DataRec.SnapshotSafe = 1u << 3;
  // A partly safe channel raises the requested colour 0 to 1.
  in->SetNameColour(0);
  EXPECT_EQ(colour(), 1);
  in->SetNameColour(3);
  EXPECT_EQ(colour(), 3);
  in->SetNameColour(2);  // only raised
  EXPECT_EQ(colour(), 3);
  in->FaderModule->HardTouch = true;
  // A hard touch gives 5, which outranks the 3 held until now.
  in->SetNameColour(0);
  EXPECT_EQ(colour(), 5);
  dynamic_cast<tTestInput*>(in->FindFirstModule(1))->Safe = true;
  in->FaderModule->HardTouch = false;
  // With touch and snapshot flag both cleared, only ListenSafe can still give 1. It also shows
  // that a request of 0 works the colour out anew and may lower it from 5.
  in->DataRec.SnapshotSafe = 0;
  in->SetNameColour(0);
  EXPECT_EQ(colour(), 1);
}

}  // namespace
