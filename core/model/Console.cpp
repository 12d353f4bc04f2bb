/*
 * Builds the console as an ordered list of channel groups, from a console record or from a session
 * stream, and takes it down again. Both constructors pass through StartCommon, which makes the new
 * console the current one in TheConsole before any group exists. Lookups go from a channel type to
 * its group, then to the channel and its controllers, and the console-wide operations walk the
 * same tree. Modules come in a later step, CreateModules, which fills the channels that have none.
 * The socket group lists are globals beside the console, stored ahead of the groups in a session.
 */
#include "core/model/Console.h"
#include "core/model/ConsoleResources.h"

#include <algorithm>
#include <cstdio>

#include "core/lib/Exceptions.h"
#include "core/lib/FiFo.h"
#include "core/lib/Globals.h"
#include "core/lib/KXStream.h"
#include "core/lib/Log.h"
#include "core/lib/ObjectIDs.h"
#include "core/lib/ParallelWork.h"
#include "core/model/Channel.h"
#include "core/model/ChannelBanks.h"
#include "core/model/ChannelTypes.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/Controller.h"
#include "core/model/ControllerIDs.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/EngineAddressing.h"
#include "core/model/Group.h"
#include "core/model/ModuleTypes.h"
#include "core/model/ModelHooks.h"
#include "core/modules/AudioModules.h"
#include "core/modules/SendModules.h"
#include "core/model/RTControl.h"
#include "core/model/IODevices.h"
#include "core/model/RackTable.h"

// Version of the session file being read. The starting value is above any version tested here, so
// the conversions for older files stay off until a loader sets it.
uint16_t SessionFileVersion = 0xFFFF;
uint8_t SessionFileConsoleType = 24;
// The socket group lists can outlive a console: the building constructor makes them only when the
// input list is empty, and the destructor clears them only if the structure flags ask for it.
tSocketGroupList InputSocketGroups;
tSocketGroupList OutputSocketGroups;
tConsole* TheConsole = nullptr;
tGroup* BussesGroup = nullptr;
int SoloEngineBuss = 0;

namespace {

// Aux sends a thread makes or frees at least: a console with fewer than
// twice as many makes and frees them on its own thread, in channel order.
constexpr size_t kSendsPerShare = 256;

std::string TwoDigits(int n) {
  char b[16];
  std::snprintf(b, sizeof b, "%02d", n);
  return b;
}

// The rack table as the console build sees it.
struct tRackView {
  int RackType(int r) const { return RackDeviceType(r); }
  // This is the mode byte as the table holds it, and 0 for a rack number out of range. ChannelMode
  // below asks RackChannelMode instead, so the two need not agree.
  int ModeByte(int r) const { return r >= 0 && r < kRackCount ? RackTable[r].ChannelMode : 0; }
  void Set(int r, int type, int mode) {
    if (r < 0 || r >= kRackCount) return;
    RackTable[r].RackType = uint8_t(type);
    RackTable[r].ChannelMode = uint8_t(mode);
  }
  int ChannelMode(int r) const { return RackChannelMode(r); }
};

// Makes a string of channel numbers, one byte each, counting from 0. Beyond 256 the bytes start
// again at 0, so a longer string would repeat numbers.
std::string Numbers(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s.push_back(char(i & 0xFF));
  return s;
}

// Takes the low byte of each channel ID in group order, and gives an empty string for a null
// group.
std::string ChannelNumbersOf(const tGroup* g) {
  std::string s;
  if (g)
    for (int32_t i = 0; i < g->Count(); ++i) s.push_back(char(g->Channel(i)->ID() & 0xFF));
  return s;
}

}  // namespace

#ifdef TARSINE_TEST_SEAMS
// Tests whose channels stand without a console answer the busses group
// through this (tests/support/ModelTestSeams.h); the program never sets it,
// and builds without the tests have none of these seams.
extern std::function<tConsoleList*(bool)> BussesGroupOverride;
std::function<tConsoleList*(bool)> BussesGroupOverride;

// Tests whose channels stand without a console see the renumbering through
// this (tests/support/ModelTestSeams.h); the program never sets it.
extern std::function<void()> SocketGroupsRenumberOverride;
std::function<void()> SocketGroupsRenumberOverride;

extern std::function<void(bool)> SocketGroupsBuildOverride;
std::function<void(bool)> SocketGroupsBuildOverride;
#endif

static void BuildConsoleSocketGroups(bool DefineRacks) {
#ifdef TARSINE_TEST_SEAMS
  if (SocketGroupsBuildOverride) return SocketGroupsBuildOverride(DefineRacks);
#endif
  tConsole::BuildSocketGroups(DefineRacks);
}

void RenumberSocketGroups() {
#ifdef TARSINE_TEST_SEAMS
  if (SocketGroupsRenumberOverride) return SocketGroupsRenumberOverride();
#endif
  if (TheConsole) TheConsole->SetAllSocketGroups();
}

// With Create set, a missing busses group is made without channels and added to the current
// console. BussesGroup is not assigned here but read again after the Add, and callers must expect
// null when there is no group and none was asked for, or no console.
tConsoleList* ConsoleBussesGroup(bool Create) {
#ifdef TARSINE_TEST_SEAMS
  if (BussesGroupOverride) return BussesGroupOverride(Create);
#endif
  if (!BussesGroup && Create && TheConsole) TheConsole->Add(tGroup::Create(TheConsole, cgBussLegs, 0, "", ""));
  return BussesGroup;
}

// The width is checked before it is narrowed to a byte, so that a number such as 258 cannot pass
// for 2. Widths outside mono to 7.1 give an empty name.
std::string BussLegName(int Width, int Leg) {
  return Width < smMono || Width > kMaxStereoMode ? std::string() : StereoLegName(uint8_t(Width), Leg);
}

// ---------------------------------------------------------------------------
// Socket group lists

void tSocketGroupList::Insert(int Index, const std::string& Text, uint32_t Object) {
  Index = std::clamp(Index, 0, Count());
  Lines.insert(Lines.begin() + Index, {Text, Object});
}

// The group is held in bits 8 to 15 of a line's object, so 0x1C00 belongs to group 28. A group
// that is not listed gives Count(), not -1, which is the position behind the last line.
int tSocketGroupList::FindSocketGroup(uint8_t Group) const {
  for (int i = 0; i < Count(); ++i)
    if (((Lines[size_t(i)].second >> 8) & 0xFF) == Group) return i;
  return Count();
}

// Writes the byte length of the text, the names with CR LF after each, then one 32-bit object for
// each line in the same order. Loading counts the objects by the lines it finds, so a name must
// not contain a line break itself.
void tSocketGroupList::SaveToStream(tKXStream& S) const {
  std::string text;
  for (auto& l : Lines) text += l.first + "\r\n";
  S.WriteValue<int32_t>(int32_t(text.size()));
  S.WriteBuffer(text.data(), int64_t(text.size()));
  for (auto& l : Lines) S.WriteValue<uint32_t>(l.second);
}

