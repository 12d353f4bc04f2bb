// The monitor matrix against a built console, its engine messages read at
// the engine link's send queue: inputs handed out to the legs and given
// back, each input routed to its leg's signal (and an input socket told
// that the control room uses it), node, output gain and delay messages,
// the mono fold onto a destination's front pair, and nothing at all for
// input 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Group.h"
#include "core/modules/ControlRoomModule.h"
#include "core/modules/FeedMatrix.h"
#include "core/modules/MonitorMatrix.h"
#include "core/modules/SocketModules.h"
#include "support/ConsoleFixture.h"
#include "support/ModelTestTree.h"

namespace {

using consoletest::ConsoleWorld;
using modeltest::tEngineCapture;
using modeltest::tSentMessage;

constexpr uint8_t kMatrixModule = 8, kOutputModule = 16, kDelayModule = 19;
constexpr uint8_t kInputRoute = 0, kNodeGain = 36, kNodeOff = 37, kOutputGain = 33, kOutputDelay = 8;
constexpr uint16_t kSection3 = 0x3000;
constexpr int32_t kRack0Input = 0x1C000000;  // socket group 28, socket 0

uint32_t W(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

// One message as the tests expect it; Data1 is the second data word of a
// route.
struct tMsg {
  uint8_t Module, Parameter;
  uint16_t Band, Channel;
  uint32_t Data, Data1 = 0;
  bool operator==(const tMsg& o) const {
    return Module == o.Module && Parameter == o.Parameter && Band == o.Band && Channel == o.Channel &&
           Data == o.Data && Data1 == o.Data1;
  }
};
std::ostream& operator<<(std::ostream& os, const tMsg& m) {
  return os << "{m" << int(m.Module) << " p" << int(m.Parameter) << " b" << m.Band << " c" << m.Channel << " d"
            << std::hex << m.Data << " " << m.Data1 << std::dec << "}";
}

tMsg Node(int Output, int Input, bool Off) { return {kMatrixModule, kNodeOff, uint16_t(Output), uint16_t(Input - 1), Off}; }
tMsg Gain(int Output, int Input, float g) { return {kMatrixModule, kNodeGain, uint16_t(Output), uint16_t(Input - 1), W(g)}; }
tMsg Route(int Input, const tEngineHeader& Source) {
  return {kMatrixModule, kInputRoute, 0, uint16_t(Input - 1), Source.Word1(), Source.Word2()};
}

class MonitorMatrixMessages : public ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    tConsoleRec rec;
    rec.nInputs[0] = 2;
    rec.nInputs[1] = 1;
    rec.nAuxes[1] = 1;
    Build(rec);
    TheConsole->CreateModules();
    ASSERT_NE(ControlRoomModule, nullptr);
    capture = std::make_unique<tEngineCapture>();
    matrix = std::make_unique<tMonitorMatrix>(ControlRoomModule);
  }
  void TearDown() override {
    matrix.reset();
    capture.reset();
    ConsoleWorld::TearDown();
  }

  std::vector<tMsg> Sent() {
    std::vector<tMsg> v;
    for (const tSentMessage& m : capture->Take())
      v.push_back({m.Module(), m.Parameter(), m.Band(), m.Channel(), m.Words.size() > 4 ? m.Words[3] : 0,
                   m.Words.size() > 5 ? m.Words[4] : 0});
    return v;
  }
  static std::vector<tMsg> Routes(const std::vector<tMsg>& v) {
    std::vector<tMsg> r;
    for (const tMsg& m : v)
      if (m.Module == kMatrixModule && m.Parameter == kInputRoute) r.push_back(m);
    return r;
  }
  static tChannel* FirstOf(uint8_t Group, int Mode) {
    tGroup* g = tConsole::FindGroup(Group);
    for (int32_t i = 0; g && i < g->Count(); ++i)
      if (g->Channel(i)->StereoMode() == Mode) return g->Channel(i);
    return nullptr;
  }
  static int32_t RouteOf(const tChannel* ch, int Leg = 0) { return int32_t(uint32_t(ch->ID()) << 16 | uint32_t(Leg) << 8); }
  static tEngineHeader SignalOf(tChannel* ch) {
    tEngineHeader h;
    ch->ResultSignalID(h);
    return h;
  }
  // A source of the width whose legs take the given routes.
  static std::unique_ptr<tAudioSource> SourceOf(std::vector<int32_t> Routes) {
    auto s = std::make_unique<tAudioSource>(uint8_t(Routes.size()));
    for (size_t l = 0; l < Routes.size(); ++l) s->GetFeedMatrix(int(l))->SignalID = Routes[l];
    return s;
  }

