/*
 * Supplies the default feed gains for sources and destinations of 1 to 8 signals, and lets a
 * source take defaults, switch nodes, load, store and route its legs. Rows and columns of the gain
 * tables share one 24-slot numbering, so a leg finds its row with the same function that finds its
 * nodes. That row hangs on the leg's DefaultMode and DefaultSignal, which must be set before
 * defaults are taken or a node is switched on. The stored form is a plain run of fields, so
 * loading and storing must keep the same order.
 */
#include "core/modules/FeedMatrix.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <initializer_list>

#include "core/lib/KXStream.h"
#include "core/lib/ObjectIDs.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRoutines.h"

namespace {

// The first node of each destination width 1..8: widths 5 and 6 share the
// six-signal slots, 7 and 8 the eight-signal ones.
constexpr uint8_t kNodeIndexBase[9] = {0, 0, 1, 3, 6, 10, 10, 16, 16};

constexpr size_t kShortName = 15;

using tGainTable = std::array<tMatrixNodes, 24>;

constexpr int Slot(int W, int S) { return kNodeIndexBase[W] + S; }

// One row of a default table as its non-zero slots: {gain, slots as W*10+S}.
struct tRowGain {
  float Gain;
  std::initializer_list<int> Slots;
};

// Clears the row first, so a slot left out of the list is off. Code 84 means width 8, signal 4,
// and lands in slot 16 + 4 = 20.
constexpr void Fill(tGainTable& t, int W, int S, std::initializer_list<tRowGain> Gains) {
  tMatrixNodes& row = t[size_t(Slot(W, S))];
  for (float& g : row) g = 0;
  for (const tRowGain& r : Gains)
    for (int code : r.Slots) row[size_t(Slot(code / 10, code % 10))] = r.Gain;
}

// The levels of the tables: 0, -1, -3, -6, -7, -8, -9, -10, -12, -12.5,
// -13, -15, -16 and -18 dB.
constexpr float k0 = 1.0f, k1 = 0.8913f, k3 = 0.7079f, k6 = 0.5012f, k7 = 0.4467f, k8 = 0.3981f, k9 = 0.3548f,
                k10 = 0.3162f, k12 = 0.2511f, k12h = 0.2371f, k13 = 0.2239f, k15 = 0.1778f, k16 = 0.1585f,
                k18 = 0.1259f;

// Fills 1 + 2 + 3 + 4 + 6 + 8 = 24 rows, one for each slot. Widths 5 and 7 get no rows of their
// own, since they use the slots of widths 6 and 8.
constexpr tGainTable MakeDefaults(bool ForSolo) {
  tGainTable t{};
  Fill(t, 1, 0, {{k0, {10}}, {k3, {20, 21, 30, 32, 40, 42, 60, 62, 80, 84}}});
  if (ForSolo) {
    // Solo keeps a stereo source on its own sides only.
    Fill(t, 2, 0, {{k6, {10}}, {k0, {20, 30, 40, 60, 80}}});
    Fill(t, 2, 1, {{k6, {10}}, {k0, {21, 32, 42, 62, 84}}});
  } else {
    Fill(t, 2, 0, {{k0, {20}}, {k1, {30, 40, 60, 80}}, {k6, {10, 65, 87}}, {k8, {31, 41, 61, 82}}, {k9, {63, 85}}, {k12, {43}}});
    Fill(t, 2, 1, {{k0, {21}}, {k1, {32, 42, 62, 84}}, {k6, {10, 65, 87}}, {k8, {31, 41, 61, 82}}, {k9, {64, 86}}, {k12, {43}}});
  }
  for (int W : {3, 4}) {
    Fill(t, W, 0, {{k0, {30, 40, 60, 80}}, {k7, {20}}, {k12, {10}}});
    Fill(t, W, 1, {{k0, {31, 41, 61, 82}}, {k10, {20, 21}}, {k12, {10}}});
    Fill(t, W, 2, {{k0, {32, 42, 62, 84}}, {k7, {21}}, {k12, {10}}});
  }
  if (ForSolo)
    Fill(t, 4, 3, {{k0, {43}}, {k3, {63, 64, 85, 86}}, {k12, {10}}, {k12h, {20, 21}}});
  else
    Fill(t, 4, 3, {{k0, {43}}, {k3, {63, 64, 85, 86}}, {k6, {65, 87}}, {k12, {10}}, {k12h, {20, 21}}});
  Fill(t, 6, 0, {{k0, {30, 40, 60, 80}}, {k10, {20}}, {k15, {10}}});
  Fill(t, 6, 1, {{k0, {31, 41, 61, 82}}, {k13, {20, 21}}, {k15, {10}}});
  Fill(t, 6, 2, {{k0, {32, 42, 62, 84}}, {k10, {21}}, {k15, {10}}});
  Fill(t, 6, 3, {{k0, {63, 85}}, {k6, {43}}, {k15, {10}}, {k16, {20}}});
  Fill(t, 6, 4, {{k0, {64, 86}}, {k6, {43}}, {k15, {10}}, {k16, {21}}});
  Fill(t, 6, 5, {{k0, {65, 87}}, {k9, {30, 31, 32, 40, 41, 42}}, {k10, {20, 21}}, {k15, {10}}});
  Fill(t, 8, 0, {{k0, {30, 40, 60, 80}}, {k10, {20}}, {k18, {10}}});
  // Signals 1 and 3 of width 8 have no single match in destinations of 3 to 6 signals, so they are
  // split between two neighbours at -3 dB each.
  Fill(t, 8, 1, {{k0, {81}}, {k3, {30, 31, 40, 41, 60, 61}}, {k10, {20}}, {k18, {10}}});
  Fill(t, 8, 2, {{k0, {31, 41, 61, 82}}, {k13, {20, 21}}, {k18, {10}}});
  Fill(t, 8, 3, {{k0, {83}}, {k3, {31, 32, 41, 42, 61, 62}}, {k10, {21}}, {k18, {10}}});
  Fill(t, 8, 4, {{k0, {32, 42, 62, 84}}, {k10, {21}}, {k18, {10}}});
  Fill(t, 8, 5, {{k0, {63, 85}}, {k6, {43}}, {k16, {20}}, {k18, {10}}});
  Fill(t, 8, 6, {{k0, {64, 86}}, {k6, {43}}, {k16, {21}}, {k18, {10}}});
  Fill(t, 8, 7, {{k0, {65, 87}}, {k9, {30, 31, 32, 40, 41, 42}}, {k10, {20, 21}}, {k18, {10}}});
  return t;
}

constexpr tGainTable kDefaultNodeGains = MakeDefaults(false);
constexpr tGainTable kSoloDefaultNodeGains = MakeDefaults(true);

// The overall level of a source width (row) on a destination width
// (column), for a node switched on whose default is off.
constexpr float kWidthDefaultGains[8][8] = {
    {k0, k0, k0, k0, k0, k0, k0, k0},         {k6, k0, k1, k1, k1, k1, k1, k1},
    {k12, k7, k0, k0, k0, k0, k0, k0},        {k12, k7, k0, k0, k0, k0, k0, k0},
    {k15, k10, k0, k0, k0, k0, k0, k0},       {k15, k10, k0, k0, k0, k0, k0, k0},
    {k18, k10, k0, k0, k0, k0, k0, k0},       {k18, k10, k0, k0, k0, k0, k0, k0}};

const tGainTable& Table(bool ForSolo) { return ForSolo ? kSoloDefaultNodeGains : kDefaultNodeGains; }

}  // namespace