void tSocketGroupList::LoadFromStream(tKXStream& S) {
  Lines.clear();
  const int32_t n = S.ReadValue<int32_t>();
  // Checked before the string is allocated, so a damaged length ends in an exception and not in a
  // huge allocation or a read past the end of the stream.
  if (n < 0 || n > S.Size() - S.Position())
    throw EInOutError("Invalid socket group list: length " + std::to_string(n));
  std::string text(size_t(n), '\0');
  S.ReadBuffer(text.data(), n);
  // Lines end with CR LF, a lone CR or a lone LF; a last line may lack it.
  std::vector<std::string> names;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = text.find_first_of("\r\n", i);
    if (j == std::string::npos) {
      names.push_back(text.substr(i));
      break;
    }
    names.push_back(text.substr(i, j - i));
    i = j + 1;
    // CR LF counts as one break, and a blank line as an empty name: "A", CR LF, CR LF, "B" gives
    // three names. Keeping the empty one matters, because it has an object of its own in the part
    // that follows.
    if (text[j] == '\r' && i < text.size() && text[i] == '\n') ++i;
  }
  for (auto& name : names) {
    uint32_t o = S.ReadValue<uint32_t>();
    // Sessions before version 900 number the channel types differently. Just the type byte in bits
    // 8 to 15 is converted, and the other bits of the object stay as they are.
    if (SessionFileVersion < 900)
      o = (o & ~0xFF00u) | uint32_t(ConvertOldChannelType(uint8_t(o >> 8))) << 8;
    Lines.emplace_back(name, o);
  }
}

// ---------------------------------------------------------------------------
// Construction and storage

void tConsole::StartCommon() {
  // Common start of both constructors. The hook for a console about to go runs while TheConsole
  // still points at the old one, and the console resources are reset before the first group is
  // made.
  Deleter = [](void* p) { delete static_cast<tGroup*>(p); };
  if (TheConsole && ModelConsoleHooks.ConsoleFreeing) ModelConsoleHooks.ConsoleFreeing();
  TheConsole = this;
  ChannelGlobals.AllocationFailureTold = false;
  ResetConsoleResources();
  if (ModelConsoleHooks.StartNVRManager) ModelConsoleHooks.StartNVRManager();
}

// An empty ID or mode string asks for the default, worked out from the counts in the console
// record. The modes are settled before the IDs, since the number of auxes, groups and multis is
// the length of their mode string, one byte per channel.
tConsole::tConsole(const tConsoleRec& aConsoleRec, std::string InputIDs, std::string AuxIDs,
                   std::string GroupIDs, std::string MultiIDs, std::string InputModes,
                   std::string AuxModes, std::string GroupModes, std::string MultiModes)
    : tConsoleList(nullptr, "Console", 20) {
  ConsoleRec = aConsoleRec;
  StartCommon();
  if (InputSocketGroups.Count() == 0) BuildConsoleSocketGroups(true);
  ChannelGlobals.FirstAuxEngineBuss = -1;
  ChannelGlobals.FirstMatrixEngineChannel = -1;
  SetSoloEngineBuss();
  // The pan law is built with every console the program builds or loads.
  UpdateResponseSeed((ConsoleRec.MiscOptions & (1u << 10)) ? 2 : 1);
  // The banks are made anew if the structure flags ask for it or there are none yet. Otherwise the
  // existing banks are kept and merely checked at the end, once the channels they refer to have
  // been built.
  const bool rebuildBanks =
      (ModelConsoleHooks.StructureClearSet && ModelConsoleHooks.StructureClearSet(131)) || !ChannelBanks;
  if (rebuildBanks && ModelSurfaceHooks.ClearFaderLayerNames) ModelSurfaceHooks.ClearFaderLayerNames();

  auto modesOf = [](const std::array<uint16_t, 8>& counts) {
    // Element w - 1 of the counts is the number of channels with w legs, so the widths come out in
    // rising order. Counts of 2 and 1 with zeros after them give the bytes 1, 1, 2.
    std::string s;
    for (int w = smMono; w <= kMaxStereoMode; ++w) s.append(counts[size_t(w - 1)], char(w));
    return s;
  };
  if (InputModes.empty()) InputModes = modesOf(ConsoleRec.nInputs);
  if (AuxModes.empty()) AuxModes = modesOf(ConsoleRec.nAuxes);
  if (GroupModes.empty()) GroupModes = modesOf(ConsoleRec.nGroups);
  // Input IDs are left to the group to count: one byte per channel cannot
  // number more than 256 inputs, and the inputs run on into types 2 to 4.
  if (AuxIDs.empty()) AuxIDs = Numbers(int(AuxModes.size()));
  if (GroupIDs.empty()) GroupIDs = Numbers(int(GroupModes.size()));

  // The master group: the group output that feeds the main mix.
  if (!GroupIDs.empty() && ConsoleRec.MasterGroupID == 255) {
    // A MasterGroupID of 255 means not chosen yet. The search steps back over the groups that are
    // as wide as the last one. Widths 1, 1, 2, 2 stop at index 1, which is narrower, so index 2 is
    // the master. Widths 2, 2, 1, 1 stop at index 1, which is wider and becomes the master itself.
    // If all widths are equal, it is index 0.
    const int n = int(GroupIDs.size());
    auto width = [&](int i) {
      return size_t(i) < GroupModes.size() ? uint8_t(GroupModes[size_t(i)]) : uint8_t(smMono);
    };
    const uint8_t m = width(n - 1);
    int i = n - 1;
    while (i > 0 && width(i) == m) --i;
    const int master = width(i) < m ? i + 1 : i;
    ConsoleRec.MasterGroupID = uint8_t(GroupIDs[size_t(master)]);
  }
  ChannelGlobals.BussesInUse.reset();
  InitialiseBussNumbers();
  // Group outputs take the entries from 256 on, indexed by their ID. The master is given buss 0
  // after the table has been initialised, so that this entry stands.
  if (ConsoleRec.MasterGroupID != 255) ChannelGlobals.BussNumbers[256 + ConsoleRec.MasterGroupID] = 0;

  // Without multis the strings are left alone. With them, missing modes default to mono and
  // missing IDs count up from 0.
  if (ConsoleRec.nMultiGroups != 0) {
    if (MultiModes.empty()) MultiModes = std::string(ConsoleRec.nMultiGroups, char(smMono));
    if (MultiIDs.empty()) MultiIDs = Numbers(int(MultiModes.size()));
  }

  // Appends a group, so the order of the calls below is the order in which the groups stand in the
  // console.
  auto add = [this](int type, int count, const std::string& ids = "", const std::string& modes = "") {
    Add(tGroup::Create(this, type, count, ids, modes));
  };
  add(cgInternalSources, 8);
  add(cgInternalOutputs, 4);
  add(cgRackInputs, 16);
  add(cgRackOutputs, 16);
  tRackView racks;
  for (int r = 1; r <= 4; ++r) {
    // A rack with no type gets its default before its two socket groups are made, because the
    // number of sockets is read back from the table.
    if (racks.RackType(r) == 0) racks.Set(r, 2, 57);
    add(cgRackInputs + r, racks.ChannelMode(r));
    add(cgRackOutputs + r, racks.ChannelMode(r));
  }
  if (ConsoleRec.SampleFrequency >= 96000) {
    int n;
    if (Is64ChannelRackType(racks.RackType(3))) {
      n = 64;
    } else {
      if (racks.RackType(3) == 0) racks.Set(3, 25, 56);
      n = racks.ModeByte(3) & ~1;
    }
    add(cgRackInputs + 3, n);
    add(cgRackOutputs + 3, n);
  }
  add(cgGraphicEQs, ConsoleRec.nGraphicEQs);
  add(cgFX, 0);
  add(cgFennikRack, 12);
  add(cgSolo, 2, "", std::string{char(smStereo), char(smMono)});
  add(cgMonitoring, 1, "", std::string(1, char(smStereo)));
  add(cgControlGroups, ConsoleRec.nControlGroups);
  add(cgMatrixOutputs, ConsoleRec.nMatrixOutputs);
  add(cgMatrixInputs, ConsoleRec.nMatrixInputs);
  add(cgBussLegs, 0);
  add(cgAuxOutputs, int(AuxModes.size()), AuxIDs, AuxModes);
  add(cgGroupOutputs, int(GroupModes.size()), GroupIDs, GroupModes);
  Add(ModelSnapshotHooks.CreatePivexProcessors ? ModelSnapshotHooks.CreatePivexProcessors(this)
                                          : tGroup::Create(this, cgPivex1, 0, "", ""));
  add(cgInputs1, int(InputModes.size()), InputIDs, InputModes);
  add(cgTalkbackInput, 1);
  {
    // The talkback trim library lists the outputs that can be reached, so their numbers must be
    // settled by now. Matrix outputs are left out of it from 32 matrix inputs on, as in
    // CallBuildTBTrimModule.
    const std::string matrix = ConsoleRec.nMatrixInputs < 32 ? Numbers(ConsoleRec.nMatrixOutputs) : "";
    BuildTalkbackTrimLibrary(matrix, GroupIDs, AuxIDs);
  }
  add(cgTalkbackOutputs, 2);
  if (ConsoleRec.nMultiGroups > 0) add(cgMultis, int(MultiModes.size()), MultiIDs, MultiModes);
  if (ConsoleRec.nSoftChannels > 0) add(cgSoftChannels, ConsoleRec.nSoftChannels);

  if (tGroup* g = FindGroup(cgGroupOutputs)) g->SetStereoDynamicsLinks();
  if (tGroup* g = FindGroup(cgAuxOutputs)) g->SetStereoDynamicsLinks();

  if (rebuildBanks)
    BuildBanks();
  else
    ChannelBanks->CheckClearedBanks();
}

