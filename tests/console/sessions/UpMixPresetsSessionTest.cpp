// The up-mix preset library in the session (section 236): bytes that
// this program wrote while it still carried the section as a stored image
// come back from the list as the same bytes, and the presets read from
// them are the ones stored.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/sessions/SessionFile.h"
#include "core/lib/KXStream.h"
#include "core/model/Console.h"
#include "core/modules/FeedMatrix.h"
#include "screens/monitoring/model/UpMixPresetsList.h"
#include "SessionStores.h"
#include "support/ConsoleFixture.h"

namespace upmixsessiontest {

// Section 236 as written before the library was a list: a stereo preset
// "Wide stereo" (leg 0 into 5.1 R at 0.5, leg 1 into mono at 0.25) and a
// 5.1 preset "Film fold" (leg 5 into stereo R at 0.75, leg 3 into stereo L
// at 0.0625), every other node at its default.
const char* const kStoredSection =
      "EC0002000000E70002000000E600000000000200006000A54E003F0000803F00"
      "0000003D2C643FC3D3CB3E000000003D2C643FC3D3CB3E000000002E90803E3D"
      "2C643FC3D3CB3E0000003F58A8B53E00000000A54E003F3D2C643F00000000C3"
      "D3CB3E000000000000000058A8B53E00000000A54E003FE60000000000020100"
      "60000000803E000000000000803F00000000C3D3CB3E3D2C643F00000000C3D3"
      "CB3E3D2C643F2E90803E00000000C3D3CB3E3D2C643F0000000058A8B53EA54E"
      "003F0000000000000000C3D3CB3E000000003D2C643F0000000058A8B53EA54E"
      "003F020B00576964652073746572656F00E70006000000E60000000000060000"
      "60003411363EF7E4A13E000000000000803F00000000000000000000803F0000"
      "000000000000000000000000803F000000000000000000000000000000000000"
      "00000000803F0000000000000000000000000000000000000000000000000000"
      "0000E6000000000006010060003411363E0B46653E0B46653E00000000000080"
      "3F00000000000000000000803F0000000000000000000000000000803F000000"
      "0000000000000000000000000000000000000000000000803F00000000000000"
      "00000000000000000000000000E6000000000006020060003411363E00000000"
      "F7E4A13E00000000000000000000803F00000000000000000000803F00000000"
      "00000000000000000000803F0000000000000000000000000000000000000000"
      "00000000000000000000803F000000000000000000000000E600000000000603"
      "0060003411363E0000803D000000000000000000000000000000000000000000"
      "00000000000000A54E003F0000000000000000000000000000803F0000000000"
      "00000000000000000000000000000000000000000000000000803F0000000000"
      "000000E6000000000006040060003411363E00000000D34D223E000000000000"
      "000000000000000000000000000000000000A54E003F00000000000000000000"
      "0000000000000000803F00000000000000000000000000000000000000000000"
      "0000000000000000803F00000000E6000000000006050060003411363EF7E4A1"
      "3E0000403F58A8B53E58A8B53E58A8B53E58A8B53E58A8B53E58A8B53E000000"
      "0000000000000000000000000000000000000000000000803F00000000000000"
      "0000000000000000000000000000000000000000000000803F06090046696C6D"
      "20666F6C6400";

// Two hex digits make one byte, so "EC00" gives 0xEC, 0x00. The loop needs a full pair: an odd
// last digit is dropped, and an empty string gives an empty vector.
std::vector<uint8_t> FromHex(const std::string& Hex) {
  std::vector<uint8_t> b;
  for (size_t i = 0; i + 1 < Hex.size(); i += 2) b.push_back(uint8_t(std::stoi(Hex.substr(i, 2), nullptr, 16)));
  return b;
}

// Saves and loads need a built console, so this fixture adds one to the clean stores of its base.
// The tests fill the library themselves, so that they can also start a load with another library
// or with none.
class UpMixPresetsSession : public sessiontest::SessionStoresWorld {
protected:
  void SetUp() override {
    // The base goes first: it sets the console type and empties the stores before the console is
    // built. ConsoleRec and Build then get the same record, so the global record and the built
    // console agree.
    SessionStoresWorld::SetUp();
    tConsoleRec rec;
    rec.nInputs[0] = 2;
    ConsoleRec = rec;
    Build(rec);
  }
  // Cuts section 236 out of a saved file as raw bytes, with the offset and size that the file's
  // own header gives, so the comparison does not pass through the preset reader. It uses EXPECT
  // rather than ASSERT because a fatal assertion cannot return from a function that returns a
  // value.
  std::vector<uint8_t> Section(const std::string& Path) {
    const std::vector<uint8_t> bytes = consoletest::ReadFileBytes(Path);
    tKXStream s(Path, kxRead);
    tFileHeaderRec h;
    uint8_t kind = fkind::Detect, type = 0;
    EXPECT_EQ(ReadFileHeader(s, kind, type, h), 0);
    const int i = SectionIndex(236, h);
    EXPECT_GT(i, 0);
    // An index of 0 or below counts as no section. The empty result then fails the caller's
    // comparison instead of indexing the offsets with a bad value.
    if (i <= 0) return {};
    const auto at = std::ptrdiff_t(h.Offsets[size_t(i)]);
    return std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + at + SectionSize(236, h));
  }
  // Builds the two presets that kStoredSection describes, in the same order, since the tests ask
  // for them by position: 0 is the stereo one, 1 the 5.1 one. A node is addressed by destination
  // mode and signal, so (6, 2) is R of 5.1. The tests keep no hold on the new objects once they
  // are added and never delete them.
  static void AddPresets() {
    auto* a = new tAudioSource(2);
    a->Name = "Wide stereo";
    a->GetFeedMatrix(0)->SetNodeGain(6, 2, 0.5f);
    a->GetFeedMatrix(1)->SetNodeGain(1, 0, 0.25f);
    UpMixPresetsList().Add(a);
    auto* b = new tAudioSource(6);
    b->Name = "Film fold";
    b->GetFeedMatrix(5)->SetNodeGain(2, 1, 0.75f);
    b->GetFeedMatrix(3)->SetNodeGain(2, 0, 0.0625f);
    UpMixPresetsList().Add(b);
  }
};

