/*
 * Takes snapshots of which input socket each output socket carries as copied audio, and reads and
 * writes them as a list of presets. Update builds a preset from the console's output groups, one
 * record per output socket. When racks come and go, the list passes the group on to each preset,
 * which adds or drops records. Load checks each count against the bytes left before it allocates,
 * and its field order must stay that of Store.
 */
#include "screens/io/model/CopyAudioPresets.h"

#include <algorithm>

#include "core/lib/KXStream.h"
#include "core/lib/ObjectIDs.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/modules/ModuleSupport.h"
#include "core/modules/SocketModules.h"
#include "platform/sys/Exceptions.h"

namespace {

constexpr uint16_t kPresetObjectID = oid::CopyAudioPreset;
// A record's size in the stream: two 2-byte socket IDs, the listen byte and the filler. Load
// checks the count with it, so it must change with the fields.
constexpr size_t kRecordBytes = 8;
// Object ID, an empty name's length and the time-and-count block.
constexpr int64_t kLeastPresetBytes = 2 + 2 + 2 + 12;

[[noreturn]] void Damaged(const std::string& Why) {
  throw sys::EInOutError("Invalid CopyAudioPresetsList object: " + Why, oid::CopyAudioPresetsList + 1000);
}

// The socket a copy route names; 0 for none or no controller.
uint16_t RoutedSocket(const tController* Control) {
  return Control ? modsupport::RouteChannelID(modsupport::RouteOf(Control->OutputValue)) : 0;
}

// A socket ID's group.
int GroupOf(uint16_t Socket) { return Socket >> 8; }

// A negative limit means the end of the stream; a position already past the limit gives 0.
int64_t BytesLeft(tKXStream& S, int64_t Limit) {
  const int64_t end = Limit >= 0 ? Limit : S.Size();
  return std::max<int64_t>(0, end - S.Position());
}

}  // namespace

void tCopyAudioPreset::Load(tKXStream& S, int64_t Limit) {
  // The whole name is read and then cut, so the stream stands at the next field however long it
  // was.
  Name = S.StrRead().substr(0, kNameLength);
  uint8_t block[12] = {};
  S.ReadLen(block, sizeof block);
  std::copy(block, block + 8, TimeStored.begin());
  // The count is stored low byte first: 2C 01 00 00 gives 300. A set top bit makes it negative,
  // which the check below refuses.
  const int32_t n = int32_t(uint32_t(block[8]) | uint32_t(block[9]) << 8 | uint32_t(block[10]) << 16 |
                            uint32_t(block[11]) << 24);
  // Multiplied in 64 bits so that it cannot overflow: 300 sockets need 2400 bytes before the
  // limit.
  if (n < 0 || n > kMaxSockets || int64_t(n) * int64_t(kRecordBytes) > BytesLeft(S, Limit))
    Damaged("preset \"" + Name + "\" holds " + std::to_string(n) + " sockets");
  SocketData.assign(size_t(n), {});
  for (tCopyAudioPresetRec& r : SocketData) {
    r.OutputSocketID = S.ReadValue<uint16_t>();
    r.InputSocketID = S.ReadValue<uint16_t>();
    r.ListenSource = S.ReadValue<uint8_t>();
    for (uint8_t& f : r.Filler) f = S.ReadValue<uint8_t>();
  }
}

void tCopyAudioPreset::Store(tKXStream& S) const {
  S.StrWrite(Name);
  uint8_t block[12] = {};
  std::copy(TimeStored.begin(), TimeStored.end(), block);
  const uint32_t n = uint32_t(SocketData.size());
  for (int i = 0; i < 4; ++i) block[8 + i] = uint8_t(n >> (8 * i));
  S.WriteLen(block, sizeof block);
  for (const tCopyAudioPresetRec& r : SocketData) {
    S.WriteValue<uint16_t>(r.OutputSocketID);
    S.WriteValue<uint16_t>(r.InputSocketID);
    S.WriteValue<uint8_t>(r.ListenSource);
    for (uint8_t f : r.Filler) S.WriteValue<uint8_t>(f);
  }
}

// Starts afresh from the console's present state; without a console the preset ends up empty. The
// first pass only counts sockets, to reserve room for the records.
void tCopyAudioPreset::Update() {
  SocketData.clear();
  if (!TheConsole) return;
  size_t sockets = 0;
  for (int g = cgRackOutputs; g <= cgLastOutputSockets; ++g)
    if (const tGroup* group = tConsole::FindGroup(uint8_t(g))) sockets += size_t(group->Count());
  SocketData.reserve(sockets);
  for (int g = cgRackOutputs; g <= cgLastOutputSockets; ++g) AddSockets(g);
}

