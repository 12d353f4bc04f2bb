/*
 * Builds, loads, stores and takes down the channels of the console model. A new channel gets its
 * record, engine channels, title, socket group, modules and buss legs in one pass; one read from a
 * stream gets the same except the modules, which it lacks until CreateModules runs. The main
 * channel of a surround or stereo buss and its legs point at each other through BussID, and buss
 * numbers come from tables in ChannelGlobals shared between channels. The rest answers lookups by
 * module, route and group position, names the engine signal a channel gives out, and packs the
 * order of its processing blocks into one 64-bit path.
 */
#include "core/model/Channel.h"

#include "core/lib/ByteOrder.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>
#include <cstring>

#include "core/lib/Exceptions.h"
#include "core/lib/KXStream.h"
#include "core/lib/Log.h"
#include "core/lib/ObjectIDs.h"
#include "core/model/ChannelBanks.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/ControllerIDs.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/EngineAddressing.h"
#include "core/model/ModelHooks.h"
#include "core/modules/AudioModules.h"
#include "core/model/ModuleTypes.h"
#include "core/engine/AudioEngine.h"
#include "core/model/RackTable.h"

// State that outlives a single channel: buss numbers taken, the count of stereo inputs, the told
// flag for allocation failures and two cached first engine numbers. Both cached numbers count as
// unset while negative, and the first channel that needs or sets one fixes it for those that
// follow.
tChannelGlobals ChannelGlobals;

namespace {

// The stored block keeps a title as a length byte at offset 4 and text from offset 5, and the next
// field sits at 36. That leaves 31 bytes, so a longer title would run into AutomationView.
constexpr size_t kTitleMax = 31;

std::string Cut31(const std::string& s) { return s.substr(0, kTitleMax); }

uint8_t TypeOf(uint16_t ID) { return ChannelTypeOf(ID); }
bool IsSocketType(uint8_t t) { return IsSocketGroup(t); }

uint16_t FileVersion() { return SessionFileVersion; }
bool Recovering() { return ModelConsoleHooks.Recovering && ModelConsoleHooks.Recovering(); }

// The session being read stores a group output's feed matrix behind its
// block (sessions since the matrix existed that say so in their header).
bool FeedMatrixStored(uint8_t Type) {
  // The answer decides how many bytes are read from the stream, so it must agree with what was
  // written. Versions up to 605 have no matrix record, and without the header hook the flags count
  // as 0, which also means no record.
  if (Type != cgGroupOutputs || FileVersion() <= 605) return false;
  const uint8_t flags = ModelConsoleHooks.SessionHeaderFlags ? ModelConsoleHooks.SessionHeaderFlags() : 0;
  return flags & 0x08;
}

// Reads the feed matrix record that follows a group output's block.
tAudioSource* LoadFeedMatrix(tKXStream& stream) {
  stream.CheckObjectID(oid::AudioSource, "AudioSource");
  // The record has already been announced by its object ID and can only be consumed through this
  // hook. Going on without it would read the next channel block from the middle of the matrix,
  // hence the exception.
  if (!ModelScreenHooks.LoadAudioSource)
    throw EInOutError("Invalid Channel object: AudioSource cannot be read", oid::AudioSource + 1000);
  return ModelScreenHooks.LoadAudioSource(stream);
}

// The stored block as this version reads it: before 900 the logical
// channel number was one byte and the fields behind it sat one lower.
void ReadStoredBlock(tKXStream& stream, uint8_t (&block)[tChannelRec::kStoredSize]) {
  stream.ReadLen(block, tChannelRec::kStoredSize);
  if (FileVersion() < 900) {
    const uint8_t logical = block[2];
    // Source and target overlap, so this has to be memmove and not memcpy.
    std::memmove(block + 4, block + 3, 51);
    block[2] = logical;
    // Byte 3 is the high half of the logical number, so an old number 12 decodes as 12. It may be
    // cleared only after the move above has carried its old content to byte 4.
    block[3] = 0;
  }
}


// A channel made without the engine channels or buss legs it needs works
// silently wrong: the operator hears of it, once for all the channels of one
// console build or load (a console too large for the engine would otherwise
// open a box and write a line for each of hundreds of channels).
void TellAllocationFailure() {
  if (ChannelGlobals.AllocationFailureTold) return;
  // Set before the hook is called, so a further failure while the message is being shown returns
  // at once and opens no second one.
  ChannelGlobals.AllocationFailureTold = true;
  const std::string text = "Buss Allocation Failure";
  LogLine(text);
  if (ModelConsoleHooks.ShowInformation)
    ModelConsoleHooks.ShowInformation(text, 0, nullptr);
  else if (MessageProc)
    MessageProc(text);
}

// Gives the starting capacity of the module list, not its final length: aux and matrix sends are
// one entry in the type list but one module for each output. A buss leg uses the list of the
// channel it belongs to, which its BussID names.
int ModuleListLength(uint16_t anID, uint16_t aBussID) {
  const uint8_t t = TypeOf(anID);
  if (IsSocketType(t)) return 1;
  return int(ChannelModuleTypes(t == cgBussLegs ? TypeOf(aBussID) : t).size());
}

}  // namespace

// ---- Answers to its modules ----

bool tChannel::ModuleLocked(uint8_t ModuleType) const {
  // SecureModules holds 40 lock bits, the five bytes of the stored block. A type of 40 or more
  // counts as unlocked, and the test also keeps the shift within the width of the 64-bit value.
  return ModuleType < 40 && ((DataRec.SecureModules >> ModuleType) & 1) != 0;
}

void tChannel::RegisterChannelControl(tController* Control) {
  // A control without a library entry has no ID to go by and is ignored. Of two controls with the
  // same ID the later one replaces the earlier.
  if (!Control->Lib) return;
  switch (Control->Lib->ControllerID) {
    case ci::Name: LabelControl = Control; break;
    case ci::LabelColour: LabelColourControl = Control; break;
    case ci::Status: StatusControl = Control; break;
    case ci::ChannelUndo: UndoControl = Control; break;
    default: break;
  }
}

int tChannel::ChannelModuleKind(const tControlID& id) const {
  // The low seven bits are the kind; the top bit is the stereo flag that SetAudioChannel tests, so
  // it must be masked off. A sub type of 0x83 gives kind 3.
  if (id.Module == mtFennikRack) return DataRec.ModuleSubType & 0x7F;
  const int rack = SocketGroupRack(id.ChannelType);
  // The rack number is checked against both ends before it indexes the table, so a group without a
  // valid rack simply counts as another device and ends in -1, no special kind.
  const bool amm = rack >= 0 && rack < kRackCount && RackTable[rack].RackType == kAMMDeviceType;
  if (id.Module == mtInputSocket) return amm ? 1 : -1;
  if (id.Module == mtOutputSocket) return amm && id.Channel <= 1 ? 1 : -1;
  return -1;
}

std::vector<int32_t> tChannel::OutputRoutes() const {
  std::vector<int32_t> routes;
  if (DataRec.OutputSockets)
    for (int32_t i = 0; i < DataRec.OutputSockets->Count(); ++i) routes.push_back(DataRec.OutputSockets->Integers(i));
  return routes;
}

// ---- Channel types ----

