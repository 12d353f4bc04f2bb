#include "core/modules/FennikRackPresets.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/lib/ByteOrder.h"
#include "core/model/ControllerLibrary.h"
#include "core/modules/ModuleSupport.h"

namespace {

// ---- The factory presets ----
//
// Eight presets over the six bands of a C6 rack (rack type 0). Every preset
// lists the same 64 controls in the same order: band 0's type, route,
// name, release shape, dynamic angle and its band controls; the band
// controls of bands 1 to 5; the band-4 and band-5 shelves and the three
// crossovers with their slope; and the stereo link, side-chain route and
// output trim.
//
// The values are our own voicings: bass presets hold the low bands tight
// with fast attacks and lift the band-4 presence area; the guitar/keys and
// vocal presets work on the low-mids and the sibilance band with slower
// attacks; the buss and mastering presets use gentle ranges and long
// releases so that the dynamics stay transparent. Thresholds in dB,
// attack and release in seconds, range and gain in dB, frequencies in Hz.
struct tBandVoice {
  float Thresh, Attack, Release, Range, Gain;
};
struct tPresetVoice {
  const char* Name;
  double TimeStored;
  float ReleaseShape, DynAngle;
  std::array<tBandVoice, 6> Bands;
  float Freq4, Q4, Freq6, Q6;
  float LowCross, MidCross, HighCross, CrossSlope;
  float Trim;
};

// 1 March 2024, 12:00.
constexpr double kFactoryTime = 45352.5;

const std::array<tPresetVoice, 8> kVoices{{
    {"Torvel Bass A", kFactoryTime, 0.5f, 0.6f,
     {{{-25.412f, 0.005f, 0.12f, -6, 0},
       {-22, 0.008f, 0.15f, -4, 1},
       {-20, 0.01f, 0.2f, -3, -1.5f},
       {-18, 0.01f, 0.25f, -2, 0},
       {-16, 0.004f, 0.1f, 3, 2},
       {-14, 0.002f, 0.08f, -2, 0}}},
     2417.592f, 1.089f, 8000, 0.9f, 90, 500, 3000, 1, 0},
    {"Torvel Bass B", kFactoryTime, 0.5f, 0.5f,
     {{{-28, 0.006f, 0.15f, -8, 1},
       {-24, 0.008f, 0.18f, -5, 0},
       {-21, 0.01f, 0.2f, -3, -2},
       {-19, 0.012f, 0.25f, -2, 0},
       {-17, 0.005f, 0.12f, 2, 1.5f},
       {-15, 0.003f, 0.1f, -3, 0}}},
     1800, 1.2f, 7000, 0.8f, 80, 450, 2500, 1, 0},
    {"Torvel Bass Slap", kFactoryTime, 0.3f, 0.7f,
     {{{-24, 0.002f, 0.08f, -6, 0},
       {-22, 0.003f, 0.1f, -4, 0},
       {-20, 0.004f, 0.12f, -4, -2},
       {-18, 0.002f, 0.08f, -6, 0},
       {-14, 0.001f, 0.05f, -8, 2},
       {-12, 0.001f, 0.05f, -4, 1}}},
     3000, 1.4f, 9000, 0.8f, 100, 600, 3500, 1, -1},
    {"Torvel Guit/Keys", kFactoryTime, 0.6f, 0.5f,
     {{{-30, 0.02f, 0.3f, -3, 0},
       {-26, 0.015f, 0.3f, -4, -1},
       {-22, 0.01f, 0.25f, -3, 0},
       {-20, 0.008f, 0.2f, -2, 1},
       {-18, 0.005f, 0.15f, -4, 0},
       {-18, 0.005f, 0.15f, -2, 0}}},
     2500, 1.0f, 10000, 0.7f, 120, 700, 4000, 1, 0},
    {"Torvel Vox Warm", kFactoryTime, 0.7f, 0.4f,
     {{{-32, 0.03f, 0.4f, -4, 0},
       {-26, 0.02f, 0.35f, -3, 1},
       {-22, 0.015f, 0.3f, -2, 0},
       {-20, 0.01f, 0.25f, -3, -1},
       {-24, 0.002f, 0.08f, -6, 0},
       {-20, 0.003f, 0.1f, -3, -1}}},
     6500, 1.5f, 12000, 0.7f, 150, 800, 5000, 1, 0},
    {"Torvel Buss", kFactoryTime, 0.8f, 0.3f,
     {{{-20, 0.03f, 0.8f, -2, 0},
       {-18, 0.03f, 0.8f, -2, 0},
       {-18, 0.03f, 0.6f, -1.5f, 0},
       {-16, 0.02f, 0.5f, -1.5f, 0},
       {-16, 0.02f, 0.4f, -2, 0},
       {-14, 0.01f, 0.3f, -1.5f, 0}}},
     4000, 0.8f, 12000, 0.7f, 100, 800, 5000, 1, 0},
    {"Torvel Mastering C", kFactoryTime, 0.9f, 0.2f,
     {{{-16, 0.05f, 1.2f, -1.5f, 0},
       {-14, 0.04f, 1.0f, -1, 0},
       {-14, 0.03f, 0.8f, -1, 0},
       {-12, 0.02f, 0.6f, -1, 0},
       {-12, 0.015f, 0.5f, -1.5f, 0},
       {-10, 0.01f, 0.4f, -1, 0}}},
     5000, 0.7f, 14000, 0.6f, 90, 900, 6000, 1, 0},
    {"Torvel Vox Clean", kFactoryTime, 0.6f, 0.5f,
     {{{-30, 0.02f, 0.3f, -6, 0},
       {-28, 0.015f, 0.3f, -4, -1},
       {-24, 0.01f, 0.25f, -2, 0},
       {-22, 0.008f, 0.2f, -2, 0},
       {-26, 0.001f, 0.06f, -8, 0},
       {-22, 0.002f, 0.08f, -4, 0}}},
     7000, 1.8f, 13000, 0.7f, 140, 900, 5500, 1, 0},
}};

constexpr uint8_t kFennikModule = mtFennikRack;

void PutDouble(std::vector<uint8_t>& t, double d) {
  uint64_t w;
  std::memcpy(&w, &d, 8);
  for (int i = 0; i < 8; ++i) t.push_back(uint8_t(w >> (8 * i)));
}
void PutHead(std::vector<uint8_t>& t, const std::string& Name, double Time, int32_t Count) {
  const size_t n = std::min<size_t>(Name.size(), 30);
  t.push_back(uint8_t(n));
  for (size_t i = 0; i < 30; ++i) t.push_back(i < n ? uint8_t(Name[i]) : 0);
  t.push_back(0);
  PutDouble(t, Time);
  AppendU32(t, uint32_t(Count));
}
void PutRecord(std::vector<uint8_t>& t, uint8_t Parameter, uint8_t Band, float Value) {
  t.push_back(Parameter);
  t.push_back(kFennikModule);
  t.push_back(Band);
  t.push_back(0);
  AppendFloat(t, Value);
}

std::vector<tControllerSnapshot> Records(const tPresetVoice& v) {
  std::vector<tControllerSnapshot> r;
  auto add = [&](uint8_t p, uint8_t b, float x) { r.push_back({p, kFennikModule, b, 0, x}); };
  auto band = [&](uint8_t b) {
    const tBandVoice& bv = v.Bands[b];
    add(3, b, 0);
    add(14, b, bv.Thresh);
    add(17, b, bv.Attack);
    add(18, b, bv.Release);
    add(10, b, bv.Range);
    add(7, b, bv.Gain);
    add(23, b, 0);
    add(78, b, 1);
  };
  add(128, 0, 0);
  add(0, 0, 0);
  add(255, 0, 0);
  add(77, 0, v.ReleaseShape);
  add(15, 0, v.DynAngle);
  for (uint8_t b = 0; b < 6; ++b) band(b);
  add(5, 4, v.Freq4);
  add(6, 4, v.Q4);
  add(5, 5, v.Freq6);
  add(6, 5, v.Q6);
  add(5, 1, v.LowCross);
  add(5, 2, v.MidCross);
  add(5, 3, v.HighCross);
  add(6, 1, v.CrossSlope);
  add(63, 0, 0);
  add(22, 0, 0);
  add(60, 0, v.Trim);
  return r;
}


}  // namespace

