/*
 * Carries out the preset commands and keeps track of the one open panel. Each handler looks up the
 * preset by index, the source by command source, or both, and gives up without a change when a
 * lookup fails. After the change it refreshes the panel held in OpenPresets, marks the session
 * changed and, when ToNetwork is set, passes the command on. The panel enters itself in
 * OpenPresets from its FormCreate and leaves in ClosePanel, so the handlers also work with no
 * panel open.
 */
#include "screens/monitoring/UpMixPresets.h"

#include <memory>
#include <string>

#include "console/commands/CommandManager.h"
#include "core/lib/Log.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/ConsoleTypes.h"
#include "core/modules/ControlRoomModule.h"
#include "core/modules/FeedMatrix.h"
#include "core/modules/MonitorSources.h"
#include "network/ConsoleNetwork.h"
#include "platform/ui/Controls.h"
#include "screens/monitoring/GroupToGroup.h"
#include "screens/monitoring/SoloMatrix.h"
#include "screens/monitoring/Sources.h"
#include "screens/monitoring/UpMixPresetsForm.h"
#include "screens/monitoring/model/UpMixPresetsList.h"

namespace {


// The channel ID sits in the high 16 bits: ID 1 gives 65536, the lowest such value, and 0x0C01
// gives 0x0C010000.
constexpr int32_t kFirstChannelSource = 65536;
// Null while no panel is open, so it is tested before use.
TUpMixPresetsForm* OpenPresets = nullptr;

bool ChannelBased(int CommandSource) { return CommandSource >= kFirstChannelSource; }

// After a change to the library: the open panel shows it, the session has
// something to save, and a change made here reaches the mirrored consoles.
void UpMixLibraryChanged(uint16_t Sub, int32_t Index, int32_t Value, bool ToNetwork) {
  if (OpenPresets) OpenPresets->GetValues();
  SetSessionChanged(true);
  if (ToNetwork) NetSendCommand(upmixcmd::kGroup, Sub, Index, Value);
}

// Value is the command source, logged beside the preset's index so that the refused command can be
// traced.
void LogWidthRefused(uint16_t Sub, int32_t Index, int32_t Value, int PresetWidth, int SourceWidth) {
  LogLine("UpMix Preset " + std::to_string(upmixcmd::kGroup) + "/" + std::to_string(Sub) + " refused: preset " +
          std::to_string(Index) + " is " + UpMixPresetTypeName(PresetWidth) + ", source " + std::to_string(Value) +
          " is " + UpMixPresetTypeName(SourceWidth));
}

// Serves both kNew and kUpdate, told apart by Sub. A new preset is appended and Index is not used
// to place it; an update overwrites the nodes of preset Index and leaves its name alone.
void NewUpMixPreset(uint16_t Sub, int32_t Index, int32_t Value, bool ToNetwork) {
  tChannel* channel = nullptr;
  tAudioSource* source = FindUpMixSource(Value, &channel);
  if (!source) return;
  if (Sub == upmixcmd::kNew) {
    // Made with the source's own width, so the width test of an update is not needed here. The
    // unique_ptr owns the preset until Add takes it over.
    auto preset = std::make_unique<tAudioSource>(source->StereoMode);
    preset->Name = source->Name;
    // Only a channel-based source can borrow a title; an unnamed monitoring source gives an
    // unnamed preset.
    if (preset->Name.empty() && ChannelBased(Value) && channel) preset->Name = channel->Title();
    preset->Name = preset->Name.substr(0, TUpMixPresetsForm::kNameLength);
    preset->CopyNodesFrom(source);
    UpMixPresetsList().Add(preset.release());
  } else {
    tAudioSource* preset = UpMixPresetsList().Preset(Index);
    if (!preset) return;
    // Leg by leg copying would leave a preset of another width half made
    // of this source: peers and macros are refused as the panel is.
    if (preset->StereoMode != source->StereoMode) {
      LogWidthRefused(Sub, Index, Value, preset->StereoMode, source->StereoMode);
      return;
    }
    preset->CopyNodesFrom(source);
  }
  UpMixLibraryChanged(Sub, Index, Value, ToNetwork);
}

// Copies the preset's nodes onto the source, then tells whoever uses that source. The width is
// tested here as well as in the panel, because the command can come from elsewhere and find
// another source width.
void RecallUpMixPreset(uint16_t Sub, int32_t Index, int32_t Value, bool ToNetwork) {
  tChannel* channel = nullptr;
  tAudioSource* source = FindUpMixSource(Value, &channel);
  const tAudioSource* preset = UpMixPresetsList().Preset(Index);
  if (!source || !preset) return;
  if (preset->StereoMode != source->StereoMode) {
    LogWidthRefused(Sub, Index, Value, preset->StereoMode, source->StereoMode);
    return;
  }
  source->CopyNodesFrom(preset);
  if (ChannelBased(Value)) {
    if (ChannelTypeOf(uint16_t(uint32_t(Value) >> 16)) == cgSolo)
      SoloNodesChanged(source->StereoMode, nullptr);
    else
      GroupNodesChanged(channel, nullptr);
  } else {
    // A source being heard takes its new nodes through a reconnection,
    // which resends them to the monitor matrix.
    const int button = source->AssignedButton;
    // Bit n of SourcesSelected stands for button n: with button 3 and a mask of 8, 8 >> 3 & 1 is 1
    // and the source is reconnected. The range test keeps the shift to buttons 1 to 15.
    if (ControlRoomModule && button > 0 && button < 16 && (ControlRoomModule->SourcesSelected >> button & 1u)) {
      ControlRoomModule->ConnectSource(button, false);
      ControlRoomModule->ConnectSource(button, true);
    }
    SourcesRedisplayNodes(source);
  }
  UpMixLibraryChanged(Sub, Index, Value, ToNetwork);
}

// Does the work of UpMixLibraryChanged itself, since that sends a number and a rename has to send
// text.
void RenameUpMixPreset(int32_t Index, const std::string& Text, bool ToNetwork) {
  tAudioSource* preset = UpMixPresetsList().Preset(Index);
  if (!preset) return;
  preset->Name = Text.substr(0, TUpMixPresetsForm::kNameLength);
  if (OpenPresets) OpenPresets->GetValues();
  SetSessionChanged(true);
  // Sends the name as stored, already cut to kNameLength, so the other consoles get the same text.
  if (ToNetwork) NetSendCommandString(upmixcmd::kGroup, upmixcmd::kRename, Index, preset->Name);
}

// An index with no preset ends here, before anything is marked changed or sent on.
void DeleteUpMixPreset(int32_t Index, bool ToNetwork) {
  tAudioSource* preset = UpMixPresetsList().Preset(Index);
  if (!preset) return;
  UpMixPresetsList().FreeItem(preset);
  UpMixLibraryChanged(upmixcmd::kDelete, Index, 0, ToNetwork);
}

}  // namespace

