/*
 * Builds the Sources panel and keeps it in step with the shared source list. Selection narrows
 * from a list row to a source, then to one of its legs and to one feed button, and the step down
 * to each level redraws what hangs on it, so a missing source empties the whole chain. The key
 * handlers do not write to the model: they pack source, leg and node into command numbers, execute
 * them and then read the model back into the controls. Legs are shown by position, and
 * TGroupToGroupForm::LegAt turns a position into the leg number that the commands and matrices
 * use. The routing panel, the confirm box and the encoder assignment are attached from here and
 * have to be let go before the form or the current source goes.
 */
#include "screens/monitoring/SourcesForm.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "console/ConfirmForms.h"
#include "console/SessionLoad.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/Controller.h"
#include "core/model/response/ResponseCurves.h"
#include "core/modules/ControlRoomModule.h"
#include "core/modules/FeedMatrix.h"
#include "core/modules/MonitorSources.h"
#include "core/modules/StemOrder.h"
#include "screens/io/model/RouteValues.h"
#include "screens/io/routing/Routing.h"
#include "screens/monitoring/FeedButtons.h"
#include "screens/monitoring/GroupToGroupForm.h"
#include "screens/monitoring/Sources.h"
#include "screens/monitoring/Speakers.h"
#include "screens/monitoring/UpMixPresets.h"
#include "surface/assign/SurfaceInput.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/NewControl.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/Scrollers32.h"

namespace {

constexpr gfx::TColor kSourcesWhite = 0xFFFFFF;
constexpr gfx::TColor kSourcesMarker = 0x00C0FF, kSourcesSelect = 0x00E0FF;
constexpr gfx::TColor kSourcesPanelColour = 0x403830;

// Layout.
constexpr int kSourcesGridTop = 40, kSourcesGridHeight = 282;
// Five keys fit under the grid: the last starts at 348 + 4 x 30 = 468 and ends at 494, inside the
// form's height of 512.
constexpr int kSourcesKeysTop = 348, kSourcesKeyPitch = 30;
// Six legs end at 76 + 5 x 42 + 34 = 320, which leaves the routing key its place at 76 + 6 x 42 =
// 328.
constexpr int kSourcesLegsLeft = 300, kSourcesLegTop = 76, kSourcesLegPitch = 42;
// Six columns end at 546 + 5 x 44 + 42 = 808, inside the form's width of 820; a wider pitch or
// button soon runs over the edge.
constexpr int kSourcesRowLabelLeft = 496, kSourcesFeedLeft = 546, kSourcesColumnPitch = 44, kSourcesFeedWidth = 42,
              kSourcesFeedHeight = 30, kSourcesFeedTop = 100, kSourcesRowPitch = 40;
constexpr int kSourcesFootTop = 312;
constexpr int kAssignPitchX = 36, kAssignPitchY = 28;
// The routing panel goes to the bottom of the screen when it would reach
// this far down below the panel's top.
constexpr int kSourcesRoutingBottom = 740;

// A key whose caption is laid out with leading blanks: left-justified.
tKXButton32* SourcesLeftKey(ui::TWinControl* Parent, const std::string& Name, const std::string& Text, int Left,
                            int Top, int Width, int Height, bool Latching) {
  tKXButton32* b = NewFeedPanelKey(Parent, Name, Text, Left, Top, Width, Height, Latching);
  b->SetAlignment(ui::TAlignment::taLeftJustify);
  return b;
}

}  // namespace

// ---- Route readouts ----

void TSourceRouteReadout::ShowRoute(int32_t Route) {
  // Only a positive route is looked up, and only once a console exists. A channel without a label
  // control counts as not found, because there would be no tallies to follow.
  tChannel* ch = Route > 0 && TheConsole ? TheConsole->FindChannelID(RouteChannelID(Route)) : nullptr;
  Follow(ch && ch->LabelControl ? ch : nullptr);
}

void TSourceRouteReadout::TallyChanged() { SetCaption(channel_ ? channel_->Title() : std::string("none")); }

// Drops both pointers without calling RemoveObject, unlike Follow. A later Follow then finds
// label_ null and does not reach for the old label.
void TSourceRouteReadout::ClearTag() {
  label_ = nullptr;
  channel_ = nullptr;
  SetCaption("none");
}

// Moves the tally registration from the old label to the new one. The destructor calls this with
// null, so a readout leaves the label's tally list before it goes.
void TSourceRouteReadout::Follow(tChannel* Channel) {
  tController* label = Channel ? Channel->LabelControl : nullptr;
  // The same label is left registered, so showing a route again cannot add the readout to the list
  // twice.
  if (label != label_) {
    if (label_) label_->Tallys.RemoveObject(this);
    if (label) label->Tallys.AddObject(this);
    label_ = label;
  }
  // Set before TallyChanged, which takes the caption from channel_. It is also set when the label
  // stayed the same.
  channel_ = Channel;
  TallyChanged();
}

// ---- Creation ----

