/*
 * Defines the console-wide run-mode flags and the shared settings object, and moves the settings
 * between them and one section of an ini file. Reading takes each key with a default, holds many
 * numbers to a range, and derives further values, so some keys depend on flags or settings read
 * before them. The run-mode globals are both input and output of that pass: they choose some
 * defaults and are changed by other keys. Saving writes a subset of the keys in one batch, taking
 * some values from the current session and leaving out those that hold only for this run. Small
 * file-status helpers supply the session file's date and decide whether its name may be
 * remembered.
 */
#include "console/ConsoleSettings.h"

#include <algorithm>
#include <sys/stat.h>

#include "core/engine/EngineHooks.h"
#include "platform/ini/IniFile.h"

// Console start and close treat the engine as online only while this is 0 and NoEngine is false.
int32_t OfflineMode = 0;
uint8_t NoSurface = 0;
bool LocalTransport = false;
// Must be settled before ReadConsoleIni runs, because it picks the PhotonsEnabled default for
// console type 20.
bool NoSurfaceHardware = false;
bool RedundantEngine = false;
bool OptocoreEnabled = true;
bool DualPSUMonitoring = true;
bool VorneAvailable = true;
int32_t VorneChannelCount = 0;
// CloseSession compares this with esRestart to leave the engine uncleared, so it has to be set
// before the session is closed.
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
    // For "/a/b" with neither part present, the tries are "/a/b", "/a" and "/". The size test
    // turns a failed "/" into an empty string, which ends the loop instead of trying the root
    // forever.
    path = slash == 0 ? (path.size() > 1 ? "/" : "") : path.substr(0, slash);
  }
  return false;
}