// Channel is cleared first, so a caller reads null and not an old pointer when the source is a
// monitoring one or the number is negative.
tAudioSource* FindUpMixSource(int CommandSource, tChannel** Channel) {
  if (Channel) *Channel = nullptr;
  if (CommandSource < 0) return nullptr;
  if (ChannelBased(CommandSource)) return FindGroupSource(uint16_t(uint32_t(CommandSource) >> 16), Channel);
  return SourcesList().AudioSource(CommandSource);
}

// Gives an empty string when the command source names nothing.
std::string UpMixSourceName(int CommandSource) {
  tChannel* channel = nullptr;
  const tAudioSource* source = FindUpMixSource(CommandSource, &channel);
  if (!source) return {};
  if (!source->Name.empty()) return source->Name;
  if (channel && !channel->Title().empty()) return channel->Title();
  return UpMixPresetTypeName(source->StereoMode);
}

void RegisterUpMixPresetCommands() {
  EnsureCommandList();
  // Wraps a handler that takes a number: the sub-command's own ID is passed through, which lets
  // kNew and kUpdate share one function.
  const auto add = [](uint16_t Sub, const char* Text, auto Handler) {
    CommandList->CreateItem(upmixcmd::kGroup, Sub, Text, 0,
                            [Handler](tCommandList*, uint16_t anID, int32_t Index, const tCommandValue& v,
                                      bool ToNetwork) { Handler(anID, Index, v.Int, ToNetwork); },
                            0, 0);
  };
  add(upmixcmd::kRecall, "Recall UpMix Preset", RecallUpMixPreset);
  add(upmixcmd::kNew, "New UpMix Preset", NewUpMixPreset);
  add(upmixcmd::kUpdate, "Update UpMix Preset", NewUpMixPreset);
  // The new name travels as the command's text.
  CommandList->CreateItem(upmixcmd::kGroup, upmixcmd::kRename, "Rename UpMix Preset", 0,
                          [](tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool ToNetwork) {
                            RenameUpMixPreset(Index, v.Text, ToNetwork);
                          },
                          -1, -1);
  add(upmixcmd::kDelete, "Delete UpMix Preset", [](uint16_t, int32_t Index, int32_t, bool ToNetwork) {
    DeleteUpMixPreset(Index, ToNetwork);
  });
}