TSourcesForm::TSourcesForm(ui::TComponent* Owner) : TListForm(Owner, &SourcesList(), "SourcesForm") {
  SetTitle("Sources");
  ResetWidthsButton->SetVisible(false);
  SelectActions.set(saDelete);
  EditColumns.reset();

  Grid->SetColCount(2);
  Grid->FixedRows = 1;
  Grid->SetColWidths(0, 72);
  Grid->SetColWidths(1, 176);
  Grid->SetBounds(8, kSourcesGridTop, 250, kSourcesGridHeight);
  Grid->Cells(0, 0) = "Assigned";
  Grid->Cells(1, 0) = "Name";
  Scroller->SetBounds(Grid->Left() + Grid->Width(), kSourcesGridTop, Scroller->Width(), kSourcesGridHeight);
  DefaultColWidths = {72, 176};
  SelectPanel->SetBounds(Grid->Left(), Grid->Top() + Grid->Height() - 30, Grid->Width(), 30);
  SelectConfirmButton->SetMessageHeader(uint32_t(srccmd::kGroup) << 16 | srccmd::kDelete);
  // The confirm key deletes the picked sources, one command each, before
  // the action ends.
  SelectConfirmButton->OnChange = [this](ui::TObject* s) {
    DeleteSelection();
    SelectConfirmButtonChange(s);
    DeleteSourceButton->SetValue(0);
  };

  // New sources, by width.
  NewPanelCaption(this, "NewLabel", "NEW", 8, kSourcesKeysTop - 20, 96, kSourcesWhite, true);
  struct {
    tKXButton32** Button;
    const char* Name;
    const char* Caption;
    int Width;
  } news[] = {{&NewMonoButton, "NewMonoButton", "      Mono", 1},
              {&NewStereoButton, "NewStereoButton", "     Stereo", 2},
              {&NewLCRButton, "NewLCRButton", "       LCR", 3},
              {&NewLCRSButton, "NewLCRSButton", "      LCRS", 4},
              {&New51Button, "New51Button", "        5.1", 6}};
  // The width is copied into each handler, because the table is a local that ends with the
  // constructor.
  for (size_t i = 0; i < std::size(news); ++i) {
    tKXButton32* b = SourcesLeftKey(this, news[i].Name, news[i].Caption, 8, kSourcesKeysTop + int(i) * kSourcesKeyPitch,
                                    96, 26, false);
    b->HelpContext = news[i].Width;
    const int width = news[i].Width;
    // These keys do not latch: the press acts, and the value 0 set on release is ignored here, so
    // one touch creates one source.
    b->OnChange = [this, b, width](ui::TObject*) {
      if (b->Value() != 0) NewButtonChange(b, width);
    };
    b->OnRelease = [b](ui::TObject*) { b->SetValue(0); };
    *news[i].Button = b;
  }
  DeleteSourceButton = SourcesLeftKey(this, "DeleteSourceButton", "      Delete", 112, kSourcesKeysTop, 96, 26, true);
  DeleteSourceButton->OnChange = [this](ui::TObject*) { DeleteSourceButtonChange(); };
  AssignSourceButton =
      SourcesLeftKey(this, "AssignSourceButton", "     Assign", 112, kSourcesKeysTop + kSourcesKeyPitch, 96, 26, true);
  AssignSourceButton->OnChange = [this](ui::TObject*) { AssignSourceButtonChange(); };
  AssignButtonsPanel = new ui::TPanel(this);
  AssignButtonsPanel->Name = "AssignButtonsPanel";
  AssignButtonsPanel->SetBounds(112, kSourcesKeysTop + 2 * kSourcesKeyPitch + 4, 5 * kAssignPitchX + 4,
                                2 * kAssignPitchY + 4);
  AssignButtonsPanel->SetColor(kSourcesPanelColour);
  AssignButtonsPanel->SetParent(this);
  // Two rows of five. Key 7 falls in column (7 - 1) % 5 = 1 and row (7 - 1) / 5 = 1, so it sits at
  // 38, 30 in the panel. The tag carries the button number that the handlers compare with
  // AssignedButton.
  for (int n = 1; n <= 10; ++n) {
    tKXButton32* b =
        NewFeedPanelKey(AssignButtonsPanel, "AssignButton" + std::to_string(n), std::to_string(n),
                        2 + ((n - 1) % 5) * kAssignPitchX, 2 + ((n - 1) / 5) * kAssignPitchY, 34, 26, true);
    b->Tag = n;
    b->OnChange = [this, b](ui::TObject*) { AssignButtonChange(b); };
    AssignButtons[size_t(n - 1)] = b;
  }
  AssignButtonsPanel->SetVisible(false);

  // The source: name, signals and their routes.
  SourceNameLabel = NewControl<tKXLabel32>(this, "SourceNameLabel", kSourcesLegsLeft, kSourcesGridTop, 186, 22);
  SourceNameLabel->SetEditable(true);
  SourceNameLabel->MaxLength = 15;
  SourceNameLabel->Font.Color = kSourcesWhite;
  SourceNameLabel->OnChange = [this](ui::TObject*) { SourceNameLabelChange(); };
  SignalIndicator1 = NewControl<tKXBevel32>(this, "SignalIndicator1", kSourcesLegsLeft, kSourcesLegTop, 8, 34);
  SignalIndicator1->SetColor(kSourcesMarker);
  SignalIndicator2 = NewControl<tKXBevel32>(this, "SignalIndicator2", kSourcesLegsLeft + 188, kSourcesLegTop, 4, 34);
  SignalIndicator2->SetColor(kSourcesMarker);
  for (int p = 0; p < 6; ++p) {
    const int top = kSourcesLegTop + p * kSourcesLegPitch;
    tKXButton32* b =
        NewFeedPanelKey(this, "SignalButton" + std::to_string(p + 1), "", kSourcesLegsLeft + 12, top, 56, 34, true);
    // The help context holds the position on screen, not the leg number; SignalButtonChange hands
    // it to ChangeSignal.
    b->HelpContext = p;
    b->OnChange = [this, b](ui::TObject*) { SignalButtonChange(b); };
    SignalButtons[size_t(p)] = b;
    auto* r = NewControl<TSourceRouteReadout>(this, "RouteReadout" + std::to_string(p + 1), kSourcesLegsLeft + 72,
                                              top + 7, 112, 20);
    r->SetCaption("none");
    r->Font.Color = kSourcesWhite;
    r->HelpContext = p;
    // Touching a readout passes its neighbouring button as the sender, so both select the leg in
    // the same way.
    r->OnTouch = [this, b](ui::TObject*) { SignalButtonChange(b); };
    RouteReadouts[size_t(p)] = r;
  }
  SourceRoutingButton = NewFeedPanelKey(this, "SourceRoutingButton", "input", kSourcesLegsLeft + 72,
                                        kSourcesLegTop + 6 * kSourcesLegPitch, 112, 28, true);
  SourceRoutingButton->OnChange = [this](ui::TObject*) { SourceRoutingButtonChange(); };

  // The feeds of the selected leg.
  SignalNameLabel = NewPanelCaption(this, "SignalNameLabel", "", kSourcesFeedLeft, kSourcesGridTop, 160, kSourcesWhite, true);
  for (int c = 0; c < 6; ++c) {
    tKXLabel32* l = NewPanelCaption(this, std::string("Column") + kFeedColumnCaptions[c], kFeedColumnCaptions[c],
                                    kSourcesFeedLeft + c * kSourcesColumnPitch, kSourcesFeedTop - 20, kSourcesFeedWidth,
                                    kSourcesWhite);
    l->SetAlignment(ui::TAlignment::taCenter);
    l->SetTextLeft(0);
  }
  AdjustSelectBevel =
      NewControl<tKXBevel32>(this, "AdjustSelectBevel", 0, 0, kSourcesFeedWidth + 6, kSourcesFeedHeight + 6);
  AdjustSelectBevel->SetColor(kSourcesSelect);
  AdjustSelectBevel->SetVisible(false);
  // The widest destination on top.
  constexpr size_t kSourcesRows = std::size(kFeedButtonRows);
  for (size_t r = 0; r < kSourcesRows; ++r) {
    const tFeedButtonRow& row = kFeedButtonRows[kSourcesRows - 1 - r];
    const int top = kSourcesFeedTop + int(r) * kSourcesRowPitch;
    NewPanelCaption(this, std::string(row.Caption) + "Label", row.Caption, kSourcesRowLabelLeft, top + 7, 48,
                    kSourcesWhite);
    NewFeedButtonRow(this, row, kSourcesFeedLeft, top, kSourcesColumnPitch, kSourcesFeedWidth, kSourcesFeedHeight,
                     [this](tKXButton32* b) { FeedButtonChange(b); }, FeedButtons);
  }
  // The first signal of the six-wide destination is the node adjusted until another is picked. It
  // can be taken only now, after the rows have filled FeedButtons.
  CurrentFeedButton = FeedButtons[6][0];

  FeedDefaultsButton =
      NewFeedPanelKey(this, "FeedDefaultsButton", "defaults", kSourcesFeedLeft, kSourcesFootTop, 100, 28, false);
  FeedDefaultsButton->OnChange = [this](ui::TObject*) {
    if (FeedDefaultsButton->Value() != 0) FeedDefaultsButtonChange();
  };
  FeedDefaultsButton->OnRelease = [this](ui::TObject*) { FeedDefaultsButton->SetValue(0); };
  FeedsDefaultAllButton = NewFeedPanelKey(this, "FeedsDefaultAllButton", "default all", kSourcesFeedLeft,
                                          kSourcesFootTop + 36, 100, 28, true);
  FeedsDefaultAllButton->OnChange = [this](ui::TObject*) { FeedsDefaultAllButtonChange(); };
  UpMixPresetsButton =
      NewFeedPanelKey(this, "UpMixPresetsButton", "presets", kSourcesFeedLeft, kSourcesFootTop + 72, 100, 28, true);
  UpMixPresetsButton->OnChange = [this](ui::TObject*) { UpMixPresetsButtonChange(); };
  AdjustLevelsButton = NewFeedPanelKey(this, "AdjustLevelsButton", "adjust levels", kSourcesFeedLeft + 112,
                                       kSourcesFootTop, 100, 28, true);
  AdjustLevelsButton->OnChange = [this](ui::TObject*) { AdjustLevelsButtonChange(); };
  AdjustGain = NewControl<tRotary32>(this, "AdjustGain", kSourcesFeedLeft + 112, kSourcesFootTop + 36, 48, 48);
  SetUpFeedTrim(AdjustGain);
  // Both events lead to one handler, which ignores changes made while SettingValues is true.
  AdjustGain->OnChange = [this](ui::TObject*) { AdjustGainChange(); };
  AdjustGain->OnValueChange = [this](ui::TObject*) { AdjustGainChange(); };
  AdjustGain->OnTouch = [this](ui::TObject*) { AdjustGainTouch(); };
  AdjustGainReadout =
      NewPanelCaption(this, "AdjustGainReadout", "0.0", kSourcesFeedLeft + 164, kSourcesFootTop + 42, 48, kSourcesWhite);
  AdjustGainUnits =
      NewPanelCaption(this, "AdjustGainUnits", "trim dB", kSourcesFeedLeft + 164, kSourcesFootTop + 60, 60, kSourcesWhite);

  // Centred on a screen 1024 wide: (1024 - 820) / 2 = 102. The bottom edge falls at 32 + 512 =
  // 544, which decides where the presets panel can go.
  ui::TForm::SetBounds((1024 - kWidth) / 2, 32, kWidth, kHeight);
  CloseButton->SetLeft(kWidth - CloseButton->Width() - 2);
  // The key asks for the close by command with value 0 and does not close the form itself, so it
  // takes the same way as any other sender of that command.
  CloseButton->OnChange = [](ui::TObject*) {
    if (CommandList) CommandList->Execute(srccmd::kGroup, srccmd::kPanel, 0, 0, true);
  };
  for (tKXLabel32* t : {TitleLabel1, TitleLabel2}) t->SetWidth(CloseButton->Left() - 2 - t->Left());

  // These calls come last because they touch nearly every control created above.
  // ChangeSource(nullptr) brings the panel to its empty state: no legs, no matrix and the name
  // disabled.
  SetAdjustLevelsVisible(false);
  FormCreate();
  ChangeSource(nullptr);
}