namespace {
// The three texts for a channel type. They are turned into std::string by the callers, which is
// undefined for a null pointer, so an unknown type has to yield empty texts and not nulls.
struct tTypeNames {
  const char* Group;
  const char* Short;
  const char* Prefix;
};
tTypeNames TypeNames(uint8_t t) {
  if (IsInputGroup(t)) return {"Input Channels", "Ch", ""};
  if (IsPivexGroup(t)) return {"Pivex Processing", "Pivex", "P"};
  switch (t) {
    case cgAuxOutputs: return {"Aux Outputs", "Aux", "A"};
    case cgGroupOutputs: return {"Group Outputs", "Grp", "G"};
    case cgBussLegs: return {"Busses", "Buss", "B"};
    case cgMonitoring: return {"Monitoring", "CR", "CR"};
    case cgTalkbackOutputs: return {"Talkback Outputs", "TB", "TB"};
    case cgControlGroups: return {"Control Groups", "CG", "CG"};
    case cgSolo: return {"Solo", "Solo", "So"};
    case cgTalkbackInput: return {"Talkback Input", "TB In", "Ti"};
    case cgSoftChannels: return {"Soft Channels", "Soft", "SC"};
    case cgFX: return {"FX", "FX", "FX"};
    case cgMatrixInputs: return {"Matrix Inputs", "mtx In", "Mi"};
    case cgMatrixOutputs: return {"Matrix Outputs", "Matrix", "M"};
    case cgGraphicEQs: return {"Graphic EQ", "Graphic", "GE"};
    case cgMultis: return {"Multis", "Multi", "MG"};
    case cgVideoLinks: return {"Video Link", "Video", "V"};
    case cgFennikRack: return {"Fennik Rack", "Fennik", "FR"};
    default: return {"", "", ""};
  }
}
const char* const kModeNames[8] = {"Mo", "St", "Lc", "Ls", "5.0", "5.1", "6.1", "7.1"};
// Row Mode - 1 holds exactly Mode names and the rest of the row is null. The check Leg < Mode in
// StereoLegName therefore keeps nulls from being read: mode 6 with leg 5 gives "LFE", mode 4 with
// leg 5 gives an empty text.
const char* const kLegNames[8][8] = {
    {"L"},
    {"L", "R"},
    {"L", "C", "R"},
    {"L", "C", "R", "S"},
    {"L", "C", "R", "Sl", "Sr"},
    {"L", "C", "R", "Sl", "Sr", "LFE"},
    {"L", "C", "R", "Sl", "Sr", "Bl", "Br"},
    {"L", "C", "R", "Sl", "Sr", "Bl", "Br", "LFE"},
};
}  // namespace

std::string ChannelGroupName(uint8_t t) { return TypeNames(t).Group; }
std::string ChannelShortName(uint8_t t) { return TypeNames(t).Short; }

uint8_t ChannelTypeLCDColour(uint8_t t) {
  static constexpr uint8_t kColours[25] = {0, 20, 20, 20, 20, 19, 2, 18, 23, 14, 12, 4, 14, 24, 10, 22, 7, 11, 25, 0, 0, 0, 0, 0, 0};
  return t < 25 ? kColours[t] : 0;
}
std::string ChannelPrefix(uint8_t t) { return TypeNames(t).Prefix; }

std::string StereoModeName(uint8_t Mode) {
  return Mode >= smMono && Mode <= kMaxStereoMode ? kModeNames[Mode - 1] : std::string();
}
std::string StereoLegName(uint8_t Mode, int Leg) {
  if (Mode < smMono || Mode > kMaxStereoMode || Leg < 0 || Leg >= Mode) return {};
  return kLegNames[Mode - 1][Leg];
}

// Each byte of the result is a module type, and CreateModules makes the modules in this order. The
// Vorne types come last and only when enabled, so the same channel type can have a longer or
// shorter list from one setting to the next.
std::string ChannelModuleTypes(uint8_t t) {
  std::string list = GroupModuleTypes(t);
  if (HasVorneModules(t) && ChannelGlobals.VorneEnabled)
    for (uint8_t m = kFirstVorneModule; m <= kLastVorneModule; ++m) list.push_back(char(m));
  return list;
}

void InitialiseBussNumbers() {
  // Entries 0 to 255 belong to aux outputs and 256 to 511 to group outputs; 255 means no preset
  // number, so the channel searches for a free run. Just the master group is given one, number 0,
  // unless its ID is 255, which stands for no master.
  ChannelGlobals.BussNumbers.fill(255);
  if (ConsoleRec.MasterGroupID != 255) ChannelGlobals.BussNumbers[256 + ConsoleRec.MasterGroupID] = 0;
  // Numbers 0 to 7 are marked as taken so that the search for other busses starts behind them. The
  // master's legs still fit, because CreateBussChannels accepts a preset run that ends at 7 or
  // below without testing the marks.
  for (int n = 0; n < 8; ++n) ChannelGlobals.BussesInUse.set(size_t(n));
}

// ---- The record ----

void tChannelRec::EncodeStoredBlock(uint8_t out[kStoredSize]) const {
  // Clearing first gives the unused bytes, such as 85 and the tail behind a short title, a fixed
  // value, so equal records give equal blocks.
  std::memset(out, 0, kStoredSize);
  PutU16(out + 0, ID);
  PutU16(out + 2, nLogicalChannel);
  const std::string t = Cut31(Title);
  out[4] = uint8_t(t.size());
  std::memcpy(out + 5, t.data(), t.size());
  out[36] = AutomationView;
  out[37] = StereoMode;
  // The preset slot carries its list index; the caller places it.
  PutU32(out + 38, uint32_t(StoredPresetIndex));
  PutU16(out + 42, BridgeMeterID);
  out[44] = SnapshotView;
  // Five bytes, lowest first, hold the 40 lock bits. DecodeStoredBlock must put them together in
  // the same order.
  for (int i = 0; i < 5; ++i) out[45 + i] = uint8_t(SecureModules >> (8 * i));
  PutU16(out + 50, BussID);
  out[52] = OnTopIndex;
  out[53] = FloatingMeterView;
  PutU16(out + 54, uint16_t(FloatingMeterPosition[0]));
  PutU16(out + 56, uint16_t(FloatingMeterPosition[1]));
  out[58] = ExternalControllers;
  out[59] = ModuleSubType;
  PutU32(out + 60, uint32_t(StoredPlayerIndex));
  for (int i = 0; i < 4; ++i) PutU32(out + 64 + 4 * i, uint32_t(StoredMacroIndex[size_t(i)]));
  PutU16(out + 80, uint16_t(EngineChannel));
  PutU16(out + 82, uint16_t(VorneChannel));
  out[84] = Section;
  PutU16(out + 86, MultiMemberVorneViews);
}

void tChannelRec::DecodeStoredBlock(const uint8_t in[kStoredSize]) {
  ID = GetU16(in + 0);
  nLogicalChannel = GetU16(in + 2);
  // A damaged length byte could claim up to 255 characters; the limit keeps the title from
  // swallowing the fields behind it.
  const size_t len = std::min<size_t>(in[4], kTitleMax);
  Title.assign(reinterpret_cast<const char*>(in + 5), len);
  AutomationView = in[36];
  StereoMode = in[37];
  StoredPresetIndex = int32_t(GetU32(in + 38));
  BridgeMeterID = GetU16(in + 42);
  SnapshotView = in[44];
  SecureModules = 0;
  for (int i = 0; i < 5; ++i) SecureModules |= uint64_t(in[45 + i]) << (8 * i);
  BussID = GetU16(in + 50);
  OnTopIndex = in[52];
  FloatingMeterView = in[53];
  FloatingMeterPosition[0] = int16_t(GetU16(in + 54));
  FloatingMeterPosition[1] = int16_t(GetU16(in + 56));
  ExternalControllers = in[58];
  ModuleSubType = in[59];
  StoredPlayerIndex = int32_t(GetU32(in + 60));
  for (int i = 0; i < 4; ++i) StoredMacroIndex[size_t(i)] = int32_t(GetU32(in + 64 + 4 * i));
  // The way through int16_t brings the sign back: -1 is stored as 0xFFFF and has to be read as -1,
  // no channel, and not as 65535.
  EngineChannel = int16_t(GetU16(in + 80));
  VorneChannel = int16_t(GetU16(in + 82));
  Section = in[84];
  MultiMemberVorneViews = GetU16(in + 86);
}

void tChannelRec::Zero() {
  // The routes list is moved out before the record is overwritten and back in afterwards, so the
  // same list object lives on; the plain assignment would destroy it.
  std::unique_ptr<tIntegerList> keep = std::move(OutputSockets);
  *this = tChannelRec();
  OutputSockets = std::move(keep);
  // After this the engine channels are 0, which is a valid channel number. Both CreateCommon and
  // LoadBody therefore set them to -1 before anything asks whether a channel is held.
  EngineChannel = 0;
  VorneChannel = 0;
  MultiLinked = 0;
  StoredPresetIndex = 0;
  StoredMacroIndex = {};
}

// ---- Construction ----

tChannel::tChannel(tConsoleList* aParent, uint16_t anID, uint16_t aBussID, uint8_t aStereoMode)
    : tConsoleList(aParent, IsSocketType(TypeOf(anID)) ? "Socket" : "Channel",
                   ModuleListLength(anID, aBussID)) {
  // The list base keeps plain pointers, so it needs this function to delete its entries as
  // modules. It must be in place before the first module is added.
  Deleter = [](void* p) { delete static_cast<tModule*>(p); };
  CreateCommon(aParent, anID, aBussID, aStereoMode);
}