  std::unique_ptr<tEngineCapture> capture;
  std::unique_ptr<tMonitorMatrix> matrix;
};

// Which inputs the legs take, case by case: sources connected (width > 0)
// and disconnected (width < 0, by the order they were connected), and the
// inputs the last source's legs then hold.
TEST_F(MonitorMatrixMessages, LegsTakeTheFirstFreeInputsAndASourceThatDoesNotFitTakesNone) {
  struct Case {
    const char* Name;
    std::vector<int> Steps;
    int UnusedBeforeLast;
    std::vector<int> LastInputs;
  };
  const std::vector<Case> cases = {
      {"a 7.1 after three 5.1", {6, 6, 6, 8}, 46, {19, 20, 21, 22, 23, 24, 25, 26}},
      {"a mono where the first stereo was", {2, 2, -1, 1}, 62, {1}},
      {"a stereo into the last input", std::vector<int>(63, 1), 1, {0, 0}},
      {"a mono into the last input", std::vector<int>(64, 1), 1, {64}},
  };
  for (Case c : cases) {
    if (c.Steps.size() == 63) c.Steps.push_back(2);
    std::vector<std::unique_ptr<tAudioSource>> made;
    int unused = 0;
    for (int step : c.Steps) {
      if (step > 0) {
        unused = matrix->UnusedInputs();
        made.push_back(std::make_unique<tAudioSource>(uint8_t(step)));
        matrix->ConnectSource(made.back().get(), true);
      } else {
        matrix->ConnectSource(made[size_t(-step - 1)].get(), false);
      }
    }
    EXPECT_EQ(unused, c.UnusedBeforeLast) << c.Name;
    std::vector<int> inputs;
    for (int l = 0; l < made.back()->Count(); ++l) inputs.push_back(made.back()->GetFeedMatrix(l)->AssignedInput);
    EXPECT_EQ(inputs, c.LastInputs) << c.Name;
    for (size_t l = 0; l < inputs.size(); ++l) {
      if (inputs[l] != 0) {
        EXPECT_EQ(matrix->InputFeed(inputs[l]), made.back()->GetFeedMatrix(int(l))) << c.Name;
      }
    }
    matrix->ClearMatrix();
    EXPECT_EQ(matrix->UnusedInputs(), 64) << c.Name;
    Sent();
  }
}

// A source that does not fit is not connected and sends nothing; its legs
// keep no input, so their nodes send nothing either.
TEST_F(MonitorMatrixMessages, ARefusedSourceSendsNothing) {
  std::vector<std::unique_ptr<tAudioSource>> made;
  for (int i = 0; i < 8; ++i) {
    made.push_back(std::make_unique<tAudioSource>(8));
    matrix->ConnectSource(made.back().get(), true);
  }
  Sent();
  tAudioSource mono(1);
  matrix->ConnectSource(&mono, true);
  EXPECT_EQ(mono.GetFeedMatrix(0)->AssignedInput, 0);
  EXPECT_EQ(matrix->SourceCount(), 8);
  matrix->SendMatrixNodes(mono.GetFeedMatrix(0)->AssignedInput, 0, 2, false);
  EXPECT_TRUE(Sent().empty());
  matrix->ClearMatrix();
}