TSourcesForm::~TSourcesForm() {
  // The confirm box and the routing panel hold callbacks that capture this form, so both are
  // closed while its members still exist.
  CloseDefaultConfirm();
  // The routing panel would clear its variable here once it goes.
  CloseRouting();
  ReleaseTouchTurn();
  // The list is the shared one from SourcesList(), not the form's own; the pointer is dropped
  // before the base destructor runs.
  List = nullptr;
}

// ---- List form ----

void TSourcesForm::FillRow(int Row) {
  // Row 0 is the header, so row 1 shows source 0. A row past the last source is blanked, or it
  // would keep the text of a deleted one.
  const tAudioSource* s = SourcesList().AudioSource(Row - 1);
  if (!s) {
    Grid->Cells(0, Row).clear();
    Grid->Cells(1, Row).clear();
    return;
  }
  Grid->Cells(0, Row) = s->AssignedButton ? "      " + std::to_string(s->AssignedButton) : std::string();
  Grid->Cells(1, Row) = s->Name + " (" + StereoModeName(s->StereoMode) + ")";
}

void TSourcesForm::SetActiveRow(int Row) {
  TListForm::SetActiveRow(Row);
  // While sources are being picked for deletion, a touched row must not change the source shown on
  // the right.
  if (Action == saDelete) return;
  ChangeSource(SourcesList().AudioSource(Row - 1));
}