// The order of steps matters. ID, BussID and mode go in first because ChannelNumber,
// SetAudioChannel and CreateModules read them, nAudioChannel must be -1 so that a search is made,
// and the title must stand before CreateBussChannels derives the leg titles from it.
void tChannel::CreateCommon(tConsoleList* aParent, uint16_t anID, uint16_t aBussID, uint8_t aStereoMode) {
  const uint8_t type = TypeOf(anID);
  DataRec.Zero();
  DataRec.ID = anID;
  DataRec.BussID = aBussID;
  DataRec.StereoMode = aStereoMode;
  // Soft channels and multis are numbered by their ID, the others by their place in the parent.
  // The channel is not in the parent's list yet, so the fifth one finds a count of 4 and becomes
  // number 5.
  if (type == cgSoftChannels || type == cgMultis)
    DataRec.nLogicalChannel = uint16_t(ChannelNumber() + 1);
  else
    DataRec.nLogicalChannel = uint16_t(1 + (aParent ? aParent->Count() : 0));
  DataRec.OutputSockets = std::make_unique<tIntegerList>(0, "OutputSockets");
  DataRec.MultiLinked = 1;
  DataRec.AutomationView = 0;
  DataRec.EngineChannel = -1;
  DataRec.VorneChannel = -1;
  DataRec.StoredPresetIndex = -1;
  DataRec.StoredPlayerIndex = 0;
  DataRec.StoredMacroIndex = {-1, -1, -1, -1};
  AutoChannel = -1;
  nAudioChannel = -1;
  if (type == cgGroupOutputs && ModelScreenHooks.CreateAudioSource) BussToBussMatrix = ModelScreenHooks.CreateAudioSource(aStereoMode);
  DataRec.BridgeMeterID =
      (ChannelTypeClass(anID) == cgInputs1 || type == cgTalkbackInput || type == cgMultis) ? 304 : 3648;

  SetAudioChannel();
  if (ChannelTypeClass(anID) == cgInputs1 && aStereoMode == smStereo) ++ChannelGlobals.StereoInputCount;
  std::string name;
  GetDefaultChannelName(name);
  DataRec.Title = Cut31(name);
  SetSocketGroup();
  CreateModules();
  // Legs are themselves channels and pass through here too, but they are made in mono, so they
  // make no legs of their own and the recursion ends after one level.
  if (IsBussOutputGroup(type) && aStereoMode > smMono) {
    const bool copy = type == cgGroupOutputs && (anID & 0xFF) == ConsoleRec.MasterGroupID;
    CreateBussChannels(copy);
    DataRec.MultiModulesOnTop = 254;
  }
  ChannelForms = std::make_unique<tChannelFormList>();
}

tChannel::tChannel(tKXStream& stream) : tConsoleList(nullptr, "Channel", 0) {
  Deleter = [](void* p) { delete static_cast<tModule*>(p); };
  LoadBody(stream);
}

// Reads one stored channel. The block holds no modules, and the capacity can only be set once the
// ID in it is known. Parent stays null until the channel is put into a list.
void tChannel::LoadBody(tKXStream& stream) {
  AutoFree = true;
  NominalAutoMode = amOff;
  AutoChannel = -1;
  ChildModes = {};
  Parent = nullptr;
  DataRec.Zero();
  DataRec.OutputSockets = std::make_unique<tIntegerList>(0, "OutputSockets");
  DataRec.EngineChannel = -1;
  DataRec.VorneChannel = -1;

  uint8_t block[tChannelRec::kStoredSize];
  ReadStoredBlock(stream, block);
  const uint16_t version = FileVersion();
  DataRec.DecodeStoredBlock(block);
  // Old IDs have to be converted before anything below takes the channel type from them, since the
  // type decides whether a matrix record follows and which engine pool is used.
  if (version < 900) {
    DataRec.ID = ConvertOldChannelID(DataRec.ID);
    DataRec.BussID = ConvertOldChannelID(DataRec.BussID);
  }
  // Stored engine channels count only when recovering. Otherwise they are dropped and
  // SetAudioChannel searches afresh; with a recovered number it skips the search and claims that
  // very run.
  if (!Recovering()) {
    DataRec.EngineChannel = -1;
    DataRec.VorneChannel = -1;
  }
  const uint8_t type = TypeOf(DataRec.ID);
  SetCapacity(ModuleListLength(DataRec.ID, DataRec.BussID));
  nAudioChannel = DataRec.EngineChannel;

  if (type == cgGroupOutputs) {
    // The matrix record lies directly behind the block, so it must be read here, before the next
    // channel uses the stream. Sessions without one get a new matrix, provided the hook exists.
    if (FeedMatrixStored(type)) {
      BussToBussMatrix = LoadFeedMatrix(stream);
    } else if (ModelScreenHooks.CreateAudioSource) {
      BussToBussMatrix = ModelScreenHooks.CreateAudioSource(DataRec.StereoMode);
    }
  }
  DataRec.Preset = ModelSnapshotHooks.PresetAt ? ModelSnapshotHooks.PresetAt(DataRec.StoredPresetIndex) : nullptr;
  // Legs wait: their main channel calls SetAudioChannel for them further down, so that it asks for
  // its own engine buss first and the legs follow in order.
  if (type != cgBussLegs) SetAudioChannel();
  if (Recovering() && DataRec.VorneChannel >= 0 && ModelScreenHooks.AssignVorneChannels)
    ModelScreenHooks.AssignVorneChannels(DataRec.VorneChannel,
                                     ChannelTypeClass(DataRec.ID) == cgInputs1 ? DataRec.StereoMode : uint8_t(smMono));

  if (IsBussOutputGroup(type) && DataRec.StereoMode > smMono) {
    tConsoleList* busses = ConsoleBussesGroup(false);
    if (!busses) {
      InitialiseBussNumbers();
      busses = ConsoleBussesGroup(true);
    }
    const int legs = int(StereoModeSignals(DataRec.StereoMode)) - 1;
    // A BussID of 0 means that no legs were stored with this channel; they are then made new.
    // Otherwise it is the ID of the first leg, with the leg's number in the low byte.
    if (DataRec.BussID != 0) {
      // The legs were loaded with their group; their buss numbers are this
      // channel's from now on, so no later buss may take them.
      const int first = DataRec.BussID & 0xFF;
      for (int k = 0; k < legs && first + k < 256; ++k) ChannelGlobals.BussesInUse.set(size_t(first + k));
      if (busses) {
        int index = -1;
        // Only the first leg is looked up. The others follow it in the list in the order
        // CreateBussChannels added them, and the loop below stops at the end of the list if some
        // are absent.
        for (int32_t i = 0; i < busses->Count(); ++i)
          if (static_cast<tChannel*>(busses->Items(i))->ID() == DataRec.BussID) {
            index = i;
            break;
          }
        if (index >= 0)
          for (int k = 0; k < legs && index + k < busses->Count(); ++k)
            static_cast<tChannel*>(busses->Items(index + k))->SetAudioChannel();
      }
    } else {
      CreateBussChannels(type == cgGroupOutputs && (DataRec.ID & 0xFF) == ConsoleRec.MasterGroupID);
    }
    DataRec.MultiModulesOnTop = 254;
  }

  if (ChannelTypeClass(DataRec.ID) == cgInputs1 && DataRec.StereoMode == smStereo) ++ChannelGlobals.StereoInputCount;
  ChannelForms = std::make_unique<tChannelFormList>();
  // A socket's title follows from its ID, so whatever the session stored for it is replaced.
  if (IsSocketType(type)) DataRec.Title = Cut31(SocketName(DataRec.ID));

  SetSocketGroup();
  if (DataRec.BridgeMeterID == 0 || version < 59)
    DataRec.BridgeMeterID =
        (ChannelTypeClass(DataRec.ID) == cgInputs1 || type == cgTalkbackInput || type == cgMultis) ? 304 : 3648;
  if (ChannelTypeClass(DataRec.ID) == cgInputs1 && version < 140) DataRec.SnapshotView = 1;
  DataRec.MultiLinked = 1;

  // Sessions before 1139 get the locks of the Vorne modules from the matching built-in ones. The
  // set helper also clears bits, so a lock on dynamics locks both compressor and gate, and without
  // it both end up unlocked, whatever the block said.
  if (version < 1139) {
    uint64_t& s = DataRec.SecureModules;
    auto bit = [&](int n) { return ((s >> n) & 1) != 0; };
    auto set = [&](int n, bool on) {
      if (on) s |= uint64_t(1) << n;
      else s &= ~(uint64_t(1) << n);
    };
    set(mtVornePreAmp, bit(mtInput) || bit(mtBussTrim));
    set(mtVorneFilters, bit(mtInputFilters));
    set(mtVorneEQ, bit(mtEQ));
    const bool dyn = bit(mtDynamics);
    set(mtVorneCompressor, dyn);
    set(mtVorneGate, dyn);
  }
  uint8_t& ext = DataRec.ExternalControllers;
  // Bit 0x40 needs its option. Once it is removed, bit 0x01 may stay only while one of 0x02, 0x04
  // or 0x10 is left: 0x41 becomes 0, while 0x45 becomes 0x05.
  if ((ext & 0x40) && !(ModelConsoleHooks.MeyerSpaceMapEnabled && ModelConsoleHooks.MeyerSpaceMapEnabled())) {
    ext &= uint8_t(~0x40);
    if (!(ext & (0x02 | 0x04 | 0x10 | 0x40))) ext &= uint8_t(~0x01);
  }
}

