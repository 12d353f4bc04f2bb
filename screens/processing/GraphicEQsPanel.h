// The graphic EQs panel and the three commands that open, close and drive
// it: "Graphic EQs" on the main menu toggles it, a channel's insert display
// opens it on a graphic EQ and closes it again when the same opener lets
// go, and an expanded panel shows every graphic EQ as a small panel above
// the one being edited (two pages of 24 past 32 graphic EQs). GUI thread
// only. A scroller with up and down keys, and the surface's scroll
// switches, pick the graphic EQ being edited.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "screens/strips/ChannelForm.h"
#include "ui/kit/TouchForms.h"

class tChannel;
class tKXBevel32;
class tKXButton32;
class tKXLabel32;
class tVMeter32;
class tVScroller32;
class tVSlider32;
class TGraphicEQForm;
namespace sys {
class TTimer;
}

namespace geqcmd {
constexpr uint16_t kGroup = 2500;
constexpr uint16_t kView = 0;
constexpr uint16_t kDisplay = 1;
constexpr uint16_t kExpand = 2;
constexpr int32_t kMostGraphicEQs = 48;
}  // namespace geqcmd

// One small panel of the grid: the graphic EQ it shows with its 32 bands as
// thin faders, its on switch, safe and gang keys, source and meters, bound
// as a channel screen is. Its channel changes through the panel.
class TMiniGraphicEQForm : public TChannelForm {
public:
  static constexpr int kWidth = 255, kHeight = 56, kBands = 32, kFaderPitch = 5, kFaderWidth = 4;
  // Made on Panel at (x, y), owned and parented by it.
  TMiniGraphicEQForm(ui::TCustomForm* Panel, int x, int y);
  void SetChannel(tConsoleList* aChannel) override;
  void SetMeterStandard(int aMeterStandard) override;
  // A freed graphic EQ leaves the small panel empty; the panel keeps it.
  void ChannelFreed() override { SetChannel(nullptr); }
  void ShowCurrentChannel(bool IsCurrent);
  // The window of bands on the centre bay drawn behind its thin faders from
  // band FaderIndex on; -1 none.
  void ShowAssignedFaders(int32_t FaderIndex);
  // A touch makes its graphic EQ the one being edited ("Display Graphic
  // EQ", mirrored), or, while the panel builds a gang, takes it into the
  // gang or out of it.
  void Touched();
  tChannel* GraphicEQ() const;

  std::array<tVSlider32*, kBands> Faders{};
  tKXButton32 *SmallOnRoundButton = nullptr, *SafeButton12 = nullptr, *GEQGangButton12 = nullptr;
  tKXLabel32 *NumberLabel = nullptr, *SourceLabel = nullptr, *SignalSourceLabel = nullptr;
  tVMeter32 *GEQInMeter17 = nullptr, *GEQOutMeter17 = nullptr;
  tKXBevel32* AssignedMini = nullptr;
  int32_t AssignedFader = -1;
  bool Current = false;
};

class TGraphicEQsForm : public TTouchForm {
public:
  static constexpr int kWidth = 1024, kDesignedHeight = 656, kTitleHeight = 24, kMainHeight = 184,
                       kScreenBottom = 768;
  explicit TGraphicEQsForm(ui::TComponent* Owner);
  ~TGraphicEQsForm() override;

  void FormCreate() override;
  // 0 collapses the panel to its main graphic EQ; 1 or 2 expands it on
  // that page of small panels. The bottom edge stays put either way.
  void ExpandView(int32_t ExpandPage, bool ToNetwork);
  // Gives the small panels their graphic EQs for the page shown.
  void SetChannels();
  // Makes graphic EQ number Shown (clamped to the console's) the main one.
  void SetMainChannel(int32_t Shown);
  void HighlightMini(int32_t ChannelNumber, bool IsCurrent);
  // The small panel of graphic EQ number ChannelNumber, if shown, draws the
  // centre bay's window from band FaderIndex (-1 none).
  void ShowAssignedMini(int32_t ChannelNumber, int32_t FaderIndex);

  // The scroller shows the number of the main graphic EQ; moving it, its
  // keys and the surface's scroll switches show another through "Display
  // Graphic EQ", so that the mirrored consoles follow.
  void ScrollerChange();
  // While the scroller is held only the screen's window of bands moves;
  // its release puts the window on the centre bay.
  bool ScrollerHeld() const;
  void ScrollerRelease();
  // One step towards the scroll key held (down: the next graphic EQ).
  void Scroll();
  void ScrollerButtonTouch(tKXButton32* Button);
  void ScrollerButtonRelease(tKXButton32* Button);
  // A beat of the 100 ms scroll timer: a held key repeats after 400 ms,
  // then every 200 ms, and every 100 ms from 1.2 s on.
  void ScrollTimerEvent();
  // A surface switch (window message 1301): 109 back, 110 on, a row of
  // small panels at a time while the master section's switch 112 is held.
  void umWSController(int Control, int State);
  void WndProc(sys::TMessage& msg) override;

  // The graphic EQ being edited, null without graphic EQs, and the panel
  // that edits it along the bottom.
  tChannel* MainChannel = nullptr;
  TGraphicEQForm* MainForm = nullptr;
  // Owned by the panel.
  std::array<TMiniGraphicEQForm*, 32> MiniEQForms{};
  int32_t MiniEQCount = 0;
  int32_t ExpandedHeight = kDesignedHeight;
  int32_t HighlightedIndex = -1;
  tVScroller32* Scroller = nullptr;
  tKXButton32 *ScrollerUpButton = nullptr, *ScrollerDnButton = nullptr;
  std::unique_ptr<sys::TTimer> ScrollTimer;
  int32_t ScrollCount = 0;
  // The channel whose insert display opened the panel, 0 when opened otherwise.
  uint16_t SoloedChannelOpened = 0;

private:
  void CreateMiniEQForms();
  void LayOutScroller();
  // Sets the scroller without running the command again.
  void ShowScrollerValue(int32_t Value);
  bool miniCreated_ = false;
  bool showingValue_ = false;
};

// The open panel, or null.
extern TGraphicEQsForm* GraphicEQsPanel;
// 0 collapsed, else the page shown; kept while the panel is closed.
extern int32_t GraphicEQExpandPage;
// The main graphic EQ's number; kept while the panel is closed.
extern int32_t GraphicEQShown;

// The small panels for a console's graphic EQ count, and the panel's
// expanded height with them.
int32_t MiniGraphicEQCount(int32_t nGraphicEQs);
int32_t ExpandedGraphicEQsHeight(int32_t nGraphicEQs);

// Closes the open panel, its graphic EQ panel first giving the centre bay
// back.
void CloseGraphicEQsPanel();
// 2500/0: -1 toggle, 0 close, 1 open, 2 close when in front else raise.
void ViewGraphicEQs(int32_t Index, int32_t Value, bool ToNetwork);
// 2500/1: Value the graphic EQ to show (numbers past the console's are
// refused), 0 to close; Index names the opener, only that opener closes.
void DisplayGraphicEQ(int32_t Index, int32_t Value, bool ToNetwork);
// 2500/2: -1 toggle, 0 collapse, 1 or 2 expand on that page; a closed
// panel ignores it.
void ExpandGraphicEQs(int32_t Index, int32_t Value, bool ToNetwork);

// Registers 2500/0 to 2 and lights the menu key while the panel is open.
void RegisterGraphicEQCommands();
