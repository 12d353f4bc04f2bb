#include "console/ConsoleSettings.h"

#include <algorithm>
#include <sys/stat.h>

#include "links/engine/EngineHooks.h"
#include "platform/ini/IniFile.h"

int32_t OfflineMode = 0;
uint8_t NoSurface = 0;
bool LocalTransport = false;
bool NoSurfaceHardware = false;
bool OptocoreEnabled = true;
bool DualPSUMonitoring = true;
bool VorneAvailable = true;
uint16_t ExitState = 0;
tConsoleIniSettings IniSettings;

namespace {
// The file system a path lies on: that of its nearest existing folder.
bool DeviceOf(std::string path, dev_t& dev) {
  struct stat st {};
  while (!path.empty()) {
    if (::stat(path.c_str(), &st) == 0) {
      dev = st.st_dev;
      return true;
    }
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return false;
    path = slash == 0 ? (path.size() > 1 ? "/" : "") : path.substr(0, slash);
  }
  return false;
}

bool OnConsoleDrive(const std::string& file, const std::string& consoleFolder) {
  dev_t a{}, b{};
  return !file.empty() && DeviceOf(file, a) && DeviceOf(consoleFolder, b) && a == b;
}

int64_t FileDate(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return 0;
  return int64_t(st.st_mtime);
}
}  // namespace