tChannel::~tChannel() {
  delete RelativeChangesList;
  // Sends prepared for CreateModules but never taken over belong to no list, so they are deleted
  // here.
  for (tModule* m : SendsMadeAhead) delete m;
  // Has to come before Clear: LeaveGang walks the modules to take them out of their gangs.
  if (GangEndFlag != 0) LeaveGang();
  if (BussToBussMatrix && ModelScreenHooks.FreeAudioSource) ModelScreenHooks.FreeAudioSource(BussToBussMatrix);
  BussToBussMatrix = nullptr;
  if (ChannelForms) {
    // Closing a form may remove it from the list, so the loop takes entry 0 each time and does not
    // count an index upwards.
    while (ChannelForms->Count() > 0) {
      void* form = ChannelForms->Items(0);
      if (ModelScreenHooks.CloseChannelForm) ModelScreenHooks.CloseChannelForm(this, form);
      // A screen that did not take itself out must not keep the loop going.
      if (ChannelForms->Count() > 0 && ChannelForms->Items(0) == form) ChannelForms->Delete(0);
    }
    ChannelForms.reset();
  }
  ReleaseEngineChannelsOfChannel();
  if (ChannelTypeClass(DataRec.ID) == cgInputs1 && DataRec.StereoMode == smStereo &&
      ChannelGlobals.StereoInputCount > 0)
    --ChannelGlobals.StereoInputCount;
  // The modules go while the channel is still whole: their controllers and
  // the mode summary still ask it about itself.
  FaderModule = OutputModule = AutoModule = nullptr;
  // With AutoModule already null, a mode change reported by a module on its way out cannot be
  // handed on to one that has been deleted. The record must still be intact, as ChildModeChanged
  // reads the type from it.
  Clear();
  LabelControl = LabelColourControl = StatusControl = UndoControl = nullptr;
}

// ---- Engine channels ----

void tChannel::ReleaseEngineChannelsOfChannel() {
  // A pool of -1 or a count of 0 means that no run is held. Both are reset right after the
  // release, so a second call gives nothing back twice.
  if (AllocatedPool >= 0 && AllocatedCount > 0) ReleaseEngineChannels(AllocatedPool, AllocatedFirst, AllocatedCount);
  AllocatedPool = -1;
  AllocatedCount = 0;
  // Fennik channels are obtained through their own hooks and are not part of an allocated run, so
  // they are returned separately.
  if (TypeOf(DataRec.ID) == cgFennikRack && nAudioChannel != -1 && ModelScreenHooks.FennikUnAssignEngineChannels) {
    ModelScreenHooks.FennikUnAssignEngineChannels(this);
    nAudioChannel = -1;
  }
}

void tChannel::AllocateRun(int Pool, int First, int Count) {
  // A channel holds one run at a time: what it held before goes back first.
  if (AllocatedPool >= 0 && AllocatedCount > 0) ReleaseEngineChannels(AllocatedPool, AllocatedFirst, AllocatedCount);
  // Nothing here tests whether the run is free; the caller has either just found it or brings a
  // recovered number. Pool 0 serves inputs, pool 1 aux, group and solo busses, and pool 2 matrix
  // outputs.
  AllocateEngineChannels(Pool, First, Count);
  AllocatedPool = Pool;
  AllocatedFirst = First;
  AllocatedCount = Count;
}

// Gives the channel its engine channels, by the class of its main channel when it is a buss leg.
// For the searching classes a number of 0 or more is kept and merely claimed again, so repeated
// calls do not move the channel; a failed search leaves -1 and tells the operator.
void tChannel::SetAudioChannel() {
  const uint8_t type = TypeOf(DataRec.ID);
  const uint8_t cls = ChannelTypeClass(type == cgBussLegs ? DataRec.BussID : DataRec.ID);
  const int mode = std::max<int>(smMono, DataRec.StereoMode);
  switch (cls) {
    case cgInputs1: {
      if (nAudioChannel < 0) nAudioChannel = FindFreeEngineChannels(0, mode, 0);
      if (nAudioChannel < 0) {
        nAudioChannel = -1;
        TellAllocationFailure();
        return;
      }
      AllocateRun(0, nAudioChannel, mode);
      return;
    }
    case cgAuxOutputs: {
      if (nAudioChannel < 0) {
        // Worked out once and kept: the aux search is given the number of engine busses that all
        // groups need. Four mono groups, two stereo and one of width 6 need 4 + 4 + 6 = 14, so 14
        // is passed.
        if (ChannelGlobals.FirstAuxEngineBuss < 0) {
          int sum = 0;
          for (int w = smMono; w <= kMaxStereoMode; ++w) sum += w * ConsoleRec.nGroups[size_t(w - 1)];
          ChannelGlobals.FirstAuxEngineBuss = sum;
        }
        nAudioChannel = FindFreeEngineChannels(1, 1, ChannelGlobals.FirstAuxEngineBuss);
      }
      if (nAudioChannel < 0) {
        nAudioChannel = -1;
        TellAllocationFailure();
        return;
      }
      // One buss only, even for a stereo aux: its legs are channels of their own and claim theirs
      // in their own calls.
      AllocateRun(1, nAudioChannel, 1);
      return;
    }
    case cgGroupOutputs: {
      if (nAudioChannel < 0) nAudioChannel = FindFreeEngineChannels(1, 1, 0);
      if (nAudioChannel < 0) {
        nAudioChannel = -1;
        TellAllocationFailure();
        return;
      }
      AllocateRun(1, nAudioChannel, 1);
      return;
    }
    case cgSolo: {
      // The two solo runs share the busses from B to the end, N. With N = 96 and B = 80, solo 0
      // takes 80 to 87 and the other 88 to 93. With B = 90 there is less room: solo 0 gets 90 to
      // 93 and the other the last two, 94 and 95.
      const int B = SoloEngineBuss;
      const int N = Engine_BussCount96k(ConsoleType, ConsoleRec.BussingMode);
      int start, count;
      if ((DataRec.ID & 0xFF) == 0) {
        start = B;
        count = (N - 10 >= B) ? 8 : N - 2 - B;
      } else {
        start = (N - 10 >= B) ? B + 8 : N - 2;
        count = std::min(6, N - start);
      }
      // No room is left: the solo stays without busses, and unlike the searching classes it does
      // so without a message.
      if (count <= 0 || start < 0) {
        nAudioChannel = -1;
        return;
      }
      nAudioChannel = start;
      AllocateRun(1, start, count);
      return;
    }
    case cgTalkbackInput: nAudioChannel = 254; return;
    case cgFX:
    case cgPivex1: nAudioChannel = -1; return;
    case cgMatrixOutputs: {
      if (nAudioChannel < 0) {
        nAudioChannel = FindFreeEngineChannels(2, mode, 0);
        if (nAudioChannel < 0) {
          nAudioChannel = -1;
          TellAllocationFailure();
          return;
        }
      }
      AllocateRun(2, nAudioChannel, mode);
      if (ChannelGlobals.FirstMatrixEngineChannel < 0) ChannelGlobals.FirstMatrixEngineChannel = nAudioChannel;
      return;
    }
    case cgFennikRack: {
      const bool stereo = (DataRec.ModuleSubType & 0x80) != 0;
      // A mono channel, or the even one of a stereo pair, gives its engine channel back and asks
      // again. The odd one of a pair keeps the channel it has and obtains one only if it has none.
      if ((!stereo || (DataRec.ID & 1) == 0) && nAudioChannel >= 0 && ModelScreenHooks.FennikUnAssignEngineChannels) {
        ModelScreenHooks.FennikUnAssignEngineChannels(this);
        nAudioChannel = -1;
      }
      if (nAudioChannel < 0 && ModelScreenHooks.FennikObtainEngineChannels)
        nAudioChannel = ModelScreenHooks.FennikObtainEngineChannels(this, stereo, DataRec.ModuleSubType & 0x7F);
      if (nAudioChannel != -1 && ModelScreenHooks.FennikAssignEngineChannel)
        ModelScreenHooks.FennikAssignEngineChannel(this, nAudioChannel);
      return;
    }
    default:
      nAudioChannel = type == cgInternalOutputs ? ChannelNumber() + 24 : ChannelNumber();
      return;
  }
}

