/*
 * Builds, loads, stores and frees channel groups, and holds the table of names, prefixes and
 * module scopes that new groups start from. A new group sets its scopes and name from its type and
 * then creates its channels; a loaded one decodes a fixed block first, because the type in it
 * steers the rest, and then reads its channels. Steps that need the channels, such as choosing the
 * master group, wait until they exist. BussesGroup and TalkbackInputChannel are shared pointers
 * into live groups that own nothing, and the destructor clears them when their group goes.
 */
#include "core/model/Group.h"

#include "core/lib/ByteOrder.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/lib/Exceptions.h"
#include "core/lib/KXStream.h"
#include "core/lib/ObjectIDs.h"
#include "core/model/Channel.h"
#include "core/model/ChannelBanks.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/ControllerIDs.h"
#include "core/model/EngineAddressing.h"
#include "core/model/ModuleTypes.h"
#include "core/modules/AudioModules.h"
#include "core/modules/SoloModule.h"
#include "core/model/RackTable.h"
#include "core/model/ChannelTypes.h"

tChannel* TalkbackInputChannel = nullptr;

namespace {

struct tTypeRow {
  const char* Name;
  const char* Prefix;
  // One bit per module type, the type being the bit number.
  uint32_t Scope;
};

// Channel types 1 to 24 (types 2 to 4 and 21 to 23 take the rows of 1 and
// 20 with an empty scope).
const tTypeRow kTypes[25] = {
    {"", "", 0},
    {"Input Channels", "Ch", 0x7C4873BE},
    {"Input Channels", "Ch", 0},
    {"Input Channels", "Ch", 0},
    {"Input Channels", "Ch", 0},
    {"Aux Outputs", "Aux", 0x7C405BB0},
    {"Group Outputs", "Grp", 0x7C485BBC},
    {"Busses", "Buss", 0x7C485BBC},
    {"Monitoring", "CR", 0},
    {"Talkback Outputs", "TB", 0},
    {"Control Groups", "CG", 0x10000},
    {"Solo", "Solo", 0},
    {"Talkback Input", "TB In", 0},
    {"Soft Channels", "Soft", 0x100000},
    {"FX", "FX", 0x200000},
    {"Matrix Inputs", "mtx In", 0x42},
    {"Matrix Outputs", "Matrix", 0x7C405BB0},
    {"Graphic EQ", "Graphic", 0x8000},
    {"Multis", "Multi", 0x10000},
    {"Video Link", "Video", 0},
    {"Pivex Processing", "Pivex", 0x30},
    {"Pivex Processing", "Pivex", 0},
    {"Pivex Processing", "Pivex", 0},
    {"Pivex Processing", "Pivex", 0},
    {"Fennik Rack", "Fennik", 0x80000000u},
};

constexpr uint32_t kOutputSocketScope = 0x40000;  // the output socket module

// Bit n of the set goes to byte n / 8, bit n % 8, so bit 10 is 0x04 in byte 1. Spelling this out
// keeps the stored layout independent of how bitset lies in memory; GetSet must stay its exact
// reverse.
void PutSet(uint8_t* p, const std::bitset<256>& s) {
  for (int i = 0; i < 32; ++i) {
    uint8_t b = 0;
    for (int k = 0; k < 8; ++k)
      if (s.test(size_t(i * 8 + k))) b |= uint8_t(1u << k);
    p[i] = b;
  }
}
std::bitset<256> GetSet(const uint8_t* p) {
  std::bitset<256> s;
  for (int i = 0; i < 32; ++i)
    for (int k = 0; k < 8; ++k)
      if (p[i] & (1u << k)) s.set(size_t(i * 8 + k));
  return s;
}

tGroup* GroupOfType(const tConsoleList* Console, int Type) {
  if (!Console) return nullptr;
  for (int32_t i = 0; i < Console->Count(); ++i) {
    auto* g = static_cast<tGroup*>(Console->Items(i));
    if (g && g->ID == Type) return g;
  }
  return nullptr;
}

// Entry w - 1 of nGroups belongs to width w, and the search runs down from 8, so the widest one
// present wins: entries 3 and 5 set give 6. Without any from 3 up the answer is 2.
int MaxSurroundModeOf(const tConsoleRec& Rec) {
  for (int w = 8; w >= 3; --w)
    if (Rec.nGroups[size_t(w - 1)] != 0) return w;
  return 2;
}

// A channel ID carries the type in its high byte and the number in its low byte, and the control
// ID takes them apart. A null channel gives null, so callers need only test the result.
tController* ControlOf(tChannel* Channel, uint8_t Module, uint8_t Band, uint8_t Parameter) {
  if (!Channel) return nullptr;
  tControlID id(Parameter, Module, Band, uint8_t(Channel->ID()), uint8_t(Channel->ID() >> 8));
  return Channel->FindController(id);
}

// Does not look for a module of the same type already there; the callers check that first.
void AppendPlainModule(tChannel* Channel, uint8_t ModuleType) {
  tControlID id(0, ModuleType, 0, uint8_t(Channel->ID()), uint8_t(Channel->ID() >> 8));
  tModule* m = NewModule(Channel, id);
  Channel->Add(m);
}

}  // namespace