void TSourcesForm::EditorExit(int Col, int Row) { TListForm::EditorExit(Col, Row); }

// Brings the panel in line after sources were added, removed, renamed or reassigned. CurrentSource
// may point to a source that has just been deleted, so it is looked up in the list before anything
// is read through it.
void TSourcesForm::ListChanged() {
  const int index = CurrentSourceIndex();
  FillGrid();
  if (CurrentSource && index < 0) {
    ActiveRow = 0;
    ChangeSource(nullptr);
  } else if (CurrentSource) {
    // The row is set directly and not through SetActiveRow, which would call ChangeSource and
    // throw the operator back to the first leg. If a source above was deleted, source 3 becomes
    // source 2 and the active row moves from 4 to 3.
    ActiveRow = index + 1;
    Grid->Invalidate();
    // A rename from elsewhere shows, unless the operator is typing one.
    if (!SourceNameLabel->Editor) SourceNameLabel->SetCaption(CurrentSource->Name);
    for (tKXButton32* b : AssignButtons) b->SetValue(b->Tag == CurrentSource->AssignedButton);
  }
}

// ---- Showing ----

int TSourcesForm::CurrentSourceIndex() const { return CurrentSource ? SourcesList().IndexOf(CurrentSource) : -1; }

// Remembers the button even when no source is on it, because NewButtonChange assigns the next new
// source to it. Button 0 matches nothing: unassigned sources carry 0 as well and would all appear
// to be on it.
void TSourcesForm::SetSourceButton(int nSource) {
  SourceButton = nSource;
  const tSourcesList& list = SourcesList();
  for (int i = 0; i < list.Count(); ++i)
    if (list.Item(i)->AssignedButton == nSource && nSource != 0) {
      SetActiveRow(i + 1);
      return;
    }
  // The action ends first, because SetActiveRow leaves the shown source alone as long as saDelete
  // is in force.
  SetAction(saNone);
  SetActiveRow(0);
}

void TSourcesForm::ChangeSource(tAudioSource* aSource) {
  // DefaultAllConfirm acts on the source that is current when the answer comes, so a question left
  // open across this change would reset the wrong source.
  CloseDefaultConfirm();
  FeedsDefaultAllButton->SetValue(0);
  CurrentSource = aSource;
  const int w = aSource ? aSource->Count() : 0;
  // Positions from the width upwards are hidden. A stereo source has w = 2 and shows positions 0
  // and 1 only.
  for (int p = 0; p < 6; ++p) {
    SignalButtons[size_t(p)]->SetVisible(p < w);
    RouteReadouts[size_t(p)]->SetVisible(p < w);
    if (p < w)
      SignalButtons[size_t(p)]->SetCaption(
          TGroupToGroupForm::ShortLegName(w, TGroupToGroupForm::LegAt(w, p)));
  }
  ShowRouteReadouts();
  SourceNameLabel->SetCaption(aSource ? aSource->Name : std::string());
  SourceNameLabel->SetEnabled(aSource != nullptr);
  for (tKXButton32* b : AssignButtons) b->SetValue(aSource && b->Tag == aSource->AssignedButton);
  // A source always starts on its first position. An open presets panel is pointed at the new
  // source's index, and without a source it is closed, since its commands would have no target.
  if (aSource) {
    ChangeSignal(0);
    if (UpMixPresetsPanel()) SetUpMixPresetsCommandSource(CurrentSourceIndex());
  } else {
    ChangeSignal(-1);
    if (UpMixPresetsButton->Value() != 0) {
      UpMixPresetsButton->SetValue(0);
      CloseUpMixPresetsPanel();
    }
  }
}