tConsole::tConsole(tKXStream& S) : tConsoleList(nullptr, "Console", 20) {
  StartCommon();
  // An exception leaves the constructor before the object is complete, so the destructor will not
  // run. The groups read so far and the global pointers are therefore cleared here before the
  // error is passed on.
  try {
    LoadSection(S);
  } catch (...) {
    // The session loader abandons a console it could not read: nothing may
    // point at it afterwards.
    Clear();
    BussesGroup = nullptr;
    if (TheConsole == this) TheConsole = nullptr;
    throw;
  }
}

void tConsole::LoadSection(tKXStream& S) {
  // Files up to version 41 hold no socket group lists, so these are built instead, without
  // defining the racks. Both lists come ahead of the groups in the stream, matching the order in
  // Store.
  if (SessionFileVersion > 41) {
    InputSocketGroups.LoadFromStream(S);
    OutputSocketGroups.LoadFromStream(S);
  } else {
    BuildConsoleSocketGroups(false);
  }
  if (ModelScreenHooks.ClearCopyAudioPresets) ModelScreenHooks.ClearCopyAudioPresets();
  PrepareRacksForLoad();
  ChannelGlobals.FirstAuxEngineBuss = -1;
  ChannelGlobals.FirstMatrixEngineChannel = -1;
  SetSoloEngineBuss();
  // The pan law is built with every console the program builds or loads.
  UpdateResponseSeed((ConsoleRec.MiscOptions & (1u << 10)) ? 2 : 1);
  if (ModelSurfaceHooks.ClearFaderLayerNames) ModelSurfaceHooks.ClearFaderLayerNames();
  tConsoleList::Load(S);
  SetDescription("Console");
  Deleter = [](void* p) { delete static_cast<tGroup*>(p); };

  // A session without an FX group gets an empty one just before the solo group, or at the end if
  // there is no solo group. The placing of the graphic EQs and the Fennik rack below goes by its
  // position.
  if (IndexOfType(cgFX) < 0) {
    const int solo = IndexOfType(cgSolo);
    Insert(solo < 0 ? Count() : solo, tGroup::Create(this, cgFX, 0, "", ""));
  }
  const int geq = IndexOfType(cgGraphicEQs), fx = IndexOfType(cgFX);
  // Moves a graphic EQ group that stands further forward to the place just before FX. With the EQs
  // at 2 and FX at 6, taking them out moves FX to 5, and inserting at 5 pushes it back to 6. The
  // group is only taken out of the list here, and the same object goes back in.
  if (geq >= 0 && geq != fx - 1) {
    tGroup* g = Group(geq);
    Delete(geq);
    Insert(std::clamp(fx - 1, 0, Count()), g);
  }
  if (IndexOfType(cgFennikRack) < 0) {
    AddFennikRack(12);
    // Remembered for CreateModules, which renumbers the socket groups once for the added rack.
    FennikAdded = true;
  }
  if (IndexOfType(cgPivex1) < 0)
    Add(ModelSnapshotHooks.CreatePivexProcessors ? ModelSnapshotHooks.CreatePivexProcessors(this)
                                            : tGroup::Create(this, cgPivex1, 0, "", ""));

  if (SessionFileVersion < 709) {
    // Runs backwards because FreeItem shortens the list, and the groups still to be looked at keep
    // their index that way.
    for (int i = Count() - 1; i >= 0; --i)
      if (Group(i)->ID == cgNone || Group(i)->ID == cgSoftChannels) FreeItem(Group(i));
  }
  if (SessionFileVersion < 750) Convert_WavesSockets();
  if (SessionFileVersion < 918) {
    // Brightness in files before version 918 is on a scale 16 times coarser: a stored 15 becomes
    // 240. The result is kept in a byte, so 15 is the highest value that fits.
    ConsoleRec.BridgeLightBrightness = uint8_t(ConsoleRec.BridgeLightBrightness * 16);
    ConsoleRec.BridgeScreenBrightness = uint8_t(ConsoleRec.BridgeScreenBrightness * 16);
    ConsoleRec.TouchScreenBrightness = uint8_t(ConsoleRec.TouchScreenBrightness * 16);
  }
  ConsoleRec.InputAssignment &= uint8_t(~(1u << 6));
}