std::string GroupTypeName(int ChannelType) {
  if (ChannelType >= cgInputs1 && ChannelType <= cgFennikRack) return kTypes[ChannelType].Name;
  if (ChannelType == cgInternalSources || ChannelType == cgInternalOutputs) return "INTERNAL";
  if (ChannelType == cgRackInputs || ChannelType == cgRackOutputs) return "Local I/O";
  return "";
}

std::string GroupTypePrefix(int ChannelType) {
  if (ChannelType >= cgInputs1 && ChannelType <= cgFennikRack) return kTypes[ChannelType].Prefix;
  return "";
}

uint32_t GroupTypeModuleScope(int ChannelType) {
  if (ChannelType >= cgInputs1 && ChannelType <= cgFennikRack) return kTypes[ChannelType].Scope;
  if (ChannelType >= cgRackOutputs && ChannelType <= cgLastOutputSockets) return kOutputSocketScope;
  return 0;
}

// ---------------------------------------------------------------------------

tGroup::tGroup(tConsole* aParent, int aTypeID, int aCount, const std::string& IDs,
               const std::string& StereoModes)
    : tConsoleList(aParent, "Group", std::max(aCount, 0)) {
  // The list holds its items as void pointers, so it needs this cast for the tChannel destructor
  // to run.
  Deleter = [](void* p) { delete static_cast<tChannel*>(p); };
  ID = uint8_t(aTypeID);
  AutoChannel = -1;
  GlobalControllerRecallScope.set();
  GlobalControllerUpdateScope.set();
  RepeatsPerBar = 4;
  // Socket groups take over the recall scope of the type 28 or type 78 group already in the
  // console, so a type 30 group starts with whatever type 28 has now. When there is none, the
  // defaults apply: 0 for the lower range, the output socket scope for the upper.
  if (ID >= 28 && ID <= 76) {
    const tGroup* local = GroupOfType(aParent, 28);
    GlobalModuleRecallScope = local ? local->GlobalModuleRecallScope : 0;
  } else if (ID >= 77 && ID <= 126) {
    const tGroup* local = GroupOfType(aParent, 78);
    GlobalModuleRecallScope = local ? local->GlobalModuleRecallScope : kOutputSocketScope;
  } else {
    GlobalModuleRecallScope = GroupTypeModuleScope(ID);
  }
  GlobalModuleUpdateScope = GlobalModuleRecallScope;
  BuildGroupName();

  std::vector<uint16_t> ids;
  if (!IDs.empty()) {
    // The cast to uint8_t keeps channel numbers above 127 from being sign-extended into the type
    // byte. Type 6 with character 3 gives 0x0603.
    for (char c : IDs) ids.push_back(uint16_t(ID << 8 | uint8_t(c)));
  } else {
    // Counted IDs run on into the following types (inputs 256 and up are
    // types 2 to 4).
    for (int i = 0; i < aCount; ++i) ids.push_back(uint16_t(ID * 256 + i));
  }
  if (ID == cgGroupOutputs) {
    std::string bands;
    for (uint16_t id : ids) bands.push_back(char(id & 0xFF));
    BuildGroupSendLibrary(bands);
  }
  for (int i = 0; i < aCount; ++i) {
    // A StereoModes string shorter than aCount leaves the remaining channels at mode 1; likewise,
    // missing IDs are filled by counting.
    const uint8_t mode = size_t(i) < StereoModes.size() ? uint8_t(StereoModes[size_t(i)]) : 1;
    const uint16_t id = size_t(i) < ids.size() ? ids[size_t(i)] : uint16_t(ID * 256 + i);
    Add(tChannel::Create(this, id, 0, mode));
  }
  // Has to follow the creation of the channels, because the talkback group takes its Channel(0)
  // here and the master is picked from the finished list.
  AfterTypeKnown(false);
  if (ID == cgGroupOutputs) SetMasterGroupID();
}