const std::vector<uint8_t>& FennikRackFactoryTable() {
  static const std::vector<uint8_t> table = [] {
    std::vector<uint8_t> t;
    for (const tPresetVoice& v : kVoices) {
      const auto recs = Records(v);
      PutHead(t, v.Name, v.TimeStored, int32_t(recs.size()));
      for (const tControllerSnapshot& c : recs) PutRecord(t, c.ParameterID, c.BandID, c.Value);
    }
    PutHead(t, "", 0, 0);
    return t;
  }();
  return table;
}

void ReadFennikRackPresets(const std::vector<uint8_t>& Table, std::vector<tFennikRackPresetRec>& Presets) {
  Presets.clear();
  Presets.reserve(12);
  size_t pos = 0;
  while (pos + kFennikPresetHeadSize <= Table.size()) {
    const uint8_t* h = Table.data() + pos;
    const int32_t n = int32_t(GetU32(h + 40));
    if (n <= 0) break;
    // A count that reaches beyond the table is a damaged table, not a
    // preset: reading on would run past its end.
    const size_t need = kFennikPresetHeadSize + size_t(n) * kControllerSnapshotSize;
    if (need > Table.size() - pos) break;
    if (Presets.size() == Presets.capacity()) Presets.reserve(Presets.capacity() + 12);
    tFennikRackPresetRec rec;
    rec.Name.assign(reinterpret_cast<const char*>(h + 1), std::min<size_t>(h[0], 30));
    uint64_t d = 0;
    for (int i = 0; i < 8; ++i) d |= uint64_t(h[32 + i]) << (8 * i);
    std::memcpy(&rec.TimeStored, &d, 8);
    rec.ControllerCount = n;
    rec.ControllerData.resize(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
      const uint8_t* c = h + kFennikPresetHeadSize + size_t(i) * kControllerSnapshotSize;
      tControllerSnapshot& s = rec.ControllerData[size_t(i)];
      s.ParameterID = c[0];
      s.ModuleID = c[1];
      s.BandID = c[2];
      s.Flags = c[3];
      const uint32_t w = GetU32(c + 4);
      std::memcpy(&s.Value, &w, 4);
    }
    Presets.push_back(std::move(rec));
    pos += need;
  }
}

void LoadFennikRackFactoryPresets(std::vector<tFennikRackPresetRec>& Presets) {
  ReadFennikRackPresets(FennikRackFactoryTable(), Presets);
}

int RecallFennikRackPresetValues(tChannel* Channel, const tFennikRackPresetRec& Preset) {
  if (!Channel) return 0;
  int n = 0;
  for (const tControllerSnapshot& s : Preset.ControllerData) {
    tModule* m = Channel->FindModule(s.ModuleID, 0);
    tController* c = m ? m->FindController(s.BandID, s.ParameterID) : nullptr;
    if (!c || !c->Lib || c->Lib->DataType == dtRoute || c->Lib->DataType == dtText) continue;
    // The rack type is the channel's processing, changed apart from its
    // values.
    if (s.ParameterID == 128) continue;
    c->Changes |= chRecall;
    c->SetFromSnapshot(true, s.Value);
    ++n;
  }
  return n;
}
