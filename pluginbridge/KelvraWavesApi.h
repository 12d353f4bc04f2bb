/* The boundary between the console program and the plug-in bridge library
   libKelvraWavesDLL.so: the two records the console hands to
   KelvraWavesOpen, the record its connection callback receives, and every
   export. Plain C, so that both sides read the same layout whatever builds
   them; the records are packed and their sizes pinned below.

   Texts: a short string keeps its stored form (a length byte and 255
   characters) and is passed by address; every other text goes as a pointer
   and a length in bytes (8-bit text as the console holds it, the adapter
   name and the logging texts as UTF-8). */
#ifndef KELVRAWAVES_API_H
#define KELVRAWAVES_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(KELVRAWAVES_BUILDING)
#define KELVRAWAVES_EXPORT __attribute__((visibility("default")))
#else
#define KELVRAWAVES_EXPORT
#endif

typedef uint8_t WavesShortString[256];

#pragma pack(push, 1)

typedef struct WavesConnectionSettings {
  int32_t WavesKeepAliveInterval;
  int32_t WavesConnectionTimeout;
  WavesShortString WavesMulticastGroup;
  int32_t WavesIPType;
  int32_t WavesMulticastPort;
  int32_t WavesTcpListenPort;
  int32_t WavesCommandSendTestInterval;
  int32_t WavesLogLevel;
  WavesShortString ConsoleProgramDirectory;
  WavesShortString ConsoleAppName;
  WavesShortString ConsoleDescription;
  uint8_t SimulateAudioNotification;
} WavesConnectionSettings;

typedef struct WavesConnectionStatusRec {
  char MachineName[128];
  char MirrorUUID[64];
  int32_t Status;
  int32_t Port;
  int32_t Reserved;
} WavesConnectionStatusRec;

/* One rack of the plug-in server; an empty entry holds Index -1, an empty
   Name, both channel indexes -1 and 0 elsewhere. */
typedef struct WavesRackEntry {
  int32_t Index;
  char Name[64];
  int32_t InputChannelIndex;
  int32_t InputChannelCount;
  int32_t InputFormat;
  int32_t OutputChannelIndex;
  int32_t OutputChannelCount;
  int32_t OutputFormat;
} WavesRackEntry;

typedef struct WavesRacksInfo {
  int32_t Count;
  WavesRackEntry Racks[64];
} WavesRacksInfo;

/* Names the console hands in: Count entries of a key and a name of up to
   64 characters (ending at its first NUL or filling all 64). */
typedef struct WavesNameEntry {
  int32_t Key;
  char Name[64];
} WavesNameEntry;

typedef struct WavesNameList {
  int32_t Count;
  WavesNameEntry Entries[1]; /* Count entries follow */
} WavesNameList;

/* Filled by KelvraWavesGetListOfSnapshots; entries after Count keep what
   the caller's record held. */
typedef struct WavesSnapshotList {
  int32_t Count;
  char Names[1000][64];
  int32_t Keys[1000];
} WavesSnapshotList;

#pragma pack(pop)

typedef void (*WavesBoolProc)(uint8_t value);
typedef void (*WavesIntProc)(int32_t value);
typedef void (*WavesRemoteOperationProc)(const int32_t* reasonAndParameter);
typedef void (*WavesRacksProc)(const WavesRacksInfo* racks);
typedef void (*WavesMirrorStatusProc)(const uint8_t* mirrorId, int32_t status, const uint8_t* statusName);
typedef void (*WavesTextProc)(const char* text);
typedef void (*WavesConnectionStatusProc)(const WavesConnectionStatusRec* status);
typedef void (*WavesCompletionProc)(int32_t requestType, const uint8_t* resultText, int32_t result);
typedef void (*WavesRacksInfoProc)(int32_t result, const WavesRacksInfo* racks);
typedef void (*WavesRackNameProc)(int32_t result, const uint8_t* name);
typedef void (*WavesMirrorUUIDProc)(const char* mirrorId64);
typedef void (*WavesLogProc)(void);

/* 21 procedure slots, each one native code pointer; any may be null. */
typedef struct WavesCallbackRecord {
  WavesBoolProc NotifySessionDirtyProc;
  WavesBoolProc NotifySnapshotDirtyProc;
  WavesRemoteOperationProc NotifyRemoteOperationProc;
  WavesIntProc NotifyProgressProc;
  WavesBoolProc NotifySGSStatusProc;
  WavesBoolProc NotifyAudioStatusProc;
  WavesIntProc NotifySyncStatusProc;
  WavesBoolProc NotifyIOBoxStatusProc;
  WavesBoolProc NotifyDAWStatusProc;
  WavesRacksProc NotifyRacksConfigChangedProc;
  WavesMirrorStatusProc NotifyMirrorStatusProc;
  WavesIntProc NotifyMirrorProgressProc;
  WavesIntProc NotifyTouchAndTurnControlOwnershipProc;
  WavesTextProc NotifyInventoryChangedProc;
  WavesTextProc NotifyReadyToProcessAudioProc;
  WavesConnectionStatusProc NotifyConnectionStatusProc;
  WavesCompletionProc CompletionProc;
  WavesRacksInfoProc RacksInfoProc;
  WavesRackNameProc RackNameProc;
  WavesMirrorUUIDProc NotifyMirrorUUIDProc;
  WavesLogProc LogProc;
} WavesCallbackRecord;