// ---- Socket group ----

void tChannel::SetSocketGroup() {
  const uint8_t type = TypeOf(DataRec.ID);
  const bool outputs = type >= cgInternalOutputs;
  tSocketGroupList& groups = outputs ? OutputSocketGroups : InputSocketGroups;
  if (!IsSocketType(type)) {
    DataRec.SocketGroupIndex = groups.FindSocketGroup(type);
    return;
  }
  const int perEntry = RackSocketsPerBlock(SocketGroupRack(type));
  const int number = ChannelNumber();
  // Each entry covers one block of sockets. With 8 sockets to a block, socket 19 belongs to the
  // entry two behind the group's first, since 19 / 8 = 2.
  const int index = groups.FindSocketGroup(type) + number / perEntry;
  DataRec.SocketGroupIndex = index;
  // The high byte of an entry's ID is its channel type. If the entry at this place is of another
  // type, this block has no entry yet and one is inserted here.
  const bool belongs = index >= 0 && index < groups.Count() && ((groups.Lines[size_t(index)].second >> 8) & 0xFF) == type;
  if (!belongs && index >= 0) {
    const std::string text = SocketShortName(DataRec.ID);
    groups.Insert(index, text, DataRec.ID);
    // Inserting shifts the entries behind it, so indexes kept by other channels no longer fit and
    // must be renumbered. While there is no console yet, the flag leaves that for later.
    const bool console = TheConsole != nullptr;
    if (console)
      RenumberSocketGroups();
    else
      ChannelGlobals.SocketGroupsRenumberPending = true;
  }
  // The first socket of a block stamps its ID on the entry, so the entry names the block's start
  // even if a later socket of the block caused the insertion.
  if (number % perEntry == 0 && index >= 0 && index < groups.Count()) groups.Lines[size_t(index)].second = DataRec.ID;
}

// ---- Modules ----

bool tChannel::HasAuxSends() const {
  const uint8_t type = TypeOf(DataRec.ID);
  const uint8_t listType = type == cgBussLegs ? TypeOf(DataRec.BussID) : type;
  return listType != cgAuxOutputs && ChannelModuleTypes(listType).find(char(mtAuxSend)) != std::string::npos;
}

std::vector<uint8_t> tChannel::ConsoleAuxBands() const {
  const int n = ChannelsOfType(ConsoleRec, cgAuxOutputs);
  // The list starts as 0, 1, 2 and so on, which stands for aux outputs that do not exist yet.
  // Existing ones then overwrite their place: an aux with logical number 2 and channel number 5
  // makes entry 1 equal 5.
  std::vector<uint8_t> bands(size_t(std::max(0, n)));
  for (int k = 0; k < n; ++k) bands[size_t(k)] = uint8_t(k);
  ForEachConsoleChannel([&](tChannel* c) {
    const int logical = c->DataRec.nLogicalChannel;
    if (TypeOf(c->ID()) == cgAuxOutputs && logical >= 1 && logical <= n) bands[size_t(logical - 1)] = uint8_t(c->ID());
  });
  return bands;
}

void tChannel::CreateModules(const std::vector<uint8_t>* AuxBands) {
  const uint8_t type = TypeOf(DataRec.ID);
  const uint8_t listType = type == cgBussLegs ? TypeOf(DataRec.BussID) : type;
  const std::string list = ChannelModuleTypes(listType);
  switch (ChannelTypeClass(DataRec.ID)) {
    case cgInputs1: AutomationValid = (1u << 1) | (1u << 6) | (1u << 7); break;
    case cgAuxOutputs: case cgGroupOutputs: case cgMatrixOutputs: AutomationValid = (1u << 1) | (1u << 7); break;
    default: AutomationValid = 0; break;
  }
  // Aux sends follow the aux outputs in logical order; each takes the aux
  // output's channel number as its band.
  std::vector<uint8_t> auxBands;
  // The lookup walks all console channels, so it is skipped for channels without aux sends and
  // when the caller passes the order in.
  if (HasAuxSends()) auxBands = AuxBands ? *AuxBands : ConsoleAuxBands();
  std::array<int, 256> made{};
  const bool dynAuto = ChannelGlobals.DynAutoActive;
  auto add = [&](uint8_t m, uint8_t band) {
    const tControlID id(0, m, band, uint8_t(DataRec.ID), uint8_t(DataRec.ID >> 8));
    tModule* mod = CreateModuleOfType(this, id);
    Add(mod);
    if (m == mtFader || m == mtControlGroup || m == mtSoft) FaderModule = mod;
    else if (m == mtOutputRouting) OutputModule = mod;
    else if (m == mtAutomation && dynAuto) AutoModule = mod;
  };
  for (const char c : list) {
    const uint8_t m = uint8_t(c);
    if (m == mtAuxSend) {
      if (listType == cgAuxOutputs) continue;
      for (size_t k = 0; k < auxBands.size(); ++k) {
        // A send made ahead is used only if its band is the one wanted at this place; otherwise a
        // new one is made. The slot is emptied on taking, so the clean-up after the loop deletes
        // just the leftovers and not modules now in the list.
        if (k < SendsMadeAhead.size() && SendsMadeAhead[k] && SendsMadeAhead[k]->ID.Band == auxBands[k])
          Add(std::exchange(SendsMadeAhead[k], nullptr));
        else
          add(m, auxBands[k]);
      }
    } else if (m == mtMatrixSend) {
      const int n = ChannelsOfType(ConsoleRec, cgMatrixOutputs);
      for (int k = 0; k < n; ++k) add(m, uint8_t(k));
    } else {
      // Modules of one type are banded by counting, so two inserts become bands 0 and 1, the two
      // that ChannelPathInputs looks for.
      add(m, uint8_t(made[m]++));
    }
  }
  for (tModule* m : SendsMadeAhead) delete m;
  SendsMadeAhead.clear();
  const bool inputs = ChannelTypeClass(DataRec.ID) == cgInputs1;
  if (inputs || IsBussOutputGroup(type) || type == cgMatrixOutputs) {
    // The new controller starts with its own value, so it is brought into line with the mode in
    // the record.
    if (tController* c = FindController(tControlID(ci::input::StereoMode, inputs ? mtInput : mtBussTrim, 0, 0, 0)))
      c->SetOutputValue(true, true, float(DataRec.StereoMode));
  }
}