// Selects a position of the current source, or none if it lies outside the source's width.
// Everything below the leg follows through ChangeMatrix.
void TSourcesForm::ChangeSignal(int Position) {
  // The old key goes out before CurrentSignal is overwritten, as nothing else remembers which one
  // was lit.
  if (CurrentSignal >= 0 && CurrentSignal < 6) SignalButtons[size_t(CurrentSignal)]->SetValue(0);
  const int w = CurrentSource ? CurrentSource->Count() : 0;
  const bool shown = Position >= 0 && Position < 6 && Position < w;
  CurrentSignal = shown ? Position : -1;
  SignalIndicator1->SetVisible(shown);
  SignalIndicator2->SetVisible(shown);
  SignalNameLabel->SetVisible(shown);
  SourceRoutingButton->SetEnabled(shown);
  if (!shown) {
    ChangeMatrix(nullptr);
    return;
  }
  tKXButton32* b = SignalButtons[size_t(Position)];
  b->SetValue(1);
  SignalIndicator1->SetTop(b->Top());
  SignalIndicator2->SetTop(b->Top());
  const int leg = TGroupToGroupForm::LegAt(w, Position);
  SignalNameLabel->SetCaption(TGroupToGroupForm::LongLegName(w, leg));
  ChangeMatrix(CurrentSource->GetFeedMatrix(leg));
}

// Passes the selected leg on to the routing panel, the feed buttons and the trim. With no leg the
// routing panel closes and level adjusting ends, since neither has anything left to act on.
void TSourcesForm::ChangeMatrix(tFeedMatrix* aMatrix) {
  CurrentMatrix = aMatrix;
  if (aMatrix) {
    if (RoutingForm && SourceRouteController)
      SourceRouteController->SetOutputValue(true, true, RouteToValue(aMatrix->SignalID));
    if (RoutingForm) {
      RoutingForm->SetRoute(aMatrix->SignalID);
      SetRippleButtons();
    }
  } else {
    CloseRouting();
    if (AdjustLevelsButton->Value() != 0) {
      AdjustLevelsButton->SetValue(0);
      SetAdjustLevelsVisible(false);
    }
  }
  RedrawFeedButtons();
  // The same button stays selected on the new leg, but its gain differs, so the knob has to be
  // loaded again.
  if (aMatrix) SetCurrentFeedButton(CurrentFeedButton);
}

void TSourcesForm::RedrawFeedButtons() {
  for (auto& row : FeedButtons)
    for (tKXButton32* b : row)
      if (b) UpdateFeedButton(b);
}

void TSourcesForm::UpdateFeedButton(tKXButton32* Button) {
  if (!Button) return;
  ShowFeedNode(Button, CurrentMatrix);
  // The readout belongs to one node only; redrawing another button must not touch it.
  if (CurrentMatrix && Button == CurrentFeedButton)
    AdjustGainReadout->SetCaption(FeedTrimText(AdjustGain->CurveValue()));
}

float TSourcesForm::TrimReference() const { return FeedTrimReference(CurrentMatrix, CurrentFeedButton, false); }

// Frames the button and loads its node's trim into the knob. Null falls back to the first button
// of the six-wide row.
void TSourcesForm::SetCurrentFeedButton(tKXButton32* Button) {
  if (!Button) Button = FeedButtons[6][0];
  FrameFeedButton(AdjustSelectBevel, Button);
  CurrentFeedButton = Button;
  if (CurrentMatrix) {
    // Setting the knob can raise its change events. The flag makes AdjustGainChange return at
    // once, so merely selecting a node sends no gain command.
    SettingValues = true;
    // The tag holds the two node coordinates in one number: 0x0602 gives GetNodeGain(6, 2). The
    // knob shows that gain relative to the reference, not the gain itself.
    const float trim =
        FeedTrimOf(CurrentMatrix->GetNodeGain(int(Button->Tag >> 8), int(Button->Tag & 0xFF)), TrimReference());
    if (AdjustGain->CurveValue() != trim) AdjustGain->SetCurveValue(trim);
    SettingValues = false;
  }
  AdjustGainReadout->SetCaption(FeedTrimText(AdjustGain->CurveValue()));
}

// Showing the knob also loads the selected node and takes the touch-turn encoder; hiding it gives
// the encoder back.
void TSourcesForm::SetAdjustLevelsVisible(bool Visible) {
  ShowFeedTrim(Visible, AdjustGain, AdjustSelectBevel, AdjustGainReadout, AdjustGainUnits, FeedDefaultsButton);
  if (Visible) {
    SetCurrentFeedButton(CurrentFeedButton);
    AdjustGainTouch();
  } else {
    ReleaseTouchTurn();
  }
}

void TSourcesForm::ShowRouteReadouts() {
  for (int p = 0; p < 6; ++p) {
    const int w = CurrentSource ? CurrentSource->Count() : 0;
    // Positions beyond the width have no leg and show route 0, which reads "none".
    const tFeedMatrix* leg = p < w ? CurrentSource->GetFeedMatrix(TGroupToGroupForm::LegAt(w, p)) : nullptr;
    RouteReadouts[size_t(p)]->ShowRoute(leg ? leg->SignalID : 0);
  }
}

// Takes a leg number, as the commands do, and searches for the position that displays it. The
// routing panel is updated only if it is open on this very leg.
void TSourcesForm::ShowRouteReadout(int Leg) {
  if (!CurrentSource) return;
  const int w = CurrentSource->Count();
  for (int p = 0; p < std::min(w, 6); ++p)
    if (TGroupToGroupForm::LegAt(w, p) == Leg)
      RouteReadouts[size_t(p)]->ShowRoute(CurrentSource->GetFeedMatrix(Leg)->SignalID);
  if (RoutingForm && CurrentMatrix && CurrentMatrix == CurrentSource->GetFeedMatrix(Leg)) {
    if (SourceRouteController) SourceRouteController->SetOutputValue(true, true, RouteToValue(CurrentMatrix->SignalID));
    RoutingForm->SetRoute(CurrentMatrix->SignalID);
  }
}

