// The Session Structure panel and the restructure it drives. The panel
// edits a working copy of the console record, the channel orders of the
// inputs, auxes and groups and the sets of what a restructure clears and
// auto-routes; the running console is untouched until "Restructure" rebuilds
// it to that copy, keeping every channel that stays, by its channel ID, as
// it was (settings, name, routes, snapshot data, automation).
//
// A count is held to what the engine takes: processing paths, buss signals,
// the channel pool they share and the engine's input channels.
//
// GUI thread only.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>

#include "core/model/ConsoleRec.h"
#include "ui/kit/TouchForms.h"

class tKXButton32;
class tKXLabel32;
class tConfirmForm;

using tStructureSet = std::bitset<256>;

// The structure being edited, and what the restructure clears (bits 0..126
// by channel type, 127 snapshots, 129 macros, 130 automation, 131 rebuild
// banks, 132 presets, 133 channel sets) and auto-routes.
extern tConsoleRec NewConsoleRec;
extern tStructureSet ClearSettings;
extern tStructureSet AutoRouting;
extern uint8_t AuxSendPrePost;
extern uint8_t DirectSendPrePost;
// The last restructure built the all-default structure.
extern bool DefaultStructure;
// True while a restructure takes the console down and builds the new one.
extern bool RestructureRunning;

// Bits of ClearSettings beyond the channel types.
enum : int {
  csInputs = 1,
  csAuxes = 5,
  csGroups = 6,
  csSources = 8,
  csTalkback = 9,
  csControlGroups = 10,
  csEffects = 14,
  csMatrixInputs = 15,
  csMatrixOutputs = 16,
  csGraphicEQs = 17,
  csInputsAndGroups = 20,
  csFennikRack = 24,
  csAudioIO = 27,
  csSnapshots = 127,
  csMacros = 129,
  csAutomation = 130,
  csRebuildBanks = 131,
  csPresets = 132,
  csChannelSets = 133,
  csPluginRacks = 134,
  csMixPasses = 242,
};

// What the engine leaves for a structure: processing paths P and buss
// signals B, the widest group width W, spare busses S and spare processing
// R (both within the channel pool the paths and busses share), and the
// most input channels the engine's input pool can give channels to.
struct tAudioResources {
  int P = 0, B = 0, W = 0, S = 0, R = 0, InputPool = 0;
};
tAudioResources CalcAudioResources(const tConsoleRec& Rec, int InputStereoCount);

class TStructureForm : public TTouchForm {
public:
  explicit TStructureForm(ui::TComponent* Owner);
  ~TStructureForm() override;

  // ---- Controls ----
  tKXLabel32* InputsLabel = nullptr;
  // Count labels by width code (1..8); none where the width has no count.
  std::array<tKXLabel32*, 9> AuxLabels{};
  std::array<tKXLabel32*, 9> GroupLabels{};
  tKXLabel32* MatrixInputsLabel = nullptr;
  tKXLabel32* MatrixOutputsLabel = nullptr;
  tKXLabel32* CGLabel = nullptr;
  tKXLabel32* SessionTitleLabel = nullptr;
  tKXLabel32* SpareProcessingLabel = nullptr;
  tKXLabel32* SpareBussesLabel = nullptr;
  tKXButton32* SR48Button = nullptr;
  tKXButton32* SR96AButton = nullptr;
  tKXButton32* ClearInputsButton = nullptr;
  tKXButton32* ClearAuxesButton = nullptr;
  tKXButton32* ClearGroupsButton = nullptr;
  tKXButton32* ClearMatrixInputsButton = nullptr;
  tKXButton32* ClearMatrixOutputsButton = nullptr;
  tKXButton32* ClearCGButton = nullptr;
  tKXButton32* ClearGEQButton = nullptr;
  tKXButton32* ClearEffectsButton = nullptr;
  tKXButton32* ClearTalkbackButton = nullptr;
  tKXButton32* ClearSnapshotsButton = nullptr;
  tKXButton32* ClearAutomationButton = nullptr;
  tKXButton32* ClearPresetsButton = nullptr;
  tKXButton32* ClearSetsButton = nullptr;
  tKXButton32* AutoRouteInputsButton = nullptr;
  tKXButton32* AutoRouteAuxesButton = nullptr;
  tKXButton32* AutoRouteGroupsButton = nullptr;
  tKXButton32* AutoRouteMatrixInputsButton = nullptr;
  tKXButton32* AutoRouteMatrixOutputsButton = nullptr;
  tKXButton32* AuxSendPrePostButton = nullptr;
  tKXButton32* DirectPrePostButton = nullptr;
  tKXButton32* InputOrderButton = nullptr;
  tKXButton32* AuxOrderButton = nullptr;
  tKXButton32* GroupOrderButton = nullptr;
  tKXButton32* DefaultAllButton = nullptr;
  tKXButton32* RevertButton = nullptr;
  tKXButton32* OKButton = nullptr;
  tKXButton32* CancelButton = nullptr;

  // ---- Fields ----
  tStructureSet RevertClearSettings;
  tStructureSet RevertAutoRouting;
  uint8_t RevertAuxSendPrePost = 0, RevertDirectSendPrePost = 0;
  tConsoleRec RevertConsoleRec;
  std::string RevertTitle;
  // Channel orders: the channel number of each strip, and its width code.
  std::string InputIDs, AuxIDs, GroupIDs, MultiIDs;
  std::string InputStereoModes, AuxStereoModes, GroupStereoModes, MultiStereoModes;
  int InputStereoCount = 0;
  tConfirmForm* NewConfirmForm = nullptr;
  bool ChangingRanges = false;

  void FormCreate() override;
  void GetValues() override;
  void RecalcAudioResources();
  // An input's width changed on the running console.
  void ChangedInputResources();

  // ---- Orders ----
  // The orders of the type (1, 5, 6).
  std::string& OrderIDs(uint8_t acType);
  std::string& OrderModes(uint8_t acType);
  void AddChannels(uint8_t acType, uint8_t Width, int Count);
  void DeleteChannels(uint8_t acType, uint8_t Width, int Count);
  void ChangeMasterGroupMode(uint8_t Width);
  // Flags 0x20 auxes, 0x40 groups: the order taken from the running console.
  void BuildChannelOrders(int Flags);
  // The built orders brought to the working counts.
  void AddDeleteChannels(int Flags);
  void ClearChannelOrders();
  void GetInputStereoModes();
  void CheckInputStereoModes();
  // The count label of the type and width (null when none).
  tKXLabel32* CountLabel(uint8_t acType, uint8_t Width) const;

  // ---- Operator actions ----
  void CountChange(tKXLabel32* Label);
  void SampleRateChange(tKXButton32* Button);
  void SetClearAll(int Bit, bool Clear);
  void DefaultAllChange(bool On);
  void Revert();
  void OKButtonChange();
  void OrderButtonChange(tKXButton32* Button);

  // ---- The restructure ----
  void NewSession();
  // The progress box's range: the cues to match, else the channels.
  int ProgressRange() const;

private:
  void SwitchRebuildBanks();
  void ShowCount(tKXLabel32* Label, int Value);
};

// The panel while it is open; null otherwise.
extern TStructureForm* StructureForm;
// Command 401/0's handler by value: 0 closes, 1 opens (closing the file
// screens first), 2 brings it to the front or closes it on top; negative
// toggles.
void ShowStructurePanel(int Value);
// Registers 401/0 (once per registry) and fills the model's hook of the
// structure's clear set.
void RegisterStructureCommands();
