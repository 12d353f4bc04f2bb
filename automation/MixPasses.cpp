/*
 * Keeps the records of a session's mix passes, stores them in one of two stream forms, and ties
 * each record to a file named after the session and the pass number. OldFormat picks the form and
 * must be set before Load or Store, since the list routines and the item routines both branch on
 * it. Times are held as days since 30 December 1899 with the time of day as the fraction; the
 * older form packs them into a file date, so they pass through the two converters here. Deleting a
 * pass removes its record and its file together.
 */
#include "automation/MixPasses.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/lib/KXStream.h"
#include "core/model/ConsoleTypes.h"
#include "platform/sys/Sys.h"

std::unique_ptr<tMixPassList> MixPassList;
bool MixChanged = false;

namespace {
constexpr int kPassBlockSize = 40;
// A reader takes Number, Time and Parent from the block; the name comes
// from the short string after it.
constexpr int kPassFieldsSize = 12;
// The block keeps the name as memory held it: a length byte and what fits.
constexpr int kBlockNameAt = 12;
// 40 - 12 - 1 leaves room for 27 characters.
constexpr size_t kBlockNameChars = kPassBlockSize - kBlockNameAt - 1;
// The older format's block: Number and the save time as a file date.
constexpr int kOldPassBlockSize = 6;
// 30 December 1899 counted from 1 March of year 0.
constexpr int32_t kOriginFromMarchOfYear0 = 693899;

// Days from the date origin (30 December 1899) to a civil date.
int32_t DaysFromOrigin(int y, int m, int d) {
  // Counted in 400-year eras from 1 March of year 0 of the proleptic
  // calendar, then moved to the origin.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted first to land in the era below.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  // With March as month 0, the leap day falls at the year's end and one formula gives the days
  // before a month: March 0, April 155 / 5 = 31, May 308 / 5 = 61.
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 30 December 1899: era 4, year 299 of the era, day 304 of the year, so 584388 + 109511 -
  // 693899 = 0.
  return era * 146097 + doe - kOriginFromMarchOfYear0;
}

// A file date: the date in the high word (day, month, years since 1980),
// the time in the low word (two-second steps, minutes, hours). 0 for a
// date the word cannot hold.
double FileDateToDateTime(uint32_t FileDate) {
  const int day = int(FileDate >> 16 & 0x1F), month = int(FileDate >> 21 & 0x0F), year = int(FileDate >> 25) + 1980;
  const int sec = int(FileDate & 0x1F) * 2, min = int(FileDate >> 5 & 0x3F), hour = int(FileDate >> 11 & 0x1F);
  // The bit fields can hold more than a clock shows: five bits of two-second steps reach 62
  // seconds, six bits of minutes reach 63.
  if (day < 1 || day > 31 || month < 1 || month > 12 || hour > 23 || min > 59 || sec > 59) return 0;
  return DaysFromOrigin(year, month, day) + (hour * 3600 + min * 60 + sec) / 86400.0;
}

// Runs DaysFromOrigin backwards, with floor so that a time before the origin still splits into a
// whole day and a positive fraction.
uint32_t DateTimeToFileDate(double Time) {
  const auto days = int32_t(std::floor(Time));
  // Back from days to the civil date.
  const int32_t z = days + kOriginFromMarchOfYear0;
  const int era = (z >= 0 ? z : z - 146096) / 146097;
  const int doe = z - era * 146097;
  // The three corrections take out the leap days, so that the last day of a 4-, 100- or 400-year
  // span does not spill into the next year.
  const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March here. Day 306 gives mp 10, so m is 1 and d is 1: 1 January, for which
  // y below gains one year.
  const int mp = (5 * doy + 2) / 153;
  const int d = doy - (153 * mp + 2) / 5 + 1;
  const int m = mp + (mp < 10 ? 3 : -9);
  const int y = yoe + era * 400 + (m <= 2);
  // Seven bits hold the year, 1980 to 2107. The 0 returned otherwise has day 0, which
  // FileDateToDateTime turns back into time 0.
  if (y < 1980 || y > 2107) return 0;
  const auto secs = int(std::lround((Time - days) * 86400.0)) % 86400;
  // Odd seconds are lost: 13:45:31 is stored as step 15 and comes back as 13:45:30.
  return uint32_t(y - 1980) << 25 | uint32_t(m) << 21 | uint32_t(d) << 16 | uint32_t(secs / 3600) << 11 |
         uint32_t(secs / 60 % 60) << 5 | uint32_t(secs % 60 / 2);
}
}  // namespace

std::string MixPassFileName(const std::string& SessionFile, int Pass) {
  // A session name without a file part falls back to the last session's file.
  const std::string& base = sys::ExtractFileName(SessionFile).empty() ? LastSessionFile : SessionFile;
  const std::string ext = sys::ExtractFileExt(base);
  const std::string stem = base.substr(0, base.size() - ext.size());
  char tail[16];
  // Numbers from 1000 up get a tail of their own: pass 7 ends in ".007", pass 1003 in ".~03".
  if (Pass < 1000)
    std::snprintf(tail, sizeof tail, ".%03d", Pass);
  else
    std::snprintf(tail, sizeof tail, ".~%02d", Pass - 1000);
  return stem + tail;
}

tMixPassList::tMixPassList() : tKXObjectList<tMixPassRec>(16, "MixPassList") {}

tMixPassList::tMixPassList(tKXStream& S, bool OldFormat) : tMixPassList() {
  // Set before Load, which already reads by it; this-> is needed because the parameter hides the
  // field.
  this->OldFormat = OldFormat;
  Load(S);
}