void TSourcesForm::SetRippleButtons() {
  if (!RoutingForm || !CurrentSource) return;
  // The ripple is measured from the selected position; with none selected it counts as the first.
  const int w = CurrentSource->Count(), p = std::max(0, CurrentSignal);
  RoutingForm->SetStemOrderButtons(w);
  // The keys from "off" to "12": the smallest width, and the position
  // below which a key leaves enough legs to ripple over.
  static constexpr int kFromWidth[8] = {1, 1, 2, 3, 4, 4, 6, 6};
  static constexpr int kBelow[8] = {1, 1, 2, 3, 4, 5, 6, 7};
  // With six legs at position 0, entries 0 to 5 are enabled and the last two are not, as 6 > 6
  // fails. At position 2 only entries 0 to 3 remain: entry 4 needs 2 < 6 - 4.
  for (size_t i = 0; i < RoutingForm->RippleButtons.size(); ++i)
    RoutingForm->RippleButtons[i]->SetEnabled(w > kFromWidth[i] && p < w - kBelow[i]);
  // From the first position the ripple is preset to cover the rest, 5 for a six-leg source. From
  // any other it is 0.
  RoutingForm->SetRippling(p == 0 ? w - 1 : 0);
}

// ---- Events ----

int TSourcesForm::LegIndexOf(const tFeedMatrix* Leg) const { return FeedLegIndex(CurrentSource, Leg); }

void TSourcesForm::Execute(uint16_t Sub, int32_t Index, int32_t Value) {
  if (CommandList) CommandList->Execute(srccmd::kGroup, Sub, Index, Value, true);
}

// Creates a source of the given width, puts it on the panel's button if that is still free, and
// makes it the active row.
void TSourcesForm::NewButtonChange(tKXButton32* Sender, int Width) {
  (void)Sender;
  tSourcesList& list = SourcesList();
  // The count before the command is the index at which the new source is expected.
  const int index = list.Count();
  Execute(srccmd::kNew, index, Width);
  // An unchanged count means that no source was created, so there is nothing to assign or select.
  if (list.Count() <= index) return;
  bool taken = false;
  for (int i = 0; i < list.Count(); ++i)
    if (SourceButton != 0 && list.Item(i)->AssignedButton == SourceButton) taken = true;
  // A source already on the button keeps it; the new one then stays unassigned.
  if (SourceButton != 0 && !taken) Execute(srccmd::kAssign, index, SourceButton);
  SetAction(saNone);
  SetActiveRow(index + 1);
}

// Delete and assign exclude each other, so turning delete on puts out the assign key and hides its
// number keys.
void TSourcesForm::DeleteSourceButtonChange() {
  const bool on = DeleteSourceButton->Value() != 0;
  if (on) {
    AssignSourceButton->SetValue(0);
    AssignButtonsPanel->SetVisible(false);
  }
  SetAction(on ? saDelete : saNone);
  // SetAction may not have entered the delete action; the key then goes out and does not promise a
  // mode that is not there.
  if (Action != saDelete) DeleteSourceButton->SetValue(0);
}

void TSourcesForm::AssignSourceButtonChange() {
  const bool on = AssignSourceButton->Value() != 0;
  if (on) DeleteSourceButton->SetValue(0);
  SetAction(saNone);
  // SetAction first ends whatever was running; assigning is then entered by setting Action
  // directly, since only saDelete is among the SelectActions.
  Action = on ? saAssign : saNone;
  AssignButtonsPanel->SetVisible(on);
}

void TSourcesForm::AssignButtonChange(tKXButton32* Sender) {
  const int index = CurrentSourceIndex();
  if (index < 0) {
    Sender->SetValue(0);
    return;
  }
  const int n = int(Sender->Tag);
  // Pressing the button that the source already has takes it off: with AssignedButton 3, key 3
  // sends 0.
  Execute(srccmd::kAssign, index, CurrentSource->AssignedButton == n ? 0 : n);
  // The keys latch on their own when touched, so all ten are set again from the model; at most one
  // stays lit.
  for (tKXButton32* b : AssignButtons) b->SetValue(CurrentSource && b->Tag == CurrentSource->AssignedButton);
}

void TSourcesForm::SourceNameLabelChange() {
  const int index = CurrentSourceIndex();
  if (index < 0) return;
  if (CommandList)
    CommandList->Execute(srccmd::kGroup, srccmd::kRename, index, tCommandValue::OfText(SourceNameLabel->Caption()), true);
  // The source's own name is shown again, so the label does not keep typed text that the command
  // did not take over.
  SourceNameLabel->SetCaption(CurrentSource->Name);
}

void TSourcesForm::SignalButtonChange(tKXButton32* Sender) {
  if (!ShownLegPressed(Sender, CurrentSignal)) ChangeSignal(Sender->HelpContext);
}

// With "adjust levels" on, a press picks the node to trim; otherwise it switches the node on or
// off.
void TSourcesForm::FeedButtonChange(tKXButton32* Sender) {
  if (CurrentMatrix) {
    if (AdjustLevelsButton->Value() != 0)
      SetCurrentFeedButton(Sender);
    else
      Execute(srccmd::kSwitchNode, srccmd::LegIndex(CurrentSourceIndex(), LegIndexOf(CurrentMatrix)),
              int32_t(uint32_t(Sender->Tag) << 16 | uint32_t(Sender->Value() != 0 ? 1 : 0)));
    ClearUpMixPresetsRow();
  }
  // The press has already changed the key's own value, so it is drawn again from the matrix, also
  // when no leg is selected.
  UpdateFeedButton(Sender);
}