// Each input is routed to its leg's signal: a channel's result signal, the
// following signals of a buss by its leg number, a solo buss's pre-trim
// signal (parameter 203), silence for a route to nothing or to a channel
// that is not there.
TEST_F(MonitorMatrixMessages, EachInputIsRoutedToItsLegsSignal) {
  tChannel* mono = FirstOf(cgInputs1, 1);
  tChannel* aux = FirstOf(cgAuxOutputs, 2);
  tGroup* solos = tConsole::FindGroup(cgSolo);
  ASSERT_NE(mono, nullptr);
  ASSERT_NE(aux, nullptr);
  ASSERT_TRUE(solos && solos->Count() > 0);
  tChannel* solo = solos->Channel(0);
  tEngineHeader auxRight = SignalOf(aux);
  auxRight.Channel = uint16_t(auxRight.Channel + 1);
  tEngineHeader soloSignal = SignalOf(solo);
  soloSignal.Parameter = 203;
  const int32_t missing = int32_t(uint32_t(ChannelIDOf(cgInputs1, 200)) << 16);
  ASSERT_EQ(TheConsole->FindChannelID(uint16_t(uint32_t(missing) >> 16)), nullptr);

  auto source = SourceOf({RouteOf(mono), RouteOf(aux, 0), RouteOf(aux, 1), RouteOf(solo), 0, missing});
  matrix->ConnectSource(source.get(), true);
  EXPECT_EQ(Routes(Sent()), (std::vector<tMsg>{Route(1, SignalOf(mono)), Route(2, SignalOf(aux)), Route(3, auxRight),
                                               Route(4, soloSignal), Route(5, tEngineHeader()),
                                               Route(6, tEngineHeader())}));
  // Connecting sends no nodes: the caller does.
  matrix->ConnectSource(source.get(), false);
  std::vector<tMsg> sent = Sent();
  std::vector<tMsg> want;
  for (int in = 1; in <= 6; ++in) want.push_back(Route(in, tEngineHeader()));
  EXPECT_EQ(Routes(sent), want);
}

// An input socket heard through the matrix counts the control room among
// its users until the source is disconnected.
TEST_F(MonitorMatrixMessages, AnInputSocketIsUsedByTheControlRoomWhileConnected) {
  tChannel* socket = TheConsole->FindChannelID(uint16_t(uint32_t(kRack0Input) >> 16));
  ASSERT_NE(socket, nullptr);
  tInputSocketModule* module = InputSocketOf(socket);
  ASSERT_NE(module, nullptr);
  int users = -1;
  module->GetFirstUser(users);
  ASSERT_EQ(users, 0);
  auto source = SourceOf({kRack0Input});
  matrix->ConnectSource(source.get(), true);
  EXPECT_EQ(Routes(Sent()), (std::vector<tMsg>{Route(1, SignalOf(socket))}));
  tChannel* first = module->GetFirstUser(users);
  EXPECT_EQ(users, 1);
  EXPECT_EQ(first, TheConsole->FindChannelID(ChannelIDOf(cgMonitoring, 0)));
  matrix->ConnectSource(source.get(), false);
  module->GetFirstUser(users);
  EXPECT_EQ(users, 0);
}

// Disconnecting gives each input back: its route to silence, then all 16
// of its nodes off; clearing the matrix does so source by source in the
// order they were connected.
TEST_F(MonitorMatrixMessages, ClearingTheMatrixUnroutesAndSilencesSourceBySource) {
  auto a = SourceOf({0, 0}), b = SourceOf({0}), c = SourceOf({0, 0});
  for (tAudioSource* s : {a.get(), b.get(), c.get()}) matrix->ConnectSource(s, true);
  // b's input is 3; a later source after b was given back takes it again.
  Sent();
  matrix->ClearMatrix();
  std::vector<tMsg> want;
  for (int in : {1, 2, 3, 4, 5}) {
    want.push_back(Route(in, tEngineHeader()));
    for (int out = 0; out < 16; ++out) {
      want.push_back(Node(out, in, true));
      want.push_back(Gain(out, in, 0));
    }
  }
  EXPECT_EQ(Sent(), want);
  EXPECT_EQ(matrix->SourceCount(), 0);
  for (tAudioSource* s : {a.get(), b.get(), c.get()})
    for (int l = 0; l < s->Count(); ++l) EXPECT_EQ(s->GetFeedMatrix(l)->AssignedInput, 0);
}

