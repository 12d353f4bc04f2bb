/*
 * Keeps the latest value of changed controllers in memory and saves them, behind a check record,
 * to two files in turn, so that a restart can bring them back. Detect picks the file and has to
 * run before RecoverControllers, which reads the one named by RecoveryFilename. UpdateController
 * collects changes, StoreControllers writes them and sends the save's sequence number to the
 * engine host, and ClearSaved drops records up to a given change. Controllers and records are
 * linked by NVRaddress, a one-based position in ControllersChanged where 0 means none.
 */
#include "console/sessions/EngineNVRAM.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

#include "core/lib/ByteOrder.h"
#include "core/lib/KXStream.h"
#include "core/lib/Log.h"
#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/Module.h"
#include "core/model/RTControl.h"
#include "core/engine/AudioEngine.h"
#include "platform/sys/Streams.h"
#include "platform/sys/Sys.h"

tNVRManager NVRManager;

namespace {
constexpr char kSignature[] = "Kelvra ";
constexpr int kSignatureLength = 7;
constexpr uint16_t kMaxSequence = 32767;
constexpr size_t kGrowBy = 65536;
// Engine message 0x00FF: the label of the engine host's next save.
constexpr uint16_t kRecoveryLabelMessage = 0x00FF;
// A change mark that tells the output path the value came from recovery.
constexpr uint16_t kRecoveredChange = 8;
constexpr long kDaySeconds = 24 * 60 * 60;

std::vector<uint8_t> ReadWholeFile(const std::string& f) {
  // A file that cannot be opened gives an empty vector, which callers catch through its size.
  std::ifstream in(f, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Days since the epoch of a civil date (proleptic Gregorian), for the
// "within a day" test without time-zone games.
long DaysFromCivil(int y, unsigned m, unsigned d) {
  // The year is counted from March, so that a leap day falls at its end. For 1 January 1970, y
  // becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 is 0.
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + long(doe) - 719468;
}
}  // namespace

std::string RecoveryFileA() { return ConsoleFolder + "/_recoveryA.dat"; }
std::string RecoveryFileB() { return ConsoleFolder + "/_recoveryB.dat"; }

tNVRManager::tNVRManager() {
  CheckRecord.Signature = kSignature;
  CheckRecord.SequenceID = 0;
  // Stamping raises the sequence number from 0 to 1, the lowest that IsValidCheckRecord accepts.
  StampCheckRecord();
  ControllersChanged.resize(kGrowBy);
}

std::vector<uint8_t> tNVRManager::CheckToBytes(const tNVRCheckRec& r) {
  // The layout is a length byte, seven signature bytes padded with zeros and eight 16-bit words,
  // 24 bytes in all. CheckFromBytes reads the same offsets.
  std::vector<uint8_t> v;
  v.push_back(uint8_t(std::min<size_t>(r.Signature.size(), kSignatureLength)));
  for (int i = 0; i < kSignatureLength; ++i) v.push_back(i < int(r.Signature.size()) ? uint8_t(r.Signature[size_t(i)]) : 0);
  for (uint16_t x : {r.Year, r.Month, r.Day, r.Hour, r.Min, r.Sec, r.SequenceID, r.CurrentSnapshotIndex}) AppendU16(v, x);
  return v;
}

tNVRCheckRec tNVRManager::CheckFromBytes(const uint8_t* b) {
  tNVRCheckRec r;
  // The stored length is capped at the field's seven bytes, so a damaged length byte cannot pull
  // the date into the signature.
  const size_t n = std::min<size_t>(b[0], kSignatureLength);
  r.Signature.assign(reinterpret_cast<const char*>(b + 1), n);
  r.Year = GetU16(b + 8);
  r.Month = GetU16(b + 10);
  r.Day = GetU16(b + 12);
  r.Hour = GetU16(b + 14);
  r.Min = GetU16(b + 16);
  r.Sec = GetU16(b + 18);
  r.SequenceID = GetU16(b + 20);
  r.CurrentSnapshotIndex = GetU16(b + 22);
  return r;
}

bool tNVRManager::IsValidCheckRecord(const tNVRCheckRec& r, std::time_t Now) {
  if (r.SequenceID < 1 || r.SequenceID > kMaxSequence) return false;
  if (r.Signature != kSignature) return false;
  if (r.Month < 1 || r.Month > 12 || r.Day < 1 || r.Day > 31 || r.Hour > 23 || r.Min > 59 || r.Sec > 59)
    return false;
  std::tm now{};
  localtime_r(&Now, &now);
  // Both times are local wall-clock times turned into seconds in the same way. A record 47 hours
  // and 59 minutes old is one whole day apart and passes; at 48 hours it fails.
  const long a = DaysFromCivil(r.Year, r.Month, r.Day) * kDaySeconds + r.Hour * 3600 + r.Min * 60 + r.Sec;
  const long b = DaysFromCivil(now.tm_year + 1900, unsigned(now.tm_mon + 1), unsigned(now.tm_mday)) * kDaySeconds +
                 now.tm_hour * 3600 + now.tm_min * 60 + now.tm_sec;
  // Whole days apart: 0 or 1 in either direction.
  const long days = (a > b ? a - b : b - a) / kDaySeconds;
  return days <= 1;
}

void tNVRManager::StampCheckRecord() {
  const std::time_t t = std::time(nullptr);
  std::tm lt{};
  localtime_r(&t, &lt);
  CheckRecord.Year = uint16_t(lt.tm_year + 1900);
  CheckRecord.Month = uint16_t(lt.tm_mon + 1);
  CheckRecord.Day = uint16_t(lt.tm_mday);
  CheckRecord.Hour = uint16_t(lt.tm_hour);
  CheckRecord.Min = uint16_t(lt.tm_min);
  // A leap second can give 60, which IsValidCheckRecord would reject.
  CheckRecord.Sec = uint16_t(std::min(lt.tm_sec, 59));
  // After 32767 comes 1, because 0 marks an invalid record.
  CheckRecord.SequenceID = CheckRecord.SequenceID >= kMaxSequence ? 1 : uint16_t(CheckRecord.SequenceID + 1);
}

void tNVRManager::SwitchFile() {
  // Any name other than file A's, including the empty one at the start, leads to file A; from A it
  // goes to B.
  RecoveryFilename = sys::ExtractFileName(RecoveryFilename) != "_recoveryA.dat" ? RecoveryFileA() : RecoveryFileB();
}

tNVRCheckRec tNVRManager::ReadCheckRecord(const std::string& File) const {
  // A missing or short file leaves these bytes zero, so the record comes back with sequence 0 and
  // fails the validity check.
  uint8_t b[tNVRCheckRec::kStoredSize] = {};
  const std::vector<uint8_t> bytes = ReadWholeFile(File);
  if (bytes.size() >= sizeof b) std::memcpy(b, bytes.data(), sizeof b);
  return CheckFromBytes(b);
}

void tNVRManager::Log(const std::string& Text) const {
  if (LogRecovery && MessageProc) MessageProc(Text);
}

void tNVRManager::Detect(int RecoveryState) {
  const std::time_t now = std::time(nullptr);
  SwitchFile();
  const tNVRCheckRec a = ReadCheckRecord(RecoveryFilename);
  const bool validA = IsValidCheckRecord(a, now);
  Log("A recovery = " + std::to_string(a.SequenceID));
  tNVRCheckRec chosen = a;
  bool valid = validA;
  // A valid first file whose number equals a non-zero RecoveryState wins at once, without a look
  // at the dates. Otherwise the second file gets the same test, and only then does the later time
  // stamp decide.
  if (!(validA && RecoveryState != 0 && RecoveryState == a.SequenceID)) {
    SwitchFile();
    const tNVRCheckRec b = ReadCheckRecord(RecoveryFilename);
    const bool validB = IsValidCheckRecord(b, now);
    Log("B recovery = " + std::to_string(b.SequenceID));
    if (validB && RecoveryState != 0 && RecoveryState == b.SequenceID) {
      chosen = b;
      valid = true;
    } else {
      // Packs the date from year down to second into one number, so that a plain comparison is
      // chronological. An invalid record counts as 0 and cannot win.
      auto stamp = [](const tNVRCheckRec& r, bool ok) -> uint64_t {
        if (!ok) return 0;
        return uint64_t(r.Year) << 40 | uint64_t(r.Month) << 32 | uint64_t(r.Day) << 24 | uint64_t(r.Hour) << 16 |
               uint64_t(r.Min) << 8 | r.Sec;
      };
      const uint64_t ta = stamp(a, validA), tb = stamp(b, validB);
      // Equal stamps go to the second file. If neither file is valid, both stamps are 0 and the
      // first is taken with valid false.
      if (tb != 0 && tb >= ta) {
        chosen = b;
        valid = validB;
      } else {
        // The name moved on to the second file above, so it has to go back for RecoverControllers
        // to read the chosen one.
        SwitchFile();
        chosen = a;
        valid = validA;
      }
    }
  }
  Recovery = valid;
  if (valid) {
    Log("Recovering sequence " + std::to_string(chosen.SequenceID));
    // Which of the two files came back, and whether the host's label chose
    // it, belongs in the log whatever the display shows.
    LogLine("recovering sequence " + std::to_string(chosen.SequenceID) + " from " +
            sys::ExtractFileName(RecoveryFilename) + (chosen.SequenceID == RecoveryState ? " (the host's label)" : ""));
    CheckRecord.CurrentSnapshotIndex = chosen.CurrentSnapshotIndex;
  }
  // Labels stay unique across runs: this run goes on after the larger of
  // the two files' numbers, so the host never holds two saves of one label.
  auto inRange = [](uint16_t n) { return n <= kMaxSequence ? n : uint16_t(0); };
  // Numbers 41 and 42 make top 42, and the next save is stamped 43. A number above 32767 counts as
  // 0. File B is read here because the first test may have skipped it.
  const uint16_t top = std::max(inRange(a.SequenceID), inRange(ReadCheckRecord(RecoveryFileB()).SequenceID));
  if (top >= CheckRecord.SequenceID) CheckRecord.SequenceID = top;
  Detected = true;
}

void tNVRManager::Start() { NextNVRAddress = 0; }

void tNVRManager::ClearRecovery() { ClearSaved(UINT64_MAX); }

void tNVRManager::EndRecovery() {
  Recovery = false;
  // Marks the record as changed so that the recovered values Keep has stored reach the next file
  // even if no control moves.
  ChangedSinceWrite = true;
}

void tNVRManager::ClearSaved(uint64_t Mark) {
  // Records changed after the mark are kept, closed up in their order; the
  // controllers follow their records to the new places.
  std::vector<uint32_t> moved(size_t(NextNVRAddress) + 1, 0);
  uint32_t kept = 0;
  for (uint32_t i = 0; i < NextNVRAddress; ++i) {
    if (ControllersChanged[i].Change <= Mark) continue;
    ControllersChanged[kept] = ControllersChanged[i];
    moved[i + 1] = ++kept;
  }
  // The old count is needed to check addresses below, after NextNVRAddress has been lowered.
  const uint32_t count = NextNVRAddress;
  Start();
  NextNVRAddress = kept;
  if (TheConsole)
    TheConsole->ForEachModule([&moved, count](tModule* m) {
      // An address left as it was could point at another controller's record after the closing up,
      // and UpdateController would then overwrite that one.
      for (int32_t i = 0; i < m->Count(); ++i)
        if (tController* c = m->Controller(i)) c->NVRaddress = c->NVRaddress <= count ? moved[c->NVRaddress] : 0;
    });
  Recovery = false;
  ChangedSinceWrite = true;
}

void tNVRManager::UpdateController(tController* aController) {
  ChangedSinceWrite = true;
  ++ChangeCount;
  // A controller that already has a record is updated in place, so it takes one record however
  // often it moves. The new change number protects it from a ClearSaved whose mark was taken
  // earlier.
  if (aController->NVRaddress != 0 && aController->NVRaddress <= NextNVRAddress) {
    ControllersChanged[aController->NVRaddress - 1].Value = aController->OutputValue;
    ControllersChanged[aController->NVRaddress - 1].Change = ChangeCount;
    return;
  }
  try {
    if (NextNVRAddress == ControllersChanged.size()) ControllersChanged.resize(ControllersChanged.size() + kGrowBy);
    ControllersChanged[NextNVRAddress] = {aController->ID, aController->OutputValue, ChangeCount};
    // Counting up before the address is taken makes it one-based: the record at index 0 gets
    // address 1.
    ++NextNVRAddress;
    aController->NVRaddress = NextNVRAddress;
  } catch (const std::exception&) {
    if (MessageProc) MessageProc("NVRManager update error");
  }
}

void tNVRManager::UpdateSnapshotIndex(uint16_t anIndex) {
  // An index given before Detect has run is dropped. The index alone does not set
  // ChangedSinceWrite, so it goes out with the next save that something else causes.
  if (Detected) CheckRecord.CurrentSnapshotIndex = anIndex;
}

void tNVRManager::StoreControllers() {
  if (!ChangedSinceWrite) return;
  StampCheckRecord();
  // Switching before writing sends the save to the other file, so the first save after Detect
  // leaves the file just recovered from in place.
  SwitchFile();
  std::vector<uint8_t> bytes = CheckToBytes(CheckRecord);
  bytes.reserve(bytes.size() + NextNVRAddress * tNVRControllerRec::kStoredSize);
  for (uint32_t i = 0; i < NextNVRAddress; ++i) {
    const tNVRControllerRec& r = ControllersChanged[i];
    const tControlID& id = r.ControlID;
    // Five ID bytes and three zeros put the value at offset 8, where RecoverControllers reads it.
    // Ten records make 24 + 10 * 12 = 144 bytes.
    for (uint8_t x : {id.Parameter, id.Module, id.Band, id.Channel, id.ChannelType, uint8_t(0), uint8_t(0), uint8_t(0)})
      bytes.push_back(x);
    AppendFloat(bytes, r.Value);
  }
  try {
    // A new file beside the old one that replaces it when all is on disk.
    sys::ReplaceFileContents(RecoveryFilename, bytes.data(), int64_t(bytes.size()));
  } catch (const std::exception& e) {
    if (MessageProc) MessageProc(std::string("Recovery file not saved: ") + e.what());
    return;
  }
  Log("Recovery file " + RecoveryFilename + " saved");
  // The host learns the number only once the file is on disk. A failed write returns above with
  // ChangedSinceWrite still set, so the next call tries again.
  SendSequence();
  ChangedSinceWrite = false;
}

void tNVRManager::SendSequence() {
  tEngineHeader h{};
  Engine_SetID(kRecoveryLabelMessage, h);
  Engine_SendIDValue(h, CheckRecord.SequenceID);
  Log("Recovery Saved sequence " + std::to_string(CheckRecord.SequenceID));
}

// Takes the value as an argument because the controller has not been set to it yet;
// UpdateController would store the current OutputValue instead.
void tNVRManager::Keep(tController* aController, float Value) {
  if (NextNVRAddress == ControllersChanged.size()) ControllersChanged.resize(ControllersChanged.size() + kGrowBy);
  if (aController->NVRaddress != 0 && aController->NVRaddress <= NextNVRAddress) {
    ControllersChanged[aController->NVRaddress - 1] = {aController->ID, Value, ++ChangeCount};
    return;
  }
  ControllersChanged[NextNVRAddress] = {aController->ID, Value, ++ChangeCount};
  aController->NVRaddress = ++NextNVRAddress;
}

void tNVRManager::RecoverControllers() {
  Start();
  if (!TheConsole || !sys::FileExists(RecoveryFilename)) return;
  try {
    const std::vector<uint8_t> bytes = ReadWholeFile(RecoveryFilename);
    if (bytes.size() < size_t(tNVRCheckRec::kStoredSize)) return;
    // The file is checked again here since it is read anew, and nothing is applied if it no longer
    // passes.
    if (!IsValidCheckRecord(CheckFromBytes(bytes.data()), std::time(nullptr))) return;
    // The division rounds down, so an incomplete record at the end of the file is left out.
    const size_t n = (bytes.size() - tNVRCheckRec::kStoredSize) / tNVRControllerRec::kStoredSize;
    for (size_t i = 0; i < n; ++i) {
      const uint8_t* p = bytes.data() + tNVRCheckRec::kStoredSize + i * tNVRControllerRec::kStoredSize;
      const tControlID id = tControlID::FromBytes(p);
      const float value = GetFloat(p + 8);
      tController* c = TheConsole->FindControllerID(id);
      // A stored ID that the present console does not have is skipped, and the remaining records
      // still come back.
      if (!c) continue;
      // What comes back stays in the record: a second crash before a
      // session file holds it would otherwise lose it.
      Keep(c, value);
      if (c->NextValue != value) {
        // Set before SetFromSurface so that the mark is already there when the value is passed on.
        c->Changes |= kRecoveredChange;
        c->SetFromSurface(false, value);
      }
    }
  } catch (const std::exception&) {
    if (MessageProc) MessageProc("NVRManager recovery error");
  }
}

void tNVRManager::Stop() {
  // The next StampCheckRecord starts again at 1. With the files deleted, a later Detect reads
  // zeroed check records and finds nothing to recover.
  CheckRecord.SequenceID = 0;
  const std::string other = sys::ExtractFileName(RecoveryFilename) == "_recoveryA.dat" ? RecoveryFileB() : RecoveryFileA();
  if (!RecoveryFilename.empty() && sys::FileExists(RecoveryFilename)) sys::DeleteFile(RecoveryFilename);
  if (sys::FileExists(other)) sys::DeleteFile(other);
}
