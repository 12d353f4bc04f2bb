#include "core/model/ConsoleRoutines.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/lib/Utils.h"
#include "core/model/ConsoleLayout.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "platform/ini/IniFile.h"
#include "core/model/ModuleTypes.h"
#include "core/model/ChannelTypes.h"
#include "core/model/ControllerIDs.h"

namespace {

constexpr size_t kShortString = 31;

std::string Cut(std::string s, size_t n = kShortString) {
  if (s.size() > n) s.resize(n);
  return s;
}

template <typename... Args>
std::string Format(const char* fmt, Args... args) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, args...);
  return buf;
}

const uint32_t kChannelSetColours[32] = {
    0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFFFF00, 0xFF00FF, 0x000000, 0xFFFFFF,
    0x000080, 0x008000, 0x800000, 0x008080, 0x808000, 0x800080, 0xC0C0C0, 0x808080,
    0x8080FF, 0x80FF80, 0xFF8080, 0x80FFFF, 0xFFFF80, 0xFF80FF, 0x8040C0, 0x40FF80,
    0x8000C0, 0x00C080, 0xFF8000, 0x0080FF, 0x80FF00, 0xC00080, 0xFF8040, 0x4080C0,
};

std::array<tChannelSetRec, 32> DefaultChannelSets() {
  std::array<tChannelSetRec, 32> sets;
  for (size_t n = 0; n < sets.size(); ++n) {
    sets[n].Name = "Set " + std::to_string(n + 1);
    sets[n].Colour = kChannelSetColours[n];
  }
  return sets;
}

std::array<tControlGroupNameRec, 48> DefaultControlGroupNames() {
  std::array<tControlGroupNameRec, 48> groups;
  for (int g = 1; g <= 48; ++g) {
    const char letter = char('A' + (g - 1) / 16);
    tControlGroupNameRec& r = groups[size_t(g - 1)];
    r.Name = std::string(1, letter) + std::to_string((g - 1) % 16 + 1);
    r.Code = uint16_t(uint8_t(letter) * 256 + (g - 1) % 16);
    r.Flags = 1;
  }
  return groups;
}