void InstallUpMixPresets() {
  RegisterUpMixPresetCommands();
  // Rows, the pending action and an open update question all refer to the old library.
  // SetAction(0) drops the question and the action, then the row is cleared before the new presets
  // are read.
  SetUpMixPresetsReplaced([] {
    if (OpenPresets) {
      OpenPresets->SetAction(0);
      OpenPresets->SetActiveRow(0);
      OpenPresets->GetValues();
    }
  });
}

TTouchForm* OpenUpMixPresetsPanel(ui::TComponent* Owner, tKXButton32* Calling, int nScreen, int CommandSource) {
  // Must come before the new panel's FormCreate, which overwrites OpenPresets; the old panel could
  // then no longer be closed from here.
  CloseUpMixPresetsPanel();
  auto* p = new TUpMixPresetsForm(Owner);
  // Shown on the owner's screen, as its other panels are.
  if (auto* screen = dynamic_cast<ui::TWinControl*>(Owner)) p->SetParent(screen);
  p->FormCreate();
  p->CallingButton = Calling;
  p->nScreen = uint16_t(nScreen);
  // Given before the panel is filled and shown, because the source's width decides which rows are
  // greyed.
  p->SetCommandSource(CommandSource);
  p->GetValues();
  p->Show();
  return p;
}

TTouchForm* UpMixPresetsPanel() { return OpenPresets; }
TUpMixPresetsForm* UpMixPresetsForm() { return OpenPresets; }

void CloseUpMixPresetsPanel() {
  if (OpenPresets) OpenPresets->ClosePanel();
}

void SetUpMixPresetsCommandSource(int CommandSource) {
  if (OpenPresets) OpenPresets->SetCommandSource(CommandSource);
}

void ClearUpMixPresetsRow() {
  if (OpenPresets && OpenPresets->ActiveRow != 0) OpenPresets->SetActiveRow(0);
}

void RememberUpMixPresetsPanel(TUpMixPresetsForm* Panel) {
  OpenPresets = Panel;
  // Closed with every panel at once (a session load), it is no longer the
  // open one although it is freed only when the message loop runs again.
  if (Panel) Panel->SetVarPointer(&OpenPresets);
}

// The comparison keeps a closed panel, freed later, from wiping out the registration of one opened
// since.
void ForgetUpMixPresetsPanel(const TUpMixPresetsForm* Panel) {
  if (OpenPresets == Panel) OpenPresets = nullptr;
}