void tCopyAudioPreset::AddSocket(const tChannel* OutputSocket) {
  tCopyAudioPresetRec r;
  r.OutputSocketID = OutputSocket->ChannelID();
  // The cast only satisfies OutputSocketOf's parameter; the module is just read here.
  const tOutputSocketModule* out = OutputSocketOf(const_cast<tChannel*>(OutputSocket));
  r.InputSocketID = out ? RoutedSocket(out->CopiedToByControl) : 0;
  const tInputSocketModule* in =
      r.InputSocketID && TheConsole ? InputSocketOf(TheConsole->FindChannelID(r.InputSocketID)) : nullptr;
  // Set only when the input's own route points back to this output. If outputs 4E01 and 4E02 (hex)
  // both carry input 1C05 and that input's route names 4E02, only the record of 4E02 gets 1.
  r.ListenSource = in && RoutedSocket(in->CopyToRouteControl) == r.OutputSocketID ? 1 : 0;
  SocketData.push_back(r);
}

void tCopyAudioPreset::AddSockets(int Group) {
  // The range is checked before the narrowing cast, which would turn 256 into group 0.
  const tGroup* group = TheConsole && Group >= 0 && Group <= 255 ? tConsole::FindGroup(uint8_t(Group)) : nullptr;
  if (!group) return;
  // A rack that changes type keeps its group: its sockets already held
  // keep their one record.
  std::vector<bool> held(256, false);
  for (const tCopyAudioPresetRec& r : SocketData)
    if (GroupOf(r.OutputSocketID) == Group) held[r.OutputSocketID & 0xFF] = true;
  for (int32_t i = 0; i < group->Count(); ++i)
    if (const tChannel* socket = group->Channel(i); socket && !held[socket->ChannelID() & 0xFF]) AddSocket(socket);
}

// The records stay, as their output sockets still exist; they just no longer have a source.
void tCopyAudioPreset::RemoveInputSockets(int Group) {
  for (tCopyAudioPresetRec& r : SocketData)
    if (r.InputSocketID != 0 && GroupOf(r.InputSocketID) == Group) {
      r.InputSocketID = 0;
      r.ListenSource = 0;
    }
}

void tCopyAudioPreset::RemoveOutputSockets(int Group) {
  std::erase_if(SocketData, [Group](const tCopyAudioPresetRec& r) { return GroupOf(r.OutputSocketID) == Group; });
}

// The list owns the preset. The pointer stays good as more are added, because the list moves only
// its owning pointers, but Clear and Load end it.
tCopyAudioPreset* tCopyAudioPresetsList::CreatePreset() {
  auto p = std::make_unique<tCopyAudioPreset>();
  p->Update();
  Items.push_back(std::move(p));
  return Items.back().get();
}

void tCopyAudioPresetsList::AddSockets(int Group) {
  // Records are kept per output socket, so a new group of inputs adds none.
  if (Group < cgRackOutputs) return;
  for (auto& p : Items) p->AddSockets(Group);
}

// Groups from cgInternalOutputs up lose their records; lower ones are treated as inputs and are
// only taken out as sources.
void tCopyAudioPresetsList::RemoveSockets(int Group) {
  for (auto& p : Items)
    if (Group >= cgInternalOutputs)
      p->RemoveOutputSockets(Group);
    else
      p->RemoveInputSockets(Group);
}

// Null for an index outside the list, which covers the -1 that Clear leaves in LastRecalledIndex.
tCopyAudioPreset* tCopyAudioPresetsList::Preset(int Index) const {
  return Index >= 0 && Index < Count() ? Items[size_t(Index)].get() : nullptr;
}

void tCopyAudioPresetsList::Clear() {
  Items.clear();
  LastRecalledIndex = -1;
}

void tCopyAudioPresetsList::Load(tKXStream& S, int64_t End) {
  const int64_t limit = End >= 0 ? End : S.ReadLimit();
  const int32_t count = S.ReadValue<int32_t>();
  // Each preset takes at least 18 bytes, so a count of 100 needs 1800 left in the stream.
  if (count < 0 || int64_t(count) * kLeastPresetBytes > BytesLeft(S, limit))
    Damaged("a count of " + std::to_string(count) + " presets");
  std::vector<std::unique_ptr<tCopyAudioPreset>> items;
  items.reserve(size_t(count));
  for (int32_t i = 0; i < count; ++i) {
    S.CheckObjectID(kPresetObjectID, "CopyAudioPresetsList");
    auto p = std::make_unique<tCopyAudioPreset>();
    p->Load(S, limit);
    items.push_back(std::move(p));
  }
  uint8_t last[4] = {};
  S.ReadLen(last, sizeof last);
  // Replaced only after everything has been read: if a read throws, the present list and index
  // stay as they were.
  Items = std::move(items);
  LastRecalledIndex = int32_t(uint32_t(last[0]) | uint32_t(last[1]) << 8 | uint32_t(last[2]) << 16 |
                              uint32_t(last[3]) << 24);
}

void tCopyAudioPresetsList::Store(tKXStream& S) const {
  S.WriteValue<int32_t>(int32_t(Items.size()));
  for (const auto& p : Items) {
    S.WriteObjectID(kPresetObjectID);
    p->Store(S);
  }
  uint8_t last[4];
  // Shifted as unsigned, low byte first; -1 is written as four FF bytes and read back as -1.
  for (int i = 0; i < 4; ++i) last[i] = uint8_t(uint32_t(LastRecalledIndex) >> (8 * i));
  S.WriteLen(last, sizeof last);
}