#ifdef __cplusplus
static_assert(sizeof(WavesConnectionSettings) == 1053, "settings record size");
static_assert(sizeof(WavesConnectionStatusRec) == 204, "status record size");
static_assert(sizeof(WavesCallbackRecord) == 21 * sizeof(void*), "callback record size");
static_assert(sizeof(WavesRackEntry) == 92, "rack entry size");
static_assert(sizeof(WavesRacksInfo) == 5892, "racks record size");
static_assert(sizeof(WavesNameEntry) == 68, "name entry size");
static_assert(sizeof(WavesSnapshotList) == 68004, "snapshot list size");
#endif

/* Lifecycle. */
KELVRAWAVES_EXPORT int32_t KelvraWavesOpen(const char* adapterName, int32_t adapterNameLength,
                                           const uint8_t* sessionPath, uint8_t logSwitch,
                                           const WavesConnectionSettings* settings,
                                           const WavesCallbackRecord* callbacks);
KELVRAWAVES_EXPORT int32_t KelvraWavesClose(void);

/* Console state. */
KELVRAWAVES_EXPORT int32_t KelvraWavesSetOperationMode(int32_t mode);
KELVRAWAVES_EXPORT int32_t KelvraWavesSetTempo(int32_t tempo);

/* Sessions. */
KELVRAWAVES_EXPORT int32_t KelvraWavesLoadSession(const char* name, int32_t nameLength, uint8_t forceLoad);
KELVRAWAVES_EXPORT int32_t KelvraWavesSaveSession(const char* name, int32_t nameLength, uint8_t flag);
KELVRAWAVES_EXPORT int32_t KelvraWavesNewSession(void);
KELVRAWAVES_EXPORT int32_t KelvraWavesRenameSession(const char* oldName, int32_t oldNameLength, const char* newName,
                                                    int32_t newNameLength);
KELVRAWAVES_EXPORT int32_t KelvraWavesDeleteSession(const char* name, int32_t nameLength);

/* Snapshots. */
KELVRAWAVES_EXPORT int32_t KelvraWavesStoreSnapshot(void);
KELVRAWAVES_EXPORT int32_t KelvraWavesStoreSnapshotAs(const WavesNameList* names);
KELVRAWAVES_EXPORT int32_t KelvraWavesRecallSnapshot(int32_t index);
KELVRAWAVES_EXPORT int32_t KelvraWavesSetSnapshotName(const WavesNameList* names);
KELVRAWAVES_EXPORT int32_t KelvraWavesInsertSnapshot(int32_t index, const char* name, int32_t nameLength);
KELVRAWAVES_EXPORT int32_t KelvraWavesDuplicateSnapshot(int32_t index);
KELVRAWAVES_EXPORT int32_t KelvraWavesDeleteSnapshot(int32_t count, const int32_t* keys);
KELVRAWAVES_EXPORT int32_t KelvraWavesMoveSnapshot(int32_t fromIndex, int32_t toIndex);
KELVRAWAVES_EXPORT int32_t KelvraWavesHighlightSnapshot(int32_t index);
KELVRAWAVES_EXPORT int32_t KelvraWavesGetListOfSnapshots(WavesSnapshotList* list);
KELVRAWAVES_EXPORT int32_t KelvraWavesGetSnapshotName(int32_t index);

/* Racks. */
KELVRAWAVES_EXPORT int32_t KelvraWavesGetRacksInfo(int32_t rack, void* unused);
KELVRAWAVES_EXPORT int32_t KelvraWavesGetRackName(int32_t rack, char* name, int32_t nameCapacity);
KELVRAWAVES_EXPORT int32_t KelvraWavesSetRackName(int32_t rack, const char* name, int32_t nameLength);
KELVRAWAVES_EXPORT int32_t KelvraWavesShowRack(int32_t rack);

/* Touch and turn. */
KELVRAWAVES_EXPORT int32_t KelvraWavesChangeControllerValue(int32_t change);
KELVRAWAVES_EXPORT int32_t KelvraWavesSwitchControllerValue(uint8_t pressed);
KELVRAWAVES_EXPORT int32_t KelvraWavesOwnTouchAndTurnControl(void);

/* Mirroring. */
KELVRAWAVES_EXPORT int32_t KelvraWavesGetMirrorUUID(char* mirrorId64);
KELVRAWAVES_EXPORT int32_t KelvraWavesAddMirror(const uint8_t* mirrorId);
KELVRAWAVES_EXPORT int32_t KelvraWavesRemoveMirror(const uint8_t* mirrorId);
KELVRAWAVES_EXPORT int32_t KelvraWavesSessionTransferForMirror(const uint8_t* mirrorId);

/* Result texts: fills the caller's short string. */
KELVRAWAVES_EXPORT void KelvraWavesResultAsString(int32_t result, uint8_t* text);

/* Logging. */
KELVRAWAVES_EXPORT void WavesLogging(int32_t level, const char* text, int32_t textLength, uint8_t unused);
KELVRAWAVES_EXPORT void EnableWavesOSCLogging(const char* folder, int32_t folderLength, const char* programName,
                                              int32_t programNameLength);
KELVRAWAVES_EXPORT void DisableWavesOSCLogging(void);

#ifdef __cplusplus
}
#endif

#endif