void TSourcesForm::FeedDefaultsButtonChange() {
  if (!CurrentMatrix) return;
  // While levels are adjusted, only the selected node goes into the command, by its tag in the
  // upper half. Otherwise 0 is sent, which names no node and stands for the whole leg, as in
  // DefaultAllConfirm.
  const int32_t value = AdjustLevelsButton->Value() != 0 && CurrentFeedButton
                            ? int32_t(uint32_t(CurrentFeedButton->Tag) << 16)
                            : 0;
  Execute(srccmd::kDefaultNodes, srccmd::LegIndex(CurrentSourceIndex(), LegIndexOf(CurrentMatrix)), value);
  ClearUpMixPresetsRow();
}

void TSourcesForm::CloseDefaultConfirm() { CloseFeedConfirm(DefaultConfirmForm); }

void TSourcesForm::FeedsDefaultAllButtonChange() {
  // A second press while the question is open withdraws it and counts as no answer.
  if (DefaultConfirmForm) {
    CloseDefaultConfirm();
    FeedsDefaultAllButton->SetValue(0);
    return;
  }
  if (!CurrentSource) {
    FeedsDefaultAllButton->SetValue(0);
    return;
  }
  if (FeedsDefaultAllButton->Value() == 0) return;
  DefaultConfirmForm = ConfirmBox(FeedsDefaultAllButton, ScreenArea(FeedsDefaultAllButton),
                                  FeedsDefaultAllQuestion("speaker feeds"),
                                  [this](tConfirmForm*, bool yes) { DefaultAllConfirm(yes); }, 0);
}

void TSourcesForm::DefaultAllConfirm(bool Confirmed) {
  DefaultConfirmForm = nullptr;
  // The index is looked up when the answer arrives, not when the question was asked, because the
  // list may have shifted in between.
  const int index = CurrentSourceIndex();
  if (Confirmed && index >= 0)
    for (int leg = 0; leg < CurrentSource->Count(); ++leg) Execute(srccmd::kDefaultNodes, srccmd::LegIndex(index, leg), 0);
  if (Confirmed) ClearUpMixPresetsRow();
  FeedsDefaultAllButton->SetValue(0);
}

void TSourcesForm::AdjustLevelsButtonChange() {
  if (!CurrentMatrix) AdjustLevelsButton->SetValue(0);
  SetAdjustLevelsVisible(CurrentMatrix && AdjustLevelsButton->Value() != 0);
}

void TSourcesForm::AdjustGainChange() {
  // Knob events count only while the knob is visible and the change did not come from
  // SetCurrentFeedButton.
  if (!AdjustGain->Visible() || !CurrentSource || SettingValues || !CurrentMatrix || !CurrentFeedButton) return;
  // The knob holds a trim, but the command carries the resulting gain, so the reference is put
  // back first. This is the reverse of the step in SetCurrentFeedButton.
  const float d = TrimReference();
  const float g = FeedGainOf(AdjustGain->CurveValue(), d);
  int32_t bits;
  // The float travels bit for bit in the integer value: a gain of 1.0 is sent as 0x3F800000. A
  // plain conversion would cut off the fraction.
  std::memcpy(&bits, &g, sizeof bits);
  const int leg = LegIndexOf(CurrentMatrix);
  // Source and node fill the index, so the leg goes into the command number. Legs 0 to 7 give 13
  // to 20; a leg outside that range would run into other numbers, and -1 would give 12, the
  // defaults command.
  if (leg < 0 || leg > 7) return;
  Execute(uint16_t(srccmd::kAdjustLeg0 + leg),
          int32_t(uint32_t(CurrentSourceIndex()) << 16 | uint32_t(CurrentFeedButton->Tag & 0xFFFF)), bits);
  UpdateFeedButton(CurrentFeedButton);
  ClearUpMixPresetsRow();
}

void TSourcesForm::AdjustGainTouch() {
  // The knob is not assigned again while it still holds the encoder.
  if (touchTurn_ && TouchTurnTarget() == AdjustGain) return;
  SetTouchTurnControl(AdjustGain, FeedDefaultsButton, AdjustGain);
  touchTurn_ = true;
}

void TSourcesForm::ReleaseTouchTurn() {
  // Another panel may have taken the encoder since: it keeps it.
  if (touchTurn_ && TouchTurnTarget() == AdjustGain) SetTouchTurnControl(nullptr, nullptr, nullptr);
  touchTurn_ = false;
}

void TSourcesForm::CloseRouting() {
  if (!RoutingForm) return;
  TRoutingForm* r = RoutingForm;
  // The pointer is cleared and the callback removed before Close, so a call back into the form
  // during closing finds no panel and returns at once.
  RoutingForm = nullptr;
  r->fOnRouteChange = nullptr;
  r->CallingButton = nullptr;
  r->Close();
  SourceRoutingButton->SetValue(0);
}

