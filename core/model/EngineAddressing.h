// Where the console's module types live in the audio engine, the limits of
// each console type, the pools of engine channels, the effects DSP resource
// map and the module gang table. Program-wide state, GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <string>
#include <vector>

#include "core/model/ControlID.h"
#include "core/engine/EngineHeader.h"
#include "core/model/ModelHooks.h"

class tModule;

uint8_t EngineModuleOfType(uint8_t ModuleType);
// The 4-bit section that goes into bits 12 to 15 of an engine header's band.
uint8_t EngineSectionOfGroup(uint8_t ChannelGroup);

int MaxChannelPaths(int ConsoleType);
int MaxBusses(int ConsoleType);
// Busses the console takes for itself beside its auxes and groups, as the
// structure counts its buss use.
constexpr int kConsoleOwnBusses = 4;
// The engine channels of the input pool (pool 0): no console has more input
// legs than these.
constexpr int kEngineInputChannels = 256;
int MaxMatrixSize(int ConsoleType);

// Engine channel pools 0 to 4.
constexpr int kEngineChannelPools = 5;
// Back to the state at program start (sizes, reservations, all else free).
void InitialiseEngineChannelPools();
int EngineChannelPoolSize(int Pool);
int EngineChannelsFree(int Pool);
// The channels marked used among the first Limit of a block of a pool's
// map (block 1 only in pools 0 and 4).
int EngineChannelsUsed(int Pool, int Block, int Limit);
// The Pivex processors' pool and the processors configured in its first
// block.
constexpr int kPivexChannelPool = 4;
constexpr int kPivexFirstBankProcessors = 128;
int FindFreeEngineChannels(int Pool, int Count, int Start);
void AllocateEngineChannels(int Pool, int First, int Count);
void ReleaseEngineChannels(int Pool, int First, int Count);

void ClearFXResources();
bool FXResourceUsed(int Resource);
int FindFreeFXResource(int Count, int EffectType, int StereoMode = 1);
void AllocateFXResource(int First, int Count);
void ReleaseFXResource(int First, int Count);

// Module gangs. A member list holds the modules of one type in one gang; it
// does not own them. Gang lists are never stored.
struct tModuleGangMembers {
  std::string Description;  // "ModuleGang" + type
  std::vector<tModule*> Modules;
};
// The member lists of one module type, one per gang in gang-index order;
// owned.
struct tModuleGangLists {
  std::string Description;  // "ModuleGangs " + type
  std::vector<tModuleGangMembers*> Gangs;
};
constexpr uint8_t kGangNotInUse = 255;
bool IsGangableModuleType(int ModuleType);
void InitialiseModuleGangs();
uint8_t GetFreeGangID();
uint8_t CreateModuleGang(uint8_t Gang);
void ReleaseModuleGang(uint8_t Gang);
void FreeModuleGangs();
// The gang's index in the member lists, or 255 when not in use.
uint8_t ModuleGangIndex(uint8_t Gang);
// The gang lists of a gangable module type, or nullptr.
tModuleGangLists* ModuleGangsOfType(int ModuleType);
// Gang scope: per channel group 1 to 24 the module types (bits 1 to 15)
// that gang.
uint16_t& ModuleGangScope(int ChannelGroup);

// The console-wide engine settings, sent after a console build and on a
// full resend. The audio sync source goes first, through the monitoring
// panels (ModelScreenHooks.SendAudioSyncSource: the source in force of the
// audio sync options); the rest follows from the console record.
struct tEngineSetting {
  tEngineHeader Header;
  uint32_t Value;
};
// The settings after the sync source, in sending order.
std::vector<tEngineSetting> GlobalEngineSettings();
void SendGlobalEngineSettings();

bool ControllerCopyAllowed(const tControlID& ID);

// (Information and warning boxes: ModelConsoleHooks.ShowInformation and
// ShowWarning.)
// "Maximum Solos in use" on the given screen, unless that box is showing.
void ShowMaximumSolosWarning(int Screen);
bool MaximumSolosWarningShowing();

// The 32 bits of a float as an integer: identifiers carried in values.
int32_t FloatBits(float Value);
float BitsFloat(int32_t Bits);