namespace {
// The stored block as this version reads it.
void ReadGroupBlock(tKXStream& stream, uint8_t (&block)[tGroup::kStoredSize]) {
  stream.ReadLen(block, tGroup::kStoredSize);
  if (SessionFileVersion < 900) {
    // The name was a 16-byte short string then; what followed it moves up
    // to where the scopes are now.
    block[0] = ConvertOldChannelType(block[0]);
    // Bytes 17 to 91 move to 33 to 107, which puts the recall scope at 33 where DecodeBlock reads
    // it. The two ranges overlap, hence memmove. The bytes cleared next are the part of the longer
    // name field that the old name did not have.
    std::memmove(block + 33, block + 17, 75);
    std::memset(block + 17, 0, 16);
  }
}
}  // namespace

// Must consume just what Store and StoreItem write: the block, the count, then an object ID and a
// record for each channel. If the stored form changes, this has to change with it, or the stream
// is left in the middle of a record.
tGroup::tStoredHeading tGroup::SkipStored(tKXStream& stream) {
  uint8_t block[kStoredSize];
  ReadGroupBlock(stream, block);
  tStoredHeading h;
  h.ID = block[0];
  // The length byte comes from the file, so it is capped at the 31 characters the field holds.
  h.Name.assign(reinterpret_cast<const char*>(block + 2), std::min<size_t>(block[1], 31));
  const int32_t n = stream.ReadValue<int32_t>();
  if (n < 0) throw EInOutError("Invalid Group list: count " + std::to_string(n));
  for (int32_t i = 0; i < n; ++i) {
    stream.CheckObjectID(oid::Channel, "Group");
    tChannel::SkipStored(stream);
  }
  return h;
}

tGroup::tGroup(tKXStream& stream) : tConsoleList(nullptr, "Group", 0) {
  Deleter = [](void* p) { delete static_cast<tChannel*>(p); };
  uint8_t block[kStoredSize];
  ReadGroupBlock(stream, block);
  DecodeBlock(block);
  // Replaces the controller sets just decoded from the block with full ones.
  if (SessionFileVersion < 32 || ID > 26) {
    GlobalControllerRecallScope.set();
    GlobalControllerUpdateScope.set();
  }
  if (ID == cgInternalSources) {
    GlobalModuleRecallScope = 0;
    GlobalModuleUpdateScope = 0;
  }
  AutoChannel = -1;
  // The channels are not loaded yet, so with Loading true this leaves out the steps that concern
  // the talkback channel and BussesGroup; they follow after the list is read.
  AfterTypeKnown(true);
  if (SessionFileVersion < 33) BuildGroupName();

  tConsoleList::Load(stream);
  SetDescription("Group");

  if (ID == cgGroupOutputs) {
    if (SessionFileVersion < 63) {
      // 255 means no master chosen yet and makes SetMasterGroupID pick one from the loaded
      // channels.
      ConsoleRec.MasterGroupID = 255;
      SetMasterGroupID();
    }
    std::string bands;
    for (int32_t i = 0; i < Count(); ++i) bands.push_back(char(Channel(i)->ID() & 0xFF));
    BuildGroupSendLibrary(bands);
  }
  if (ID == cgBussLegs) BussesGroup = this;
  if (ID == cgTalkbackInput && Count() > 0) TalkbackInputChannel = Channel(0);
  RepeatsPerBar = 4;

  const uint8_t ft = SessionFileConsoleType;
  if (((ID >= cgInputs1 && ID <= cgBussLegs) || ID == cgMatrixOutputs) &&
      (SessionFileVersion < 1100 || !(ft == 21 || ft == 23 || ft == 24 || ft == 25))) {
    // The Vorne module types follow the recall and update bits of the
    // standard modules they stand in for.
    auto convert = [this](uint32_t s) {
      auto bit = [s](int n) { return (s >> n) & 1u; };
      auto put = [&s](int n, uint32_t v) { s = v ? (s | (1u << n)) : (s & ~(1u << n)); };
      // bit reads a copy of the scope taken at the start, so the puts below cannot affect it. A
      // scope with only the dynamics bit set comes out with the Vorne compressor and gate bits set
      // as well, while the other three Vorne bits are cleared.
      const uint32_t b26 = IsInputGroup(ID) ? bit(mtInput) : bit(mtBussTrim);
      const uint32_t b27 = bit(mtInputFilters), b28 = bit(mtEQ), b29 = bit(mtDynamics);
      put(mtVornePreAmp, b26);
      put(mtVorneFilters, b27);
      put(mtVorneEQ, b28);
      put(mtVorneCompressor, b29);
      put(mtVorneGate, b29);
      return s;
    };
    GlobalModuleRecallScope = convert(GlobalModuleRecallScope);
    GlobalModuleUpdateScope = convert(GlobalModuleUpdateScope);
  }
}