void ReadConsoleIni(ini::TIniFile& f, const std::string& sec, tConsoleIniSettings& s, int consoleType) {
  auto i = [&](const char* key, int def) { return f.ReadInteger(sec, key, def); };
  auto flag = [&](const char* key, bool def) { return f.ReadInteger(sec, key, def ? 1 : 0) == 1; };
  auto notZero = [&](const char* key, bool def) { return f.ReadInteger(sec, key, def ? 1 : 0) != 0; };
  auto str = [&](const char* key, const std::string& def) { return f.ReadString(sec, key, def); };

  s.SoftwareVersion = i("SoftwareVersion", 0);
  s.PreviousShutdown = i("PreviousShutdown", 0);
  s.StartupDelay = i("StartupDelay", s.StartupDelay);
  s.EngineIPAddress = str("EngineIPAddress", "").substr(0, 31);
  s.EngineComPort = i("EngineComPort", 0);
  s.EngineUDP = flag("EngineUDP", false);
  int photonsDefault = consoleType == 22 ? 1 : consoleType == 20 ? (NoSurfaceHardware ? 1 : 0) : 3;
  s.PhotonsEnabled = std::clamp(i("PhotonsEnabled", photonsDefault), 0, 3);
  OptocoreEnabled = s.PhotonsEnabled != 0;
  s.OptocoreVersion = i("OptocoreVersion", 221);
  s.OptocoreFibre1Speed = i("OptocoreFibre1Speed", 2) - 1;
  s.OptocoreFibre2Speed = i("OptocoreFibre2Speed", 2) - 1;
  s.OptocoreInputsExcluded = flag("OptocoreInputsExcluded", false);
  s.OptocoreDevices = flag("OptocoreDevices", true);
  s.EnableAFM = flag("EnableAFM", true);
  s.InputChannelDelays = i("InputChannelDelays", 128);
  NoSurface = uint8_t(i("NoSurface", NoSurface));
  if (!NoEngine && i("NoEngine", 0) == 1) {
    NoEngine = true;
    OptocoreEnabled = true;
    DualPSUMonitoring = false;
  }
  s.TransportFormDivider = i("TransportFormDivider", s.TransportFormDivider);
  s.DynAutoActive = notZero("DynAutoActive", false);
  s.OperatingLevel = i("OperatingLevel", 22);
  if (s.OperatingLevel == 16) s.OperatingLevel = 15;
  s.NoMeters = flag("NoMeters", s.NoMeters);
  s.StreamMeters = flag("StreamMeters", s.StreamMeters);
  s.MeterBridgeTop = i("MeterBridgeTop", s.MeterBridgeTop);
  s.Network = i("Network", 1) == 1;
  s.OptocoreID = i("OptocoreID", 0);
  s.NetworkID = NoEngine ? 255 : i("NetworkID", 0);
  s.NetworkAdapterName = str("NetworkAdapterName", "");
  s.WavesNetworkIDSuffix = str("WavesNetworkIDSuffix", "");
  s.BussingMode = i("BussingMode", 1);
  s.DefaultSampleRate = 48000;
  if (s.BussingMode > 3) {
    s.DefaultSampleRate = 96000;
    s.BussingMode = consoleType == 17 ? 8 : (consoleType == 14 || consoleType == 19) ? s.BussingMode : 4;
  }
  s.SoftChannels = std::min(i("SoftChannels", 0), 24);
  s.Logging = str("Logging", "");
  s.TimingEnabled = flag("TimingEnabled", false);
  s.F1GeneratesError = flag("F1GeneratesError", false);
  s.SessionFileName = str("SessionFileName", "");
  s.SessionFileDate = FileDate(s.SessionFileName);
  s.SaveOnExit = flag("SaveOnExit", true);
  s.LoadStartup = flag("LoadStartup", true);
  s.SessionModified = s.LoadStartup ? notZero("SessionModified", false) : false;
  s.DefaultPositions = i("DefaultPositions", 0) == 1;
  s.AutoSaveTime = i("AutoSaveTime", 10);
  s.AutoSave = flag("AutoSave", false);
  s.RecoveryStorageInterval = i("RecoveryStorageInterval", 5);
  s.LoadClearsPresets = flag("LoadClearsPresets", false);
  s.StatusIndicators = flag("StatusIndicators", true);
  s.StatusAlerts = flag("StatusAlerts", true);
  s.OversAlerts = flag("OversAlerts", false);
  s.MessagePopupTime = i("MessagePopupTime", 2);
  s.ModulePopupTime = i("ModulePopupTime", 5);
  s.AutoCancelTime = i("AutoCancelTime", 10);
  s.AutoRevertLCDTime = i("AutoRevertLCDTime", 5);
  s.FaderTouchGate = flag("FaderTouchGate", true);
  s.BanksVertical = flag("BanksVertical", false);
  s.SpillDirection = i("SpillDirection", 1);
  s.PresetsFileName = str("PresetsFileName", "");
  const bool pairedMirroring = (consoleType == 14 || consoleType == 21) && !NoEngine;
  s.MirroringMode = i("MirroringMode", pairedMirroring ? 2 : 0);
  s.DontMirrorAltInput = notZero("DontMirrorAltInput", false);
  s.WavesEnabled = notZero("WavesEnabled", false);
  const int protocol = i("WavesProtocol", 0);
  s.WavesProtocol = (s.WavesEnabled && protocol == 1) ? 1 : 0;
  s.SavedWavesProtocol = protocol;
  s.WavesIPType = i("WavesIPType", 2);
  s.WavesLoopbackDisabled = notZero("WavesLoopbackDisabled", false);
  s.WavesNetworkName = str("WavesNetworkName", "");
  s.ShowFourierOptions = consoleType == 14 ? false : flag("ShowFourierOptions", true);
  s.InternalCardType = i("InternalCardType", 1);
  s.FourierInterface = i("FourierInterface", 0);
  if (consoleType != 22 && s.InternalCardType != 1) s.WavesEnabled = false;
  s.SavedWavesEnabled = s.WavesEnabled;
  s.SavedInternalCardType = s.InternalCardType;
  s.SavedFourierInterface = s.FourierInterface;
  s.FaderStartUp = i("FaderStartUp", s.FaderStartUp);
  s.FaderStartDown = i("FaderStartDown", s.FaderStartDown);
  s.Backstop = i("Backstop", s.Backstop);
  s.BackstopTrigger = i("BackstopTrigger", s.BackstopTrigger);
  s.ExternalControlEnabled = flag("ExternalControlEnabled", false);
  s.MeyerSoundSpaceMapEnabled = flag("MeyerSoundSpaceMapEnabled", true);
  s.HUIActiveSensing = flag("HUIActiveSensing", false);
  s.AllowMultipleOSC = i("AllowMultipleOSC", 0);
  s.DisableMonoStereo = flag("DisableMonoStereo", false);
  s.DontAssignMasterFader = flag("DontAssignMasterFader", false);
  s.BriefMuteDimsSpeakers =
      (consoleType == 14 || consoleType == 15 || consoleType == 17) && flag("BriefMuteDimsSpeakers", false);
  s.AuxToFadersIncludesSolo = flag("AuxToFadersIncludesSolo", false);
  s.AuxToFadersClearOnClose = flag("AuxToFadersClearOnClose", false);
  s.JoinGroupsCancelOnClose = flag("JoinGroupsCancelOnClose", false);
  for (int n = 0; n < kSurfaceCount; ++n)
    s.LayersOmitted[size_t(n)] = uint8_t(i(("LayersOmitted" + std::to_string(n + 1)).c_str(), 0));
  s.MIDIports = i("MIDIports", 0);
  s.IgnoreGPIoff = notZero("IgnoreGPIoff", false);
  s.MouseWheelTouchTurn = NoSurface != 0 ? notZero("MouseWheelTouchTurn", false) : false;
  s.SurfacesUsingLeftButtonTouch = i("SurfacesUsingLeftButtonTouch", 0);
  s.MatrixInputsScreen = i("MatrixInputsScreen", 0);
  s.EnableRemoteGUI = notZero("EnableRemoteGUI", false);
  s.EnableChatTest = notZero("EnableChatTest", false);
  s.VessikMessageRate = std::max(1, i("VessikMessageRate", s.VessikMessageRate));
  s.DanteMessageRate = std::max(1, i("DanteMessageRate", s.DanteMessageRate));
  s.DanteMessageInterval = i("DanteMessageInterval", s.DanteMessageInterval);
  s.DanteTalliesExpected = notZero("DanteTalliesExpected", s.DanteTalliesExpected);
  s.ExternalChannelScreenEnableTouch =
      notZero("ExternalChannelScreenEnableTouch", s.ExternalChannelScreenEnableTouch);
  s.ToggleKCISyncSource = notZero("ToggleKCISyncSource", false);
  s.WavesKeepAliveInterval = i("WavesKeepAliveInterval", 3000);
  // A shorter keep-alive than the server's own would drop the link.
  if (s.WavesKeepAliveInterval >= 0 && s.WavesKeepAliveInterval < 3000) s.WavesKeepAliveInterval = 3000;
  s.WavesConnectionTimeout = i("WavesConnectionTimeout", 1000);
  s.WavesMulticastGroup = str("WavesMulticastGroup", "ff12::7776");
  s.WavesMulticastPort = i("WavesMulticastPort", 40123);
  s.WavesTcpListenPort = i("WavesTcpListenPort", 667);
  s.WavesLogLevel = i("WavesLogLevel", 0);
  s.WavesConsoleDescription = str("WavesConsoleDescription", "");
}