// Positions of the leg codes of each stereo mode 1 to 11.
const uint8_t kLegPositions[11][11] = {
    {1},
    {1, 0, 0, 0, 2},
    {1, 0, 2, 0, 3},
    {1, 0, 2, 0, 3, 4},
    {1, 0, 2, 0, 3, 4, 5},
    {1, 0, 2, 0, 3, 4, 5, 6},
    {1, 2, 3, 4, 5, 6, 7},
    {1, 2, 3, 4, 5, 6, 7, 8},
    {1, 2, 3, 4, 5, 6, 7, 8, 9},
    {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
    {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
};

}  // namespace

uint16_t DefaultStageRackFamily = 221;
std::array<uint8_t, 8> BankRememberedLayer{};
int FrameRate = 25;
std::array<tChannelSetRec, 32> ChannelSetNames = DefaultChannelSets();
std::array<tControlGroupNameRec, 48> ControlGroupNames = DefaultControlGroupNames();

// ---- Control and channel identities ----

tControlID MakeControlID(uint8_t Group, uint8_t Channel, uint8_t Band, uint8_t Module,
                         uint8_t Parameter) {
  return tControlID(Parameter, Module, Band, Channel, Group);
}

uint8_t ChannelTypeClass(uint16_t ChannelID) {
  const uint8_t type = uint8_t(ChannelID >> 8);
  if (IsInputGroup(type)) return cgInputs1;
  if (IsPivexGroup(type)) return cgPivex1;
  return type;
}

int ControlIDToChannelIndex(const tControlID& ControlID) {
  const int g = ControlID.Group;
  if (IsInputGroup(g)) return (g - cgInputs1) * 256 + ControlID.Channel;
  if (IsPivexGroup(g)) return (g - cgPivex1) * 256 + ControlID.Channel;
  return ControlID.Channel;
}

uint16_t ChannelIndexToControlID(int GroupBase, int Index) {
  int type = GroupBase;
  if (IsInputGroup(GroupBase))
    type = Index / 256 + cgInputs1;
  else if (IsPivexGroup(GroupBase))
    type = Index / 256 + cgPivex1;
  return uint16_t(uint8_t(type) << 8 | uint8_t(Index % 256));
}

uint8_t ChannelTypeModule(int ChannelType) {
  if ((ChannelType >= cgInputs1 && ChannelType <= cgBussLegs) || ChannelType == cgSolo || ChannelType == cgMatrixOutputs)
    return mtFader;
  if (ChannelType == cgControlGroups || ChannelType == cgMultis) return mtControlGroup;
  if (ChannelType == cgSoftChannels) return mtSoft;
  return 0;
}

bool ControlIDInScope(const tControlID& ControlID, const tScopeMap& ScopeMap) {
  const int g = ControlID.Group;
  if (g < 1 || g > kChannelGroups) return false;
  const uint32_t set = ScopeMap[size_t(g - 1)];
  if ((ControlID.Module == mtFader || ControlID.Module == mtControlGroup) && ControlID.Parameter == ci::fader::Mute)
    return (set & 1) != 0;
  if (ControlID.Module > 31) return false;
  return (set >> ControlID.Module & 1) != 0;
}

int ChannelsOfType(const tConsoleRec& aConsoleRec, int ChannelType) {
  auto sum = [](const std::array<uint16_t, 8>& counts) {
    int n = 0;
    for (uint16_t c : counts) n += c;
    return n;
  };
  switch (ChannelType) {
    case cgInputs1: return sum(aConsoleRec.nInputs);
    case cgAuxOutputs: return sum(aConsoleRec.nAuxes);
    case cgGroupOutputs: return sum(aConsoleRec.nGroups);
    case cgControlGroups: return aConsoleRec.nControlGroups;
    case cgSoftChannels: return aConsoleRec.nSoftChannels;
    case cgMatrixInputs: return aConsoleRec.nMatrixInputs;
    case cgMatrixOutputs: return aConsoleRec.nMatrixOutputs;
    case cgGraphicEQs: return aConsoleRec.nGraphicEQs;
    case cgMultis: return aConsoleRec.nMultiGroups;
    default: return 0;
  }
}

void PackCGBits(tCGSet48& Set48, uint32_t Low24, uint32_t High24) {
  const uint64_t bits = uint64_t(Low24 & 0xFFFFFF) | uint64_t(High24 & 0xFFFFFF) << 24;
  for (size_t i = 0; i < Set48.size(); ++i) Set48[i] = uint8_t(bits >> (8 * i));
}

void UnpackCGBits(const tCGSet48& Set48, uint32_t& Low24, uint32_t& High24) {
  uint64_t bits = 0;
  for (size_t i = 0; i < Set48.size(); ++i) bits |= uint64_t(Set48[i]) << (8 * i);
  Low24 = uint32_t(bits & 0xFFFFFF);
  High24 = uint32_t(bits >> 24 & 0xFFFFFF);
}

// The old sessions numbered the channel types on their own; only the new
// numbers carry names.
uint8_t ConvertOldChannelType(uint8_t Type) {
  if (Type == 1) return cgInputs1;
  if (Type == 2) return cgTalkbackInput;
  if ((Type >= 3 && Type <= 9) || (Type >= 11 && Type <= 17)) return uint8_t(Type + 2);
  if (Type >= 40 && Type <= 79) return uint8_t(Type - 13);
  if (Type >= 80 && Type <= 126) return uint8_t(Type - 3);
  return 0;
}

uint16_t ConvertOldChannelID(uint16_t ChannelID) {
  return uint16_t(ConvertOldChannelType(uint8_t(ChannelID >> 8)) << 8 | (ChannelID & 0xFF));
}

uint8_t StereoModeSignals(uint8_t Mode) { return Mode; }

uint8_t MultiStereoModeSignals(uint8_t Mode) { return Mode == smMono ? kMaxMultiStereoMode : StereoModeSignals(Mode); }

int StereoLegIndex(int Mode, int Code) {
  if (Mode < smMono || Mode > kMaxMultiStereoMode) return 0;
  for (int i = 0; i < 8; ++i)
    if (kLegPositions[Mode - 1][i] == Code) return i;
  return 0;
}

// ---- Name tables ----

std::string RackTypeName(int DeviceType) {
  switch (DeviceType) {
    case 0: return "Local I/O";
    case 3: return "CompactCrate";
    case 4: return "P-Crate";
    case 8: return "CobaltCase";
    case 10: return "Vessik";
    case 11: return "Kz-Rack";
    case 14: return "Transform";
    case 25: return "Std MADI";
    case 26: return DefaultStageRackFamily == 220 ? "Console" : "MADI Console";
    case 28: return "Waves";
    case 29: return "Opto Send";
    case 30: return "Opto Rcv";
    case 33: return "MADI 64";
    case 39: return "USB";
    case 40: return "KCI MADI";
    case 41: return "KCI ADC";
    case 42: return "KCI DAC";
    case 43: return "KCI AES";
    case 44: return "KCI Cat5";
    case 45: return "KCI Waves";
    case 46: return "KCI Aviom";
    case 47: return "KCI Dante";
    case 48: return "KCI Opto";
    case 50: return "KCI Mic";
    case 51: return "KCI Nerida";
    case 53: return "KCI AMM";
    case 54: return "KCI ME";
    case 56: return "KCI KLANG";
    case 57: return "KCI AVB";
    case 79: return "KCI Neridab";
    case 84: return "P-Crate Mic";
    case 85: return "Nerida Mic";
    // Further rack, interface and card models, named by their kind.
    case 1: return "Stage Rack";
    case 2: return "Stage Rack 2";
    case 5: return "Stage Rack 5";
    case 6: return "Stage Rack 6";
    case 7: return "P-Crate 2";
    case 9: return "CobaltCase 2";
    case 13: return "Fibre Interface";
    case 20: return "Surface I/O";
    case 23: return "Rack 23";
    case 24: return "Rack 24";
    case 31: return "Opto Rack";
    case 32: return "Opto Rack 2";
    case 34: return "MADI Interface";
    case 35: return "Rack 35";
    case 36: return "Rack 36";
    case 37: return "Network Rack";
    case 38: return "Network Rack 2";
    case 49: return "KCI Card 49";
    case 52: return "KCI Card 52";
    case 80: return "Mic Rack 80";
    case 81: return "Mic Rack 81";
    case 82: return "Mic Rack 82";
    case 83: return "Mic Rack 83";
    default: return "(" + std::to_string(DeviceType) + ")";
  }
}

std::string PortTypeName(int PortType, int Index, bool Pair) {
  switch (PortType) {
    case 1: return "Local I/O";
    case 2: {
      std::string s = "MADI " + std::to_string(Index + 1);
      if ((Index + 1) % 2 == 1 && Index + 1 <= 8 && ConsoleRec.SampleFrequency >= 96000 && Pair)
        s += "/" + std::to_string(Index + 2);
      return s;
    }
    case 3: return "Waves";
    case 4: return "USB";
    case 5: return "KCI " + std::to_string(Index + 1);
    case 6: return Format("Opto 1.%.2d", Index + 1);
    case 7: return Format("Opto 2.%.2d", Index + 1);
    case 8: return "Transfm";
    default: return "";
  }
}

std::string FXTypeName(int FXType) {
  switch (FXType) {
    case 3: return "Enhancer";
    case 7: return "Mono Simple Delay";
    case 8: return "Stereo Simple Delay";
    case 9: return "Mono Studio Delay";
    case 10: return "Stereo Studio Delay";
    case 11: return "TenTap Delay";
    case 12: return "Chorus";
    case 13: return "PitchShift";
    case 64: return "Mono Reverb";
    case 65: return "MonoToStereo Reverb";
    case 66: return "Stereo Reverb";
    case 67: return "Dual Reverb";
    case 68: return "StereoToQuad Reverb";
    case 69: return "Quad Reverb";
    default: return Cut("unknown (" + std::to_string(FXType) + ")");
  }
}

std::string ToneIdentName(int Ident) {
  switch (Ident) {
    case 0: return "Stereo ID";
    case 1: return "GLITS";
    case 2: return "BLITS";
    case 3: return "EBU";
    default: return "";
  }
}

std::string MIDIMessageTypeName(uint8_t Status, bool Short) {
  static const char* const kLong[8] = {"Note off",       "Note on",          "Key Pressure",
                                       "Controller Change", "Program Change", "Channel Pressure",
                                       "Pitch Wheel",    "SysEx"};
  static const char* const kShort[8] = {"N-Off", "N-On", "KP", "CC", "PC", "CP", "PW", "S-Ex"};
  if (Status < 0x80) return "";
  const int i = (Status >> 4) - 8;
  return Short ? kShort[i] : kLong[i];
}

uint8_t DeviceTypeToRackType(uint8_t DeviceType) {
  switch (DeviceType) {
    case 0: return 1;
    case 2: return 2;
    case 3: return 4;
    case 4: return 5;
    case 5: return 6;
    case 6: return 7;
    case 7: return 8;
    case 8: return 10;
    case 9: return 11;
    case 133: return 20;
    default: return DeviceType;
  }
}

bool DeviceTypeMatches(uint8_t DeviceType, uint8_t RackType) {
  const uint8_t t = DeviceTypeToRackType(DeviceType);
  if (t == RackType) return true;
  auto pairOf = [](uint8_t x) -> int {
    if (x == 8 || x == 9) return 1;
    if (x == 31 || x == 32) return 2;
    if (x == 37 || x == 38) return 3;
    return 0;
  };
  return pairOf(t) != 0 && pairOf(t) == pairOf(RackType);
}

// ---- MIDI ----

int MIDIPortChannelCode(char Port, int Channel) {
  if (Port >= 'A' && Port <= 'Z') {
    const int index = Port == 'T' ? 2 : Port - 'A';
    return index * 16 + (Channel & 15) + 1;
  }
  return (static_cast<unsigned char>(Port) & 15) + 33;
}

uint8_t MIDIMessageLength(uint8_t Status) {
  if (Status >= 0xF6) return 1;
  if ((Status >= 0xC0 && Status <= 0xDF) || Status == 0xF1 || Status == 0xF3) return 2;
  if (Status == 0xF0) return 0;
  return 3;
}

bool ValidMIDIMessage(const std::string& Msg) {
  if (Msg.empty()) return false;
  const uint8_t status = uint8_t(Msg[0]);
  if ((status & 0x80) == 0) return false;
  if (status == 0xF0) return Msg.size() > 1 && uint8_t(Msg.back()) == 0xF7;
  if (Msg.size() != MIDIMessageLength(status)) return false;
  for (size_t i = 1; i < Msg.size(); ++i)
    if (uint8_t(Msg[i]) >= 0x80) return false;
  return true;
}

// ---- Bank layout ----

namespace {

bool ValidSection(int Section) {
  return Section >= kFirstLayoutSection && Section <= kLastLayoutSection;
}

}  // namespace

uint16_t OptionLatches = 0;
uint16_t Function2Latches = 0;
uint16_t OptionWord = 0;

int16_t BankChannel(int Section, int Slot) {
  if (!ValidSection(Section) || Slot < 1 || Slot > kLayoutSlots) return -1;
  const tBankLayoutRec& s = ConsoleLayout.Section(Section);
  if (s.CurrentLayer >= kLayoutLayers) return -1;
  return s.BankSlots[s.CurrentLayer][size_t(Slot - 1)];
}

uint8_t SelectedBankSlot(int Section) {
  if (!ValidSection(Section)) return 0;
  const tBankLayoutRec& s = ConsoleLayout.Section(Section);
  if (s.CurrentLayer >= kLayoutLayers) return 0;
  return s.CurrentRows[s.CurrentLayer];
}

int16_t SelectedBankChannel(int Section) {
  return BankChannel(Section, SelectedBankSlot(Section));
}

bool FindChannelInBanks(int BankIndex, int& Section, int& Layer, int& Slot) {
  for (int s = kFirstLayoutSection; s <= kLastLayoutSection; ++s)
    for (int l = 0; l < kSpillLayer; ++l)
      for (int k = 1; k <= kLayoutSlots; ++k)
        if (ConsoleLayout.Section(s).BankSlots[size_t(l)][size_t(k - 1)] == BankIndex) {
          Section = s;
          Layer = l;
          Slot = k;
          return true;
        }
  return false;
}

void RemoveDuplicateBankChannels(tConsoleLayoutRec& Layout) {
  std::array<bool, 256> used{};
  for (const tBankLayoutRec& s : Layout.BankLayouts)
    for (int l = 0; l < kSpillLayer; ++l)
      for (int16_t bank : s.BankSlots[size_t(l)])
        if (bank >= 0 && bank <= 255) used[size_t(bank)] = true;
  for (tBankLayoutRec& s : Layout.BankLayouts)
    for (int16_t& bank : s.BankSlots[kSpillLayer]) {
      if (bank < 0 || bank > 255) continue;
      if (used[size_t(bank)])
        bank = -1;
      else
        used[size_t(bank)] = true;
    }
}

void UpdateBankLayoutTypes(tConsoleLayoutRec& Layout) {
  for (size_t i = 0; i < Layout.BankLayouts.size(); ++i)
    if (Layout.BankLayouts[i].CurrentLayer == kSpillLayer)
      Layout.BankLayouts[i].CurrentLayer = BankRememberedLayer[i];
}

void SetDefaultMasterFaderChannels(tConsoleLayoutRec& Layout) {
  bool dontAssign = false;
  if (!ConsoleIniFile.empty())
    dontAssign =
        ini::TIniFile(ConsoleIniFile).ReadInteger(ConsoleName, "DontAssignMasterFader", 0) != 0;
  if (ConsoleRec.MasterGroupID == 255 || dontAssign)
    Layout.MasterFaderChannelIDs[2] = 0;
  else
    Layout.MasterFaderChannelIDs[2] = uint16_t(0x600 + ConsoleRec.MasterGroupID);
  Layout.MasterFaderChannelIDs[3] = 0;
}

namespace {

// The older layouts: OldLayers layers of 6 slots, then the selected slot of
// each layer, the current layer and a byte per layer, for 8 sections; then
// the same 15-byte tail as the current form.
void ConvertOldBankLayout(tConsoleLayoutRec& Layout, std::span<const uint8_t> Old, int OldLayers,
                          const int (&layerMap)[kLayoutLayers]) {
  const size_t entry = size_t(OldLayers) * 14 + 1;
  const size_t total = entry * kLayoutSections + 15;
  std::vector<uint8_t> in(total, 0);
  for (size_t i = 0; i < total && i < Old.size(); ++i) in[i] = Old[i];

  tConsoleLayoutRec out;
  for (size_t s = 0; s < kLayoutSections; ++s) {
    const uint8_t* e = in.data() + s * entry;
    const uint8_t* selected = e + OldLayers * 12;
    const uint8_t* perLayer = selected + OldLayers + 1;
    tBankLayoutRec& r = out.BankLayouts[s];
    for (int l = 0; l < kLayoutLayers; ++l) {
      const int from = layerMap[l];
      for (int k = 0; k < kLayoutSlots; ++k)
        r.BankSlots[size_t(l)][size_t(k)] =
            from < 0 ? int16_t(-1)
                     : int16_t(e[from * 12 + k * 2] | e[from * 12 + k * 2 + 1] << 8);
    }
    for (int l = 0; l < kLayoutLayers; ++l) {
      r.CurrentRows[size_t(l)] = l < OldLayers ? selected[l] : 1;
      r.LayerBridgeFlip[size_t(l)] = l < OldLayers ? perLayer[l] : 0;
    }
    r.CurrentLayer = selected[OldLayers];
  }
  tConsoleLayoutRec tail = ConsoleLayoutFromBytes([&] {
    std::vector<uint8_t> b(tConsoleLayoutRec::kStoredSize, 0);
    std::copy(in.end() - 15, in.end(), b.end() - 15);
    return b;
  }());
  out.MasterFaderChannelIDs = tail.MasterFaderChannelIDs;
  out.MasterFlipped = tail.MasterFlipped;
  out.LockedMasterBridgeRow = tail.LockedMasterBridgeRow;
  out.MasterFaderForceMono = tail.MasterFaderForceMono;
  for (uint16_t& id : out.MasterFaderChannelIDs) id = ConvertOldChannelID(id);
  Layout = out;
}

}  // namespace

void ConvertBankLayoutV1(tConsoleLayoutRec& Layout, std::span<const uint8_t> OldLayout) {
  static const int kMap[kLayoutLayers] = {0, 1, 2, -1, -1, -1, -1};
  ConvertOldBankLayout(Layout, OldLayout, 3, kMap);
}

void ConvertBankLayoutV2(tConsoleLayoutRec& Layout, std::span<const uint8_t> OldLayout) {
  static const int kMap[kLayoutLayers] = {0, 1, 2, -1, -1, -1, 3};
  ConvertOldBankLayout(Layout, OldLayout, 4, kMap);
}

// ---- Values and texts ----

float DBToGain(float dB) {
  if (std::isnan(dB) || dB <= -150.0f) return 0.0f;
  const double d = std::min(double(dB), 770.0);
  return float(std::exp(d * std::log(10.0) / 20.0));
}

float GainToDB(float Gain) {
  if (Gain == 0.0f) return -150.0f;
  return float(std::log(double(Gain)) / (std::log(10.0) / 20.0));
}

void SplitTimecode(int Count, int& Hours, int& Minutes, int& Seconds, int& Frames,
                   bool Hundredths, int& QuarterFrame) {
  const int rate = FrameRate;
  QuarterFrame = Count % 4;
  Frames = (Count / 4) % rate;
  const int s = (Count / 4) / rate;
  Seconds = s % 60;
  Minutes = (s / 60) % 60;
  Hours = (s / 3600) % 24;
  if (Hundredths) Frames = (Frames * 4 + QuarterFrame) * 100 / (rate * 4);
}

int TimecodeToCount(int Hours, int Minutes, int Seconds, bool Hundredths, int Frames) {
  int count = (Hours * 3600 + Minutes * 60 + Seconds) * FrameRate * 4;
  if (Hundredths)
    count += FrameRate * (Frames * 4) / 100;
  else
    count += Frames * 4;
  return count;
}

std::string TimecodeToStr(int Count, bool Hundredths) {
  int h, m, s, f, q;
  SplitTimecode(Count, h, m, s, f, Hundredths, q);
  return Format("%.2u:%.2u:%.2u", unsigned(h), unsigned(m), unsigned(s)) +
         (Hundredths ? "." : ":") + Format("%.2u", unsigned(f));
}

int StrToTimecode(const std::string& Text, bool Hundredths) {
  std::string t = Text;
  if (Hundredths && t.find('.') == std::string::npos) t += ".0";
  for (char& c : t)
    if (c < '0' || c > '9') c = ' ';
  if (Hundredths && !t.empty() && t.back() == ' ') t += '0';
  int32_t n[4] = {255, 255, 255, 255};
  StrToNumbers(t, n, 4, 3);
  // Missing leading fields count as 0: "10:20" is seconds and frames.
  for (int i = 0; i < 4 && n[3] == 255; ++i) {
    n[3] = n[2];
    n[2] = n[1];
    n[1] = n[0];
    n[0] = 0;
  }
  return TimecodeToCount(n[0], n[1], n[2], Hundredths, n[3]);
}

std::string DateTimeToShortStr(TDateTime DateTime) {
  if (DateTime == 0) return "";
  int y, h, mi;
  unsigned mo, d;
  DecodeDateTime(DateTime, y, mo, d, h, mi);
  return Format("%.2u/%.2u/%.2d %.2d:%.2d", d, mo, ((y % 100) + 100) % 100, h, mi);
}

namespace {

std::string ValueText(double v) {
  if (v < 10) return Format("%4.2f", v);
  if (std::trunc(v) < 100) return Format("%4.1f", v);
  return Format("%3.0f", v);
}

}  // namespace

void SecondsToStr(std::string& Units, std::string& Text, float Seconds) {
  double v = Seconds;
  if (v < 0.001) {
    v *= 1000000.0;
    Units = "uS";
  } else if (v >= 1) {
    Units = "S";
  } else {
    v *= 1000.0;
    Units = "mS";
  }
  Text = ValueText(v);
}

void FrequencyToStr(std::string& Units, std::string& Text, float Hz) {
  const double v = Hz;
  if (v < 1000) {
    Text = v < 100 ? Format("%3.1f", v) : Format("%3.0f", v);
    Units = "Hz";
  } else {
    const double k = v / 1000.0;
    Text = k < 10 ? Format("%4.2f", k) : Format("%4.1f", k);
    Units = "kHz";
  }
}

void GainToStr(std::string& Units, std::string& Text, float dB) {
  const double v = dB;
  Text = std::fabs(v) <= 10 ? Format("%1.2f", v) : Format("%2.1f", v);
  Units = "dB";
}

// ---- Start-up tables ----

void InitChannelSetNames() { ChannelSetNames = DefaultChannelSets(); }

std::array<uint8_t, kChannelSetTableSize> ChannelSetTableToBytes() {
  std::array<uint8_t, kChannelSetTableSize> out{};
  for (size_t n = 0; n < ChannelSetNames.size(); ++n) {
    uint8_t* r = out.data() + n * 20;
    const std::string& name = ChannelSetNames[n].Name;
    const size_t len = std::min<size_t>(name.size(), 15);
    r[0] = uint8_t(len);
    for (size_t i = 0; i < len; ++i) r[1 + i] = uint8_t(name[i]);
    const uint32_t c = ChannelSetNames[n].Colour;
    for (int b = 0; b < 4; ++b) r[16 + b] = uint8_t(c >> (8 * b));
  }
  return out;
}

void ChannelSetTableFromBytes(const std::array<uint8_t, kChannelSetTableSize>& Bytes) {
  for (size_t n = 0; n < ChannelSetNames.size(); ++n) {
    const uint8_t* r = Bytes.data() + n * 20;
    const size_t len = std::min<size_t>(r[0], 15);
    ChannelSetNames[n].Name.assign(reinterpret_cast<const char*>(r + 1), len);
    ChannelSetNames[n].Colour = uint32_t(r[16]) | uint32_t(r[17]) << 8 | uint32_t(r[18]) << 16 | uint32_t(r[19]) << 24;
  }
}

void InitControlGroupNames() { ControlGroupNames = DefaultControlGroupNames(); }