void tChannel::CreateBussChannels(bool CopySettings) {
  const uint8_t type = TypeOf(DataRec.ID);
  // W signals need W - 1 legs, since the channel itself carries the first. Legs numbered from n
  // therefore end at n + W - 2: six signals from number 8 take 8 to 12.
  const int W = StereoModeSignals(DataRec.StereoMode);
  if (!IsBussOutputGroup(type) || W <= 1) return;
  tConsoleList* busses = ConsoleBussesGroup(false);
  if (!busses) {
    InitialiseBussNumbers();
    busses = ConsoleBussesGroup(true);
  }
  const size_t entry = size_t((type == cgAuxOutputs ? 0 : 256) + (DataRec.ID & 0xFF));
  int number = ChannelGlobals.BussNumbers[entry];
  auto runFree = [&](int n) {
    if (n + W - 2 > 255) return false;
    for (int i = n; i <= n + W - 2; ++i)
      if (ChannelGlobals.BussesInUse.test(size_t(i))) return false;
    return true;
  };
  if (number == 255) {
    number = -1;
    // Takes the lowest run of free numbers. The upper limit is 255 because a leg's number has to
    // fit the low byte of its ID.
    for (int n = 0; n + W - 2 <= 255; ++n)
      if (runFree(n)) {
        number = n;
        break;
      }
  } else if (number + W - 2 > 255 || (number + W - 2 > 7 && !runFree(number))) {
    // A preset number is only taken where no other buss can be: in the
    // master's reserved run or on free numbers.
    number = -1;
    for (int n = 0; n + W - 2 <= 255; ++n)
      if (runFree(n)) {
        number = n;
        break;
      }
  }
  if (number < 0 || !busses) {
    // Legs with IDs that another buss already uses would be two busses in
    // one: the channel stays without legs, and the operator is told.
    TellAllocationFailure();
    return;
  }
  for (int i = number; i <= number + W - 2; ++i) ChannelGlobals.BussesInUse.set(size_t(i));
  // The channel remembers the ID of its first leg, while each leg is given the ID of this channel
  // as its BussID. GetMultiMember and MainChannel rely on these two directions.
  DataRec.BussID = ChannelIDOf(cgBussLegs, uint8_t(number));
  for (int k = 1; k <= W - 1; ++k) {
    auto* leg = new tChannel(busses, ChannelIDOf(cgBussLegs, uint8_t(number + k - 1)), DataRec.ID, smMono);
    busses->Add(leg);
    const std::string legName = StereoLegName(uint8_t(W), k);
    // Replaces the default name from the constructor with the main title and the leg's name. Leg 0
    // is the channel itself, so k starts at 1: in stereo the one leg is "R".
    leg->DataRec.Title = Cut31(DataRec.Title + " " + legName);
    // In formats wider than three signals the legs fall into link groups. R keeps the MultiLinked
    // value of 1 it was created with, like the main channel, Sl and Sr share 2, and the others,
    // such as C and LFE, get 0.
    if (W > 3 && legName != "R") {
      const uint8_t v = (legName == "Sl" || legName == "Sr") ? 2 : 0;
      if (leg->FaderModule)
        if (tController* c = leg->FaderModule->FindController(0, ci::fader::Link)) c->SetOutputValue(true, true, float(v));
      leg->DataRec.MultiLinked = v;
    }
  }
  if (CopySettings && TheConsole) TheConsole->CopyBussSettings(DataRec.ID);
}

// ---- Storage ----

void tChannel::Store(tKXStream& stream) {
  // Pointers mean nothing in a file, so preset, player and macros are turned into list indexes
  // just before the record is encoded.
  DataRec.StoredPresetIndex = ModelSnapshotHooks.PresetIndex ? ModelSnapshotHooks.PresetIndex(DataRec.Preset) : -1;
  // The player's index is stored one higher than in the list, unlike presets and macros, which use
  // -1 for none. The loader must allow for the difference.
  if (ModelAutomationHooks.PlayersListExists && ModelAutomationHooks.PlayersListExists() && ModelAutomationHooks.PlayerIndex)
    DataRec.StoredPlayerIndex = ModelAutomationHooks.PlayerIndex(DataRec.CurrentPlayer) + 1;
  if (ModelExtControlHooks.MacroIndex) {
    tMacro* const macros[4] = {DataRec.FaderUpMacro, DataRec.FaderDownMacro, DataRec.MuteOnMacro,
                               DataRec.MuteOffMacro};
    for (int i = 0; i < 4; ++i) DataRec.StoredMacroIndex[size_t(i)] = macros[i] ? ModelExtControlHooks.MacroIndex(macros[i]) : -1;
  }
  DataRec.EngineChannel = int16_t(nAudioChannel);
  uint8_t block[tChannelRec::kStoredSize];
  DataRec.EncodeStoredBlock(block);
  stream.WriteLen(block, tChannelRec::kStoredSize);
  // With the header flag set, the reader expects this record behind every group output. The object
  // ID goes first, as LoadFeedMatrix checks it before reading the rest.
  if (TypeOf(DataRec.ID) == cgGroupOutputs && BussToBussMatrix && ModelScreenHooks.StoreAudioSource) {
    stream.WriteObjectID(oid::AudioSource);
    ModelScreenHooks.StoreAudioSource(BussToBussMatrix, stream);
  }
}

// Moves the stream past one stored channel without making it, and gives its ID in the present
// form. A matrix record has to be read in full to get behind it and is then freed at once.
uint16_t tChannel::SkipStored(tKXStream& stream) {
  uint8_t block[tChannelRec::kStoredSize];
  ReadStoredBlock(stream, block);
  uint16_t id = uint16_t(block[0] | block[1] << 8);
  if (FileVersion() < 900) id = ConvertOldChannelID(id);
  if (FeedMatrixStored(TypeOf(id)))
    if (tAudioSource* matrix = LoadFeedMatrix(stream); matrix && ModelScreenHooks.FreeAudioSource)
      ModelScreenHooks.FreeAudioSource(matrix);
  return id;
}

void* tChannel::LoadItem(tKXStream&) {
  Error("Channel modules are not stored", 0);
  return nullptr;
}

// ---- Mode summary ----

void tChannel::ChildModeChanged(uint8_t OldMode, uint8_t NewMode) {
  // Kept because the base class updates the summary. Only a change of the channel's overall mode
  // is passed on; a module that changes without altering the summary stops here.
  const uint8_t before = NominalAutoMode;
  tConsoleList::ChildModeChanged(OldMode, NewMode);
  if (NominalAutoMode == before) return;
  if (AutoModule) AutoModule->UpdateMode(NominalAutoMode);
  const uint8_t type = TypeOf(DataRec.ID);
  if ((type >= cgInputs1 && type <= cgGroupOutputs) || type == cgMatrixOutputs) ConsoleModeChanged(before, NominalAutoMode);
}

// ---- Finding things ----

tModule* tChannel::FindModule(uint8_t amType, uint8_t aBand) const {
  for (int32_t i = 0; i < Count(); ++i) {
    tModule* m = Module(i);
    if (m->ID.Module == amType && m->ID.Band == aBand) return m;
  }
  return nullptr;
}

tModule* tChannel::FindFirstModule(uint8_t amType) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Module(i)->ID.Module == amType) return Module(i);
  return nullptr;
}

tController* tChannel::FindController(const tControlID& ControlID) const {
  // The module with the same band is tried first, which also serves aux sends, whose bands may
  // have gaps.
  if (tModule* m = FindModule(ControlID.Module, ControlID.Band))
    if (tController* c = m->FindController(ControlID.Band, ControlID.Parameter)) return c;
  // One module can hold controllers for several bands, so the others of the type are asked as
  // well. The search ends at the first band without a module, which suits types numbered by
  // counting.
  for (int band = 0; band < 256; ++band) {
    tModule* m = FindModule(ControlID.Module, uint8_t(band));
    if (!m) break;
    if (tController* c = m->FindController(ControlID.Band, ControlID.Parameter)) return c;
  }
  return nullptr;
}

int32_t tChannel::FindSendRoute(const tControlID& ModuleID, uint8_t acDest) const {
  if (ModuleID.Module == mtOutputRouting) {
    for (int32_t i = 0; i < DataRec.OutputSockets->Count(); ++i) {
      const int32_t r = DataRec.OutputSockets->Integers(i);
      // The top byte of a route is the channel type of its destination. A result of 0 stands for
      // no route.
      if (uint8_t(uint32_t(r) >> 24) == acDest) return r;
    }
    return 0;
  }
  tModule* m = FindModule(ModuleID.Module, ModuleID.Band);
  if (!m) return 0;
  for (int32_t i = 0; i < m->Count(); ++i) {
    tController* c = m->Controller(i);
    if (c->Lib && c->Lib->ControllerID == ci::Route) {
      // The controller carries the route as the raw bits of its float value, so a normal numeric
      // conversion would give a different number.
      const int32_t r = FloatBits(c->OutputValue);
      return uint8_t(uint32_t(r) >> 24) == acDest ? r : 0;
    }
  }
  return 0;
}