void WriteConsoleIni(ini::TIniFile& f, const std::string& sec, const tConsoleIniSettings& s,
                     const tSessionIniState& session, uint16_t exitState, uint16_t softwareBuild,
                     int consoleType) {
  auto wi = [&](const char* key, int v) { f.WriteInteger(sec, key, v); };
  auto wb = [&](const char* key, bool v) { f.WriteInteger(sec, key, v ? 1 : 0); };
  // One write of the file for the whole save: each key on its own would
  // write a large file over and over.
  f.BeginUpdate();
  if (OnConsoleDrive(session.SessionFileName, session.ConsoleFolder) &&
      session.SessionFileName.find("_Session") == std::string::npos)
    f.WriteString(sec, "SessionFileName", session.SessionFileName);
  f.WriteString(sec, "PresetsFileName", s.PresetsFileName);
  wi("SessionModified", session.SessionOrSnapshotsChanged ? 1 : 0);
  wi("PreviousShutdown", exitState);
  wi("SoftwareVersion", softwareBuild);
  wi("OptocoreVersion", s.OptocoreVersion);
  wi("PhotonsEnabled", s.PhotonsEnabled);
  wb("SaveOnExit", s.SaveOnExit);
  wb("LoadStartup", s.LoadStartup);
  wi("AutoSaveTime", s.AutoSaveTime);
  wb("AutoSave", s.AutoSave);
  wb("LoadClearsPresets", s.LoadClearsPresets);
  wb("DefaultPositions", s.DefaultPositions);
  wi("Network", s.Network ? 1 : 0);
  if (s.NetworkID != 255) wi("NetworkID", s.NetworkID);
  if (s.OptocoreID != 255) wi("OptocoreID", s.OptocoreID);
  f.WriteString(sec, "NetworkAdapterName", s.NetworkAdapterName);
  wi("OperatingLevel", s.OperatingLevel);
  wi("BussingMode", session.BussingMode);
  wb("StatusIndicators", s.StatusIndicators);
  wb("StatusAlerts", s.StatusAlerts);
  wb("OversAlerts", s.OversAlerts);
  wi("MessagePopupTime", s.MessagePopupTime);
  wi("ModulePopupTime", s.ModulePopupTime);
  wi("AutoCancelTime", s.AutoCancelTime);
  wi("AutoRevertLCDTime", s.AutoRevertLCDTime);
  wb("FaderTouchGate", s.FaderTouchGate);
  wb("BanksVertical", s.BanksVertical);
  wi("SpillDirection", s.SpillDirection);
  wi("MirroringMode", s.MirroringMode);
  wb("WavesEnabled", s.SavedWavesEnabled);
  wi("WavesProtocol", s.SavedWavesProtocol);
  wb("WavesLoopbackDisabled", s.WavesLoopbackDisabled);
  f.WriteString(sec, "WavesNetworkName", s.WavesNetworkName);
  wi("InternalCardType", s.SavedInternalCardType);
  wi("FourierInterface", s.SavedFourierInterface);
  wi("TransportFormDivider", s.TransportFormDivider);
  wb("ExternalControlEnabled", s.ExternalControlEnabled);
  wb("MeyerSoundSpaceMapEnabled", s.MeyerSoundSpaceMapEnabled);
  wb("HUIActiveSensing", s.HUIActiveSensing);
  wb("DontAssignMasterFader", s.DontAssignMasterFader);
  if (consoleType == 14 || consoleType == 15 || consoleType == 17) wb("BriefMuteDimsSpeakers", s.BriefMuteDimsSpeakers);
  wi("Backstop", s.Backstop);
  wi("BackstopTrigger", s.BackstopTrigger);
  wb("AuxToFadersIncludesSolo", s.AuxToFadersIncludesSolo);
  wb("AuxToFadersClearOnClose", s.AuxToFadersClearOnClose);
  wb("JoinGroupsCancelOnClose", s.JoinGroupsCancelOnClose);
  for (int n = 0; n < kSurfaceCount; ++n)
    wi(("LayersOmitted" + std::to_string(n + 1)).c_str(), s.LayersOmitted[size_t(n)]);
  wb("IgnoreGPIoff", s.IgnoreGPIoff);
  if (NoSurface != 0) wb("MouseWheelTouchTurn", s.MouseWheelTouchTurn);
  wi("MatrixInputsScreen", s.MatrixInputsScreen);
  f.EndUpdate();
}