tGroup::~tGroup() {
  // The channels are deleted while the group's own fields still exist; the shared pointers are
  // dropped afterwards.
  Clear();
  if (BussesGroup == this) BussesGroup = nullptr;
  if (TalkbackInputChannel && ID == cgTalkbackInput) TalkbackInputChannel = nullptr;
}

void tGroup::AfterTypeKnown(bool Loading) {
  if (ID == cgTalkbackInput && !Loading) {
    if (Count() > 0) TalkbackInputChannel = Channel(0);
    // Works through TalkbackInputChannel, so the pointer is set first.
    SetTalkbackInputRoute();
  }
  if (ID == cgFX && ModelScreenHooks.CreateFactoryFXPresets) ModelScreenHooks.CreateFactoryFXPresets(this);
  if (ID == cgFennikRack && ModelScreenHooks.InstallFennikPresets) ModelScreenHooks.InstallFennikPresets(this);
  if (ID == cgBussLegs && !Loading) BussesGroup = this;
}

// Layout: type at 0, name length at 1, name from 2 to 32, the module scopes at 33 and 37, the
// 32-byte controller sets at 41 and 73, and three single bytes from 105. DecodeBlock reads the
// same offsets. AutoChannel is not stored.
void tGroup::EncodeBlock(uint8_t out[kStoredSize]) const {
  std::memset(out, 0, kStoredSize);
  out[0] = ID;
  const std::string n = Name.substr(0, 31);
  out[1] = uint8_t(n.size());
  std::memcpy(out + 2, n.data(), n.size());
  PutU32(out + 33, GlobalModuleRecallScope);
  PutU32(out + 37, GlobalModuleUpdateScope);
  PutSet(out + 41, GlobalControllerRecallScope);
  PutSet(out + 73, GlobalControllerUpdateScope);
  out[105] = OverviewOptions;
  out[106] = DelayUnits;
  out[107] = RepeatsPerBar;
}

void tGroup::DecodeBlock(const uint8_t in[kStoredSize]) {
  ID = in[0];
  const size_t len = std::min<size_t>(in[1], 31);
  Name.assign(reinterpret_cast<const char*>(in + 2), len);
  GlobalModuleRecallScope = GetU32(in + 33);
  GlobalModuleUpdateScope = GetU32(in + 37);
  GlobalControllerRecallScope = GetSet(in + 41);
  GlobalControllerUpdateScope = GetSet(in + 73);
  OverviewOptions = in[105];
  DelayUnits = in[106];
  RepeatsPerBar = in[107];
}

void tGroup::Store(tKXStream& stream) {
  uint8_t block[kStoredSize];
  EncodeBlock(block);
  stream.WriteLen(block, kStoredSize);
  tKXList::Store(stream);
}

void* tGroup::LoadItem(tKXStream& stream) {
  stream.CheckObjectID(oid::Channel, "Group");
  return tChannel::LoadFrom(stream);
}

