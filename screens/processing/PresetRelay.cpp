#include "screens/processing/PresetRelay.h"

#include "console/MainFormHooks.h"
#include "core/model/Channel.h"
#include "core/model/ControlID.h"
#include "core/modules/ModuleSupport.h"

namespace {

constexpr uint16_t kRecallPreset = 200, kRecallMixPreset = 204, kRecallFennikRackPreset = 212;

}  // namespace

std::string PresetChannelPath(int32_t ChannelValue) {
  const tChannel* channel = modules::FindChannel(uint16_t(ChannelValue & 0xFFFF));
  if (!channel) return {};
  const std::string kind =
      (ChannelValue & presetrelay::kAuxMix) ? "Aux_Mix" : ChannelGroupName(modsupport::TypeOf(channel));
  std::string path = "/" + kind + "/" + std::to_string(channel->DataRec.nLogicalChannel);
  path.push_back('\0');
  return path;
}

void SendPresetCommandToControlRelay(uint16_t SubID, int32_t First, int32_t Second, const std::string& Text) {
  if (!ExternalLayerHooks.WriteRelayCommand) return;
  tControlID id{};
  id.Parameter = uint8_t(SubID);
  id.Channel = uint8_t(presetrelay::kGroup);
  if (SubID == kRecallPreset || SubID == kRecallMixPreset || SubID == kRecallFennikRackPreset) {
    if (Text.empty()) return;
    ExternalLayerHooks.WriteRelayCommand(id, presetrelay::kGroup, First, 0, Text);
    return;
  }
  ExternalLayerHooks.WriteRelayCommand(id, presetrelay::kGroup, First, Second, Text);
}