// The order matters. Forms and the queue of changes go first because they refer to channels and
// controllers. The aux sends follow, shared out over threads, then inputs and internal sources,
// then the outputs, and Clear takes the remaining groups.
tConsole::~tConsole() {
  if (TheConsole == this && ModelConsoleHooks.ConsoleFreeing) ModelConsoleHooks.ConsoleFreeing();
  CloseChannelForms();
  ChangedQueue().Clear();
  FreeSendsApart();
  // Input channels go before the busses they feed.
  auto freeTypes = [this](std::initializer_list<int> types) {
    for (int i = Count() - 1; i >= 0; --i)
      if (std::find(types.begin(), types.end(), Group(i)->ID) != types.end()) FreeItem(Group(i));
  };
  freeTypes({cgInputs1, cgInputs2, cgInputs3, cgInputs4, cgInternalSources});
  freeTypes({cgAuxOutputs, cgGroupOutputs, cgMatrixOutputs});
  Clear();
  if (ModelConsoleHooks.FreePendingStructure) ModelConsoleHooks.FreePendingStructure();
  if (ModelConsoleHooks.StructureClearSet && ModelConsoleHooks.StructureClearSet(27)) {
    InputSocketGroups.Clear();
    OutputSocketGroups.Clear();
    if (SessionIODevices) SessionIODevices->Clear();
    if (ModelScreenHooks.ClearCopyAudioPresets) ModelScreenHooks.ClearCopyAudioPresets();
  }
  if (DiscoveredIODevices) DiscoveredIODevices->Clear();
  // Both globals are cleared after the groups are gone. TheConsole is left alone if a newer
  // console has already taken its place.
  BussesGroup = nullptr;
  if (TheConsole == this) TheConsole = nullptr;
}

void tConsole::Store(tKXStream& S) {
  InputSocketGroups.SaveToStream(S);
  OutputSocketGroups.SaveToStream(S);
  tKXList::Store(S);
}

// The object ID written ahead of a group tells LoadItem which loader to use, so the two methods
// must stay in step.
void tConsole::StoreItem(tKXStream& S, void* Item) {
  auto* g = static_cast<tGroup*>(Item);
  S.WriteObjectID(IsPivexGroup(g->ID) ? oid::PivexGroup : oid::ChannelGroup);
  g->Store(S);
}

void* tConsole::LoadItem(tKXStream& S) {
  const uint16_t id = S.ReadObjectID();
  tGroup* g;
  if (id == oid::ChannelGroup) {
    g = tGroup::LoadGroup(S);
  } else if (id == oid::PivexGroup) {
    g = ModelSnapshotHooks.LoadPivexProcessors ? ModelSnapshotHooks.LoadPivexProcessors(S) : tGroup::LoadGroup(S);
  } else {
    throw EInOutError("Invalid Console object: " + std::to_string(id) + " read instead of 202 or 209",
                      oid::ChannelGroup + 1000);
  }
  // A group read from a file hangs under this console as a built one
  // does: its channels and modules reach other channels (a socket its
  // route's source) through their parents.
  g->Parent = this;
  // The outputs are read before the talkback input, so the library now
  // lists them all.
  if (g->ID == cgTalkbackInput) CallBuildTBTrimModule();
  return g;
}

// The base class works out the nominal mode from its children, and the record and play lamps of
// the control room follow if it changed. The tables are indexed by mode, with index 0 unused. A 3
// stands for a flashing lamp: mode 3 gives record 3 and play 1, so record flashes, and in mode 6
// play does.
void tConsole::ChildModeChanged(uint8_t OldMode, uint8_t NewMode) {
  const uint8_t before = NominalAutoMode;
  tConsoleList::ChildModeChanged(OldMode, NewMode);
  if (NominalAutoMode == before || NominalAutoMode < 1 || NominalAutoMode > 6) return;
  static const uint8_t kRec[7] = {0, 0, 0, 3, 1, 1, 1};
  static const uint8_t kPlay[7] = {0, 0, 1, 1, 0, 1, 3};
  tController* rec = ControlRoomAutoRecControl();
  tController* play = ControlRoomAutoPlayControl();
  if (!rec || !play) return;
  rec->SetOutputValue(true, false, kRec[NominalAutoMode]);
  play->SetOutputValue(true, false, kPlay[NominalAutoMode]);
  rec->SetFlashing(kRec[NominalAutoMode] == 3);
  play->SetFlashing(kPlay[NominalAutoMode] == 3);
}

// ---------------------------------------------------------------------------
// Lookup

int tConsole::IndexOfType(uint8_t acType) const {
  // Asked once per send while a console is built: the items directly.
  for (size_t i = 0; i < FList.size(); ++i)
    if (static_cast<const tGroup*>(FList[i])->ID == acType) return int(i);
  return -1;
}

// Searches the current console in TheConsole, not the object it is called on. While a new console
// is being built, that is already the new one.
tGroup* tConsole::FindGroup(uint8_t acType) {
  if (!TheConsole) return nullptr;
  const int i = TheConsole->IndexOfType(acType);
  return i < 0 ? nullptr : TheConsole->Group(i);
}

// Finds a channel by its logical number, the one shown to the user, where FindChannelID goes by
// the ID. The type is first turned into its class, because the input channels of types 1 to 4
// stand in a single group.
tChannel* tConsole::FindChannel(uint8_t acType, uint16_t nChannel) const {
  const int gi = IndexOfType(ChannelTypeClass(uint16_t(acType << 8)));
  if (gi < 0) return nullptr;
  const tGroup* g = Group(gi);
  for (int32_t i = 0; i < g->Count(); ++i)
    if (g->Channel(i)->DataRec.nLogicalChannel == nChannel) return g->Channel(i);
  return nullptr;
}

tChannel* tConsole::FindChannelID(uint16_t ChannelID) const {
  const int gi = IndexOfType(ChannelTypeClass(ChannelID));
  if (gi < 0) return nullptr;
  const tGroup* g = Group(gi);
  const int i = g->FindChannelIndex(ChannelID);
  return i < 0 ? nullptr : g->Channel(i);
}

tConsoleList* tConsole::ChannelOfID(uint16_t anID) const { return FindChannelID(anID); }