void tGroup::StoreItem(tKXStream& stream, void* item) {
  stream.WriteObjectID(oid::Channel);
  static_cast<tChannel*>(item)->Store(stream);
}

// Gives -1 when no channel matches. The whole 16-bit ID is compared, since an input group can hold
// several types: 0x0105 and 0x0205 are different channels.
int tGroup::FindChannelIndex(uint16_t ChannelID) const {
  // Every aux and group send that a console build makes finds its buss
  // here: walk the items themselves rather than one checked call each.
  for (size_t i = 0; i < FList.size(); ++i)
    if (static_cast<const tChannel*>(FList[i])->ID() == ChannelID) return int(i);
  return -1;
}

void tGroup::BuildGroupName() {
  std::string n;
  if ((ID >= cgInputs1 && ID <= cgFennikRack) || ID == cgInternalSources || ID == cgRackInputs ||
      ID == cgInternalOutputs || ID == cgRackOutputs) {
    n = GroupTypeName(ID);
  } else if (ID > cgRackInputs && ID <= cgLastInputSockets) {
    // The rack number is the distance from the local group's type, so cgRackInputs + 3 is named
    // after rack 3.
    n = RackName(ID - cgRackInputs);
  } else if (ID > cgRackOutputs && ID <= cgLastOutputSockets) {
    n = RackName(ID - cgRackOutputs);
  } else {
    // Other types keep the name they have.
    return;
  }
  Name = n.substr(0, 31);
}

void tGroup::SetMasterGroupID() {
  if (Count() == 0) return;
  tChannel* master = nullptr;
  if (ConsoleRec.MasterGroupID == 255) {
    // Walks back over the run of channels that share the last one's mode. Modes 1, 2, 2 stop at
    // index 0, which is narrower, so index 1 becomes master; modes 6, 2, 2 also stop at index 0,
    // but that one is wider and is taken itself.
    const uint8_t m = Channel(Count() - 1)->StereoMode();
    int32_t i = Count() - 1;
    while (i > 0 && Channel(i)->StereoMode() == m) --i;
    master = Channel(i)->StereoMode() < m ? Channel(i + 1) : Channel(i);
    ConsoleRec.MasterGroupID = uint8_t(master->ID() & 0xFF);
  } else {
    // A master number already set is looked up instead; if no channel has it, nothing below is
    // changed.
    for (int32_t i = Count() - 1; i >= 0 && !master; --i)
      if ((Channel(i)->ID() & 0xFF) == ConsoleRec.MasterGroupID) master = Channel(i);
  }
  if (!master) return;

  const std::string def = GroupTypePrefix(cgGroupOutputs) + " " + std::to_string(master->DataRec.nLogicalChannel);
  // Only a title that is still the default, such as "Grp 3", is replaced, so a name given by the
  // operator stays.
  if (master->DataRec.Title == def) {
    master->DataRec.Title = "Master";
    const int width = master->StereoMode();
    // The legs beyond the first have consecutive IDs starting at BussID: a width of 6 covers
    // BussID to BussID + 4. A BussID of 0 means there are none.
    for (int k = 1; k < width && master->DataRec.BussID != 0; ++k) {
      tChannel* leg = nullptr;
      const uint16_t legID = uint16_t(master->DataRec.BussID + k - 1);
      if (BussesGroup) {
        const int idx = BussesGroup->FindChannelIndex(legID);
        if (idx >= 0) leg = BussesGroup->Channel(idx);
      }
      if (leg) leg->DataRec.Title = ("Master " + BussLegName(width, k)).substr(0, 31);
    }
  }
  if (ModelConsoleHooks.NewGroupOutputsBuilt && ModelConsoleHooks.NewGroupOutputsBuilt())
    if (tController* route = ControlOf(master, mtOutputRouting, 0, ci::Route))
      route->SetFromSnapshot(false, BitsFloat(int32_t(0x4E000000)));
  // The master's channel ID goes in the upper 16 bits: 0x0603 becomes 0x06030000.
  if (SoloModules[0])
    if (tController* c = SoloModules[0]->NoSoloSourceControl)
      c->SetFromSnapshot(false, BitsFloat(int32_t(uint32_t(master->ID()) << 16)));
}

