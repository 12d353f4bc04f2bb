/*
 * Builds and decodes macro steps as raw byte records, and reads and writes the session's macro
 * list in its stored form. Multi-byte fields in a step are put together low byte first, whatever
 * the host's order. tMacrosList::Load clears the old state, then reads a count, the macros with
 * their nested step lists, and the transport block if present; Store writes the same fields in the
 * same order, so the two must change together. Damaged counts and step sizes end in an exception.
 */
#include "extcontrol/macros/model/MacroData.h"

#include <algorithm>
#include <cstring>

#include "core/lib/Exceptions.h"
#include "core/lib/KXStream.h"

namespace {

// Low byte first, as Word() reads it: 510 is stored as FE 01. The caller must make sure that At +
// 1 lies inside B.
void PutWord(std::string& B, size_t At, uint16_t V) {
  B[At] = char(V & 0xFF);
  B[At + 1] = char(V >> 8);
}

void PutLong(std::string& B, size_t At, int32_t V) {
  PutWord(B, At, uint16_t(uint32_t(V) & 0xFFFF));
  PutWord(B, At + 2, uint16_t(uint32_t(V) >> 16));
}

// A count read from the file: never negative, and never more items than
// the bytes left could hold, so a damaged section is refused instead of
// reserving memory for it.
int32_t ReadCount(tKXStream& S, int64_t End, int MinItemSize, const char* Description) {
  const int32_t n = S.ReadValue<int32_t>();
  // The product is taken in 64 bits so that a huge count can't overflow and pass. With 4000 bytes
  // left and 44 per item, a count of 1000 needs 44000 and is refused.
  if (n < 0 || int64_t(n) * MinItemSize > End - S.Position())
    throw sys::EInOutError(std::string("Invalid ") + Description + " object: count " + std::to_string(n));
  return n;
}

}  // namespace

std::string tMacroCommandRec::StringValue() const {
  const size_t n = At(14);
  // The size test matters because substr throws when its start lies past the end; a length byte
  // larger than the bytes present just gives a shorter text.
  return Bytes.size() > 15 ? Bytes.substr(15, n) : std::string();
}