int32_t tChannel::FindFirstOutputRoute() const {
  for (int32_t i = 0; i < DataRec.OutputSockets->Count(); ++i) {
    const int32_t r = DataRec.OutputSockets->Integers(i);
    // The comparison is signed: it accepts routes whose top byte is 0x4E to 0x7F, and a route with
    // the highest bit set is negative and passed over.
    if (r > 0x4DFFFFFF) return r;
  }
  return 0;
}

bool tChannel::HasMultipleOutputs(uint8_t acType) const {
  int n = 0;
  for (int32_t i = 0; i < DataRec.OutputSockets->Count(); ++i)
    if (uint8_t(uint32_t(DataRec.OutputSockets->Integers(i)) >> 24) == acType && ++n >= 2) return true;
  return false;
}

uint8_t tChannel::ChannelGroup() const { return ChannelTypeClass(DataRec.ID); }

uint8_t tChannel::MainChannelGroup() const {
  return TypeOf(DataRec.ID) == cgBussLegs ? ChannelTypeClass(DataRec.BussID) : ChannelGroup();
}

// Low byte plus 256 for each group before its own: low byte 5 in the second input group gives 261.
int tChannel::ChannelNumber() const {
  const uint16_t id = DataRec.ID;
  const uint8_t type = ChannelTypeOf(id);
  // Inputs and Pivex processors count on through their four groups.
  if (IsInputGroup(type)) return (type - cgInputs1) * 256 + (id & 0xFF);
  if (IsPivexGroup(type)) return (type - cgPivex1) * 256 + (id & 0xFF);
  return id & 0xFF;
}

// Turns a member position into the order in which the legs are numbered, L, C, R and so on. In
// 5.1, position 1 gives 2, which is R, and position 3 gives 5, the LFE. Other modes and multis
// keep the index as it is.
int tChannel::GetSurroundMultiIndex(int anIndex) const {
  if (TypeOf(DataRec.ID) == cgMultis) return anIndex;
  static const int mode4[4] = {0, 2, 1, 3};
  static const int mode6[6] = {0, 2, 1, 5, 3, 4};
  if (DataRec.StereoMode == smLCRS && anIndex >= 0 && anIndex < 4) return mode4[anIndex];
  if (DataRec.StereoMode == sm51 && anIndex >= 0 && anIndex < 6) return mode6[anIndex];
  return anIndex;
}

tChannel* tChannel::MainChannel() const {
  if (TypeOf(DataRec.ID) != cgBussLegs) return const_cast<tChannel*>(this);
  return FindChannel(DataRec.BussID);
}

tChannel* tChannel::GetMainChannel() const {
  const uint8_t type = TypeOf(DataRec.ID);
  // Unlike MainChannel, this gives null for a channel that stands alone, such as a mono group in
  // no multi, so callers must test the result.
  if ((IsBussOutputGroup(type) && DataRec.StereoMode > smMono) || type == cgMultis) return const_cast<tChannel*>(this);
  if (type == cgBussLegs) return FindChannel(DataRec.BussID);
  if (DataRec.MultiChannelID != 0) return FindChannel(DataRec.MultiChannelID);
  return nullptr;
}

tChannel* tChannel::FindChannel(uint16_t anID) const { return AsChannel(ChannelOfID(anID)); }

int tChannel::GetMultiCount() const {
  const uint8_t type = TypeOf(DataRec.ID);
  if (IsBussOutputGroup(type)) return std::max<int>(1, DataRec.StereoMode);
  // A multi's member entries run to its highest member position; each
  // member carries the multi's ID and its position.
  if (type == cgMultis) {
    // Counts up to the highest position, gaps included: members at 0 and 3 give 4, and
    // GetMultiMember then returns null for 1 and 2.
    int count = 0;
    ForEachConsoleChannel([&](tChannel* ch) {
      if (ch->DataRec.MultiChannelID == DataRec.ID && ch->DataRec.MultiChannelIndex >= 0)
        count = std::max(count, int(ch->DataRec.MultiChannelIndex) + 1);
    });
    return count;
  }
  return 1;
}

tChannel* tChannel::GetMultiMember(int anIndex) const {
  if (anIndex < 0) return nullptr;
  if (TypeOf(DataRec.ID) == cgMultis) {
    tChannel* member = nullptr;
    ForEachConsoleChannel([&](tChannel* ch) {
      if (!member && ch->DataRec.MultiChannelID == DataRec.ID && ch->DataRec.MultiChannelIndex == anIndex) member = ch;
    });
    return member;
  }
  if (anIndex >= GetMultiCount() || !IsBussOutputGroup(TypeOf(DataRec.ID))) return nullptr;
  if (anIndex == 0) return const_cast<tChannel*>(this);
  // The first leg has the ID in BussID and is member index 1 in leg order, hence the - 1. Member 3
  // of a 5.1 buss maps to 5 and is found at BussID + 4.
  return FindChannel(uint16_t(DataRec.BussID + GetSurroundMultiIndex(anIndex) - 1));
}

void tChannel::LeaveGang() {
  for (int32_t i = 0; i < Count(); ++i) {
    tModule* m = Module(i);
    if (!m->GangedModules) continue;
    auto& members = m->GangedModules->Modules;
    members.erase(std::remove(members.begin(), members.end(), m), members.end());
    // Other members may follow a controller of this module. Those pointers are cleared, as they
    // would dangle once the module is deleted.
    for (tModule* other : members)
      if (other && other->GangController && other->GangController->Parent == m) other->GangController = nullptr;
    m->GangedModules = nullptr;
    m->GangController = nullptr;
  }
  // The gang number goes back once its last member has left.
  if (DataRec.GangMember != 0) ReleaseModuleGang(DataRec.GangMember);
  DataRec.GangMember = 0;
  GangEndFlag = 0;
}

bool tChannel::ListenSafeInput() const {
  const tModule* input = FindFirstModule(mtInput);
  return input && input->ListenSafe();
}

void tChannel::ClearSnapshotGroupRelativeOffsets() {
  if (RelativeChangesList) RelativeChangesList->Clear();
}

// ---- Engine addresses ----

namespace {
void ZeroHeader(tEngineHeader& h) { h = tEngineHeader(); }
// The channels whose engine path the insert module sets.
bool HasChannelPath(uint8_t type) {
  return (type >= cgInputs1 && type <= cgMonitoring) || type == cgSolo || type == cgTalkbackInput ||
         type == cgMatrixOutputs;
}
bool ControllerOn(const tModule* m, uint8_t band, uint8_t parameter) {
  // A missing module or controller counts as off, so callers need not test for either.
  const tController* c = m ? m->FindController(band, parameter) : nullptr;
  return c && c->OutputValue != 0;
}
}  // namespace

bool tChannel::UsingPostFadeInsert() const {
  for (int32_t i = 0; i < Count(); ++i) {
    const tModule* m = Module(i);
    if (m->ID.Module == mtInsert) {
      // Position 0 is the last place in the chain that ComputeChannelPath builds. An insert there
      // counts only when switched in, a Vorne unit only when it holds an engine channel.
      const tController* pos = m->FindController(m->ID.Band, ci::insert::Position);
      if (pos && std::lround(pos->OutputValue) == 0 && ControllerOn(m, m->ID.Band, ci::insert::In)) return true;
    } else if (m->ID.Module == mtVornePreAmp) {
      if (m->VornePosition() == 0 && m->VorneChannel() >= 0) return true;
    }
  }
  return false;
}

namespace {
// The talk-to case of an input: the talkback input's fader carries it.
bool TalkOn(const tChannel* c) {
  return c->FaderModule && ControllerOn(c->FaderModule, 0, ci::fader::TalkOn);
}
tChannel* TalkbackInput(const tChannel* c) { return c->FindChannel(ChannelIDOf(cgTalkbackInput, 0)); }
}  // namespace

void tChannel::ResultSignalID(tEngineHeader& Header) const {
  ZeroHeader(Header);
  const uint8_t cls = ChannelTypeClass(DataRec.ID);
  // While talk is on, the talkback input's signal stands in for the channel's own. If there is no
  // such input, the header stays zero, which means no signal.
  if (cls == cgInputs1 && TalkOn(this)) {
    if (tChannel* tb = TalkbackInput(this); tb && tb->FaderModule) tb->FaderModule->ResultSignalID(Header);
    return;
  }
  if (cls == cgTalkbackOutputs) {
    if (Count() > 0) Module(0)->ResultSignalID(Header);
    return;
  }
  if (cls == cgTalkbackInput) {
    if (FaderModule) FaderModule->ResultSignalID(Header);
    return;
  }
  if (OutputModule)
    OutputModule->ResultSignalID(Header);
  else if (Count() > 0)
    Module(0)->ResultSignalID(Header);
}