// Reads the control ID as type and channel index and looks the channel up by logical number.
// FindControllerID below takes the same fields as a channel ID.
tController* tConsole::FindController(const tControlID& ControlID) const {
  tChannel* c = FindChannel(ControlID.Group, uint16_t(ControlIDToChannelIndex(ControlID)));
  return c ? c->FindController(ControlID) : nullptr;
}

tController* tConsole::FindControllerID(const tControlID& ControlID) const {
  // The transport is not a channel, so its controllers come from the automation hook, by band and
  // parameter. Without the hook the answer is null.
  if (ControlID.Group == cgTransport)
    return ModelAutomationHooks.TransportController
               ? ModelAutomationHooks.TransportController(ControlID.Band, ControlID.Parameter)
               : nullptr;
  tChannel* c = FindChannelID(ControlID.IDhi());
  return c ? c->FindController(ControlID) : nullptr;
}

int tConsole::ChannelCount(uint8_t acType) const {
  const int gi = IndexOfType(acType);
  return gi < 0 ? 0 : Group(gi)->Count();
}

// Collects the low bytes of the IDs. In the inputs group two channels of different types can share
// a low byte and then count as one entry.
tSet256 tConsole::GetUsedIDs(uint8_t acType) const {
  tSet256 s;
  const int gi = IndexOfType(acType);
  if (gi >= 0)
    for (int32_t i = 0; i < Group(gi)->Count(); ++i) s.set(Group(gi)->Channel(i)->ID() & 0xFF);
  return s;
}

void tConsole::ClearSnapshotGroupFaderOffsets() {
  ForEachChannel([](tChannel* c) {
    if (IsStripGroup(ChannelTypeOf(c->ID()))) c->ClearSnapshotGroupRelativeOffsets();
  });
}

// The set holds the link numbers of the multis and of their members. A channel outside any multi
// adds nothing.
tSet256 tConsole::GetMultiChannelLinksUsed() const {
  tSet256 used;
  ForEachChannel([&](tChannel* c) {
    if (ChannelTypeOf(c->ID()) != cgMultis) return;
    used.set(c->DataRec.MultiLinked);
    for (int k = 0; k < c->GetMultiCount(); ++k)
      if (const tChannel* m = c->GetMultiMember(k)) used.set(m->DataRec.MultiLinked);
  });
  return used;
}

// Goes through the groups in list order and the channels within each. The counts are read again at
// each step, but a callback that removes channels would make the walk skip some.
void tConsole::ForEachChannel(const std::function<void(tChannel*)>& callproc) const {
  for (int32_t g = 0; g < Count(); ++g)
    for (int32_t c = 0; c < Group(g)->Count(); ++c) callproc(Group(g)->Channel(c));
}

void tConsole::ForEachModule(const std::function<void(tModule*)>& callproc) const {
  ForEachChannel([&](tChannel* c) {
    for (int32_t m = 0; m < c->Count(); ++m) callproc(c->Module(m));
  });
}

// ---------------------------------------------------------------------------
// Console-wide operations

void tConsole::ResendControls(const tSet256& GroupSet) {
  if (GroupSet.test(255) && ModelNetworkHooks.MessageLogging && ModelNetworkHooks.MessageLogging() &&
      ModelConsoleHooks.Confirm && ModelConsoleHooks.Confirm("Cancel logging before continuing?", 512, 384) &&
      ModelNetworkHooks.StopMessageLogging)
    ModelNetworkHooks.StopMessageLogging();
  if (GroupSet.test(0)) {
    SendGlobalEngineSettings();
    for (int r = 1; r <= 49; ++r) {
      const int mode = RackTable[r].ChannelMode;
      const int port = RackTable[r].EnginePort;
      if (mode == 0 || port == 0) continue;
      // A card-slot rack is set up on what its card reported last.
      if (port == PortID::FirstCardSlot || port == PortID::LastCardSlot)
        if (ModelLinkHooks.RefreshCardSlotRack) ModelLinkHooks.RefreshCardSlotRack(port - PortID::FirstCardSlot, r);
      InitialiseRack(r);
    }
    // The faders of the chosen strip groups go out ahead of the other modules, and once more with
    // their channel in the walk below.
    for (int32_t g = 0; g < Count(); ++g) {
      const tGroup* grp = Group(g);
      if (!GroupSet.test(grp->ID) || !IsStripGroup(grp->ID)) continue;
      for (int32_t c = 0; c < grp->Count(); ++c)
        if (tModule* f = grp->Channel(c)->FaderModule) f->ResendControllers();
    }
  }
  for (int32_t g = 0; g < Count(); ++g) {
    const tGroup* grp = Group(g);
    if (!GroupSet.test(grp->ID)) continue;
    for (int32_t c = 0; c < grp->Count(); ++c) {
      tChannel* ch = grp->Channel(c);
      for (int32_t m = 0; m < ch->Count(); ++m) ch->Module(m)->ResendControllers();
    }
  }
}

// May be called again after channels have been added: the parents are set anew for the whole
// console, but only channels without modules are filled.
void tConsole::CreateModules() {
  if (FennikAdded) {
    FennikAdded = false;
    RenumberSocketGroups();
  }
  std::vector<tChannel*> pending;
  for (int32_t g = 0; g < Count(); ++g)
    for (int32_t c = 0; c < Group(g)->Count(); ++c) {
      tChannel* ch = Group(g)->Channel(c);
      ch->Parent = Group(g);
      if (ch->Count() == 0) pending.push_back(ch);
    }
  if (pending.empty()) return;
  // Every channel's aux sends take the aux outputs' channel numbers as
  // their bands: looked up once for all of them.
  const std::vector<uint8_t> auxBands = pending.front()->ConsoleAuxBands();
  MakeSendsAhead(pending, auxBands);
  // The count is asked again at each turn, so a channel that has gained modules since the list was
  // made is not filled twice.
  for (tChannel* ch : pending)
    if (ch->Count() == 0) ch->CreateModules(&auxBands);
}

// Makes the aux sends of many channels on several threads and leaves them in SendsMadeAhead. It is
// a shortcut: where it returns early, nothing has been made ahead and the channels are filled in
// CreateModules as usual. For 40 senders and 10 auxes there are 400 sends, below the 512 that make
// sharing worthwhile.
void tConsole::MakeSendsAhead(const std::vector<tChannel*>& Channels, const std::vector<uint8_t>& AuxBands) {
  if (AuxBands.empty()) return;
  std::vector<tChannel*> senders;
  for (tChannel* ch : Channels)
    if (ch->HasAuxSends()) senders.push_back(ch);
  const int shares = ShareCount(senders.size() * AuxBands.size(), kSendsPerShare);
  if (shares < 2) return;
  // Each library must be ready before the threads start, and a single one that is not calls off
  // the whole step. Neighbouring bands often share a library, which is then checked once.
  const tModuleLibrary* checked = nullptr;
  for (const uint8_t band : AuxBands) {
    tModuleLibrary* lib = ModuleControllerLibrary(mtAuxSend, band);
    if (lib && lib == checked) continue;
    if (!ReadyToMakeApart(lib, mtAuxSend)) return;
    checked = lib;
  }
  ParallelItems(senders.size(), shares, 1, [&senders, &AuxBands](int, size_t i) {
    // Each item writes to the list of its own channel only, so the lists need no lock. The sends
    // stand in the order of the bands.
    tChannel* ch = senders[i];
    ch->SendsMadeAhead.reserve(AuxBands.size());
    for (const uint8_t band : AuxBands)
      ch->SendsMadeAhead.push_back(
          CreateModuleOfType(ch, tControlID(0, mtAuxSend, band, uint8_t(ch->ID()), uint8_t(ch->ID() >> 8))));
  });
}

