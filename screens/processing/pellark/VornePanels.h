// The expanded Pellark panels a strip opens on its screen: the dynamics
// panel (the compressor frame of the channel's compressor type above the
// gate frame), the tubes and pre-amp modeller panels, and the Pellark EQ
// panel. The dynamics and pre-amp panels sit in the screen's bottom right
// corner and hold surface strips 4 to 12 of their workstation while open;
// their "type" key opens the types list, and a type change (from the list,
// the surface or a recall) reopens the panel for the new type.
// GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "screens/processing/pellark/VorneDynamicsFrames.h"
#include "screens/strips/ChannelForm.h"
#include "screens/strips/EQExpandedForm.h"
#include "ui/kit/ListForms.h"

class tEQGraph;
class tKXBevel32;
class tMeterScale;
class tVMeter32;
class tVSlider32;

// One row of the types list.
struct tVorneTypeRec {
  int32_t Type;
  std::string Name;         // at most 32 characters
  std::string Description;  // at most 40 characters
};
// The rows and the title of a list kind (module type 26, 29 or 31); none
// for any other.
const std::vector<tVorneTypeRec>& VorneTypeTable(int aModuleType);
std::string VorneTypeTitle(int aModuleType);

class TVorneTypesForm : public TListForm {
public:
  explicit TVorneTypesForm(ui::TComponent* Owner);
  ~TVorneTypesForm() override;

  void SetVorneModuleType(int aModuleType);
  void FillRow(int Row) override;
  void SelectRow(int Col, int Row) override;
  void SetCellFont(gfx::TFont& Font, int Col, int Row) override;
  // The type of the active row (0 when none); setting it activates the
  // row of that type (none has it: no change).
  int TypeSelected() const;
  void SetTypeSelected(int aType);
  const tVorneTypeRec* Record(int Index) const;
  int RecordCount() const { return int(Rows.size()); }

  std::array<bool, 32> DisabledSet{};
  std::function<void()> OnTypeSelected;

private:
  std::vector<tVorneTypeRec> Rows;
  std::unique_ptr<tKXList> RowList;
};

class TVorneExpandedForm : public TChannelForm {
public:
  static constexpr int kFirstStrip = 4, kLastStrip = 12;
  TVorneExpandedForm(ui::TComponent* Owner, int aWidth, int aHeight);
  ~TVorneExpandedForm() override;

  void SetChannel(tConsoleList* aChannel) override;
  void AssignChannelStrip(int aWS, int aStrip) override;
  // The surface strips 4 to 12 of the panel's workstation.
  virtual void AssignModuleControllers(int aWS) = 0;
  virtual void UnassignModuleControllers(int aWS);
  // Rows the panel gives back on the surface when it lets go.
  std::vector<int> AssignedRows{1};

  virtual void DisplayVorneTypesForm();
  void VorneTypeChange();
  void VorneTypeButtonChange(ui::TObject* Sender);
  void VorneTypesFormCloseButtonChange(ui::TObject* Sender);
  void VorneTypeTallyButtonValueChange(ui::TObject* Sender);
  void VorneUndoButtonChange(ui::TObject* Sender);
  void PresetsButtonChange(ui::TObject* Sender);
  void ExpCopyToButtonChange(ui::TObject* Sender);
  void CloseVorneTypesForm();
  // The channel copy panel this panel's "copy to" opened closes.
  void CloseChannelCopyForm();
  // Closes the panel: out of its slot at once, freed once its key's
  // handling is over.
  virtual void FormClose();

  TVorneTypesForm* VorneTypesForm = nullptr;
  int RowAssigned = 0;
  int ModuleType = 26;
  int ModelType = 0;
  bool ReassignToChannels = true;
  // The panel's slot kind on its screen.
  tStripPanel PanelKind = tStripPanel::VornePreAmp;

  tKXBevel32* BackgroundBevel = nullptr;
  tKXLabel32* VorneTypeLabel = nullptr;
  tKXLabel32* VorneChannelLabel = nullptr;
  tKXButton32 *CloseButton, *SafeExpButton, *PresetsButton, *ExpCopyToButton, *VorneUndoButton, *VorneTypeButton,
      *VorneTypeTallyButton;

protected:
  // Every bound control of a container passes a touch to the controller.
  void WireControls(ui::TComponent* Container);
  // The readouts of a frame format their values with their units.
  void WireReadouts(const std::vector<tVorneReadout>& Readouts);
  // The channel shown: a multi shows its member on top.
  tConsoleList* ShownChannel(tConsoleList* aChannel) const;
  int ButtonRowTop() const { return Height() - 30; }
  bool Closed = false;
};

class TVorneDynamicsForm : public TVorneExpandedForm {
public:
  static constexpr int kWidth = TVorneExpCompressorFrame::kWidth, kHeight = 200;
  explicit TVorneDynamicsForm(ui::TComponent* Owner);
  ~TVorneDynamicsForm() override;