void tGroup::SetTalkbackInputRoute() {
  if (tController* c = ControlOf(TalkbackInputChannel, mtFader, 0, ci::fader::Fader)) c->SetFromSnapshot(false, 0);
}

// Strip counts from 1; a strip out of range, or a group type without a case below, leaves the
// record untouched.
void tGroup::SetBankDefaultRotaries(tChannelBankRec& BankRec, int Strip) const {
  if (Strip < 1 || Strip > kBankStrips) return;
  auto& rows = BankRec.LockedRowIDs[size_t(Strip - 1)];
  uint8_t& view = BankRec.LockedRows[size_t(Strip - 1)];
  // The n-th aux channel's number goes in from bit 16, so number 5 gives 0x00050201. With fewer
  // than n aux channels the number is 0.
  auto auxSend = [](int n) {
    const tGroup* aux = TheConsole ? tConsole::FindGroup(cgAuxOutputs) : nullptr;
    int32_t band = 0;
    if (aux && aux->Count() >= n) band = aux->Channel(n - 1)->ID() & 0xFF;
    return int32_t(0x0201 + band * 65536);
  };
  switch (ID) {
    case cgInputs1:
    case cgMultis: {
      // Wider consoles give up aux sends for other rows: two sends below width 4, one at 4 and
      // none above.
      const int widest = MaxSurroundModeOf(ConsoleRec);
      rows[0] = 0x0186;
      if (widest < 4) {
        rows[1] = auxSend(1);
        rows[2] = 0x0D23;
        rows[3] = auxSend(2);
        view = 4;
      } else if (widest == 4) {
        rows[1] = 0x0D16;
        rows[2] = 0x0D23;
        rows[3] = auxSend(1);
        view = 6;
      } else {
        rows[1] = 0x0D16;
        rows[2] = 0x0D23;
        rows[3] = 0x0D17;
        view = 14;
      }
      break;
    }
    case cgAuxOutputs:
    case cgGroupOutputs:
    case cgMatrixOutputs:
      rows = {0x0B01, 0x0539, 0x3050E, 0x0509};
      view = 0;
      break;
    case cgSoftChannels:
      rows = {0, 0x140A, 0x140C, 0x140E};
      view = 0;
      break;
    default:
      break;
  }
}

void tGroup::SetStereoDynamicsLinks() {
  for (int32_t i = 0; i < Count(); ++i) {
    tChannel* c = Channel(i);
    if (c->StereoMode() != smStereo) continue;
    if (tController* link = ControlOf(c, mtDynamics, 0, ci::dynamics::Link))
      link->SetFromSnapshot(false, BitsFloat(int32_t(uint32_t(c->DataRec.BussID) << 16)));
    if (tController* link = ControlOf(c, mtVorneCompressor, 0, ci::vorne::CompressorLink)) link->SetFromSnapshot(false, 1);
  }
}

void tGroup::SwitchAutoMode(uint8_t NewMode) {
  for (int32_t i = 0; i < Count(); ++i)
    if (tModule* m = Channel(i)->AutoModule) m->ChangeMode(NewMode);
}

// Channels that already have the module are passed over, so a repeated call adds nothing.
void tGroup::AddFilterModules() {
  for (int32_t i = 0; i < Count(); ++i)
    if (!Channel(i)->FindFirstModule(mtInputFilters)) AppendPlainModule(Channel(i), mtInputFilters);
}

// The preamp module stands for the whole Vorne set: a channel that has it is skipped, and any
// other gets the full range of types in ascending order.
void tGroup::AddPellarkVorneModules() {
  for (int32_t i = 0; i < Count(); ++i)
    if (!Channel(i)->FindFirstModule(mtVornePreAmp))
      for (uint8_t t = kFirstVorneModule; t <= kLastVorneModule; ++t) AppendPlainModule(Channel(i), t);
}

// Channels without this control are skipped.
void tGroup::SetCGAuxSends() {
  for (int32_t i = 0; i < Count(); ++i)
    if (tController* c = ControlOf(Channel(i), mtControlGroup, 0, 29)) c->SetOutputValue(true, true, 1);
}
