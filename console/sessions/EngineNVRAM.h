// The crash-recovery store: every controller whose value changed since the
// console was built or the session last saved is recorded, and the record
// is written every storage interval to _recoveryA.dat and _recoveryB.dat
// in turn, each write labelled with a sequence number that is also sent to
// the engine host (engine message 0x00FF) so that its own store of engine
// messages carries the same label. After a crash the file whose label the
// host reports back is put onto the reloaded session's controllers.
//
// File: a 24-byte check record (signature, local date and time, sequence
// number, current snapshot index) then 12 bytes per controller (5-byte
// control ID, 3 zero bytes, f32 output value). Little-endian.
//
// One instance, NVRManager. GUI thread only.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "core/model/ControlID.h"

class tController;

struct tNVRCheckRec {
  static constexpr int kStoredSize = 24;
  std::string Signature;  // "Kelvra "
  uint16_t Year = 0, Month = 0, Day = 0, Hour = 0, Min = 0, Sec = 0;
  uint16_t SequenceID = 0;
  uint16_t CurrentSnapshotIndex = 0xFFFF;
};

struct tNVRControllerRec {
  static constexpr int kStoredSize = 12;
  tControlID ControlID;
  float Value = 0;
  // The store's change count at the record's latest change (not stored).
  uint64_t Change = 0;
};

class tNVRManager {
public:
  tNVRManager();

  // Chooses the recovery file at start-up: the valid file whose sequence
  // number equals the host's reported label, else the newer valid one.
  // RecoveryState: the label the engine host reported (0: none).
  void Detect(int RecoveryState);
  // Restarts the record count (a new console).
  void Start();
  // Ends recovery and empties the record; the next interval writes a file.
  void ClearRecovery();
  // The end of start-up: ends recovery; the record, with what recovery put
  // back, stays until a session file holding it is written.
  void EndRecovery();
  // The record's state when a session image is taken, and after that image
  // is on disk: only the records it holds (none changed since) leave.
  uint64_t ImageMark() const { return ChangeCount; }
  void ClearSaved(uint64_t Mark);
  void UpdateController(tController* aController);
  void UpdateSnapshotIndex(uint16_t anIndex);
  uint16_t RecoverSnapshotIndex() const { return CheckRecord.CurrentSnapshotIndex; }
  // Writes the other file when something changed since the last write,
  // then sends its sequence number to the engine host.
  void StoreControllers();
  // Puts the recorded values of the chosen file back onto the console.
  void RecoverControllers();
  // Orderly shut-down: both files go, so the next start recovers nothing.
  void Stop();

  // The check record's bytes and back (the stored form).
  static std::vector<uint8_t> CheckToBytes(const tNVRCheckRec& r);
  static tNVRCheckRec CheckFromBytes(const uint8_t* b);
  // Valid: sequence 1 to 32767, our signature, written within a day of Now.
  static bool IsValidCheckRecord(const tNVRCheckRec& r, std::time_t Now);

  bool Detected = false;
  bool Recovery = false;
  tNVRCheckRec CheckRecord;
  bool ChangedSinceWrite = false;
  uint32_t NextNVRAddress = 0;
  uint64_t ChangeCount = 0;  // changes recorded so far
  std::vector<tNVRControllerRec> ControllersChanged;
  std::string RecoveryFilename;
  // Recovery logging: the console ini "Logging" starts with "r".
  bool LogRecovery = false;

private:
  void StampCheckRecord();
  void Keep(tController* aController, float Value);
  void SwitchFile();
  tNVRCheckRec ReadCheckRecord(const std::string& File) const;
  void SendSequence();
  void Log(const std::string& Text) const;
};

extern tNVRManager NVRManager;

// The two files in the console folder.
std::string RecoveryFileA();
std::string RecoveryFileB();