// Counts the sends first, because the number of threads depends on them, and channels without
// sends are not handed out. One item is one channel, so no two threads work on the same channel's
// modules.
void tConsole::FreeSendsApart() {
  std::vector<tChannel*> senders;
  size_t sends = 0;
  ForEachChannel([&](tChannel* ch) {
    size_t n = 0;
    for (int32_t i = 0; i < ch->Count(); ++i)
      if (const tModule* m = ch->Module(i); m && m->ID.Module == mtAuxSend) ++n;
    if (n == 0) return;
    senders.push_back(ch);
    sends += n;
  });
  ParallelItems(senders.size(), ShareCount(sends, kSendsPerShare), 1,
                [&senders](int, size_t i) { FreeChannelSendsApart(*senders[i]); });
}

void tConsole::CloseChannelForms() {
  // The 500 ticks are shared by the whole console, not given to each channel, so closing many slow
  // forms cannot hold up the shutdown for long. The unsigned difference stays right when the tick
  // counter wraps.
  const uint32_t start = TickCount.load();
  ForEachChannel([&](tChannel* c) {
    if (!c->ChannelForms) return;
    while (c->ChannelForms->Count() > 0 && TickCount.load() - start < 500) {
      void* form = c->ChannelForms->First();
      if (ModelScreenHooks.CloseChannelForm)
        ModelScreenHooks.CloseChannelForm(c, form);
      // A form that did not take itself out of the list is dropped from it,
      // so that the loop ends.
      if (c->ChannelForms->Count() > 0 && c->ChannelForms->First() == form) c->ChannelForms->Delete(0);
    }
  });
  if (ChannelBanks) ChannelBanks->ClearAllBankChannels();
}

// Types 1 to 6 and the matrix outputs are switched. Buss legs, type 7, are not among them.
void tConsole::SwitchAllAutoModes(uint8_t NewMode) {
  for (int32_t g = 0; g < Count(); ++g) {
    const uint8_t t = Group(g)->ID;
    if ((t >= cgInputs1 && t <= cgGroupOutputs) || t == cgMatrixOutputs) Group(g)->SwitchAutoMode(NewMode);
  }
}

void tConsole::ClearChangedSinceSnapshot() {
  ForEachModule([](tModule* m) { m->ChangedSinceSnapshot = false; });
}

// Drops the channels' pointers to a preset, so that none of them still refers to it once the
// preset is gone.
void tConsole::RemovePreset(tPreset* aPreset) {
  ForEachChannel([&](tChannel* c) {
    if (c->DataRec.Preset == aPreset) c->DataRec.Preset = nullptr;
  });
}

void tConsole::SetControllerDefault(uint8_t aModuleID, uint8_t aBandID, uint8_t aParameterID) {
  ForEachModule([&](tModule* m) {
    if (m->ID.Module != aModuleID) return;
    if (tController* c = m->FindController(aBandID, aParameterID))
      if (c->Lib) c->SurfaceInput(CurrentAutomationTime(), c->Lib->DefaultValue);
  });
}

