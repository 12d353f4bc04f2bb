// The meter bridge screens: one borderless 1024-pixel window above each of
// the two work surfaces, holding a meter form per strip of every bank row
// of every fader layer of that surface. Only the current layer's shown
// bank is visible (or all six rows of a layer in the small style). The
// shown bank's forms are made at once, the rest one at a time in idle
// time, stopping as soon as input waits. A bank switch shows the right
// form of each strip (in idle steps too); the members of a multi can be
// unfolded across the bridge; an over on a hidden form is reported on the
// visible form of its strip.
//
// The bridges live for the whole run of a console with surfaces; the main
// form reaches them through the hooks InstallMeterBridges fills. GUI
// thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/ui/Forms.h"

class tChannel;
class TBridgeChannelForm;

constexpr int kBridgeLayers = 7;
constexpr int kBridgeRows = 8;     // work surfaces use rows 1 to 6
constexpr int kBridgeStrips = 14;  // work surfaces use strips 1 to 12
constexpr int kBridgeBankRows = 6;
constexpr int kBridgeBankStrips = 12;
constexpr int kBridgeWidth = 1024;
constexpr int kLightPanelHeight = 368;

class TBridgeForm : public ui::TForm {
public:
  TBridgeForm(ui::TComponent* Owner, int aSurface);
  ~TBridgeForm() override;
  TBridgeForm(const TBridgeForm&) = delete;
  TBridgeForm& operator=(const TBridgeForm&) = delete;

  // (Re)creates one cell's form by the layer's style, shown when asked.
  void CreateMeterForm(int Layer, int Row, bool Show, int Strip);
  // The full-height form of a channel at a cell (row 0: the unfolded view).
  TBridgeChannelForm* CreateBridgeFormFull(tChannel* Channel, int Layer, int Strip, int Row);
  // The whole current layer: its forms go, the selected row's forms are
  // made and shown, the rest follow in idle time.
  void RebuildMeterForms();
  // One row of a layer, shown when it is the one on view.
  void RebuildMeterBank(int Layer, int Row);
  // One form again (its channel's width changed).
  void RebuildMeterForm(TBridgeChannelForm* Form);
  // Shows the right form of a strip (1 to 12) for the current layer and
  // bank, and the strip's over report.
  void RedrawMeterForms(int Strip);
  // The meters of all input-side (false) or output-side (true) forms are
  // bound again.
  void ReprogramMeters(bool Outputs);
  // Every form's meters take the standard's scale.
  void SetMeterStandard(int Standard);
  // Every form goes.
  void ClearMeterForms();
  // The over report of the hidden forms of a strip on its visible form:
  // "OVER L <layer> B <row>" of the first hidden form with an over.
  void CheckOtherOvers(int Strip);
  // The members of a channel across the bridge, between blank forms.
  void UnfoldChannels(tChannel* Channel);
  void ClearUnfolded();
  bool UnfoldOpen() const;
  // That row is the one shown.
  bool IsCurrentButton(int Layer, int Row) const;
  // The selected bank row of a layer (1 when none is chosen).
  int SelectedRow(int Layer) const;
  // A mouse move over the light panel jumps the pointer across it.
  void LightPanelMouseMove(int X, int Y);

  // The layer's bridge style: 1 small, else full.
  int LayerStyle(int Layer) const;
  // Where a form of a cell stands on the bridge.
  gfx::TRect CellBounds(int Layer, int Row, int Strip) const;

  // The forms: [layer][row][strip], nil where none.
  TBridgeChannelForm*& Cell(int Layer, int Row, int Strip) {
    return MeterForms[size_t(Layer)][size_t(Row)][size_t(Strip)];
  }
  TBridgeChannelForm* Unfold(int Strip) const { return UnfoldMeterForms[size_t(Strip)]; }
  int FormCount() const;

  ui::TPanel* LightPanel = nullptr;
  uint8_t nSurface = 0;
  uint8_t StripRebuilt = 1;
  std::array<uint8_t, kBridgeLayers> RowRebuilt{};

private:
  friend bool BuildBridgeMeterFormsWhenIdle(bool CurrentLayersOnly);
  void CreateBridgeFull(int Layer, int Row, int Strip);
  void CreateBridgeSmall(int Layer, int Row, int Strip);
  tChannel* CellChannel(int Layer, int Row, int Strip, uint8_t* ViewOptions = nullptr) const;
  void CloseCell(TBridgeChannelForm*& Cell);
  std::array<std::array<std::array<TBridgeChannelForm*, kBridgeStrips + 1>, kBridgeRows + 1>, kBridgeLayers> MeterForms{};
  std::array<TBridgeChannelForm*, kBridgeStrips + 1> UnfoldMeterForms{};
};

// The bridges by surface (1 and 2; entry 0 stays nil).
extern std::array<TBridgeForm*, 3> BridgeForms;
// The top of the meter forms on the bridge (console ini "MeterBridgeTop").
extern int MeterBridgeTop;

// One step of the idle build: the next missing form of the current layers
// (true) or of any layer (false); true when it stepped. Repeats while no
// input waits.
bool BuildBridgeMeterFormsWhenIdle(bool CurrentLayersOnly);
// The idle builder's all-built flag (cleared by every rebuild).
bool BridgeMeterFormsAllBuilt();
// A bank switch of a surface: its bridge shows the right forms strip by
// strip in idle steps.
void QueueBridgeRedraw(int Surface);
// One strip of a queued redraw; true when it did one.
bool RedrawOneMeterForm();

// The bridges of both work surfaces (a console with surfaces) and the
// main form's hooks.
void CreateMeterBridges(ui::TComponent* Owner);
void FreeMeterBridges();
void InstallMeterBridges();
