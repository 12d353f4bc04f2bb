#include "automation/MixPasses.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "core/lib/KXStream.h"
#include "platform/sys/Sys.h"

std::unique_ptr<tMixPassList> MixPassList;
bool MixChanged = false;

namespace {
constexpr int kPassBlockSize = 40;
// A reader takes Number, Time and Parent from the block; the name comes
// from the short string after it.
constexpr int kPassFieldsSize = 12;
constexpr size_t kMaxPassName = 30;
// The block keeps the name as memory held it: a length byte and what fits.
constexpr int kBlockNameAt = 12;
constexpr size_t kBlockNameChars = kPassBlockSize - kBlockNameAt - 1;
}  // namespace

std::string MixPassFileName(const std::string& SessionFile, int Pass) {
  const std::string ext = sys::ExtractFileExt(SessionFile);
  const std::string stem = SessionFile.substr(0, SessionFile.size() - ext.size());
  char tail[16];
  if (Pass < 1000)
    std::snprintf(tail, sizeof tail, ".%03d", Pass);
  else
    std::snprintf(tail, sizeof tail, ".~%02d", Pass - 1000);
  return stem + tail;
}

tMixPassList::tMixPassList() : tKXObjectList<tMixPassRec>(16, "MixPassList") {}

tMixPassList::tMixPassList(tKXStream& S) : tMixPassList() { Load(S); }

void tMixPassList::Load(tKXStream& S) {
  tKXList::Load(S);
  LastMixNumber = S.ReadValue<uint16_t>();
  LastMixLoaded = S.ReadValue<uint16_t>();
}

void tMixPassList::Store(tKXStream& S) {
  tKXList::Store(S);
  S.WriteValue<uint16_t>(LastMixNumber);
  S.WriteValue<uint16_t>(LastMixLoaded);
}

void* tMixPassList::LoadItem(tKXStream& S) {
  std::array<uint8_t, kPassFieldsSize> b{};
  S.ReadLen(b.data(), uint16_t(b.size()));
  auto r = std::make_unique<tMixPassRec>();
  r->Number = uint16_t(b[0] | b[1] << 8);
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = bits << 8 | b[size_t(2 + i)];
  std::memcpy(&r->Time, &bits, sizeof bits);
  r->Parent = uint16_t(b[10] | b[11] << 8);
  r->Name = S.StrRead().substr(0, kMaxPassName);
  r->FilePresent = true;
  return r.release();
}

void tMixPassList::StoreItem(tKXStream& S, void* Item) {
  const auto* r = static_cast<const tMixPassRec*>(Item);
  std::array<uint8_t, kPassBlockSize> b{};
  b[0] = uint8_t(r->Number);
  b[1] = uint8_t(r->Number >> 8);
  uint64_t bits;
  std::memcpy(&bits, &r->Time, sizeof bits);
  for (int i = 0; i < 8; ++i) b[size_t(2 + i)] = uint8_t(bits >> (8 * i));
  b[10] = uint8_t(r->Parent);
  b[11] = uint8_t(r->Parent >> 8);
  const std::string name = r->Name.substr(0, kMaxPassName);
  b[kBlockNameAt] = uint8_t(name.size());
  std::copy_n(name.begin(), std::min(name.size(), kBlockNameChars), b.begin() + kBlockNameAt + 1);
  S.WriteLen(b.data(), uint16_t(b.size()));
  S.StrWrite(name);
}

tMixPassRec* tMixPassList::MixPass(int32_t Index) const {
  return Index >= 0 && Index < Count() ? Item(Index) : nullptr;
}

void tMixPassList::CheckMixFiles(const std::string& SessionFile) {
  for (int32_t i = 0; i < Count(); ++i) Item(i)->FilePresent = sys::FileExists(MixPassFileName(SessionFile, Item(i)->Number));
}