// Compares device numbers, not path text, so a file on another file system mounted beneath the
// console folder does not match. An empty name or a failed lookup on either side counts as a
// different drive.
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
  // Plain read with no range check, so whatever number the file holds goes through.
  auto i = [&](const char* key, int def) { return f.ReadInteger(sec, key, def); };
  // Only exactly 1 counts as on here, while notZero below accepts every value but 0. A stored 2 or
  // -1 is therefore false through flag and true through notZero, so swapping the two changes how
  // existing files are read.
  auto flag = [&](const char* key, bool def) { return f.ReadInteger(sec, key, def ? 1 : 0) == 1; };
  auto notZero = [&](const char* key, bool def) { return f.ReadInteger(sec, key, def ? 1 : 0) != 0; };
  auto str = [&](const char* key, const std::string& def) { return f.ReadString(sec, key, def); };
  // A value outside what its user can take is held to the nearest end:
  // times are multiplied into milliseconds and tenths, counts size arrays.
  auto in = [&](const char* key, int def, int lo, int hi) { return std::clamp(i(key, def), lo, hi); };

  s.SoftwareVersion = i("SoftwareVersion", 0);
  s.PreviousShutdown = i("PreviousShutdown", 0);
  // Passing the current field as the default means a missing key keeps the value the structure
  // already holds.
  s.StartupDelay = in("StartupDelay", s.StartupDelay, 0, kMaxStartupDelay);
  s.EngineIPAddress = str("EngineIPAddress", "").substr(0, 31);
  s.EngineComPort = in("EngineComPort", 0, 0, 255);
  s.EngineUDP = flag("EngineUDP", false);
  // Type 22 defaults to 1, type 20 to 1 without surface hardware and 0 with it, and the other
  // types to 3.
  int photonsDefault = consoleType == 22 ? 1 : consoleType == 20 ? (NoSurfaceHardware ? 1 : 0) : 3;
  s.PhotonsEnabled = std::clamp(i("PhotonsEnabled", photonsDefault), 0, 3);
  OptocoreEnabled = s.PhotonsEnabled != 0;
  s.OptocoreVersion = i("OptocoreVersion", 221);
  // The file counts the speeds 1 and 2 while the field holds 0 and 1. WriteConsoleIni does not
  // write the fibre speeds, so nothing there adds the 1 back.
  s.OptocoreFibre1Speed = in("OptocoreFibre1Speed", 2, 1, 2) - 1;
  s.OptocoreFibre2Speed = in("OptocoreFibre2Speed", 2, 1, 2) - 1;
  s.OptocoreInputsExcluded = flag("OptocoreInputsExcluded", false);
  s.OptocoreDevices = flag("OptocoreDevices", true);
  s.EnableAFM = flag("EnableAFM", true);
  s.InputChannelDelays = in("InputChannelDelays", 128, 0, 65535);
  // The range is applied before the narrowing cast: 256 becomes 2, where a bare cast would wrap it
  // to 0. MouseWheelTouchTurn further down depends on this value.
  NoSurface = uint8_t(in("NoSurface", NoSurface, 0, 2));
  // The key can switch NoEngine on but never off. This has to follow the PhotonsEnabled step,
  // since it overrides the OptocoreEnabled value set there, and precede NetworkID and
  // MirroringMode, which test NoEngine.
  if (!NoEngine && i("NoEngine", 0) == 1) {
    NoEngine = true;
    OptocoreEnabled = true;
    DualPSUMonitoring = false;
  }
  s.TransportFormDivider = in("TransportFormDivider", s.TransportFormDivider, 0, 4096);
  s.DynAutoActive = notZero("DynAutoActive", false);
  s.OperatingLevel = in("OperatingLevel", 22, 15, 24);
  // Level 16 is not kept: it drops to 15, and a later save writes 15 back.
  if (s.OperatingLevel == 16) s.OperatingLevel = 15;
  s.NoMeters = flag("NoMeters", s.NoMeters);
  s.StreamMeters = flag("StreamMeters", s.StreamMeters);
  s.MeterBridgeTop = in("MeterBridgeTop", s.MeterBridgeTop, 0, 768);
  s.Network = i("Network", 1) == 1;
  s.OptocoreID = in("OptocoreID", 0, 0, 255);
  // 255 stands for a run without an engine, and WriteConsoleIni skips it so that the ID in the
  // file survives. Being odd, it also keeps StartConsole from switching the audio master on.
  s.NetworkID = NoEngine ? 255 : in("NetworkID", 0, 0, 255);
  s.NetworkAdapterName = str("NetworkAdapterName", "");
  {
    std::string list = str("NetworkAllow", ""), item;
    // The added comma ends the last item, so no extra step is needed after the loop. Empty items
    // are dropped: "a, b;c" gives a, b and c, although the comma and the blank after a are both
    // separators.
    for (char ch : list + ",") {
      if (ch == ',' || ch == ' ' || ch == ';') {
        if (!item.empty()) s.NetworkAllow.push_back(item);
        item.clear();
      } else {
        item += ch;
      }
    }
  }
  s.WavesNetworkIDSuffix = str("WavesNetworkIDSuffix", "");
  s.BussingMode = in("BussingMode", 1, 0, 255);
  s.DefaultSampleRate = 48000;
  // Modes above 3 select 96000 and are then fitted to the console type. A stored 6 stays 6 on
  // types 14 and 19, becomes 8 on type 17 and 4 on the others; a stored 2 stays 2 at 48000.
  if (s.BussingMode > 3) {
    s.DefaultSampleRate = 96000;
    s.BussingMode = consoleType == 17 ? 8 : (consoleType == 14 || consoleType == 19) ? s.BussingMode : 4;
  }
  s.SoftChannels = in("SoftChannels", 0, 0, 24);
  s.Logging = str("Logging", "");
  s.TimingEnabled = flag("TimingEnabled", false);
  s.F1GeneratesError = flag("F1GeneratesError", false);
  s.SessionFileName = str("SessionFileName", "");
  // Needs SessionFileName from the line above; an empty name or a missing file gives 0.
  s.SessionFileDate = FileDate(s.SessionFileName);
  s.SaveOnExit = flag("SaveOnExit", true);
  s.LoadStartup = flag("LoadStartup", true);
  // Without LoadStartup the stored mark is ignored and the flag starts false, so LoadStartup must
  // be read first.
  s.SessionModified = s.LoadStartup ? notZero("SessionModified", false) : false;
  s.DefaultPositions = i("DefaultPositions", 0) == 1;
  s.AutoSaveTime = in("AutoSaveTime", 10, 1, 99);
  s.AutoSave = flag("AutoSave", false);
  s.RecoveryStorageInterval = in("RecoveryStorageInterval", 5, 0, 3600);
  s.LoadClearsPresets = flag("LoadClearsPresets", false);
  s.StatusIndicators = flag("StatusIndicators", true);
  s.StatusAlerts = flag("StatusAlerts", true);
  s.OversAlerts = flag("OversAlerts", false);
  s.DisplayCueModes = flag("DisplayCueModes", false);
  s.MessagePopupTime = in("MessagePopupTime", 2, 0, 15);
  s.ModulePopupTime = in("ModulePopupTime", 5, 1, 15);
  s.AutoCancelTime = in("AutoCancelTime", 10, 1, 15);
  s.AutoRevertLCDTime = in("AutoRevertLCDTime", 5, 1, 15);
  s.FaderTouchGate = flag("FaderTouchGate", true);
  s.BanksVertical = flag("BanksVertical", false);
  s.SpillDirection = in("SpillDirection", 1, 0, 2);
  s.PresetsFileName = str("PresetsFileName", "");
  // NoEngine may have just been set from this same section, in which case the default falls back
  // to 0.
  const bool pairedMirroring = (consoleType == 14 || consoleType == 21) && !NoEngine;
  s.MirroringMode = in("MirroringMode", pairedMirroring ? 2 : 0, 0, 3);
  s.DontMirrorAltInput = notZero("DontMirrorAltInput", false);
  s.WavesEnabled = notZero("WavesEnabled", false);
  const int protocol = in("WavesProtocol", 0, 0, 1);
  // The protocol in use is 1 only when Waves is enabled, while the saved copy keeps the file's
  // choice so that a save does not lose it.
  s.WavesProtocol = (s.WavesEnabled && protocol == 1) ? 1 : 0;
  s.SavedWavesProtocol = protocol;
  s.WavesIPType = i("WavesIPType", 2);
  s.WavesLoopbackDisabled = notZero("WavesLoopbackDisabled", false);
  s.WavesNetworkName = str("WavesNetworkName", "");
  s.ShowFourierOptions = consoleType == 14 ? false : flag("ShowFourierOptions", true);
  s.InternalCardType = in("InternalCardType", 1, 0, 2);
  s.FourierInterface = in("FourierInterface", 0, 0, 3);
  // On types other than 22, any card type but 1 turns Waves off. The saved copy is taken after
  // this check, so the switched-off state is also what a save writes unless the copy is changed
  // meanwhile.
  if (consoleType != 22 && s.InternalCardType != 1) s.WavesEnabled = false;
  s.SavedWavesEnabled = s.WavesEnabled;
  s.SavedInternalCardType = s.InternalCardType;
  s.SavedFourierInterface = s.FourierInterface;
  s.FaderStartUp = i("FaderStartUp", s.FaderStartUp);
  s.FaderStartDown = i("FaderStartDown", s.FaderStartDown);
  s.Backstop = in("Backstop", s.Backstop, 5, 15);
  // The upper end depends on Backstop, which must be read first. Its minimum of 5 keeps this range
  // valid, as std::clamp requires the low end not to exceed the high one. With Backstop 6, a
  // stored 9 becomes 5.
  s.BackstopTrigger = in("BackstopTrigger", s.BackstopTrigger, 1, s.Backstop - 1);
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
  // Key names count from 1 while the array counts from 0, so LayersOmitted1 fills element 0.
  // WriteConsoleIni builds the names the same way.
  for (int n = 0; n < kSurfaceCount; ++n)
    s.LayersOmitted[size_t(n)] = uint8_t(in(("LayersOmitted" + std::to_string(n + 1)).c_str(), 0, 0, 255));
  s.MIDIports = i("MIDIports", 0);
  s.IgnoreGPIoff = notZero("IgnoreGPIoff", false);
  s.MouseWheelTouchTurn = NoSurface != 0 ? notZero("MouseWheelTouchTurn", false) : false;
  s.SurfacesUsingLeftButtonTouch = i("SurfacesUsingLeftButtonTouch", 0);
  s.MatrixInputsScreen = i("MatrixInputsScreen", 0);
  s.EnableRemoteGUI = notZero("EnableRemoteGUI", false);
  s.EnableChatTest = notZero("EnableChatTest", false);
  s.VessikMessageRate = in("VessikMessageRate", s.VessikMessageRate, 1, 1000);
  s.DanteMessageRate = in("DanteMessageRate", s.DanteMessageRate, 1, 1000);
  s.DanteMessageInterval = in("DanteMessageInterval", s.DanteMessageInterval, 0, 3600);
  s.DanteTalliesExpected = notZero("DanteTalliesExpected", s.DanteTalliesExpected);
  s.ExternalChannelScreenEnableTouch =
      notZero("ExternalChannelScreenEnableTouch", s.ExternalChannelScreenEnableTouch);
  s.ToggleKCISyncSource = notZero("ToggleKCISyncSource", false);
  // The check below raises 0 to 2999 to 3000, for example 1000 to 3000, but lets a negative value
  // through unchanged.
  s.WavesKeepAliveInterval = i("WavesKeepAliveInterval", 3000);
  // A shorter keep-alive than the server's own would drop the link.
  if (s.WavesKeepAliveInterval >= 0 && s.WavesKeepAliveInterval < 3000) s.WavesKeepAliveInterval = 3000;
  s.WavesConnectionTimeout = in("WavesConnectionTimeout", 1000, 0, 3600000);
  s.WavesMulticastGroup = str("WavesMulticastGroup", "ff12::7776");
  s.WavesMulticastPort = in("WavesMulticastPort", 40123, 0, 65535);
  s.WavesTcpListenPort = in("WavesTcpListenPort", 667, 0, 65535);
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
  // When either test fails the key is not written, so the file keeps the session name it had. The
  // search covers the whole path, so "_Session" in a folder name also blocks the write.
  if (OnConsoleDrive(session.SessionFileName, session.ConsoleFolder) &&
      session.SessionFileName.find("_Session") == std::string::npos)
    f.WriteString(sec, "SessionFileName", session.SessionFileName);
  f.WriteString(sec, "PresetsFileName", s.PresetsFileName);
  // Taken from the live session state, not from s.SessionModified, which still holds what was read
  // at start-up.
  wi("SessionModified", session.SessionOrSnapshotsChanged ? 1 : 0);
  // Comes back as PreviousShutdown at the next read, for example 109 after esShutDown.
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
  // The current session's mode is saved, so the next start takes its default sample rate from that
  // and not from the mode read this time.
  wi("BussingMode", session.BussingMode);
  wb("StatusIndicators", s.StatusIndicators);
  wb("StatusAlerts", s.StatusAlerts);
  wb("OversAlerts", s.OversAlerts);
  wb("DisplayCueModes", s.DisplayCueModes);
  wi("MessagePopupTime", s.MessagePopupTime);
  wi("ModulePopupTime", s.ModulePopupTime);
  wi("AutoCancelTime", s.AutoCancelTime);
  wi("AutoRevertLCDTime", s.AutoRevertLCDTime);
  wb("FaderTouchGate", s.FaderTouchGate);
  wb("BanksVertical", s.BanksVertical);
  wi("SpillDirection", s.SpillDirection);
  wi("MirroringMode", s.MirroringMode);
  // The Saved copies are written here because the values in use may have been reduced for this
  // run, as WavesProtocol is while Waves is off.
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
  // The same types as in the read: elsewhere the field is forced to false, and writing it would
  // overwrite the stored choice.
  if (consoleType == 14 || consoleType == 15 || consoleType == 17) wb("BriefMuteDimsSpeakers", s.BriefMuteDimsSpeakers);
  wi("Backstop", s.Backstop);
  wi("BackstopTrigger", s.BackstopTrigger);
  wb("AuxToFadersIncludesSolo", s.AuxToFadersIncludesSolo);
  wb("AuxToFadersClearOnClose", s.AuxToFadersClearOnClose);
  wb("JoinGroupsCancelOnClose", s.JoinGroupsCancelOnClose);
  for (int n = 0; n < kSurfaceCount; ++n)
    wi(("LayersOmitted" + std::to_string(n + 1)).c_str(), s.LayersOmitted[size_t(n)]);
  wb("IgnoreGPIoff", s.IgnoreGPIoff);
  // With a surface the read forces this field to false, so the key is left alone to keep the
  // choice made for runs without one.
  if (NoSurface != 0) wb("MouseWheelTouchTurn", s.MouseWheelTouchTurn);
  wi("MatrixInputsScreen", s.MatrixInputsScreen);
  // Closes the batch opened by BeginUpdate; a new key belongs above this line to share the single
  // write.
  f.EndUpdate();
}
