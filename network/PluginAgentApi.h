/* The legacy plug-in agent library as the console binds it: its callback
   table (20 procedures, each given the agent's context first) and the
   entries the console resolves by name. Plain C, so that an agent built
   apart reads the same layout. The agent's file version is the text it
   exports as "FileVersion" ("9.5.0.0"); an agent without it counts as 0.0. */
#ifndef PLUGIN_AGENT_API_H
#define PLUGIN_AGENT_API_H

#include <stdint.h>

#include "pluginbridge/KelvraWavesApi.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*AgentIntProc)(void* context, int32_t value);
typedef void (*AgentTwoIntProc)(void* context, int32_t first, int32_t second);
typedef void (*AgentVoidProc)(void* context);
typedef void (*AgentTextIntProc)(void* context, const char* address, int32_t value);
typedef void (*AgentRacksProc)(void* context, const WavesRacksInfo* racks);
typedef void (*AgentConnectionProc)(void* context, const WavesConnectionStatusRec* status);

typedef struct AgentCallbackTable {
  AgentIntProc Progress;
  AgentIntProc Completion;
  AgentTwoIntProc Dirty;
  AgentIntProc SessionLoaded;
  AgentTwoIntProc Recovery;
  AgentIntProc AudioStatus;
  AgentIntProc IOBoxStatus;
  AgentIntProc SyncStatus;
  AgentIntProc SGSStatus;
  AgentVoidProc CloseConsole;
  AgentVoidProc NeedsAttention;
  AgentIntProc ImportSession;
  AgentTextIntProc SessionRequireSync;
  AgentTextIntProc MirrorStatus;
  AgentIntProc DAWStatus;
  AgentRacksProc RacksChanged;
  AgentConnectionProc ConnectionStatus;
  AgentVoidProc TempoRequest;
  void* Unused;
  AgentIntProc TouchTurnOwnership;
} AgentCallbackTable;

typedef int32_t (*RMRQueryInterfaceVersionFn)(void);
typedef int32_t (*RMRInitExFn)(int32_t* handle, const AgentCallbackTable* callbacks, uintptr_t window, int32_t ten,
                               const char* sessionName, int32_t size, const char* wavesFolder, const char* maker,
                               const char* model, const char* identity, const char* empty, const char* adapter,
                               int32_t networkKind);
typedef int32_t (*RMRReleaseFn)(int32_t handle);
typedef int32_t (*RMRSaveSessionFn)(int32_t handle, const char* name);
typedef int32_t (*RMRLoadSessionEXFn)(int32_t handle, const char* name, int32_t force);

#ifdef __cplusplus
}
#endif

#endif