// ---- tFeedMatrix ----

tFeedMatrix::tFeedMatrix(uint8_t aDefaultMode, uint8_t aDefaultSignal)
    : DefaultMode(aDefaultMode), DefaultSignal(aDefaultSignal) {
  // Reads the row through DefaultMode and DefaultSignal, which the initialisers have set by now. A
  // new leg holds the normal defaults; solo defaults take a separate SetDefaults(true).
  SetDefaults(false);
}

// The width is clamped and the result held within the 24 slots, but the signal is not checked
// against the width: width 2 with signal 2 gives 1 + 2 = 3, the first slot of width 3.
uint8_t tFeedMatrix::NodeIndex(int DestMode, int DestSignal) {
  const int w = std::clamp(DestMode, 1, 8);
  return uint8_t(std::clamp(kNodeIndexBase[w] + DestSignal, 0, 23));
}

float tFeedMatrix::DefaultNodeGain(int DestMode, int DestSignal, bool ForSolo) const {
  return Table(ForSolo)[size_t(RowIndex())][NodeIndex(DestMode, DestSignal)];
}

void tFeedMatrix::SwitchNode(int DestMode, int DestSignal, bool isOn) {
  const uint8_t i = NodeIndex(DestMode, DestSignal);
  if (!isOn) {
    Nodes[i] = 0;
    return;
  }
  float g = kDefaultNodeGains[size_t(RowIndex())][i];
  // Signal 0 of a stereo source is off by default on signal 2 of a three-signal destination;
  // switched on, it takes the width level 0.8913, which is -1 dB.
  if (g == 0) g = WidthDefaultGain(DefaultMode, DestMode);
  Nodes[i] = g;
}

float tFeedMatrix::WidthDefaultGain(int SourceMode, int DestMode) {
  return kWidthDefaultGains[std::clamp(SourceMode, 1, 8) - 1][std::clamp(DestMode, 1, 8) - 1];
}

void tFeedMatrix::SetDefaults(bool ForSolo) { Nodes = Table(ForSolo)[size_t(RowIndex())]; }

// ---- tAudioSource ----

tAudioSource::tAudioSource(uint8_t aStereoMode)
    : tKXObjectList<tFeedMatrix>(aStereoMode, "AudioSource"), StereoMode(aStereoMode) {
  for (uint8_t i = 0; i < aStereoMode; ++i) Add(new tFeedMatrix(aStereoMode, i));
}

