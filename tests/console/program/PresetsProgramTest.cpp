// Channel presets in the normal run: on an input bay, the EQ panel's
// "presets" key opens the presets panel of the strip's channel; "new" takes
// a preset of it after its EQ was switched; the panel opened from the next
// strip recalls that preset with the EQ scope, and the switch reaches the
// engine simulator on the second channel; switched back there and recalled
// again, the switch is back at the engine and nothing but the EQ moved (the
// channel keeps its name and routes). A mirrored second console on the
// loopback network hears each preset command; its group-208 commands, as
// external control gives them, recall the preset by a channel's path. The
// console ended and started again saves the library it loaded byte for
// byte. Every press is the display's pointer.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "BayScreens.h"
#include "DrivenAddress.h"
#include "NormalRun.h"
#include "SecondConsole.h"
#include "console/sessions/SessionFile.h"
#include "core/lib/KXStream.h"
#include "screens/processing/PresetCommands.h"
#include "screens/processing/PresetRelay.h"
#include "screens/processing/model/Presets.h"
#include "screens/processing/PresetsPanel.h"
#include "screens/strips/EQExpandedForm.h"
#include "surface/banks/SurfaceUnit.h"

namespace {

using namespace std::chrono_literals;
using programtest::kSlow;
using programtest::NormalRun;
using programtest::ShownForm;
using programtest::WaitUntil;

constexpr int kPresetsBay = 1;
constexpr int StripX(int Strip) { return programtest::BayStripLeft(Strip); }
constexpr int kEQSectionY = 164 + 17 + 42 + 12, kEQSectionX = 70;
constexpr int PanelX(int Strip) { return StripX(Strip) - (TEQExpandedForm::kWidth - tSurfaceForm::kStripWidth) / 2; }
// Keys of the EQ panel (its top at the screen's top).
constexpr int kEQOnX = 6 + 8, kEQOnY = 482 + 8, kPresetsKeyX = 112 + 26, kPresetsKeyY = 522 + 12;
// The presets panel: centred on the screen, at its top.
constexpr int kPresetsLeft = (1024 - TPresetsForm::kWidth) / 2;
constexpr int kNewX = kPresetsLeft + 604 + 38, kNewY = 44 + 12;
constexpr int kFirstRowX = kPresetsLeft + 148 + 60, kFirstRowY = 31 + 20 + 14;

using tKey = std::tuple<uint16_t, uint16_t, std::vector<uint32_t>>;
tKey KeyOf(const enginesim::SimMessage& m) {
  std::vector<uint32_t> data(m.Words.begin() + std::min<size_t>(3, m.Words.size()),
                             m.Words.end() - (m.Words.empty() ? 0 : 1));
  return {m.ID(), m.Band(), data};
}

// The channel modules' engine messages that arrived since Before counted
// them. The engine's own messages (module 0: brackets, meter and state
// requests) go out on their own time and carry numbers in the channel
// field that name no channel: one arriving first would pass for the switch.
// So do the Optocore ring's polls (module 11, band 14, channel 0), which
// the console sends of its own accord every half second: taken in with the
// first channel's switch, a later poll passed for the recall on "another
// channel", channel 0, whose EQ switch was then awaited in vain.
std::vector<enginesim::SimMessage> Since(NormalRun& run, size_t Before) {
  const std::vector<enginesim::SimMessage> all = run.engine.Received();
  std::vector<enginesim::SimMessage> since;
  for (size_t i = std::min(Before, all.size()); i < all.size(); ++i)
    if (all[i].ID() >> 8 != 0 && !programtest::SentOfItsOwnAccord({all[i].ID(), all[i].Band(), all[i].Channel()}))
      since.push_back(all[i]);
  return since;
}

// ID/band/channel and data of the messages (those with an ID of Only's, when
// given), for failure messages.
std::string Described(const std::vector<enginesim::SimMessage>& Messages,
                      const std::vector<enginesim::SimMessage>& Only = {}) {
  std::ostringstream out;
  for (const auto& m : Messages) {
    if (!Only.empty() && std::none_of(Only.begin(), Only.end(), [&](const auto& o) { return o.ID() == m.ID(); }))
      continue;
    out << std::hex << m.ID() << std::dec << "/" << m.Band() << "/" << m.Channel() << ":";
    // The key held: a loop over a part of the temporary would read it
    // after its end.
    const tKey key = KeyOf(m);
    for (uint32_t w : std::get<2>(key)) out << " " << std::hex << w << std::dec;
    out << "; ";
  }
  return out.str();
}

// The preset commands of one sub ID the peer heard, in order.
std::vector<netsim::tWireMessage> PresetCommandsHeard(const std::vector<netsim::tWireMessage>& Got, uint16_t Sub) {
  std::vector<netsim::tWireMessage> heard;
  for (const netsim::tWireMessage& m : Got)
    if (m.Category() >= 1 && m.Category() <= 3 && m.Size() >= 22 && m.IDhi() == presetcmd::kGroup && m.IDlo() == Sub)
      heard.push_back(m);
  return heard;
}

// The bytes of the preset library in a saved session file, empty without.
std::vector<uint8_t> PresetSection(const std::string& Path) {
  std::ifstream f(Path, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  std::array<uint8_t, tFileHeaderRec::kStoredSize> head{};
  if (bytes.size() < head.size()) return {};
  std::copy_n(bytes.begin(), head.size(), head.begin());
  const tFileHeaderRec h = tFileHeaderRec::FromBytes(head);
  const int i = SectionIndex(stag::Presets, h);
  if (i == 0) return {};
  const size_t at = size_t(h.Offsets[size_t(i)]), n = size_t(SectionSize(stag::Presets, h));
  if (at + n > bytes.size()) return {};
  return {bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + n)};
}

// The stored bytes of every preset of the library in a saved session but
// the factory presets, which each start makes anew (their snapshots carry
// the time they were taken).
std::vector<std::vector<uint8_t>> OwnPresets(const std::string& Path, const std::string& Scratch) {
  const std::vector<uint8_t> section = PresetSection(Path);
  if (section.size() < 2) return {};
  const std::string in = Scratch + "/presets.in", out = Scratch + "/preset.out";
  std::ofstream(in, std::ios::binary)
      .write(reinterpret_cast<const char*>(section.data() + 2), std::streamsize(section.size() - 2));
  std::vector<std::vector<uint8_t>> own;
  tKXStream s(in, kxRead);
  tPresetsList list(s);
  for (int32_t i = 0; i < list.Count(); ++i) {
    tPreset* p = list.Item(i);
    if (p->LockFlag == presetlock::Factory) continue;
    {
      tKXStream o(out, kxCreate);
      p->Store(o);
      o.Close();
    }
    std::ifstream f(out, std::ios::binary);
    own.emplace_back(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  return own;
}

// A press the busy console may miss is made again until Done holds.
bool PressUntil(const ShownForm& Bay, int X, int Y, const std::function<bool()>& Done) {
  return programtest::ClickUntil(Bay, X, Y, Done);
}

}  // namespace

TEST(PresetsProgram, APresetTakenOnOneInputAndRecalledOnTheNextReachesTheEngine) {
  NormalRun run;
  programtest::TouchBayWithPointer(run, kPresetsBay);
  const int offset = nettest::FreshPortOffset();
  programtest::OnLoopbackNetwork(run, offset);
  ShownForm bay;
  ASSERT_TRUE(programtest::StartAndFindBay(run, kPresetsBay, bay));
  // The second console joins and mirrors: it hears every preset command.
  netsim::tNetPeerSim peer(programtest::SecondConsoleOptions(offset));
  ASSERT_TRUE(programtest::PeerJoined(peer, run));
  const uint8_t enableTallies[5] = {4, 0, 0, 0, 0};
  ASSERT_TRUE(peer.Send(netsim::Frame(0, enableTallies, 0, {1, 0, 0, 0})));
  const auto heard = [&](uint16_t Sub) {
    return peer.WaitFor([&](const auto& Got) { return !PresetCommandsHeard(Got, Sub).empty(); }, int(10000 * kSlow));
  };

  constexpr int kFirst = 5, kNext = 6;
  // A part of the bay's screen, in the form's own coordinates (the display
  // may show the form scaled).
  auto pixels = [&](int X, int Y, int W, int H) {
    return ui::WindowSystemScreenPixels(gfx::Bounds(bay.X(X), bay.Y(Y), bay.X(X + W) - bay.X(X), bay.Y(Y + H) - bay.Y(Y)));
  };
  auto differs = [](const std::vector<uint32_t>& A, const std::vector<uint32_t>& B) {
    size_t n = 0;
    for (size_t i = 0; i < A.size() && i < B.size(); ++i) n += A[i] != B[i];
    return n > A.size() / 3;
  };
  // The EQ panel over the first strip: the strip's EQ section touched
  // until the panel covers the place over it (the first touch assigns the
  // strip, the next opens the panel).
  auto panelArea = [&](int Strip) {
    return pixels(PanelX(Strip) + 4, 4, TEQExpandedForm::kWidth - 8, TEQExpandedForm::kHeight - 12);
  };
  auto stillArea = [&](int Strip) {
    std::vector<uint32_t> last = panelArea(Strip);
    int still = 0;
    WaitUntil(
        [&] {
          std::vector<uint32_t> now = panelArea(Strip);
          size_t n = 0;
          for (size_t i = 0; i < now.size() && i < last.size(); ++i) n += now[i] != last[i];
          still = n < now.size() / 50 ? still + 1 : 0;
          last = std::move(now);
          return still >= 10;
        },
        20s * kSlow);
    return last;
  };
  auto openEQ = [&](int Strip) {
    const std::vector<uint32_t> closed = stillArea(Strip);
    return PressUntil(bay, StripX(Strip) + kEQSectionX, kEQSectionY, [&] {
      const std::vector<uint32_t> now = panelArea(Strip);
      size_t n = 0;
      for (size_t i = 0; i < now.size() && i < closed.size(); ++i) n += now[i] != closed[i];
      return n > closed.size() / 2;
    });
  };
  const bool eqOpen = openEQ(kFirst);
  ASSERT_TRUE(eqOpen) << "no EQ panel over strip " << kFirst;
  const std::vector<uint32_t> openPanel = stillArea(kFirst);

  // The EQ switched: the first channel's switch reaches the engine.
  size_t before = run.engine.Received().size();
  std::vector<enginesim::SimMessage> switched;
  ASSERT_TRUE(PressUntil(bay, PanelX(kFirst) + kEQOnX, kEQOnY, [&] {
    switched = Since(run, before);
    return !switched.empty();
  })) << "the EQ switch sent nothing";
  // Mirroring is on once the switch reaches the peer too.
  ASSERT_TRUE(peer.WaitFor(
      [](const auto& got) {
        return std::any_of(got.begin(), got.end(), [](const auto& m) { return m.Category() == 8 || m.Category() == 9; });
      },
      int(10000 * kSlow)))
      << "the second console is not mirrored";

  // "presets" opens the panel; "new" takes the preset.
  const auto panelClosed = pixels(kNewX - 30, kNewY - 10, 60, 20);
  ASSERT_TRUE(PressUntil(bay, PanelX(kFirst) + kPresetsKeyX, kPresetsKeyY,
                         [&] { return differs(pixels(kNewX - 30, kNewY - 10, 60, 20), panelClosed); }))
      << "no presets panel";
  const auto firstRowEmpty = pixels(kFirstRowX - 50, kFirstRowY - 8, 100, 16);
  ASSERT_TRUE(PressUntil(bay, kNewX, kNewY,
                         [&] { return differs(pixels(kFirstRowX - 50, kFirstRowY - 8, 100, 16), firstRowEmpty); }))
      << "no new preset in the list";
  // Mirroring was on by then: the new preset's command reached the peer.
  ASSERT_TRUE(heard(presetcmd::kNew)) << "the mirrored console heard no new preset\n" << run.Log();
  // The same key closes the panel again.
  ASSERT_TRUE(PressUntil(bay, PanelX(kFirst) + kPresetsKeyX, kPresetsKeyY,
                         [&] { return !differs(pixels(kNewX - 30, kNewY - 10, 60, 20), panelClosed); }))
      << "the presets panel stayed open";

  // The next strip takes the EQ panel, and its presets panel recalls the
  // preset there.
  // The next strip's EQ section hands the panel over.
  ASSERT_TRUE(PressUntil(bay, StripX(kNext) + kEQSectionX, kEQSectionY, [&] {
    const std::vector<uint32_t> now = panelArea(kNext);
    size_t n = 0;
    for (size_t i = 0; i < now.size() && i < openPanel.size(); ++i) n += now[i] != openPanel[i];
    return n < openPanel.size() / 4;
  })) << "no EQ panel over strip " << kNext;
  ASSERT_TRUE(PressUntil(bay, PanelX(kNext) + kPresetsKeyX, kPresetsKeyY,
                         [&] { return differs(pixels(kNewX - 30, kNewY - 10, 60, 20), panelClosed); }))
      << "no presets panel for strip " << kNext;
  before = run.engine.Received().size();
  peer.ClearReceived();
  std::vector<enginesim::SimMessage> recalled;
  const uint16_t firstChannel = switched.front().Channel();
  // A touch on the preset: the recall sends the second channel the same
  // switch (a touch repeated recalls the same values, nothing more).
  ASSERT_TRUE(PressUntil(bay, kFirstRowX, kFirstRowY, [&] {
    recalled = Since(run, before);
    for (const auto& m : recalled)
      for (const auto& s : switched)
        if (m.Channel() != firstChannel && KeyOf(m) == KeyOf(s)) return true;
    return false;
  })) << "the recall did not reach the engine on the second channel (" << recalled.size()
      << " messages)\nthe switch: " << Described(switched) << "\nrecalled with its ID: " << Described(recalled, switched)
      << run.Log();
  // The peer heard the scope, then the recall naming the preset's place.
  ASSERT_TRUE(heard(presetcmd::kRecall)) << "the mirrored console heard no recall";
  const int32_t position = PresetCommandsHeard(peer.Received(), presetcmd::kRecall).front().ListIndex();
  const std::vector<netsim::tWireMessage> scopes = PresetCommandsHeard(peer.Received(), presetcmd::kScope);
  ASSERT_FALSE(scopes.empty()) << "no recall scope went before the recall";
  EXPECT_EQ(scopes.front().IntValue(), 32) << "the scope travels as its 32 bytes";

  // The second channel's EQ switched back, then the preset recalled again:
  // the EQ scope puts the switch back at the engine.
  auto isSwitch = [&](const enginesim::SimMessage& m) {
    for (const auto& s : switched)
      if (KeyOf(m) == KeyOf(s)) return true;
    return false;
  };
  const uint16_t secondChannel = [&] {
    for (const auto& m : recalled)
      if (m.Channel() != firstChannel && isSwitch(m)) return m.Channel();
    return firstChannel;
  }();
  before = run.engine.Received().size();
  std::vector<enginesim::SimMessage> changed;
  ASSERT_TRUE(PressUntil(bay, PanelX(kNext) + kEQOnX, kEQOnY, [&] {
    changed = Since(run, before);
    for (const auto& m : changed)
      if (m.Channel() == secondChannel && !isSwitch(m)) return true;
    return false;
  })) << "the EQ switch of the second channel (" << secondChannel << ") sent nothing: " << Described(changed);
  before = run.engine.Received().size();
  peer.ClearReceived();
  ASSERT_TRUE(PressUntil(bay, kFirstRowX, kFirstRowY, [&] {
    recalled = Since(run, before);
    for (const auto& m : recalled)
      if (m.Channel() == secondChannel && isSwitch(m)) return true;
    return false;
  })) << "the recall did not put the EQ switch back (" << recalled.size() << " messages)";
  // Only the EQ moved: no other module of the channel (its input, its
  // routes) reached the engine, and the peer, which hears a renamed
  // channel before the recall's own command, heard no new name. (What the
  // console sends of its own accord, such as a new meter rate on a loaded
  // machine, is no module of the channel.)
  auto eqModule = [&](const enginesim::SimMessage& m) {
    return std::any_of(switched.begin(), switched.end(), [&](const auto& s) { return s.ID() >> 8 == m.ID() >> 8; });
  };
  for (const auto& m : Since(run, before))
    EXPECT_FALSE(m.Channel() == secondChannel && !eqModule(m) &&
                 !programtest::SentOfItsOwnAccord({m.ID(), m.Band(), m.Channel()}))
        << "the EQ recall sent module " << (m.ID() >> 8) << " parameter " << (m.ID() & 0xFF) << " (the EQ switch: "
        << (switched.front().ID() >> 8) << "/" << (switched.front().ID() & 0xFF) << ", " << switched.size()
        << " messages)\n"
        << run.Log();
  ASSERT_TRUE(heard(presetcmd::kRecall));
  for (const netsim::tWireMessage& m : peer.Received())
    EXPECT_FALSE(m.Category() == 8 && m.Parameter() == 255) << "the EQ recall renamed a channel";

  // External control, its commands given through the registry as the
  // relay gives them (here by the mirrored console): recall scope 1 (EQ
  // and dynamics), then the preset recalled onto input 11 by its path.
  ASSERT_TRUE(peer.Send(netsim::CommandMessage(1, presetrelay::kGroup, presetcmd::kScope, 0, 1)));
  before = run.engine.Received().size();
  ASSERT_TRUE(peer.Send(netsim::BlockCommandMessage(3, presetrelay::kGroup, presetcmd::kRecall, position, "/Input_Channels/11")));
  EXPECT_TRUE(run.engine.WaitFor(
      [&](const std::vector<enginesim::SimMessage>& Got) {
        for (size_t i = std::min(before, Got.size()); i < Got.size(); ++i)
          if (Got[i].Channel() != firstChannel && Got[i].Channel() != secondChannel && isSwitch(Got[i])) return true;
        return false;
      },
      uint32_t(10000 * kSlow)))
      << "the recall by path reached no third channel at the engine";

  // Ended (saving the session) and started again (loading it), the console
  // saves the same library once more when it ends.
  std::string why;
  const std::string session = run.Home() + "/startup.ses";
  ASSERT_TRUE(run.Restart(why)) << why << "\n" << run.Log();
  const std::vector<std::vector<uint8_t>> saved = OwnPresets(session, run.Folder());
  ASSERT_EQ(saved.size(), 1u) << "the saved session holds not the one preset taken\n" << run.Log();
  ASSERT_EQ(run.console->Close(30s * kSlow), 0) << "the console did not end in order\n" << run.Log();
  EXPECT_EQ(OwnPresets(session, run.Folder()), saved) << "the library loaded and saved again differs";
}