void TSourcesForm::SourceRoutingButtonChange() {
  // The control room's, as the console now stands: a console built anew
  // has another.
  if (!RoutingForm)
    SourceRouteController = ControlRoomModule ? ControlRoomModule->FindController(0, route::InputRoute) : nullptr;
  // The key being turned off, no selected leg and no controller all end the same way: panel
  // closed, key out.
  if (SourceRoutingButton->Value() == 0 || !CurrentMatrix || !SourceRouteController) {
    CloseRouting();
    SourceRoutingButton->SetValue(0);
    return;
  }
  // One routing panel is open at a time; the Speakers panel calls CloseSourcesRouting in return.
  CloseSpeakersRouting();
  if (!RoutingForm) {
    auto* r = new TRoutingForm(Owner());
    if (auto* screen = dynamic_cast<ui::TWinControl*>(Owner())) r->SetParent(screen);
    r->FormCreate();
    r->nSurface = uint8_t(nScreen);
    // The panel is given the address of RoutingForm so that the pointer does not outlast it.
    r->SetVarPointer(&RoutingForm);
    RoutingForm = r;
    r->fOnRouteChange = [this] { SourceRouteChange(); };
    r->SetRouteController(SourceRouteController, true);
    r->SetTitle("Monitoring Source Input Route");
    r->FixedTop = true;
    r->SetStemOrderButtons(CurrentSource->Count());
    r->CallingButton = SourceRoutingButton;
    r->Show();
  }
  TRoutingForm* r = RoutingForm;
  // The controller belongs to the control room and not to a leg, so the leg's route is loaded into
  // it each time, whether the panel is new or was already open.
  SourceRouteController->SetOutputValue(true, true, RouteToValue(CurrentMatrix->SignalID));
  r->SetRoute(CurrentMatrix->SignalID);
  SetRippleButtons();
  // The panel opens at the right edge of the key, 102 + 372 + 112 = 586 with the form in its first
  // place. If it is wider than the remaining 438, it is pushed back to end at 1024.
  const int buttonRight = Left() + SourceRoutingButton->Left() + SourceRoutingButton->Width();
  const int left = buttonRight + r->Width() > 1024 ? 1024 - r->Width() : buttonRight;
  // With the form at 32, a panel 708 or more high is set against the bottom of the 768 screen; a
  // lower one starts at 60, just below the form's top.
  const int top = Top() + r->Height() >= kSourcesRoutingBottom ? 768 - r->Height() : Top() + 28;
  r->SetBounds(left, top, r->Width(), r->Height());
  r->BringToFront();
}

// Sends the chosen route to the selected leg and, from leg 0 only, ripples the following sockets
// over further legs in stem order.
void TSourcesForm::SourceRouteChange() {
  if (!RoutingForm || !CurrentSource || !CurrentMatrix || !SourceRouteController) return;
  const int32_t r = RouteFromValue(SourceRouteController->OutputValue);
  // The count is of legs after the first, so 2 routes up to three legs.
  const int k = std::clamp(RoutingForm->RippleCount, 0, 7);
  // The controller's value is a float and is rounded to the nearest whole order; without a
  // controller order 0 is used.
  int order = RoutingForm->StemOrderController ? int(RoutingForm->StemOrderController->OutputValue + 0.5f) : 0;
  const int w = CurrentSource->Count();
  // A group's legs follow one another in the console's surround stem order,
  // whatever the panel shows: a wide source takes them in that order.
  if (RouteChannelType(std::abs(r)) == cgGroupOutputs) order = w > 3 ? 1 : 0;
  const int index = CurrentSourceIndex();
  const int current = LegIndexOf(CurrentMatrix);
  // A leg other than the first takes the route alone, whatever the ripple count says.
  if (current != 0) {
    Execute(srccmd::kInputRoute, srccmd::LegIndex(index, current), r);
    return;
  }
  int32_t route = r;
  // Ends at the ripple count or the source's width, whichever comes first, so a large count on a
  // stereo source still sets two legs.
  for (int i = 0; i <= k && i < w; ++i) {
    const int leg = StemOrderLeg(order, w, i);
    if (leg < 0 || leg >= w) break;
    Execute(srccmd::kInputRoute, srccmd::LegIndex(index, leg), route);
    // The search runs on the positive route and the sign is put back afterwards: from -120, if the
    // next socket is 121, the following leg gets -121.
    const int32_t next = TheConsole ? TheConsole->FindNextSocketRoute(std::abs(route)) : 0;
    route = r < 0 ? -next : next;
    // With no further socket the ripple stops, and the remaining legs keep the routes they had.
    if (next == 0) break;
  }
}

void TSourcesForm::UpMixPresetsButtonChange() {
  if (UpMixPresetsButton->Value() == 0 || !CurrentSource) {
    UpMixPresetsButton->SetValue(0);
    CloseUpMixPresetsPanel();
    return;
  }
  TTouchForm* f = OpenUpMixPresetsPanel(Owner(), UpMixPresetsButton, nScreen, CurrentSourceIndex());
  // If no panel opened, the key must not stay lit.
  if (!f) {
    UpMixPresetsButton->SetValue(0);
    return;
  }
  // The right edges line up. Below the form at 544 there is room for a height of 224; a taller
  // panel is placed at 32, over the form.
  const int left = Left() + Width() - f->Width();
  const int below = Top() + Height();
  f->SetBounds(left, below + f->Height() <= 768 ? below : 32, f->Width(), f->Height());
}

void TSourcesForm::ClosePanel() {
  // Closing the attached panels can lead back here, so a second call returns at once.
  if (closing_) return;
  closing_ = true;
  CloseDefaultConfirm();
  CloseRouting();
  if (UpMixPresetsButton->Value() != 0) {
    UpMixPresetsButton->SetValue(0);
    CloseUpMixPresetsPanel();
  }
  // Empties the panel while its controls still exist, so no pointer to a source or matrix is held
  // once the form has closed.
  ChangeSource(nullptr);
  ReleaseTouchTurn();
  FormClose();
}