void tAudioSource::Load(tKXStream& stream) {
  tKXObjectList<tFeedMatrix>::Load(stream);
  SetDescription("AudioSource");
  StereoMode = stream.ReadValue<uint8_t>();
  Name = stream.StrRead().substr(0, kShortName);
  AssignedButton = stream.ReadValue<uint8_t>();
}

void tAudioSource::Store(tKXStream& stream) {
  tKXObjectList<tFeedMatrix>::Store(stream);
  stream.WriteValue<uint8_t>(StereoMode);
  stream.StrWrite(Name.substr(0, kShortName));
  stream.WriteValue<uint8_t>(AssignedButton);
}

// The unique_ptr frees the half-read leg if a stream read throws; release hands the finished one
// to the caller. The constructor's arguments are placeholders that the stored fields overwrite.
void* tAudioSource::LoadItem(tKXStream& stream) {
  stream.CheckObjectID(oid::FeedMatrix, "FeedMatrix");
  auto leg = std::make_unique<tFeedMatrix>(1, 0);
  leg->SignalID = stream.ReadValue<int32_t>();
  // Sessions before build 900 numbered the channel types otherwise; the
  // rest of the route stays as it was.
  if (SessionFileVersion < 900) {
    // Only the top byte, the channel type, is converted; the unsigned shift keeps sign bits out.
    const uint32_t r = uint32_t(leg->SignalID);
    leg->SignalID = int32_t((uint32_t(ConvertOldChannelType(uint8_t(r >> 24))) << 24) | (r & 0xFFFFFF));
  }
  leg->DefaultMode = stream.ReadValue<uint8_t>();
  leg->DefaultSignal = stream.ReadValue<uint8_t>();
  leg->SocketSwitches = stream.ReadValue<uint8_t>();
  uint8_t block[96];
  stream.ReadLen(block, sizeof block);
  // Each gain is four bytes, lowest first, put together by shifts so that the result does not
  // depend on the machine's byte order. The bytes 00 00 80 3F give 1.0.
  for (size_t n = 0; n < 24; ++n) {
    uint32_t w = 0;
    for (int b = 0; b < 4; ++b) w |= uint32_t(block[n * 4 + size_t(b)]) << (8 * b);
    std::memcpy(&leg->Nodes[n], &w, 4);
  }
  return leg.release();
}

// Must write the fields in the order LoadItem reads them. AssignedInput is left out, so a loaded
// leg starts with none.
void tAudioSource::StoreItem(tKXStream& stream, void* item) {
  const auto* leg = static_cast<const tFeedMatrix*>(item);
  stream.WriteObjectID(oid::FeedMatrix);
  stream.WriteValue<int32_t>(leg->SignalID);
  stream.WriteValue<uint8_t>(leg->DefaultMode);
  stream.WriteValue<uint8_t>(leg->DefaultSignal);
  stream.WriteValue<uint8_t>(leg->SocketSwitches);
  uint8_t block[96];
  for (size_t n = 0; n < 24; ++n) {
    uint32_t w;
    std::memcpy(&w, &leg->Nodes[n], 4);
    for (int b = 0; b < 4; ++b) block[n * 4 + size_t(b)] = uint8_t(w >> (8 * b));
  }
  stream.WriteLen(block, sizeof block);
}

tFeedMatrix* tAudioSource::GetFeedMatrix(int anIndex) const {
  return anIndex >= 0 && anIndex < Count() ? Item(anIndex) : nullptr;
}

void tAudioSource::CopyNodesFrom(const tAudioSource* aSource) {
  if (!aSource) return;
  // Legs are matched by position: a stereo source copied onto a six-signal one changes legs 0 and
  // 1 and leaves the other four.
  const int n = std::min(Count(), aSource->Count());
  for (int i = 0; i < n; ++i) Item(i)->Nodes = aSource->Item(i)->Nodes;
}

void tAudioSource::SetSourceRoutes(const tChannel* SourceChannel) {
  if (!SourceChannel) return;
  // A stereo mode of 0 counts as one signal. Legs beyond the channel's signals keep the route they
  // had.
  const int n = std::min<int>(SourceChannel->StereoMode() ? SourceChannel->StereoMode() : 1, Count());
  const uint8_t type = uint8_t(SourceChannel->ID() >> 8);
  const bool bussLegs = type == cgAuxOutputs || type == cgGroupOutputs || type == cgSolo;
  // The channel ID fills the upper 16 bits, with 0 below for the first signal. Adding 256 then
  // gives successive buss legs 0x0100, 0x0200 and so on in the lower half.
  int32_t r = int32_t(uint32_t(SourceChannel->ID()) << 16);
  for (int i = 0; i < n; ++i) {
    Item(i)->SignalID = r;
    r = bussLegs ? r + 256 : (TheConsole ? TheConsole->FindNextSocketRoute(r) : 0);
  }
}
