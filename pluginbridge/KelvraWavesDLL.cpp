#define KELVRAWAVES_BUILDING 1
#include "pluginbridge/KelvraWavesApi.h"

#include <cstring>
#include <string>

#include "pluginbridge/WavesBridge.h"
#include "pluginbridge/WavesLog.h"

// The exports. Until the commands of the plug-in link are built, an
// operation with a server connected hands nothing on and gives 6, whose
// text says "Not Implemented"; with none connected 6 is its answer anyway.

using namespace wavesbridge;

namespace {

std::string Text(const char* p, int32_t n) { return p && n > 0 ? std::string(p, static_cast<size_t>(n)) : std::string(); }

std::string ResultText(int32_t code) {
  switch (code) {
    case 0: return "Waves Command Succeeded";
    case 1: return "Waves Failure. General Failure";
    case 2: return "Waves Failure. Invalid Track ID";
    case 3: return "Waves Failure. Invalid Control";
    case 4: return "Waves Failure. Not Supported";
    case 5: return "Waves Failure. Out Of Range";
    case 6: return "Waves Failure. Not Implemented";
    case 7: return "Waves Failure. Load Session Failed";
    case 8: return "Waves Failure. Tried To Load Same Session";
    case 9: return "Waves Failure. Invalid Data";
    case 10: return "Waves Mirror Failure. Wrong UUID";
    case 11: return "Waves Mirror Failure. Offline";
    case 12: return "Waves Mirror Failure. Incompatible";
    case 13: return "Waves Mirror Failure. Mot Connected";
    case 14: return "Waves Mirror Failure. Not Inited";
    case 15: return "Waves Mirror Failure. Disconnected";
    case 16: return "Waves Mirror Failure. In Transaction";
    case 17: return "Waves Mirror Failure. Host Session Is Dirty";
    case 18: return "Waves Mirror Failure. My Host Session Is Dirty";
    case 19: return "Waves Mirror Failure. Tracks Config Mismatch";
    case 20: return "Waves Mirror Failure. Enter Transaction Failed";
    case 21: return "Waves Mirror Failure. Leave Transaction Failed";
    case 22: return "Waves Already Mirrored";
    case 23: return "Waves Already Unmirrored";
    case 24: return "Waves Mirror Failure. Finally Not Mirrored";
    case 25: return "Waves Mirror Failure. Mirror Domain Size Exceeded";
    case 26: return "Waves Mirror Failure. Cant Sync Session As Mirrored";
    case 27: return "Waves Mirror Failure. Send Session Failed";
    case 28: return "Waves Mirror Failure. Load Session Failed";
    case 29: return "Waves Mirror Failure. Mirror Setup Procedure Failed";
    case 30: return "Mirroring Already Initiated By Other Host";
    case 31: return "Waves Mirror Failure. Load Session Save File Failure";
    case 32: return "Waves Mirror Failure. Send Session Save File Failure";
    case 33: return "Waves Mirror Failure. Send Session Open File Failure";
    case 34: return "Waves Mirror Failure. Send Session File Operation Failure";
    case 35: return "Waves Mirror Failure. Send Session File Path Failure";
    case 36: return "Waves Mirror Failure. Send Session Generic Rtp Failure";
    case 37: return "Waves Failure. System is Busy";
    case 39: return "Waves Failure. Session File Not Found";
    default: return std::to_string(code);
  }
}

// What every operation gives until its command is built.
int32_t NotHandedOn() { return 6; }

}  // namespace

extern "C" {

int32_t KelvraWavesOpen(const char* adapterName, int32_t adapterNameLength, const uint8_t*, uint8_t,
                        const WavesConnectionSettings* settings, const WavesCallbackRecord* callbacks) {
  return BridgeOpen(Text(adapterName, adapterNameLength), settings, callbacks);
}

int32_t KelvraWavesClose(void) { return BridgeClose(); }

int32_t KelvraWavesSetOperationMode(int32_t mode) {
  OperationMode = mode;
  return NotHandedOn();
}

int32_t KelvraWavesSetTempo(int32_t) { return NotHandedOn(); }
int32_t KelvraWavesLoadSession(const char*, int32_t, uint8_t) { return NotHandedOn(); }
int32_t KelvraWavesSaveSession(const char*, int32_t, uint8_t) { return NotHandedOn(); }
int32_t KelvraWavesNewSession(void) { return NotHandedOn(); }
int32_t KelvraWavesRenameSession(const char*, int32_t, const char*, int32_t) { return NotHandedOn(); }
int32_t KelvraWavesDeleteSession(const char*, int32_t) { return NotHandedOn(); }
int32_t KelvraWavesStoreSnapshot(void) { return NotHandedOn(); }
int32_t KelvraWavesStoreSnapshotAs(const WavesNameList*) { return NotHandedOn(); }
int32_t KelvraWavesRecallSnapshot(int32_t) { return NotHandedOn(); }
int32_t KelvraWavesSetSnapshotName(const WavesNameList*) { return NotHandedOn(); }
int32_t KelvraWavesInsertSnapshot(int32_t, const char*, int32_t) { return NotHandedOn(); }
int32_t KelvraWavesDuplicateSnapshot(int32_t) { return NotHandedOn(); }
int32_t KelvraWavesDeleteSnapshot(int32_t, const int32_t*) { return NotHandedOn(); }
int32_t KelvraWavesMoveSnapshot(int32_t, int32_t) { return NotHandedOn(); }
int32_t KelvraWavesHighlightSnapshot(int32_t) { return NotHandedOn(); }
int32_t KelvraWavesGetListOfSnapshots(WavesSnapshotList*) { return NotHandedOn(); }
int32_t KelvraWavesGetSnapshotName(int32_t) { return NotHandedOn(); }
int32_t KelvraWavesGetRacksInfo(int32_t, void*) { return NotHandedOn(); }
int32_t KelvraWavesGetRackName(int32_t, char*, int32_t) { return NotHandedOn(); }
int32_t KelvraWavesSetRackName(int32_t, const char*, int32_t) { return NotHandedOn(); }
int32_t KelvraWavesShowRack(int32_t) { return NotHandedOn(); }
int32_t KelvraWavesChangeControllerValue(int32_t) { return NotHandedOn(); }
int32_t KelvraWavesSwitchControllerValue(uint8_t) { return NotHandedOn(); }
int32_t KelvraWavesOwnTouchAndTurnControl(void) { return NotHandedOn(); }

int32_t KelvraWavesGetMirrorUUID(char*) { return GetMirrorUUID(); }

int32_t KelvraWavesAddMirror(const uint8_t*) { return NotHandedOn(); }
int32_t KelvraWavesRemoveMirror(const uint8_t*) { return NotHandedOn(); }
int32_t KelvraWavesSessionTransferForMirror(const uint8_t*) { return NotHandedOn(); }

void KelvraWavesResultAsString(int32_t result, uint8_t* text) {
  if (text) SetShortString(text, ResultText(result));
}

void WavesLogging(int32_t level, const char* text, int32_t textLength, uint8_t) {
  wavesbridge::WavesLogging(level, Text(text, textLength));
}

void EnableWavesOSCLogging(const char* folder, int32_t folderLength, const char* programName,
                           int32_t programNameLength) {
  wavesbridge::EnableWavesOSCLogging(Text(folder, folderLength), Text(programName, programNameLength));
}

void DisableWavesOSCLogging(void) { wavesbridge::DisableWavesOSCLogging(); }

}  // extern "C"
