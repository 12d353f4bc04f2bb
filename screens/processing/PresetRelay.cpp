/*
 * Turns changes of the preset library into messages for the command relay. New presets and name
 * reports are packed here as OSC data, while the remaining commands go through the relay's plain
 * hook with two values and a text. Each sender tests its hook before calling it, so a report
 * simply falls away while no relay is installed.
 */
#include "screens/processing/PresetRelay.h"

#include "console/MainFormHooks.h"
#include "core/model/Channel.h"
#include "core/model/ControlID.h"
#include "core/modules/ModuleSupport.h"
#include "screens/processing/model/Presets.h"

namespace {

constexpr uint16_t kRecallPreset = 200, kRecallMixPreset = 204, kRecallFennikRackPreset = 212;
constexpr uint16_t kNewPreset = 201, kNameReport = 21;

// The sub ID is cut to one byte; 212, the highest constant here, still fits.
tControlID ReportID(uint16_t SubID) {
  tControlID id{};
  id.Parameter = uint8_t(SubID);
  id.Channel = uint8_t(presetrelay::kGroup);
  return id;
}

}  // namespace

std::string PresetChannelPath(int32_t ChannelValue) {
  const tChannel* channel = modules::FindChannel(uint16_t(ChannelValue & 0xFFFF));
  if (!channel) return {};
  // Bit 17 overrides the channel's own type: 131077 (131072 + 5) gives "/Aux_Mix/" and the logical
  // number of channel 5.
  const std::string kind =
      (ChannelValue & presetrelay::kAuxMix) ? "Aux_Mix" : ChannelGroupName(modsupport::TypeOf(channel));
  std::string path = "/" + kind + "/" + std::to_string(channel->DataRec.nLogicalChannel);
  path.push_back('\0');
  return path;
}

// A text of 3 characters takes 4 bytes, one of 4 takes 8, and an empty one still takes 4.
void AppendOSCString(std::vector<uint8_t>& Data, const std::string& Text) {
  // Always one NUL at least, then up to the next multiple of four.
  const size_t size = 4 * ((Text.size() + 4) / 4);
  Data.insert(Data.end(), Text.begin(), Text.end());
  Data.insert(Data.end(), size - Text.size(), 0);
}

// The value 258 is appended as the bytes 0, 0, 1, 2.
void AppendOSCInteger(std::vector<uint8_t>& Data, int32_t Value) {
  // OSC integers are big-endian, whatever the machine's order.
  for (int i = 3; i >= 0; --i) Data.push_back(uint8_t(uint32_t(Value) >> (8 * i)));
}

void SendPresetNameToControlRelay(int32_t Position, const tPreset& Preset) {
  if (!ExternalLayerHooks.WriteOSCCommand) return;
  const uint8_t type = Preset.GetChannelType();
  // A mix preset passes whatever its type, because its type name is fixed below.
  if (!Preset.MixPreset && (type < 1 || type > 24)) return;
  std::vector<uint8_t> data;
  AppendOSCInteger(data, Position);
  AppendOSCInteger(data, Preset.ChannelCount);
  AppendOSCInteger(data, Preset.LockFlag);
  AppendOSCString(data, Preset.MixPreset ? "Aux_Mix" : ChannelGroupName(type));
  AppendOSCString(data, Preset.GroupName);
  AppendOSCString(data, Preset.Name);
  ExternalLayerHooks.WriteOSCCommand(ReportID(kNameReport), presetrelay::kGroup, 0, data, "iiisss");
}

void SendPresetCommandToControlRelay(uint16_t SubID, int32_t First, int32_t Second, const std::string& Text) {
  if (SubID == kNewPreset) {
    const std::string path = PresetChannelPath(Second);
    if (path.empty() || !ExternalLayerHooks.WriteOSCCommand) return;
    std::vector<uint8_t> data;
    AppendOSCString(data, Text);
    // The path ends in its NUL already.
    AppendOSCString(data, path.substr(0, path.size() - 1));
    ExternalLayerHooks.WriteOSCCommand(ReportID(SubID), presetrelay::kGroup, 0, data, "ss");
    return;
  }
  if (!ExternalLayerHooks.WriteRelayCommand) return;
  const tControlID id = ReportID(SubID);
  if (SubID == kRecallPreset || SubID == kRecallMixPreset || SubID == kRecallFennikRackPreset) {
    if (Text.empty()) return;
    // Second is dropped and sent as 0, since the path in Text already names the channel.
    ExternalLayerHooks.WriteRelayCommand(id, presetrelay::kGroup, First, 0, Text);
    return;
  }
  ExternalLayerHooks.WriteRelayCommand(id, presetrelay::kGroup, First, Second, Text);
}
