// The up-mix presets: the console-wide library of feed-matrix node sets by
// width, its commands (group 1640) and the one presets panel, opened beside
// the group-to-group, solo mix and Sources panels. A command source names
// what a preset is taken from or recalled onto: above 65535 a channel
// (div 65536) and its group-to-group or solo mix source, else a monitoring
// source's index. GUI thread only.
#pragma once

#include <cstdint>
#include <string>

class TTouchForm;
class TUpMixPresetsForm;
class tAudioSource;
class tChannel;
class tKXButton32;
namespace ui {
class TComponent;
}

namespace upmixcmd {
constexpr uint16_t kGroup = 1640;
enum : uint16_t { kRecall = 200, kNew = 201, kUpdate = 204, kEditName = 205, kRename = 206, kDelete = 209 };
// The command source of a channel's group-to-group or solo mix source.
constexpr int32_t ChannelSource(uint16_t ChannelID) { return int32_t(uint32_t(ChannelID) << 16); }
}  // namespace upmixcmd

// Registers group 1640 (once, at the program's start).
void InstallUpMixPresets();
void RegisterUpMixPresetCommands();

// The source a command source names, and for a channel-based one the
// channel that stands for it (the first solo buss for a solo source); null
// when nothing answers.
tAudioSource* FindUpMixSource(int CommandSource, tChannel** Channel = nullptr);
// The name the operator knows the source by: its own name, else the
// channel's title, else its type name.
std::string UpMixSourceName(int CommandSource);

// Opens the one presets panel over Owner for CommandSource (an open one
// closes first), called by Calling (released when the panel closes) on
// screen nScreen, and shows it; the caller places it. Null when it cannot
// open.
TTouchForm* OpenUpMixPresetsPanel(ui::TComponent* Owner, tKXButton32* Calling, int nScreen, int CommandSource);
// The open presets panel, or null.
TTouchForm* UpMixPresetsPanel();
TUpMixPresetsForm* UpMixPresetsForm();
void CloseUpMixPresetsPanel();
// The calling panel now shows another source.
void SetUpMixPresetsCommandSource(int CommandSource);
// The calling panel edited node gains: no preset is current any more.
void ClearUpMixPresetsRow();
// The panel's own registration as the one open panel.
void RememberUpMixPresetsPanel(TUpMixPresetsForm* Panel);
void ForgetUpMixPresetsPanel(const TUpMixPresetsForm* Panel);