void tMixPassList::Load(tKXStream& S) {
  tKXList::Load(S);
  if (OldFormat) {
    // The older form has one byte for the last number and nothing for the loaded pass, which
    // therefore becomes 0, none.
    LastMixNumber = S.ReadValue<uint8_t>();
    LastMixLoaded = 0;
    return;
  }
  LastMixNumber = S.ReadValue<uint16_t>();
  LastMixLoaded = S.ReadValue<uint16_t>();
}

void tMixPassList::Store(tKXStream& S) {
  tKXList::Store(S);
  if (OldFormat) {
    // Clamped because a plain cast would wrap: 300 is stored as 255, not as 44.
    S.WriteValue<uint8_t>(uint8_t(std::min<uint16_t>(LastMixNumber, 255)));
    return;
  }
  S.WriteValue<uint16_t>(LastMixNumber);
  S.WriteValue<uint16_t>(LastMixLoaded);
}

void* tMixPassList::LoadItem(tKXStream& S) {
  auto r = std::make_unique<tMixPassRec>();
  if (OldFormat) {
    std::array<uint8_t, kOldPassBlockSize> b{};
    S.ReadLen(b.data(), uint16_t(b.size()));
    r->Number = uint16_t(b[0] | b[1] << 8);
    r->Time = FileDateToDateTime(uint32_t(b[2]) | uint32_t(b[3]) << 8 | uint32_t(b[4]) << 16 | uint32_t(b[5]) << 24);
  } else {
    std::array<uint8_t, kPassFieldsSize> b{};
    S.ReadLen(b.data(), uint16_t(b.size()));
    r->Number = uint16_t(b[0] | b[1] << 8);
    uint64_t bits = 0;
    // Goes from the highest byte down, so the little-endian bytes build the value whatever the
    // machine's byte order; memcpy then keeps the exact bits of the double.
    for (int i = 7; i >= 0; --i) bits = bits << 8 | b[size_t(2 + i)];
    std::memcpy(&r->Time, &bits, sizeof bits);
    r->Parent = uint16_t(b[10] | b[11] << 8);
  }
  r->Name = S.StrRead().substr(0, kMaxMixPassName);
  // Assumed until CheckMixFiles looks for the file on disk.
  r->FilePresent = true;
  return r.release();
}

void tMixPassList::StoreItem(tKXStream& S, void* Item) {
  const auto* r = static_cast<const tMixPassRec*>(Item);
  const std::string name = r->Name.substr(0, kMaxMixPassName);
  if (OldFormat) {
    const uint32_t date = DateTimeToFileDate(r->Time);
    const std::array<uint8_t, kOldPassBlockSize> b = {uint8_t(r->Number), uint8_t(r->Number >> 8), uint8_t(date),
                                                      uint8_t(date >> 8), uint8_t(date >> 16), uint8_t(date >> 24)};
    S.WriteLen(b.data(), uint16_t(b.size()));
    S.StrWrite(name);
    return;
  }
  std::array<uint8_t, kPassBlockSize> b{};
  b[0] = uint8_t(r->Number);
  b[1] = uint8_t(r->Number >> 8);
  uint64_t bits;
  std::memcpy(&bits, &r->Time, sizeof bits);
  for (int i = 0; i < 8; ++i) b[size_t(2 + i)] = uint8_t(bits >> (8 * i));
  b[10] = uint8_t(r->Parent);
  b[11] = uint8_t(r->Parent >> 8);
  b[kBlockNameAt] = uint8_t(name.size());
  // The cut keeps the copy inside the block; the short string written after it carries the name in
  // full.
  std::copy_n(name.begin(), std::min(name.size(), kBlockNameChars), b.begin() + kBlockNameAt + 1);
  S.WriteLen(b.data(), uint16_t(b.size()));
  S.StrWrite(name);
}

tMixPassRec* tMixPassList::MixPass(int32_t Index) const {
  return Index >= 0 && Index < Count() ? Item(Index) : nullptr;
}

int32_t tMixPassList::IndexOfNumber(uint16_t Number) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Item(i)->Number == Number) return i;
  return -1;
}

void tMixPassList::CheckMixFiles(const std::string& SessionFile) {
  for (int32_t i = 0; i < Count(); ++i)
    Item(i)->FilePresent = sys::FileExists(MixPassFileName(SessionFile, Item(i)->Number));
}

std::string tMixPassList::GetMixPassLoadedName() const {
  if (LastMixLoaded == 0) return "";
  char number[8];
  // The remainder keeps the number at three digits, so pass 1003 shows as "003".
  std::snprintf(number, sizeof number, "%03d", int(LastMixLoaded) % 1000);
  // A loaded pass no longer in the list gives index -1, hence null, and the number stands alone.
  const tMixPassRec* r = MixPass(IndexOfNumber(LastMixLoaded));
  return r ? std::string(number) + " " + r->Name : std::string(number);
}

void tMixPassList::DeleteMixPass(int32_t Index, const std::string& SessionFile) {
  tMixPassRec* r = MixPass(Index);
  if (!r) return;
  // The file name is made first because the record is gone after FreeItem.
  const std::string file = MixPassFileName(SessionFile, r->Number);
  FreeItem(r);
  if (sys::FileExists(file)) sys::DeleteFile(file);
}

void tMixPassList::DeleteMixPasses(const std::string& SessionFile) {
  while (Count() > 0) DeleteMixPass(0, SessionFile);
  LastMixNumber = 0;
  LastMixLoaded = 0;
}