float tMacroCommandRec::FloatValue() const {
  // The same four bytes, 14 to 17, serve as integer or float; copying the bits avoids a numeric
  // conversion.
  const uint32_t bits = uint32_t(IntValue());
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

tControlID tMacroCommandRec::ControlID() const { return tControlID(At(4), At(5), At(6), At(7), At(8)); }

void tMacroCommandRec::SetControlID(const tControlID& ID) {
  if (Bytes.size() < size_t(kSize)) Bytes.resize(kSize, '\0');
  Bytes[4] = char(ID.Parameter);
  Bytes[5] = char(ID.Module);
  Bytes[6] = char(ID.Band);
  Bytes[7] = char(ID.Channel);
  Bytes[8] = char(ID.ChannelType);
}

void tMacroCommandRec::SetIndex(int32_t Value) {
  if (Bytes.size() < size_t(kSize)) Bytes.resize(kSize, '\0');
  PutLong(Bytes, 9, Value);
}

void tMacroCommandRec::SetFloatValue(float Value) {
  if (Bytes.size() < size_t(kSize)) Bytes.resize(kSize, '\0');
  uint32_t bits;
  std::memcpy(&bits, &Value, sizeof bits);
  PutLong(Bytes, 14, int32_t(bits));
}

tMacroCommandRec tMacroCommandRec::Controller(uint16_t Group, const tControlID& ID, int32_t Index, uint8_t DataType,
                                              float Value) {
  tMacroCommandRec r;
  PutWord(r.Bytes, 0, kSize);
  PutWord(r.Bytes, 2, Group);
  r.SetControlID(ID);
  PutLong(r.Bytes, 9, Index);
  r.Bytes[13] = char(DataType);
  r.SetFloatValue(Value);
  return r;
}

tMacroCommandRec tMacroCommandRec::Text(uint16_t Group, const tControlID& ID, int32_t Index,
                                        const std::string& Value) {
  // The length has to fit the single byte at offset 14.
  constexpr size_t kMaxText = 255;
  const std::string text = Value.substr(0, kMaxText);
  tMacroCommandRec r;
  // A text record ends with its text; its size may fall below 20.
  r.Bytes.assign(std::max<size_t>(kSize, 15 + text.size()), '\0');
  PutWord(r.Bytes, 0, uint16_t(15 + text.size()));
  PutWord(r.Bytes, 2, Group);
  r.SetControlID(ID);
  PutLong(r.Bytes, 9, Index);
  r.Bytes[13] = char(4);
  r.Bytes[14] = char(text.size());
  std::memcpy(r.Bytes.data() + 15, text.data(), text.size());
  // Trimmed last, because SetControlID would grow a shorter buffer back to 20 bytes. "Hi" ends as
  // a 17-byte record.
  r.Bytes.resize(15 + text.size());
  return r;
}

tMacroCommandRec tMacroCommandRec::Registry(uint16_t MacroGroup, uint16_t ID, uint16_t SubID, int32_t Index,
                                            int32_t Value) {
  tMacroCommandRec r;
  PutWord(r.Bytes, 0, kSize);
  PutWord(r.Bytes, 2, MacroGroup);
  // The sub-ID goes to bytes 4-5 and the ID to 7-8, where SubID() and CommandID() look for them;
  // byte 6 stays zero.
  PutWord(r.Bytes, 4, SubID);
  PutWord(r.Bytes, 7, ID);
  PutLong(r.Bytes, 9, Index);
  PutLong(r.Bytes, 14, Value);
  return r;
}

// The step is built in full before the insert, so Rec may point into Items itself.
void tMacroCommandList::CreateItem(int Position, const tMacroCommandRec* Rec) {
  const size_t size = Rec ? std::max<size_t>(tMacroCommandRec::kSize, Rec->Size()) : tMacroCommandRec::kSize;
  tMacroCommandRec step;
  step.Bytes.assign(size, '\0');
  if (Rec) std::memcpy(step.Bytes.data(), Rec->Bytes.data(), std::min<size_t>(Rec->Size(), Rec->Bytes.size()));
  // Overwrites the copied size word: a 17-byte text step is padded to 20 here and must say so,
  // while its length byte still marks where the text ends.
  PutWord(step.Bytes, 0, uint16_t(size));
  const size_t at = Position < 0 ? 0 : std::min(size_t(Position), Items.size());
  Items.insert(Items.begin() + std::ptrdiff_t(at), std::move(step));
}

void tMacroCommandList::Load(tKXStream& S) {
  const int64_t end = S.ReadLimit() >= 0 ? S.ReadLimit() : S.Size();
  // Checked before Items is cleared, so a refused count leaves the old steps in place. Each step
  // takes at least its 2-byte size word.
  const int32_t n = ReadCount(S, end, 2, "MacroCommandList");
  Items.clear();
  Items.reserve(size_t(n));
  for (int32_t i = 0; i < n; ++i) {
    const uint16_t size = S.ReadValue<uint16_t>();
    if (size < 2) throw sys::EInOutError("Invalid MacroCommandList object: step of " + std::to_string(size) + " bytes");
    tMacroCommandRec step;
    step.Bytes.assign(size, '\0');
    PutWord(step.Bytes, 0, size);
    // The size counts its own word, which is already read, so a 20-byte step has 18 bytes left to
    // fetch.
    S.ReadBuffer(step.Bytes.data() + 2, size - 2);
    Items.push_back(std::move(step));
  }
}

void tMacroCommandList::Store(tKXStream& S) const {
  S.WriteValue<int32_t>(int32_t(Items.size()));
  // The size word inside each step is its only length in the stream, so it must equal the byte
  // count or Load would lose its place.
  for (const tMacroCommandRec& step : Items) S.WriteBuffer(step.Bytes.data(), int64_t(step.Bytes.size()));
}

std::string tMacroRec::Name() const {
  // The length byte may come straight from a file, so it is capped to the 31 characters the field
  // can hold.
  return std::string(reinterpret_cast<const char*>(NameField.data()) + 1, std::min<size_t>(NameField[0], 31));
}

void tMacroRec::SetName(const std::string& Text) {
  const size_t n = std::min<size_t>(Text.size(), 31);
  NameField[0] = uint8_t(n);
  std::memcpy(NameField.data() + 1, Text.data(), n);
}

void tMacrosList::Clear() {
  Items.clear();
  ReservedForTransport = 0;
  ButtonStates.reset();
  GPIStates.reset();
  ExtButtonStates.reset();
  SmartKeyBank = 0;
  RecallIndex = -1;
  GlobalTapTempoButtonID = -1;
}

void tMacrosList::Load(tKXStream& S, uint16_t Build, int64_t End) {
  Clear();
  const int64_t savedLimit = S.ReadLimit();
  // The nested step lists take the read limit as their end, so this makes their counts answer to
  // this section too.
  S.SetReadLimit(End);
  // The smallest macro is 44 bytes: ID 2, name 32, type 1, index 1 and colour 4 make 40, plus 4
  // for an empty step list's count.
  const int32_t n = ReadCount(S, End, kStoredRecordSize + 4, "MacrosList");
  for (int32_t i = 0; i < n; ++i) {
    auto m = std::make_unique<tMacroRec>();
    m->ID = S.ReadValue<uint16_t>();
    S.ReadBuffer(m->NameField.data(), int64_t(m->NameField.size()));
    m->AssignedType = S.ReadValue<uint8_t>();
    m->AssignedIndex = S.ReadValue<uint8_t>();
    m->Colour = S.ReadValue<int32_t>();
    m->CommandList.Load(S);
    Items.push_back(std::move(m));
  }
  if (Build > 600 && End - S.Position() >= 2) {
    uint8_t set[2];
    S.ReadLen(set, sizeof set);
    // Bit n stands for smart-key bank n: bytes 04 00 give 4, which reserves bank 2.
    ReservedForTransport = uint16_t(set[0] | set[1] << 8);
  }
  S.SetReadLimit(savedLimit);
}

void tMacrosList::Store(tKXStream& S) const {
  S.WriteValue<int32_t>(int32_t(Items.size()));
  for (const auto& m : Items) {
    S.WriteValue<uint16_t>(m->ID);
    S.WriteBuffer(m->NameField.data(), int64_t(m->NameField.size()));
    S.WriteValue<uint8_t>(m->AssignedType);
    S.WriteValue<uint8_t>(m->AssignedIndex);
    S.WriteValue<int32_t>(m->Colour);
    m->CommandList.Store(S);
  }
  const uint8_t set[2] = {uint8_t(ReservedForTransport & 0xFF), uint8_t(ReservedForTransport >> 8)};
  S.WriteLen(set, sizeof set);
}

// Items holds unique_ptrs, so a macro keeps its address when others are inserted; the pointer dies
// with its macro.
tMacroRec* tMacrosList::Macro(int Index) const {
  return Index >= 0 && Index < Count() ? Items[size_t(Index)].get() : nullptr;
}

tMacroRec* tMacrosList::CreateItem(int AfterIndex) {
  // In an empty list any index from 0 up becomes -1, and the new macro goes to position 0.
  if (AfterIndex >= Count()) AfterIndex = Count() - 1;
  auto m = std::make_unique<tMacroRec>();
  uint16_t highest = 0;
  for (const auto& o : Items) highest = std::max(highest, o->ID);
  m->ID = uint16_t(highest + 1);
  m->SetName("macro " + std::to_string(m->ID));
  m->Colour = kDefaultMacroColour;
  tMacroRec* made = m.get();
  Items.insert(Items.begin() + std::ptrdiff_t(AfterIndex + 1), std::move(m));
  // Keeps RecallIndex on the same macro: with 3 recalled, an insert after 1 moves that macro to 4,
  // while an insert after 3 leaves it.
  if (AfterIndex < RecallIndex) ++RecallIndex;
  return made;
}

int tMacrosList::FindAssignedMacro(uint8_t Kind, uint8_t Number) const {
  for (int i = 0; i < Count(); ++i)
    if (Items[size_t(i)]->AssignedType == Kind && Items[size_t(i)]->AssignedIndex == Number) return i;
  return -1;
}

std::string tMacrosList::GetAssignedString(const tMacroRec& Macro) {
  const int index = Macro.AssignedIndex, n = index + 1;
  const bool all = index == 1;
  std::string t;
  switch (Macro.AssignedType) {
    case 1: t = "GPI " + std::to_string(n) + " on"; break;
    case 2: t = "GPI " + std::to_string(n) + " off"; break;
    case 3:
    case 4:
      // Number 23 reads "M3-4": bank and key are both shown counting from one.
      t = "M" + std::to_string(index / 10 + 1) + "-" + std::to_string(index % 10 + 1) +
          (Macro.AssignedType == 3 ? " on" : " off");
      break;
    case 5: t = "F" + std::to_string(n) + " key"; break;
    case 7: t = index == 0 ? "prev" : "next"; break;
    case 8: t = index == 0 ? "audio mast A" : "audio mast B"; break;
    case 9: t = "OSC " + std::to_string(n) + " on"; break;
    case 10: t = "OSC " + std::to_string(n) + " off"; break;
    case 20: t = all ? "all faders up" : "any fader up"; break;
    case 40: t = all ? "all faders down" : "any fader down"; break;
    case 60: t = all ? "all mutes on" : "any mute on"; break;
    case 80: t = all ? "all mutes off" : "any mute off"; break;
    default:
      // Each kind from 128 to 143 is one MIDI channel, 1 to 16: kind 130 with index 4 reads "MIDI
      // 3 PC 5".
      if (Macro.AssignedType >= 128 && Macro.AssignedType <= 143)
        t = "MIDI " + std::to_string(Macro.AssignedType - 127) + " PC " + std::to_string(n);
      break;
  }
  return t.substr(0, 31);
}
