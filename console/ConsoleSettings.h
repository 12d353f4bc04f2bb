// The console's own settings (not a session's): the run-mode flags fixed at
// start-up, and the keys of the console ini file's section named after the
// console, read once while the main form is created and partly written
// back at shut-down. Values whose owning panel is not part of the program
// yet are kept here, under their key names, for the panels to read.
//
// GUI thread only; set during start-up and read afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ini {
class TIniFile;
}

// ---- Run mode (fixed by the main form's creation) ----
extern int32_t OfflineMode;      // -1 offline run ("offline.ini", no argument); 0 otherwise
extern uint8_t NoSurface;        // 0 surface; 1 windowed, no surface; 2 no surface, full screen
extern bool LocalTransport;
extern bool NoSurfaceHardware;   // no surface port configured: input simulated from the screens
// The console runs as a redundant engine: a fader pod may stand on its first
// surface port (600/107 acts only then).
extern bool RedundantEngine;
extern bool OptocoreEnabled;
extern bool DualPSUMonitoring;
extern bool VorneAvailable;
// How many of the engine's Pellark processing channels the console may use.
extern int32_t VorneChannelCount;
// Why the program ends; 0 while running (see the exit states below).
extern uint16_t ExitState;
enum : uint16_t {
  esQuitToWindows = 108,
  esShutDown = 109,
  esRestart = 110,
  esUpdateSoftware = 111,
  esShutDownAll = 122,
};
// Set from the start of the program's units and from every console build
// until the changed-controller queue first runs empty; the flag itself is
// the engine layer's Initialising.

constexpr int kSurfaceCount = 3;  // work surfaces of this console
constexpr int kMaxStartupDelay = 300;  // seconds

struct tConsoleIniSettings {
  // Read in this order; "current" defaults are the values below.
  int SoftwareVersion = 0;
  int PreviousShutdown = 0;
  int StartupDelay = 0;
  std::string EngineIPAddress;
  int EngineComPort = 0;
  bool EngineUDP = false;
  int PhotonsEnabled = 3;
  int OptocoreVersion = 221;
  int OptocoreFibre1Speed = 1;  // stored less 1
  int OptocoreFibre2Speed = 1;
  bool OptocoreInputsExcluded = false;
  bool OptocoreDevices = true;
  bool EnableAFM = true;
  int InputChannelDelays = 128;
  int TransportFormDivider = 368;
  bool DynAutoActive = false;
  int OperatingLevel = 22;
  bool NoMeters = false;
  bool StreamMeters = true;
  int MeterBridgeTop = 15;
  bool Network = true;
  int OptocoreID = 0;
  int NetworkID = 0;
  std::string NetworkAdapterName;
  // "NetworkAllow": the peers' IPv4 addresses the console network accepts,
  // separated by commas or blanks; empty: any.
  std::vector<std::string> NetworkAllow;
  std::string WavesNetworkIDSuffix;
  int BussingMode = 1;
  int DefaultSampleRate = 48000;
  int SoftChannels = 0;
  std::string Logging;
  bool TimingEnabled = false;
  bool F1GeneratesError = false;
  std::string SessionFileName;
  int64_t SessionFileDate = 0;  // seconds since the epoch; 0 when the file is missing
  bool SaveOnExit = true;
  bool LoadStartup = true;
  bool SessionModified = false;
  bool DefaultPositions = false;
  int AutoSaveTime = 10;
  bool AutoSave = false;
  int RecoveryStorageInterval = 5;
  bool LoadClearsPresets = false;
  bool StatusIndicators = true;
  bool StatusAlerts = true;
  bool OversAlerts = false;
  // The cue modes indicator is shown.
  bool DisplayCueModes = false;
  int MessagePopupTime = 2;
  int ModulePopupTime = 5;
  int AutoCancelTime = 10;
  int AutoRevertLCDTime = 5;
  bool FaderTouchGate = true;
  bool BanksVertical = false;
  int SpillDirection = 1;
  std::string PresetsFileName;
  int MirroringMode = 0;
  bool DontMirrorAltInput = false;
  // Values in use for this run, and the values saved (changed by the options
  // panel, taking effect at the next start).
  bool WavesEnabled = false, SavedWavesEnabled = false;
  int WavesProtocol = 0, SavedWavesProtocol = 0;
  int WavesIPType = 2;
  bool WavesLoopbackDisabled = false;
  std::string WavesNetworkName;
  bool ShowFourierOptions = true;
  int InternalCardType = 1, SavedInternalCardType = 1;
  int FourierInterface = 0, SavedFourierInterface = 0;
  int FaderStartUp = 3, FaderStartDown = 1;
  int Backstop = 6, BackstopTrigger = 3;
  bool ExternalControlEnabled = false;
  bool MeyerSoundSpaceMapEnabled = true;
  bool HUIActiveSensing = false;
  int AllowMultipleOSC = 0;
  bool DisableMonoStereo = false;
  bool DontAssignMasterFader = false;
  bool BriefMuteDimsSpeakers = false;
  bool AuxToFadersIncludesSolo = false;
  bool AuxToFadersClearOnClose = false;
  bool JoinGroupsCancelOnClose = false;
  std::array<uint8_t, kSurfaceCount> LayersOmitted{};
  int MIDIports = 0;
  bool IgnoreGPIoff = false;
  bool MouseWheelTouchTurn = false;
  int SurfacesUsingLeftButtonTouch = 0;
  int MatrixInputsScreen = 0;
  bool EnableRemoteGUI = false;
  bool EnableChatTest = false;
  int VessikMessageRate = 2;
  int DanteMessageRate = 9;
  int DanteMessageInterval = 10;
  bool DanteTalliesExpected = false;
  bool ExternalChannelScreenEnableTouch = false;
  bool ToggleKCISyncSource = false;
  int WavesKeepAliveInterval = 3000;
  int WavesConnectionTimeout = 1000;
  std::string WavesMulticastGroup = "ff12::7776";
  int WavesMulticastPort = 40123;
  int WavesTcpListenPort = 667;
  int WavesLogLevel = 0;
  std::string WavesConsoleDescription;
  // The plug-in server's channel count is fixed.
  static constexpr int kWavesChannels = 64;
};
extern tConsoleIniSettings IniSettings;

// Reads the section into the settings, in the key order of the console ini
// file, and applies the run-mode effects (NoEngine, OptocoreEnabled,
// DualPSUMonitoring) and the derived values. consoleType picks the
// per-type defaults.
void ReadConsoleIni(ini::TIniFile& iniFile, const std::string& section, tConsoleIniSettings& s,
                    int consoleType);
// The session state that the save writes besides the settings.
struct tSessionIniState {
  std::string SessionFileName;
  // The console's folder: a session file is remembered only when it lies on
  // the same drive (file system) as the console, never on a removable one.
  std::string ConsoleFolder;
  bool SessionOrSnapshotsChanged = false;
  int BussingMode = 1;       // of the current session
};
// Writes the keys the console owns back, in order; every other key is left
// as it stands. A restart does not call it.
void WriteConsoleIni(ini::TIniFile& iniFile, const std::string& section, const tConsoleIniSettings& s,
                     const tSessionIniState& session, uint16_t exitState, uint16_t softwareBuild,
                     int consoleType);
