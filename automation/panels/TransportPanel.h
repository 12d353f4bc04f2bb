// The Transport panel: the time in large figures, the timecode source,
// frame rate and audio sync in its title, the five motion keys and, beside
// a splitter, the locate keys RTZ and L1 to L4 with the time and name of
// each. Its keys are bound to the transport module's controllers, so they
// act and light as the surface keys do; it can also put those keys on the
// ten macro keys of the master section. Made once and shown or hidden,
// never closed while the program runs (its close key hides it).
//
// Commands 255/0 (the panel) and the open-panel entry ITransportPanel are
// registered by InstallTransportPanel. GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/gfx/Bitmap32.h"
#include "platform/ui/Forms.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/TouchForms.h"

class tController;

// A panel key bound to one transport controller: it shows the controller's
// indication (0 off, 1 lit, 128 flashing, 255 reached), flashing with the
// panel's flash phase.
class tTransportButton : public tKXButton32 {
public:
  explicit tTransportButton(ui::TComponent* Owner) : tKXButton32(Owner) {}
  ~tTransportButton() override;
  // Joins the controller's tallies and shows its indication.
  void Bind(tController* Control);
  void Unbind();
  tController* Bound() const { return control_; }
  // The indication last shown by the controller.
  int Indication() const { return indication_; }
  bool Flashing() const { return indication_ == 128; }
  void TallyChanged() override;
  void Flash(bool Phase);

private:
  void Show();
  tController* control_ = nullptr;
  int indication_ = 0;
  bool phase_ = true;
};

// The time area: the eight figures and three colons of the time.
class TTimeBevel : public ui::TPanel {
public:
  explicit TTimeBevel(ui::TComponent* Owner) : ui::TPanel(Owner) {}
  // The figures now drawn: hours, minutes, seconds, frames.
  std::array<uint8_t, 4> Drawn{};
  gfx::TFont TimeFont;
  int FigureWidth = 0, ColonWidth = 0, FiguresTop = 0;
  std::array<int, 4> GroupLeft{};

protected:
  void PaintBackground() override;
};

class TTransportForm : public TTouchForm {
public:
  static constexpr int kWidth = 660, kHeight = 210;
  static constexpr int kMinTimeWidth = 136;
  explicit TTransportForm(ui::TComponent* Owner);
  ~TTransportForm() override;

  TTimeBevel* TimeBevel = nullptr;
  tTransportButton* RewindButton = nullptr;
  tTransportButton* FForwardButton = nullptr;
  tTransportButton* PlayButton = nullptr;
  tTransportButton* StopButton = nullptr;
  tTransportButton* RecordButton = nullptr;
  // The pictures the surface's LCD keys show for the motion keys (never shown).
  ui::TImage32* RewindLCDImage = nullptr;
  ui::TImage32* FForwardLCDimage = nullptr;
  ui::TImage32* PlayLCDimage = nullptr;
  ui::TImage32* StopLCDimage = nullptr;
  ui::TImage32* RecordLCDImage = nullptr;
  ui::TPanel* LocatesPanel = nullptr;
  tTransportButton* Locate1Button = nullptr;
  tTransportButton* Locate2Button = nullptr;
  tTransportButton* Locate3Button = nullptr;
  tTransportButton* Locate4Button = nullptr;
  tTransportButton* RTZButton = nullptr;
  tKXLabel32* L1NameLabel = nullptr;
  tKXLabel32* L2NameLabel = nullptr;
  tKXLabel32* L3NameLabel = nullptr;
  tKXLabel32* L4NameLabel = nullptr;
  tKXLabel32* RTZNameLabel = nullptr;
  ui::TPanel* Splitter = nullptr;

  bool MacrosAssigned = false;
  // RTZ, L1, L2, L3, L4.
  std::array<tTransportButton*, 5> LocateButtons{};
  std::array<tKXLabel32*, 5> LocateLabels{};

  void FormResize() override;
  void GetValues() override;
  void TouchForm(int touchState, int x, int y) override;
  // Redraws the groups of the figures that changed since the last drawing.
  void Update_Timecode(int32_t Time);
  // The title, set only when it differs; the flashing keys' phase.
  void Update_Sync();
  void AssignMacroButtons(bool Assigned);
  // A panel key went down or up: its controller takes the key's value.
  void ButtonChange(tTransportButton* Button);
  // The time area's width: the splitter's place (limited to 136 .. the
  // panel's width); stored under the ini key "TransportFormDivider".
  void SetDivider(int TimeWidth);
  int Divider() const { return divider_; }
  // The title the panel shows now.
  static std::string SyncTitle();

private:
  void BindButtons();
  // The motion keys' glyphs, drawn to their size (held here, shown by the keys).
  std::array<gfx::TBitmap32, 5> glyphs_;
  bool splitting_ = false;
  bool laidOutBuilding_ = false;  // the layout was made during a build
  int divider_ = 0;
  int flashCount_ = 0;
  bool flashPhase_ = true;
};

// The one panel, made by the first 255/0 or by the macros' call; null
// before.
extern TTransportForm* TransportForm;
// Makes the panel, hidden, when there is none.
void MakeTransportForm();
// 255/0: 1 shows the panel, 0 or 2 hides it, a negative value toggles.
void TransportPanelCommand(int32_t Value);
// Registers 255/0 and the panel's open-panel entry (the program's start).
void InstallTransportPanel();
