// The up-mix presets: the console-wide library of feed-matrix node sets by
// width, its commands (group 1640) and the one presets panel, opened beside
// the group-to-group, solo mix and Sources panels. A command source names
// what a preset is taken from or recalled onto: above 65535 a channel
// (div 65536) and its group-to-group or solo mix source, else a monitoring
// source's index. GUI thread only.
#pragma once

class TTouchForm;
class tKXButton32;
namespace ui {
class TComponent;
}

// Registers group 1640 (once, at the program's start).
void InstallUpMixPresets();

// Opens the one presets panel over Owner for CommandSource (or points the
// open one at it), called by Calling (released when the panel closes) on
// screen nScreen; the caller places it. Null when it cannot open.
TTouchForm* OpenUpMixPresetsPanel(ui::TComponent* Owner, tKXButton32* Calling, int nScreen, int CommandSource);
// The open presets panel, or null.
TTouchForm* UpMixPresetsPanel();
void CloseUpMixPresetsPanel();
// The calling panel now shows another source.
void SetUpMixPresetsCommandSource(int CommandSource);
// The calling panel edited node gains: no preset is current any more.
void ClearUpMixPresetsRow();