void tChannel::ModuleResultSignalID(uint8_t aModuleID, uint8_t aBandID, tEngineHeader& Header) const {
  ZeroHeader(Header);
  if (aModuleID == 0) {
    ResultSignalID(Header);
    return;
  }
  uint8_t type = aModuleID, band = aBandID;
  // Results of EQ, dynamics and fader are asked of the second insert module, so the lookup is
  // redirected to band 1 of that type.
  if (type == mtEQ || type == mtDynamics || type == mtFader) {
    type = mtInsert;
    band = 1;
  } else if (type == mtControlRoom) {
    band = 0;
  }
  tModule* m = FindModule(type, band);
  if (!m) return;
  m->BandResultSignalID(aBandID, Header);
}

void tChannel::OutputSignalID(tEngineHeader& Header) const {
  ZeroHeader(Header);
  const uint8_t cls = ChannelTypeClass(DataRec.ID);
  if (cls == cgInputs1) {
    if (TalkOn(this)) {
      if (tChannel* tb = TalkbackInput(this); tb && tb->FaderModule) tb->FaderModule->ResultSignalID(Header);
      return;
    }
    // An input may have a separate direct output; the normal result is used only when the output
    // module reports none.
    if (!(OutputModule && OutputModule->DirectOutputSignalID(Header))) ResultSignalID(Header);
    return;
  }
  if (cls == cgSolo) {
    // A solo without an output module leaves the header zero and does not fall back to its first
    // module as ResultSignalID would.
    if (OutputModule) OutputModule->ResultSignalID(Header);
    return;
  }
  ResultSignalID(Header);
}

uint64_t ComputeChannelPath(const tChannelPathInputs& in) {
  // In the nibble layout used below, this connects block 8 to source 0 and block 1 to block 8, and
  // gives every other block 15, no source, so nothing reaches block 9.
  if (in.HardMuted) return 0xFFFFFFFF0FFFFFF8ull;
  std::vector<int> order;
  // Adds the units set to this position. Where several share one, the first insert comes before
  // the second and the Vorne unit last.
  auto position = [&](int p) {
    if (in.InsertPresent[0] && in.InsertPosition[0] == p) order.push_back(5);
    if (in.InsertPresent[1] && in.InsertPosition[1] == p) order.push_back(6);
    if (in.VornePresent && in.VornePosition == p) order.push_back(7);
  };
  position(5);
  order.push_back(8);
  order.push_back(1);
  if (in.DynEQOrder) {
    position(4);
    order.push_back(4);
    position(3);
    order.push_back(2);
    order.push_back(3);
  } else {
    position(4);
    order.push_back(2);
    order.push_back(3);
    position(3);
    order.push_back(4);
  }
  position(2);
  position(0);
  order.push_back(9);

  std::array<int, 17> S{};
  for (int b = 1; b <= 10; ++b) S[size_t(b)] = 15;
  S[size_t(order[0])] = 0;
  // Every block is fed by the one before it in the order; blocks not in the order keep 15. Without
  // inserts and with DynEQOrder off the order is 8, 1, 2, 3, 4, 9, so S[1] = 8, S[2] = 1, S[3] =
  // 2, S[4] = 3 and S[9] = 4.
  for (size_t i = 1; i < order.size(); ++i) S[size_t(order[i])] = order[i - 1];
  S[11] = S[9];
  S[13] = 15;
  if (in.DynEQOrder) {
    S[15] = S[4];
    S[16] = S[2];
  } else {
    S[15] = S[2];
    S[16] = S[4];
  }
  auto out = [&](int block) {
    if (block == 5) return !in.InsertIn[0];
    if (block == 6) return !in.InsertIn[1];
    if (block == 7) return !in.VorneActive;
    return false;
  };
  for (int b = 1; b <= 16; ++b) {
    const int s = S[size_t(b)];
    if ((s == 5 || s == 6 || s == 7) && out(s)) S[size_t(b)] = S[size_t(s)];
  }
  // Block 12 takes the signal in front of the first active unit at position 0, or the same as
  // block 11 if there is none.
  if (in.InsertPresent[0] && in.InsertIn[0] && in.InsertPosition[0] == 0)
    S[12] = S[5];
  else if (in.InsertPresent[1] && in.InsertIn[1] && in.InsertPosition[1] == 0)
    S[12] = S[6];
  else if (in.VornePresent && in.VorneActive && in.VornePosition == 0)
    S[12] = S[7];
  else
    S[12] = S[11];
  // Must come after S[12] is settled: the output then takes its signal ahead of the units at
  // position 0.
  if (in.OutputPreFade) S[9] = S[12];
  S[14] = S[8];
  uint64_t path = 0;
  // Block b sits in bits 4(b - 1) and up, block 1 lowest. The example without inserts, its output
  // not set to pre-fade, packs to 0x310F44F40FFF3218.
  for (int b = 1; b <= 16; ++b) path |= uint64_t(S[size_t(b)] & 0xF) << (4 * (b - 1));
  return path;
}

tChannelPathInputs tChannel::ChannelPathInputs() const {
  tChannelPathInputs in;
  for (uint8_t band = 0; band <= 1; ++band)
    if (const tModule* insert = FindModule(mtInsert, band)) {
      in.InsertPresent[band] = true;
      in.InsertIn[band] = ControllerOn(insert, band, ci::insert::In);
      const tController* pos = insert->FindController(band, ci::insert::Position);
      in.InsertPosition[band] = pos ? int(std::lround(pos->OutputValue)) : 0;
    }
  if (tModule* pre = FindModule(mtVornePreAmp, 0)) {
    in.VornePresent = true;
    // A negative position counts as 0, the last place in the chain.
    in.VornePosition = std::max(0, pre->VornePosition());
  }
  for (int32_t i = 0; i < Count(); ++i)
    if (IsVorneModule(Module(i)->ID.Module) && Module(i)->ProcessingActive()) in.VorneActive = true;
  if (tModule* eq = FindFirstModule(mtEQ)) in.DynEQOrder = eq->UsesDynEQOrder();
  const uint8_t type = TypeOf(DataRec.ID);
  if (IsStripGroup(type) && FaderModule) in.HardMuted = ControllerOn(FaderModule, 0, ci::fader::HardMute);
  if (OutputModule) in.OutputPreFade = ControllerOn(OutputModule, 0, ci::output::DirectPrePost);
  return in;
}

uint64_t tChannel::ChannelPath() const {
  const uint8_t type = TypeOf(DataRec.ID);
  if (!HasChannelPath(type)) return 0;
  return ComputeChannelPath(ChannelPathInputs());
}

void tChannel::SetChannelPath(uint8_t /*FromModuleID*/) {
  const uint8_t type = TypeOf(DataRec.ID);
  if (!HasChannelPath(type)) return;
  tModule* insertA = FindModule(mtInsert, 0);
  // The message borrows the address of the first insert's switch, so a channel lacking that module
  // or switch sends nothing.
  if (!insertA) return;
  const uint64_t path = ComputeChannelPath(ChannelPathInputs());
  const tController* sw = insertA->FindController(0, ci::insert::In);
  if (!sw) return;
  tEngineHeader h;
  insertA->GetEngineHeader(sw->ID, 0, h);
  // A zero header means that the module has no engine address at present, so there is nowhere to
  // send the path.
  if (h.IsZero()) return;
  h.Parameter = 10;
  h.Band &= 0xF000;
  uint8_t data[8];
  // The path goes out lowest byte first, so blocks 1 and 2 are in the first byte.
  for (int i = 0; i < 8; ++i) data[i] = uint8_t(path >> (8 * i));
  for (int s = 0; s < insertA->nSignals; ++s) {
    // Each signal of the channel has its own engine channel, one after the other, and all of them
    // get the same path.
    Engine_SendHeaderData(h, data);
    ++h.Channel;
  }
}

void tChannel::ResendPostFadeModes() {
  Engine_Send0019(0);
  ResendPostFade(this);
  Engine_Send0019(1);
}