  void SetChannel(tConsoleList* aChannel) override;
  void SetupMeters(tConsoleList* aChannel, int StereoMode);
  void PositionMeters(int StereoMode);
  void SetMeterStandard(int aStandard);
  void AssignModuleControllers(int aWS) override;
  tIndicator32* GetAssociatedButton(uint32_t aRotaryMessageHeader) override;
  void RoutingButtonChange(ui::TObject* Sender);
  void RouteLabelValueChange(ui::TObject* Sender);
  void KeyButtonChange(ui::TObject* Sender);
  void FormClose() override;
  // The meter mode of a channel as the panel shows it.
  int MeterMode(const tConsoleList* aChannel) const;

  tVMeter32 *MonoInputMeter = nullptr, *LeftInputMeter = nullptr, *RightInputMeter = nullptr;
  std::array<tVMeter32*, 6> SurroundInputMeters{};
  std::array<tVMeter32*, 6> SurroundGRMeters{};
  tVMeter32* MonoGRMeter = nullptr;
  tMeterScale* MeterScale = nullptr;
  int StartStrip = kFirstStrip;
  TVorneExpCompressorFrame* CompFrame = nullptr;
  TVorneExpGateFrame* GateFrame = nullptr;
  tVSlider32 *CompIndicator = nullptr, *GateIndicator = nullptr;
  // The side-chain filter curves of the compressor (none on the limiter)
  // and of the gate.
  tEQGraph *CompEQGraph = nullptr, *GateEQGraph = nullptr;
  tKXButton32* KeyButtonPressed = nullptr;
  // The key route's routing key (hidden): it opens the strip's routing
  // panel on the gate's key route.
  tKXButton32* KeyRoutingButton = nullptr;

private:
  void ForgetFrameMeters();
  void FreeFilterGraphs();
  void WireWordRows(const std::vector<tVorneWordRow>& Rows);
  tConsoleList* ShownBefore = nullptr;
};

// What the two pre-amp models' panels share: the on key, the output level
// and the input and output meters by channel width.
class TVornePreAmpPanel : public TVorneExpandedForm {
public:
  static constexpr int kWidth = 560, kHeight = 190;
  TVornePreAmpPanel(ui::TComponent* Owner, int aModel);
  void SetChannel(tConsoleList* aChannel) override;
  void SetupMeters(tConsoleList* aChannel);
  void PositionMeters(int StereoMode);
  void AssignModuleControllers(int aWS) override;
  virtual tVorneRow RowControls() const = 0;

  tKXButton32* VorneOnButton = nullptr;
  tRotary32* PreAmpOutputLevel = nullptr;
  tVMeter32 *MonoPreAmpInMeter, *LeftPreAmpInMeter, *RightPreAmpInMeter, *SurroundPreAmpInMeter;
  tVMeter32 *MonoPreAmpOutMeter, *LeftPreAmpoutMeter, *RightPreAmpOutMeter, *SurroundPreAmpOutMeter;
  std::array<tVMeter32*, 6> SurroundInputMeters{};
  std::array<tVMeter32*, 6> SurroundOutputMeters{};
  tMeterScale *InMeterScale = nullptr, *OutMeterScale = nullptr;

protected:
  tRotary32* PanelKnob(const char* Name, const char* Caption, int Column, uint8_t Parameter, const char* Unit);
  tKXButton32* PanelKey(const char* Name, const char* Caption, int Left, int Top, int Width, uint8_t Parameter);
  std::vector<tVorneReadout> KnobReadouts;
  std::vector<tVorneWordRow> WordRows;
};

class TVorneTubesForm : public TVornePreAmpPanel {
public:
  explicit TVorneTubesForm(ui::TComponent* Owner);
  ~TVorneTubesForm() override;
  tVorneRow RowControls() const override;
  tIndicator32* GetAssociatedButton(uint32_t aRotaryMessageHeader) override;
  void ModeButtonChange(ui::TObject* Sender);
  void ModeButtonValueChange(ui::TObject* Sender);

  tRotary32* PreAmpTubeDrive = nullptr;
  std::array<tKXButton32*, 6> ModeButtons{};
  tKXButton32* TubeModeButton = nullptr;
};

class TVornePreAmpForm : public TVornePreAmpPanel {
public:
  explicit TVornePreAmpForm(ui::TComponent* Owner);
  ~TVornePreAmpForm() override;
  tVorneRow RowControls() const override;
  tIndicator32* GetAssociatedButton(uint32_t aRotaryMessageHeader) override;

  tRotary32 *PreAmpDrive = nullptr, *PreAmpBias = nullptr, *PreAmpHiBoost = nullptr;
  tKXButton32 *PreAmpDriveTypeButton = nullptr, *SaturateButton = nullptr, *BiasTypeButton = nullptr;
};

// The Pellark EQ panel: the expanded EQ working on the Pellark filters and
// EQ, four bands, the band curves including "allpass".
class TVorneEQExpandedForm : public TEQExpandedForm {
public:
  TVorneEQExpandedForm(ui::TComponent* Owner, int aScreen);
  bool FiltersVisible(const tConsoleList* aChannel) const override;
  // The second and third bands show their gain unless their curve is
  // "allpass".
  void SetPreInsertFilters() override;
  tKXLabel32* MVLabel = nullptr;
};

// Fills the strip panels' Pellark makers.
void InstallVornePanels();
