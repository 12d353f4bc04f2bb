// A console read from a file makes its sends' controllers apart, spread
// over a few threads, and a console that goes frees the sends' controllers
// that nothing else holds the same way: the console must come out as one
// built channel by channel, and whatever a list of the program still holds
// must leave that list as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <string>
#include <tuple>
#include <vector>

#include "core/lib/ParallelWork.h"
#include "core/model/Channel.h"
#include "core/model/Controller.h"
#include "core/model/ModuleTypes.h"
#include "core/modules/SendModules.h"
#include "support/ConsoleFixture.h"

using consoletest::ConsoleWorld;

namespace {

// Enough sends that more than one thread makes and frees them.
tConsoleRec ManySends() {
  tConsoleRec rec;
  rec.nInputs[0] = 48;
  rec.nInputs[1] = 8;
  rec.nAuxes[0] = 12;
  rec.nAuxes[1] = 2;
  rec.nGroups[0] = 4;
  return rec;
}

// Run-time libraries (the group sends') are made again with every console:
// a controller's library is told by what it describes.
using tControllerRow = std::tuple<uint32_t, uint8_t, std::string, uint8_t, float, float, float>;

// Every controller of the console in tree order, as a row of what a fresh
// controller holds.
std::vector<tControllerRow> Controllers() {
  std::vector<tControllerRow> rows;
  TheConsole->ForEachModule([&rows](tModule* m) {
    for (int32_t k = 0; k < m->Count(); ++k)
      if (const tController* c = m->Controller(k))
        rows.emplace_back(c->ID.ID32(), c->ID.ChannelType, c->Lib ? c->Lib->Name : "", c->Lib ? c->Lib->DataType : 0,
                          c->Value, c->NextValue, c->OutputValue);
  });
  return rows;
}

std::vector<tAuxSendModule*> Sends() {
  std::vector<tAuxSendModule*> sends;
  TheConsole->ForEachModule([&sends](tModule* m) {
    if (auto* s = dynamic_cast<tAuxSendModule*>(m)) sends.push_back(s);
  });
  return sends;
}

class ConsoleShares : public ConsoleWorld {};

TEST_F(ConsoleShares, AConsoleReadFromAFileEqualsTheOneBuiltChannelByChannel) {
  Build(ManySends());
  TheConsole->CreateModules();
  const auto file = StoreConsole();

  // Channel by channel on this thread, as the console made its modules
  // before the sends were set aside.
  LoadConsole(file);
  for (int32_t g = 0; g < TheConsole->Count(); ++g)
    for (int32_t c = 0; c < TheConsole->Group(g)->Count(); ++c) {
      tChannel* ch = TheConsole->Group(g)->Channel(c);
      ch->Parent = TheConsole->Group(g);
      if (ch->Count() == 0) ch->CreateModules();
    }
  ASSERT_GE(Sends().size(), 800u);
  const auto one = Controllers();
  std::vector<std::tuple<int32_t, uint8_t, int32_t>> oneBusses;
  for (const tAuxSendModule* s : Sends()) oneBusses.emplace_back(s->AuxBussID, s->AuxStereoMode, s->Count());

  LoadConsole(file);
  TheConsole->CreateModules();
  const auto shared = Controllers();
  ASSERT_EQ(shared.size(), one.size());
  for (size_t i = 0; i < one.size(); ++i)
    ASSERT_EQ(shared[i], one[i]) << "controller " << i << " of " << one.size() << " (" << std::hex
                                 << std::get<0>(one[i]) << " in group " << std::dec << int(std::get<1>(one[i])) << ")";
  const auto sends = Sends();
  ASSERT_EQ(sends.size(), oneBusses.size());
  for (size_t i = 0; i < sends.size(); ++i) {
    const tAuxSendModule* s = sends[i];
    EXPECT_EQ(std::make_tuple(s->AuxBussID, s->AuxStereoMode, s->Count()), oneBusses[i]) << "send " << i;
    // The send reaches its own controllers by parameter.
    for (const auto& [control, parameter] : {std::pair{s->GainControl, ci::auxsend::SendLevel},
                                             std::pair{s->OnControl, ci::auxsend::SendOn},
                                             std::pair{s->PrePostControl, ci::auxsend::PrePost}}) {
      ASSERT_NE(control, nullptr) << "send " << i;
      EXPECT_EQ(control->Parent, s);
      EXPECT_EQ(control->ID.Parameter, parameter);
    }
  }
}

// Controllers that a list of the program holds go through their whole
// freeing, which takes them out of it; the others go apart. Either way the
// console goes whole (the sanitizer run checks that nothing is reached
// after it is freed), and the lists hold none of its controllers.
TEST_F(ConsoleShares, FreeingLeavesNoSendControllerInTheProgramsLists) {
  Build(ManySends());
  TheConsole->CreateModules();
  const auto sends = Sends();
  ASSERT_GE(sends.size(), 800u);
  sends[3]->GainControl->SetFlashing(true);
  sends[500]->OnControl->SetFromSnapshot(false, 0.0f);  // waits on the input queue
  sends[800]->Controller(2)->Tallys.AddHardware(1, 53, 4);
  sends.back()->GainControl->SetFlashing(true);
  ASSERT_EQ(FlashControlsList().size(), 2u);

  delete TheConsole;
  TheConsole = nullptr;
  EXPECT_TRUE(FlashControlsList().empty());
  EXPECT_TRUE(PendingInputs().empty());
  // The queued input went with its controller: nothing is left to process.
  ProcessQueuedInputs();
}

// A channel's sends go apart unless something still holds them: a ganged
// send keeps its controllers for its gang to leave, and a send with a
// listed controller keeps that one; both stay in the channel for it to free.
TEST_F(ConsoleShares, AChannelKeepsTheSendsSomethingStillHolds) {
  Build(ManySends());
  TheConsole->CreateModules();
  tAuxSendModule* ganged = Sends()[7];
  auto* channel = static_cast<tChannel*>(ganged->Parent);
  std::vector<tAuxSendModule*> own;
  for (int32_t i = 0; i < channel->Count(); ++i)
    if (auto* s = dynamic_cast<tAuxSendModule*>(channel->Module(i))) own.push_back(s);
  ASSERT_GE(own.size(), 3u);
  tAuxSendModule* flashing = own.back() == ganged ? own.front() : own.back();
  const int32_t modules = channel->Count();
  ganged->GangController = ganged->GainControl;
  tController* kept = flashing->OnControl;
  kept->SetFlashing(true);

  FreeChannelSendsApart(*channel);
  std::vector<tAuxSendModule*> left;
  for (int32_t i = 0; i < channel->Count(); ++i) {
    ASSERT_NE(channel->Module(i), nullptr);
    if (auto* s = dynamic_cast<tAuxSendModule*>(channel->Module(i))) left.push_back(s);
  }
  std::vector<tAuxSendModule*> held;  // in channel order
  for (tAuxSendModule* s : own)
    if (s == ganged || s == flashing) held.push_back(s);
  EXPECT_EQ(left, held);
  EXPECT_EQ(channel->Count(), modules - int32_t(own.size()) + 2);
  for (int32_t k = 0; k < ganged->Count(); ++k) EXPECT_NE(ganged->Controller(k), nullptr);
  EXPECT_EQ(flashing->OnControl, kept);
  EXPECT_EQ(flashing->GainControl, nullptr);
  int kept_controllers = 0;
  for (int32_t k = 0; k < flashing->Count(); ++k) kept_controllers += flashing->Controller(k) != nullptr;
  EXPECT_EQ(kept_controllers, 1);
  ganged->GangController = nullptr;
  // The channel frees what is left as the console goes.
  delete TheConsole;
  TheConsole = nullptr;
  EXPECT_TRUE(FlashControlsList().empty());
}

TEST_F(ConsoleShares, ThisMachineSplitsALargeConsolesSendsOverThreads) {
  // The builds above take more than one thread wherever the machine has
  // more than one core.
  EXPECT_GE(ShareCount(800, 256), std::min(2, int(std::max(1u, std::thread::hardware_concurrency()))));
}

}  // namespace