// Brings default names back in line after channels have been renumbered. If the prefix is "Aux ",
// a channel with logical number 5 titled "Aux 3" becomes "Aux 5", while "Aux 3b" is taken for a
// user's name and kept. The limit of 6 digits keeps std::stoi from overflowing.
void tConsole::ResetDefaultNames(uint8_t acType) {
  const int gi = IndexOfType(acType);
  if (gi < 0) return;
  const std::string prefix = GroupTypePrefix(acType) + " ";
  tGroup* g = Group(gi);
  for (int32_t i = 0; i < g->Count(); ++i) {
    tChannel* c = g->Channel(i);
    const std::string& t = c->DataRec.Title;
    if (t.size() <= prefix.size() || t.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string num = t.substr(prefix.size());
    if (num.find_first_not_of("0123456789") != std::string::npos || num.size() > 6) continue;
    if (std::stoi(num) == c->DataRec.nLogicalChannel) continue;
    c->SetChannelName(prefix + std::to_string(c->DataRec.nLogicalChannel), false, false, false);
  }
}

// Tells whether a kind of safe applies to a channel. In a buss leg BussID points the other way, to
// the main channel, so a leg is judged by the type of its main channel. A leg that cannot be found
// has no valid safes.
bool tConsole::ChannelSafeValid(uint16_t ChannelID, uint8_t ncSafe) const {
  uint8_t cls = ChannelTypeClass(ChannelID);
  if (cls == cgBussLegs) {
    tChannel* leg = FindChannelID(ChannelID);
    if (!leg) return false;
    cls = ChannelTypeClass(leg->DataRec.BussID);
  }
  switch (cls) {
    case cgInputs1: return true;
    case cgAuxOutputs: return ncSafe != ci::BussSafe && ncSafe != ci::PanSafe && ncSafe != ci::ExternalSafe;
    case cgGroupOutputs: return ncSafe != ci::PanSafe;
    case cgMatrixOutputs:
      return ncSafe != ci::AuxSafe && ncSafe != ci::BussSafe && ncSafe != ci::PanSafe && ncSafe != ci::ExternalSafe;
    case cgPivex1: return ncSafe == ci::EQSafe || ncSafe == ci::DynamicsSafe;
    default: return false;
  }
}

// Copies a main channel's settings to its legs by way of a temporary preset. Mono channels have no
// legs and are left alone. Without the preset hooks, the names, gangs and links are still brought
// into line.
void tConsole::CopyBussSettings(uint16_t anID) {
  tChannel* main = FindChannelID(anID);
  if (!main || main->StereoMode() < smStereo || !BussesGroup) return;
  const int width = main->StereoMode();
  tPreset* preset = ModelSnapshotHooks.TakePreset ? ModelSnapshotHooks.TakePreset(main) : nullptr;
  if (width > smStereo)
    if (tController* link =
            main->FindController(tControlID(ci::dynamics::Link, mtDynamics, 0, uint8_t(anID), uint8_t(anID >> 8))))
      link->SetOutputValue(true, true, 0);
  // Every module type but the inserts and the output; bit 0 is the mute.
  std::bitset<256> scope;
  for (int m = 0; m < 32; ++m)
    if (m != mtNone && m != mtInsert && m != mtOutputRouting) scope.set(size_t(m));
  tController* mainGang =
      main->FindController(tControlID(ci::fader::Gang, mtFader, 0, uint8_t(anID), uint8_t(anID >> 8)));
  // Leg k stands at BussID + k - 1, as in SetChannelName, and a leg missing from the busses group
  // is passed over.
  for (int k = 1; k < width; ++k) {
    const int li = BussesGroup->FindChannelIndex(uint16_t(main->DataRec.BussID + k - 1));
    if (li < 0) continue;
    tChannel* leg = BussesGroup->Channel(li);
    if (preset && ModelSnapshotHooks.RecallPreset) ModelSnapshotHooks.RecallPreset(preset, leg, scope, 0);
    const std::string legName = BussLegName(width, k);
    leg->DataRec.Title = (main->DataRec.Title + " " + legName).substr(0, 31);
    tController* legGang =
        leg->FindController(tControlID(ci::fader::Gang, mtFader, 0, uint8_t(leg->ID()), uint8_t(leg->ID() >> 8)));
    // The gang is passed on only where it differs. The change is marked chRecall before the value
    // goes in, so the mark is already there while the input is handled.
    if (mainGang && legGang && mainGang->NextValue != legGang->NextValue) {
      legGang->Changes |= chRecall;
      legGang->SurfaceInput(CurrentAutomationTime(), mainGang->NextValue);
    }
    // From four legs up the surround legs Sl and Sr get link 2 and the others 0, in the channel
    // record as well as in the fader's controller. The leg "R" keeps the link it has.
    if (width > smLCR && legName != "R") {
      const uint8_t linked = (legName == "Sl" || legName == "Sr") ? 2 : 0;
      leg->DataRec.MultiLinked = linked;
      if (leg->FaderModule)
        if (tController* c = leg->FaderModule->FindController(0, ci::fader::Link))
          c->SetOutputValue(true, true, linked);
    }
  }
  if (preset && ModelSnapshotHooks.FreePreset) ModelSnapshotHooks.FreePreset(preset);
}

// The widest mode of three legs or more that has any group outputs. Stereo is the answer when
// there is none.
int tConsole::MaxSurroundMode() const {
  for (int w = kMaxStereoMode; w >= smLCR; --w)
    if (ConsoleRec.nGroups[size_t(w - 1)] != 0) return w;
  return smStereo;
}

// Takes the lowest free number: with 0, 1 and 3 in use the result is 0x1202. When 0 to 254 are all
// taken it returns 0, which cannot be mistaken for a multi because its type byte is 0.
uint16_t tConsole::GetNewMultiID() const {
  const int gi = IndexOfType(cgMultis);
  if (gi < 0) return ChannelIDOf(cgMultis, 0);
  const tSet256 used = GetUsedIDs(cgMultis);
  for (int n = 0; n <= 254; ++n)
    if (!used.test(size_t(n))) return ChannelIDOf(cgMultis, uint8_t(n));
  return 0;
}

// Bit n - 1 stands for the control group with logical number n, so the value 5 names groups 1 and
// 3. The names follow the order of the group and the joined text is cut at 255 characters.
void tConsole::GetControlGroupNames(uint64_t ControlGroups, std::string& Names) const {
  Names.clear();
  const int gi = IndexOfType(cgControlGroups);
  if (gi < 0) return;
  for (int32_t i = 0; i < Group(gi)->Count(); ++i) {
    tChannel* c = Group(gi)->Channel(i);
    const int n = c->DataRec.nLogicalChannel;
    if (n < 1 || n > 48 || !(ControlGroups & (uint64_t(1) << (n - 1)))) continue;
    if (!Names.empty()) Names += ", ";
    Names += c->DataRec.Title;
  }
  if (Names.size() > 255) Names.resize(255);
}

// The remembered channels change only for an nWS other than 0. With 0 the screens are still
// updated and the channel becomes the last one selected. A buss leg is remembered in the place of
// the aux or group it belongs to.
void tConsole::SetLastAssignedChannel(tChannel* aChannel, int nWS) {
  if (!aChannel) return;
  const uint8_t t = ChannelTypeClass(aChannel->ID());
  const uint8_t mainType = t == cgBussLegs ? ChannelTypeClass(aChannel->DataRec.BussID) : t;
  if (nWS != 0) {
    if (t == cgInputs1 || t == cgGroupOutputs) {
      (t == cgInputs1 ? LastInputChannelAssigned : LastGroupChannelAssigned) = aChannel;
      LastAuxSendChannelAssigned = aChannel;
      LastAuxSendChannelSurface = nWS;
      if ((aChannel->DataRec.ExternalControllers & (1u << 2)) && ModelExtControlHooks.SelectExternalChannel)
        ModelExtControlHooks.SelectExternalChannel(aChannel);
    } else if (t == cgAuxOutputs || (t == cgBussLegs && mainType == cgAuxOutputs)) {
      LastAuxChannelAssigned = aChannel;
    } else if (t == cgBussLegs && mainType == cgGroupOutputs) {
      LastGroupChannelAssigned = aChannel;
    } else if (t == cgMatrixOutputs) {
      LastMatrixChannelAssigned = aChannel;
    } else if (t == cgMultis) {
      LastMultiChannelAssigned = aChannel;
    }
  }
  if ((t == cgInputs1 || IsBussOutputGroup(t) || t == cgMultis) && ModelScreenHooks.ShowAuxSendNodes)
    ModelScreenHooks.ShowAuxSendNodes(aChannel);
  if (ModelScreenHooks.ShowChannelScope) ModelScreenHooks.ShowChannelScope(aChannel);
  LastChannelSelected = aChannel;
}

void tConsole::ClearLastAssignedChannel(uint8_t acType) {
  auto isLeg = [](const tChannel* c) { return c && ChannelTypeClass(c->ID()) == cgBussLegs; };
  switch (acType) {
    case cgInputs1:
      // Aux sends may be showing for an input or for a group output. The pointer is cleared only
      // if it is the very channel being forgotten, and this must be compared before that one is
      // set to null.
      if (LastAuxSendChannelAssigned == LastInputChannelAssigned) LastAuxSendChannelAssigned = nullptr;
      LastInputChannelAssigned = nullptr;
      break;
    case cgAuxOutputs: LastAuxChannelAssigned = nullptr; break;
    case cgGroupOutputs:
      if (LastAuxSendChannelAssigned == LastGroupChannelAssigned) LastAuxSendChannelAssigned = nullptr;
      LastGroupChannelAssigned = nullptr;
      break;
    case cgBussLegs:
      // Legs share these two pointers with the main channels, so they are cleared only where they
      // point at a leg.
      if (isLeg(LastAuxChannelAssigned)) LastAuxChannelAssigned = nullptr;
      if (isLeg(LastGroupChannelAssigned)) LastGroupChannelAssigned = nullptr;
      break;
    case cgMatrixOutputs: LastMatrixChannelAssigned = nullptr; break;
    case cgMultis: LastMultiChannelAssigned = nullptr; break;
    default: break;
  }
}

tChannel* tConsole::GetLastAssignedChannel(uint8_t acType) const {
  switch (acType) {
    case cgNone: return LastAuxSendChannelAssigned;  // the channel whose aux sends show
    case cgInputs1: return LastInputChannelAssigned;
    case cgAuxOutputs: return LastAuxChannelAssigned;
    case cgGroupOutputs: return LastGroupChannelAssigned;
    case cgMatrixOutputs: return LastMatrixChannelAssigned;
    case cgMultis: return LastMultiChannelAssigned;
    default: return nullptr;
  }
}

bool tConsole::IsKlangEnabled() const { return ConsoleRec.ExternalOptions & (1u << 3); }
bool tConsole::IsKlangBypassed() const { return ConsoleRec.ExternalOptions & (1u << 12); }
bool tConsole::IsKlangCopiedToAux() const { return ConsoleRec.ExternalOptions & (1u << 11); }
bool tConsole::IsAuxCopiedToKlang() const { return ConsoleRec.ExternalOptions & (1u << 10); }

// The solo buss comes straight after the aux and group busses, each channel taking as many busses
// as it has legs. With 10 mono auxes and 4 stereo groups it is 10 + 8 = 18, counting from 0.
void tConsole::SetSoloEngineBuss() {
  int n = 0;
  for (int w = smMono; w <= kMaxStereoMode; ++w)
    n += w * (ConsoleRec.nAuxes[size_t(w - 1)] + ConsoleRec.nGroups[size_t(w - 1)]);
  SoloEngineBuss = n;
}

// Does nothing unless a message procedure is set. A scope is mentioned only if it is completely
// empty or completely full.
void tConsole::ReportStructure() const {
  if (!MessageProc) return;
  int controllers = 0;
  for (int32_t g = 0; g < Count(); ++g) {
    const tGroup* grp = Group(g);
    MessageProc(TwoDigits(grp->ID) + " " + grp->Name + " [" + std::to_string(grp->Count()) + "]");
    auto scope = [](const std::bitset<256>& s, const char* name) {
      if (s.none()) MessageProc(std::string(name) + " empty");
      if (s.all()) MessageProc(std::string(name) + " full");
    };
    scope(grp->GlobalControllerRecallScope, "GCRS");
    scope(grp->GlobalControllerUpdateScope, "GCUS");
    for (int32_t c = 0; c < grp->Count(); ++c) {
      tChannel* ch = grp->Channel(c);
      MessageProc("   " + TwoDigits(ch->ID() & 0xFF) + " " + ch->DataRec.Title);
      for (int32_t m = 0; m < ch->Count(); ++m) controllers += ch->Module(m)->Count();
    }
  }
  MessageProc(std::to_string(controllers) + " CONTROLLERS");
  MessageProc("RACKS");
  for (int r = 0; r <= 49; ++r) {
    const int type = RackTable[r].RackType;
    const int port = RackTable[r].EnginePort;
    const int mode = RackTable[r].ChannelMode;
    MessageProc(TwoDigits(r) + " " + std::to_string(type) + " " + std::to_string(port) + " " + std::to_string(mode));
  }
}

// The rack is listed with both the inputs and the outputs, at index 3 or at the end of a shorter
// list. Its channel group goes directly behind FX.
void tConsole::AddFennikRack(int nChannels) {
  InputSocketGroups.Insert(3, "Fennik Rack", ChannelIDOf(cgFennikRack, 0));
  OutputSocketGroups.Insert(3, "Fennik Rack", ChannelIDOf(cgFennikRack, 0));
  const int fx = IndexOfType(cgFX);
  Insert(fx < 0 ? Count() : fx + 1, tGroup::Create(this, cgFennikRack, nChannels, "", ""));
}

// Same library as in the building constructor, but with the numbers taken from the groups that
// were read. A group that does not exist counts as an empty list.
void tConsole::CallBuildTBTrimModule() {
  const int m = IndexOfType(cgMatrixOutputs);
  const std::string matrix = ConsoleRec.nMatrixInputs < 32 && m >= 0 ? ChannelNumbersOf(Group(m)) : "";
  const int a = IndexOfType(cgAuxOutputs), g = IndexOfType(cgGroupOutputs);
  BuildTalkbackTrimLibrary(matrix, g >= 0 ? ChannelNumbersOf(Group(g)) : "",
                           a >= 0 ? ChannelNumbersOf(Group(a)) : "");
}

// Brings the sockets of a Waves rack from sessions before version 750 to the present layout:
// titles, group lines and the number of sockets. Names given by the user are kept.
void tConsole::Convert_WavesSockets() {
  const int rack = FindWavesRack();
  if (rack < 0) return;
  SetRackCardTypes(rack, kWavesRackType);
  for (int outputs = 0; outputs < 2; ++outputs) {
    const uint8_t type = uint8_t((outputs ? cgRackOutputs : cgRackInputs) + rack);
    const int gi = IndexOfType(type);
    if (gi < 0) continue;
    tGroup* g = Group(gi);
    for (int32_t i = 0; i < g->Count(); ++i) {
      std::string& t = g->Channel(i)->DataRec.Title;
      // Old default titles numbered the sockets in pairs, new ones number them singly. The sockets
      // at index 2 and 3 were both "Waves 2" and become "Waves 3" and "Waves 4".
      if (t.empty() || t == "Waves " + std::to_string(i / 2 + 1)) t = "Waves " + std::to_string(i + 1);
    }
    tSocketGroupList& list = outputs ? OutputSocketGroups : InputSocketGroups;
    int j = 0;
    for (auto& line : list.Lines) {
      if (((line.second >> 8) & 0xFF) != type) continue;
      // j counts the lines of this rack alone, whatever stands between them in the list. For j = 1
      // the old default "Waves 9-16" becomes "Waves 17-32".
      const std::string old = "Waves " + std::to_string(8 * j + 1) + "-" + std::to_string(8 * j + 8);
      if (line.first.empty() || line.first == old)
        line.first = "Waves " + std::to_string(16 * j + 1) + "-" + std::to_string(16 * j + 16);
      ++j;
    }
    // Adds the sockets the old group lacked, with IDs that carry on from its last index. A group
    // that already has kWavesRackSize channels gets none.
    for (int32_t i = g->Count(); i < kWavesRackSize; ++i)
      g->Add(tChannel::Create(g, uint16_t(type * 256 + i), 0, 1));
  }
}