TEST_F(UpMixPresetsSession, TheStoredSectionComesBackByteForByte) {
  const std::vector<uint8_t> stored = FromHex(kStoredSection);
  // 902 bytes are 1804 hex digits. A digit pair lost from the literal shows here and not as a
  // difference in the writer.
  ASSERT_EQ(stored.size(), 902u);
  AddPresets();
  const std::string first = dir.file("first.ses");
  ASSERT_EQ(SaveSessionFile(first, fkind::Session), 0);
  ASSERT_EQ(Section(first), stored) << "the writer gives the bytes of the stored image";

  // Another library in its place, then the file read: the loaded presets
  // replace it whole.
  UpMixPresetsList().Clear();
  // One mono preset stands in the list before the load. Were the loaded presets appended, the
  // count would be 3, and were nothing loaded, 1; only a full replacement gives 2.
  UpMixPresetsList().Add(new tAudioSource(1));
  std::string error;
  ASSERT_EQ(LoadSessionFile(first, fkind::Detect, &error), 0) << error;
  ASSERT_EQ(UpMixPresetsList().Count(), 2);
  struct Case {
    int Preset;
    const char* Name;
    int Width, Leg, DestMode, DestSignal;
    float Gain;
  };
  // These rows repeat the gains set in AddPresets. The gains are exact binary fractions, so
  // storing them as floats loses nothing. A preset has one leg per source channel, hence Count()
  // equal to the width.
  for (const Case& c : {Case{0, "Wide stereo", 2, 0, 6, 2, 0.5f}, {0, "Wide stereo", 2, 1, 1, 0, 0.25f},
                        {1, "Film fold", 6, 5, 2, 1, 0.75f}, {1, "Film fold", 6, 3, 2, 0, 0.0625f}}) {
    const tAudioSource* p = UpMixPresetsList().Preset(c.Preset);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Name, c.Name);
    EXPECT_EQ(p->StereoMode, c.Width);
    EXPECT_EQ(p->Count(), c.Width);
    EXPECT_FLOAT_EQ(p->GetFeedMatrix(c.Leg)->GetNodeGain(c.DestMode, c.DestSignal), c.Gain)
        << c.Name << " leg " << c.Leg;
  }
  // The first comparison covered presets built in memory; this one covers presets that came
  // through the reader, so a value lost or altered by loading shows as a changed byte.
  const std::string second = dir.file("second.ses");
  ASSERT_EQ(SaveSessionFile(second, fkind::Session), 0);
  EXPECT_EQ(Section(second), stored);
}

// The callback must run once for a load, and only when the new presets are already in the list, so
// that whoever shows the library can read it from inside the call.
TEST_F(UpMixPresetsSession, ALoadedLibraryTellsWhoShowsIt) {
  AddPresets();
  const std::string path = dir.file("told.ses");
  ASSERT_EQ(SaveSessionFile(path, fkind::Session), 0);
  // The count starts at -1 to tell a callback that never ran from one that ran while the list was
  // still empty.
  int told = 0, countThen = -1;
  SetUpMixPresetsReplaced([&] {
    ++told;
    countThen = UpMixPresetsList().Count();
  });
  // The callback is already installed here, so the later count of 1 also shows that clearing the
  // list does not call it.
  UpMixPresetsList().Clear();
  std::string error;
  // EXPECT and not ASSERT: a failed load must still reach the next line, because the callback
  // holds references to this test's locals and must be gone before they are.
  EXPECT_EQ(LoadSessionFile(path, fkind::Detect, &error), 0) << error;
  SetUpMixPresetsReplaced(nullptr);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(countThen, 2);
}

}  // namespace upmixsessiontest