// The nodes of an input to a destination: the leg's node for each signal,
// each as its off flag (exactly 0 is off) and then its gain; a free input
// sends every node off.
TEST_F(MonitorMatrixMessages, NodesGoAsOffFlagAndGain) {
  auto source = SourceOf({0});
  tFeedMatrix* leg = source->GetFeedMatrix(0);
  leg->SetNodeGain(3, 0, 0);
  leg->SetNodeGain(3, 1, 0.0001f);
  leg->SetNodeGain(3, 2, 1);
  matrix->ConnectSource(source.get(), true);
  Sent();
  matrix->SendMatrixNodes(1, 4, 3, false);
  EXPECT_EQ(Sent(), (std::vector<tMsg>{Node(4, 1, true), Gain(4, 1, 0), Node(5, 1, false), Gain(5, 1, 0.0001f),
                                       Node(6, 1, false), Gain(6, 1, 1)}));
  matrix->SendMatrixNodes(2, 0, 2, false);
  EXPECT_EQ(Sent(), (std::vector<tMsg>{Node(0, 2, true), Gain(0, 2, 0), Node(1, 2, true), Gain(1, 2, 0)}));
  matrix->ClearMatrix();
}

// Forced to mono, the leg's mono node goes to the front pair of each
// destination width and every other signal is off.
TEST_F(MonitorMatrixMessages, MonoGoesToTheFrontPairOfEachWidth) {
  const std::vector<std::vector<int>> front = {{0}, {0, 1}, {0, 2}, {0, 2}, {0, 2}, {0, 2}, {0, 4}, {0, 4}};
  auto source = SourceOf({0});
  const float mono = 0.6f;
  source->GetFeedMatrix(0)->SetNodeGain(1, 0, mono);
  matrix->ConnectSource(source.get(), true);
  Sent();
  for (int width = 1; width <= 8; ++width) {
    const int start = 16 - width;
    matrix->SendMatrixNodes(1, start, width, true);
    std::vector<tMsg> want;
    for (int s = 0; s < width; ++s) {
      const bool on = std::find(front[size_t(width - 1)].begin(), front[size_t(width - 1)].end(), s) !=
                      front[size_t(width - 1)].end();
      want.push_back(Node(start + s, 1, !on));
      want.push_back(Gain(start + s, 1, on ? mono : 0));
    }
    EXPECT_EQ(Sent(), want) << "width " << width;
  }
  matrix->ClearMatrix();
}

// Input 0 is no input: neither its nodes nor its clearing send anything.
TEST_F(MonitorMatrixMessages, InputZeroSendsNothing) {
  matrix->SendMatrixNodes(0, 0, 8, false);
  matrix->SendMatrixNodes(0, 0, 2, true);
  matrix->ClearMatrixNodes(0);
  EXPECT_TRUE(Sent().empty());
  matrix->ClearMatrixNodes(64);
  EXPECT_EQ(Sent().size(), 32u);
}

// Output gains and delays go to the monitor outputs from the first one on;
// a count of 0 or less sends nothing.
TEST_F(MonitorMatrixMessages, OutputGainsAndDelaysGoToTheirOutputs) {
  struct Case {
    int First, Count;
    float Value;
  };
  for (const Case& c : {Case{0, 2, 0.5f}, {14, 2, 1}, {3, 1, 0}, {5, 0, 1}, {5, -1, 1}}) {
    matrix->SendOutputGains(c.First, c.Count, c.Value);
    matrix->SendOutputDelays(c.First, c.Count, c.Value / 100);
    std::vector<tMsg> want;
    for (int i = 0; i < c.Count; ++i)
      want.push_back({kOutputModule, kOutputGain, kSection3, uint16_t(c.First + i), W(c.Value)});
    for (int i = 0; i < c.Count; ++i)
      want.push_back({kDelayModule, kOutputDelay, kSection3, uint16_t(c.First + i), W(c.Value / 100)});
    EXPECT_EQ(Sent(), want) << c.First << " x " << c.Count;
  }
}

}  // namespace
