/*
 * Edits a working copy of the console's structure within the engine's limits and then starts the
 * restructure. FormCreate copies ConsoleRec into NewConsoleRec and keeps a second copy for
 * reverting; edits change the working record, the two bit sets and the send positions. GetValues
 * then refreshes the controls, and RecalcAudioResources sets the ranges that depend on one
 * another. Channel orders are pairs of strings, one byte per channel, with numbers in one and
 * widths at the same index in the other, so both must change together. ShowStructurePanel opens
 * and closes the panel, and OKButtonChange leads to NewSession.
 */
#include "console/Structure.h"

#include <algorithm>
#include <string>

#include "console/ChannelOrder.h"
#include "console/ConfirmForms.h"
#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/SessionLoad.h"
#include "console/TemplatesPanel.h"
#include "console/commands/CommandManager.h"
#include "console/sessions/SessionFile.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/EngineAddressing.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/engine/AudioEngine.h"
#include "ui/kit/Indicators32.h"

// The record the panel edits. Nothing in this panel's code here writes ConsoleRec itself, so
// cancelling leaves the running console's counts alone.
tConsoleRec NewConsoleRec;
// One bit per area to be cleared. The clear buttons carry their bit number in HelpContext, and
// AutoRouting uses the same numbers.
tStructureSet ClearSettings;
tStructureSet AutoRouting;
uint8_t AuxSendPrePost = 0;
uint8_t DirectSendPrePost = 0;
bool DefaultStructure = false;
bool RestructureRunning = false;
TStructureForm* StructureForm = nullptr;

namespace {

constexpr int kStructureWidth = 654, kStructureHeight = 595;
constexpr uint16_t kStructurePanelCommand = 401;
constexpr int kMinInputs = 32;
constexpr int kMatrixLimit = 36;
constexpr int kControlGroupLimit = 36;
constexpr int kConsoleOwnBussSignals = kConsoleOwnBusses;
// Paths and busses share one pool of engine channels beyond the widest
// group's legs.
constexpr int kSharedChannelPool = 288;
constexpr int kProcessingPaths48k = 510;
constexpr int kBussSignals48k = 256;
// The widths a group count is offered for, widest first.
constexpr uint8_t kGroupWidthsWidestFirst[] = {6, 4, 3, 2, 1};
constexpr uint8_t kAuxWidths[] = {1, 2};
constexpr uint8_t kGroupWidths[] = {1, 2, 3, 4, 6};
// The send positions by value; the direct outputs take the first three.
const char* const kAuxSendPositions[] = {"Post-Fader", "Pre-Fader", "Pre-Mute", "Mid-EQ/Dynamics", "Pre-EQ/Dynamics",
                                         "Pre-Processing"};

// Counts buss signals, not busses: a buss of width w takes w of them. Four mono and two stereo
// auxes with one stereo group use 4 + 4 + 2 = 10.
int BussUse(const tConsoleRec& r) {
  int u = 0;
  for (int w = 1; w <= 8; ++w) u += w * (r.nAuxes[size_t(w - 1)] + r.nGroups[size_t(w - 1)]);
  return u;
}

// The widest width (8 down to 2) the record has groups of; 1 when none.
uint8_t WidestGroupWidth(const tConsoleRec& r) {
  for (int w = 8; w >= 2; --w)
    if (r.nGroups[size_t(w - 1)] > 0) return uint8_t(w);
  return 1;
}

tKXButton32* StructureButton(ui::TWinControl* parent, const char* name, const std::string& caption, int left,
                             int top, int width = 78, int height = 26) {
  auto* b = new tKXButton32(parent);
  b->Name = name;
  b->SetBounds(left, top, width, height);
  // Latching with a maximum of 1 makes an on/off button. The send position buttons raise the
  // maximum afterwards to step through more values.
  b->SetLatching(true);
  b->SetCurveMax(1);
  b->SetCaption(caption);
  b->SetParent(parent);
  return b;
}

tKXLabel32* StructureCaption(ui::TWinControl* parent, const std::string& caption, int left, int top, int width) {
  auto* l = new tKXLabel32(parent);
  l->SetBounds(left, top, width, 22);
  l->SetColor(gfx::clNone);
  l->SetCaption(caption);
  l->SetParent(parent);
  return l;
}

tKXLabel32* StructureCount(ui::TWinControl* parent, const char* name, int left, int top, int width = 48) {
  auto* l = new tKXLabel32(parent);
  l->Name = name;
  l->SetBounds(left, top, width, 22);
  l->SetColor(gfx::clWhite);
  l->SetBorderSize(1);
  l->SetAlignment(ui::TAlignment::taCenter);
  l->SetEditable(true);
  l->SetNumeric(true);
  l->MaxLength = 3;
  l->SetParent(parent);
  return l;
}

// Accepts plain digits, so a sign, a space or an empty text fails and leaves the value untouched.
// The limit of six digits keeps the sum at 999999 or less, far from overflow.
bool ParseCount(const std::string& text, int& value) {
  if (text.empty() || text.size() > 6) return false;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  value = v;
  return true;
}

// The first position of the order holding the number, or npos.
size_t FindNumber(const std::string& ids, uint8_t number) { return ids.find(char(number)); }

}  // namespace

// Works out how much the engine can still take for a given record. Each limit is narrowed step by
// step, so the order of the lines matters, and the spare figures S and R can come out negative
// when the record asks for too much.
tAudioResources CalcAudioResources(const tConsoleRec& r, int InputStereoCount) {
  tAudioResources a;
  // Here the console's own busses are included, for the comparison with the buss limit; they are
  // taken off again before the shared pool is worked out.
  int u = kConsoleOwnBussSignals + BussUse(r);
  a.P = kProcessingPaths48k;
  a.B = kBussSignals48k;
  if (r.SampleFrequency == 96000) {
    // At 96 kHz the limits come from the engine and depend on the bussing mode, so the record's
    // mode must be set before this is called.
    a.P = Engine_ChannelCount96k(ConsoleType, r.BussingMode) - 1;
    a.B = Engine_BussCount96k(ConsoleType, r.BussingMode) - kConsoleOwnBussSignals;
  }
  // Goes from the widest down and stops at the first hit, which makes W the widest group width in
  // use.
  for (uint8_t w : kGroupWidthsWidestFirst)
    if (r.nGroups[size_t(w - 1)] > 0) {
      a.W = w;
      break;
    }
  // Stereo inputs count twice: 60 inputs of which 4 are stereo take 64 paths.
  const int i = r.nInputs[0] + InputStereoCount;
  a.P = std::min(a.P, MaxChannelPaths(ConsoleType));
  a.B = std::min(a.B, MaxBusses(ConsoleType) + a.W);
  a.S = a.B - u;
  a.R = a.P - i;
  u -= kConsoleOwnBussSignals;
  // Paths and busses draw on the same pool, so both spare figures get this cap. With widest group
  // 2, 40 buss signals and 64 input paths it is 2 + 288 - 40 - 64 = 186.
  const int pool = a.W + kSharedChannelPool - u - i;
  a.S = std::min(a.S, pool);
  a.R = std::min(a.R, pool);
  // A stereo input takes two of the engine's input channels.
  a.InputPool = kEngineInputChannels - InputStereoCount;
  return a;
}

TStructureForm::TStructureForm(ui::TComponent* Owner)
    : TTouchForm(Owner, "StructureForm", (1024 - kStructureWidth) / 2, (768 - kStructureHeight) / 2, kStructureWidth,
                 kStructureHeight) {
  StructureForm = this;
  SetTitle("Session Structure");
  CloseButton->SetCaption("CANCEL");
  // Closing goes through ShowStructurePanel, which also closes the order panel and clears the
  // global pointer.
  CloseButton->OnChange = [](ui::TObject*) { ShowStructurePanel(0); };

  const int capL = 8, clearL = 112, routeL = 194, countL = 280, colW = 54;
  int top = 40;
  StructureCaption(this, "initial state", clearL, top - 16, 160);
  StructureCaption(this, "channel count", countL, top - 16, 160);
  const char* widthNames[] = {"Mono", "Stereo", "LCR", "LCRS", "5.1"};
  for (int k = 0; k < 5; ++k) StructureCaption(this, widthNames[k], countL + k * colW, top, colW);
  top += 24;

  auto clearButton = [this](const char* name, int bit, int left, int top, const std::string& caption = "clear all") {
    tKXButton32* b = StructureButton(this, name, caption, left, top);
    // The bit number lives on the button, so one handler serves all areas and GetValues can read
    // the state back with the same number.
    b->HelpContext = bit;
    b->OnChange = [this, b](ui::TObject*) { SetClearAll(b->HelpContext, b->Value() != 0); };
    return b;
  };
  auto routeButton = [this](const char* name, int bit, int left, int top) {
    tKXButton32* b = StructureButton(this, name, "auto-route", left, top, 80);
    b->HelpContext = bit;
    b->OnChange = [b](ui::TObject*) {
      // Written straight into the set with no refresh, as no other control depends on
      // auto-routing.
      if (b->HelpContext <= 255) AutoRouting.set(size_t(b->HelpContext), b->Value() != 0);
    };
    return b;
  };
  auto count = [this](const char* name, uint8_t type, uint8_t width, int left, int top) {
    tKXLabel32* l = StructureCount(this, name, left, top);
    // Width and type together name the count. CountChange, GetCount and SetCount find the record's
    // field by this pair, so a label without them would edit nothing.
    l->HelpContext = width;
    l->Tag = type;
    l->OnChange = [this, l](ui::TObject*) { CountChange(l); };
    return l;
  };

  StructureCaption(this, "input channels", capL, top, 100);
  ClearInputsButton = clearButton("ClearInputsButton", csInputs, clearL, top);
  AutoRouteInputsButton = routeButton("AutoRouteInputsButton", csInputs, routeL, top);
  InputsLabel = count("InputsLabel", 1, 1, countL, top);
  top += 34;
  StructureCaption(this, "aux busses", capL, top, 100);
  ClearAuxesButton = clearButton("ClearAuxesButton", csAuxes, clearL, top);
  AutoRouteAuxesButton = routeButton("AutoRouteAuxesButton", csAuxes, routeL, top);
  AuxLabels[1] = count("AuxesMonoLabel", 5, 1, countL, top);
  AuxLabels[2] = count("AuxesStereoLabel", 5, 2, countL + colW, top);
  top += 34;
  StructureCaption(this, "group busses", capL, top, 100);
  ClearGroupsButton = clearButton("ClearGroupsButton", csGroups, clearL, top);
  AutoRouteGroupsButton = routeButton("AutoRouteGroupsButton", csGroups, routeL, top);
  const char* groupNames[] = {"GroupsMonoLabel", "GroupsStereoLabel", "GroupsLCRLabel", "GroupsLCRSLabel",
                              "Groups51Label"};
  // GroupLabels is indexed by width, not by column: the fifth column is 5.1 and goes to index 6.
  // Index 5 gets no label.
  for (int k = 0; k < 5; ++k) GroupLabels[kGroupWidths[k]] = count(groupNames[k], 6, kGroupWidths[k], countL + k * colW, top);
  top += 34;
  StructureCaption(this, "matrix inputs", capL, top, 100);
  ClearMatrixInputsButton = clearButton("ClearMatrixInputsButton", csMatrixInputs, clearL, top);
  AutoRouteMatrixInputsButton = routeButton("AutoRouteMatrixInputsButton", csMatrixInputs, routeL, top);
  MatrixInputsLabel = count("MatrixInputsLabel", 15, 1, countL, top);
  top += 34;
  StructureCaption(this, "matrix outputs", capL, top, 100);
  ClearMatrixOutputsButton = clearButton("ClearMatrixOutputsButton", csMatrixOutputs, clearL, top);
  AutoRouteMatrixOutputsButton = routeButton("AutoRouteMatrixOutputsButton", csMatrixOutputs, routeL, top);
  MatrixOutputsLabel = count("MatrixOutputsLabel", 16, 1, countL, top);
  top += 34;
  StructureCaption(this, "control groups", capL, top, 100);
  ClearCGButton = clearButton("ClearCGButton", csControlGroups, clearL, top);
  CGLabel = count("CGLabel", 10, 1, countL, top);
  top += 34;
  StructureCaption(this, "graphic eqs", capL, top, 100);
  ClearGEQButton = clearButton("ClearGEQButton", csGraphicEQs, clearL, top);
  top += 34;
  StructureCaption(this, "processors", capL, top, 100);
  ClearEffectsButton = clearButton("ClearEffectsButton", csEffects, clearL, top, "fx");
  top += 34;
  StructureCaption(this, "comms", capL, top, 100);
  ClearTalkbackButton = clearButton("ClearTalkbackButton", csTalkback, clearL, top);
  top += 40;

  StructureCaption(this, "clear", capL, top, 100);
  ClearSnapshotsButton = clearButton("ClearSnapshotsButton", csSnapshots, clearL, top, "snapshots");
  ClearAutomationButton = clearButton("ClearAutomationButton", csAutomation, clearL + 82, top, "automation");
  ClearPresetsButton = clearButton("ClearPresetsButton", csPresets, clearL + 164, top, "presets");
  ClearSetsButton = clearButton("ClearSetsButton", csChannelSets, clearL + 246, top, "channel sets");
  top += 40;

  StructureCaption(this, "session title", capL, top, 100);
  SessionTitleLabel = new tKXLabel32(this);
  SessionTitleLabel->Name = "SessionTitleLabel";
  SessionTitleLabel->SetBounds(clearL, top, 330, 22);
  SessionTitleLabel->SetColor(gfx::clWhite);
  SessionTitleLabel->SetBorderSize(1);
  SessionTitleLabel->SetTextLeft(3);
  SessionTitleLabel->SetEditable(true);
  SessionTitleLabel->MaxLength = 255;
  SessionTitleLabel->SetParent(this);
  top += 34;

  SpareProcessingLabel = StructureCaption(this, "", capL, top, 300);
  SpareProcessingLabel->Name = "SpareProcessingLabel";
  SpareBussesLabel = StructureCaption(this, "", capL + 310, top, 200);
  SpareBussesLabel->Name = "SpareBussesLabel";

  // Where the sends of cleared inputs and auxes start.
  StructureCaption(this, "aux sends", capL, kStructureHeight - 74, 100);
  AuxSendPrePostButton = StructureButton(this, "AuxSendPrePostButton", kAuxSendPositions[0], clearL, kStructureHeight - 74, 130);
  AuxSendPrePostButton->SetCurveMax(5);
  AuxSendPrePostButton->OnChange = [this](ui::TObject*) {
    // The clamp keeps the value inside the six captions, since it is used as an index on the next
    // line.
    AuxSendPrePost = uint8_t(std::clamp(AuxSendPrePostButton->Value(), 0, 5));
    AuxSendPrePostButton->SetCaption(kAuxSendPositions[AuxSendPrePost]);
  };
  StructureCaption(this, "direct sends", capL, kStructureHeight - 42, 100);
  DirectPrePostButton = StructureButton(this, "DirectPrePostButton", kAuxSendPositions[0], clearL, kStructureHeight - 42, 130);
  // Direct sends stop at "Pre-Mute", the third caption.
  DirectPrePostButton->SetCurveMax(2);
  DirectPrePostButton->OnChange = [this](ui::TObject*) {
    DirectSendPrePost = uint8_t(std::clamp(DirectPrePostButton->Value(), 0, 2));
    DirectPrePostButton->SetCaption(kAuxSendPositions[DirectSendPrePost]);
  };

  // The right column: rate, orders and the panel's own actions.
  const int rightL = kStructureWidth - 94;
  SR48Button = StructureButton(this, "SR48Button", "48kHz", rightL, 40, 84);
  SR48Button->Tag = 48000;
  // For the rate buttons Tag holds the rate and HelpContext the bussing mode that goes with it: 1
  // at 48 kHz and 4 at 96 kHz.
  SR48Button->HelpContext = 1;
  SR96AButton = StructureButton(this, "SR96AButton", "96kHz", rightL, 70, 84);
  SR96AButton->Tag = 96000;
  SR96AButton->HelpContext = 4;
  for (tKXButton32* b : {SR48Button, SR96AButton}) b->OnChange = [this, b](ui::TObject*) { SampleRateChange(b); };
  InputOrderButton = StructureButton(this, "InputOrderButton", "channel order", rightL, 112, 84);
  // The order buttons carry the channel type: 1 for inputs, 5 for auxes, 6 for groups.
  // OrderButtonChange passes it on to the order panel.
  InputOrderButton->Tag = 1;
  AuxOrderButton = StructureButton(this, "AuxOrderButton", "aux order", rightL, 142, 84);
  AuxOrderButton->Tag = 5;
  GroupOrderButton = StructureButton(this, "GroupOrderButton", "group order", rightL, 172, 84);
  GroupOrderButton->Tag = 6;
  for (tKXButton32* b : {InputOrderButton, AuxOrderButton, GroupOrderButton})
    b->OnChange = [this, b](ui::TObject*) { OrderButtonChange(b); };
  DefaultAllButton = StructureButton(this, "DefaultAllButton", "DEFAULT ALL", rightL, 230, 84);
  DefaultAllButton->OnChange = [this](ui::TObject*) { DefaultAllChange(DefaultAllButton->Value() != 0); };
  RevertButton = StructureButton(this, "RevertButton", "REVERT", rightL, 262, 84);
  RevertButton->SetLatching(false);
  RevertButton->DownNotify = false;
  RevertButton->OnChange = [this](ui::TObject*) { Revert(); };
  OKButton = StructureButton(this, "OKButton", "Restructure", rightL, kStructureHeight - 80, 84, 32);
  OKButton->InvertOuterBorder = true;
  OKButton->DownNotify = false;
  OKButton->SetLatching(false);
  OKButton->OnChange = [this](ui::TObject*) { OKButtonChange(); };
  CancelButton = StructureButton(this, "CancelButton", "Cancel      ", rightL, kStructureHeight - 42, 84, 32);
  CancelButton->InvertOuterBorder = true;
  CancelButton->DownNotify = false;
  CancelButton->SetLatching(false);
  CancelButton->OnChange = [this](ui::TObject*) {
    BringToFront();
    ShowStructurePanel(0);
  };
}

TStructureForm::~TStructureForm() {
  // The order panel works on this form's lists, so it must not outlive the form.
  CloseChannelOrderPanel();
  if (StructureForm == this) StructureForm = nullptr;
}

// Starts each opening from the running console with nothing cleared. The working record and the
// clear set come first because GetInputStereoModes reads both.
void TStructureForm::FormCreate() {
  NewConsoleRec = ConsoleRec;
  RevertConsoleRec = NewConsoleRec;
  ClearSettings.reset();
  AutoRouting.reset();
  AuxSendPrePost = DirectSendPrePost = 0;
  RevertClearSettings = ClearSettings;
  RevertAutoRouting = AutoRouting;
  RevertAuxSendPrePost = RevertDirectSendPrePost = 0;
  RevertTitle = SessionState.SessionName;
  GetInputStereoModes();
  TTouchForm::FormCreate();
  SessionTitleLabel->SetCaption(RevertTitle);
  if (!CheckLiveSecurity(this, 0, 0)) {
    // Under the live lock the panel can still be looked at and closed. The cast takes in buttons
    // as well as labels, which is why the close, cancel and rate buttons are excepted by name.
    for (int i = 0; i < ComponentCount(); ++i)
      if (auto* c = dynamic_cast<tKXLabel32*>(Components(i)))
        if (c != CloseButton && c != CancelButton && c != SR48Button && c != SR96AButton) c->SetEnabled(false);
  }
}

// ---- Counts ----

tKXLabel32* TStructureForm::CountLabel(uint8_t acType, uint8_t Width) const {
  // The label arrays are indexed by width, so the range is checked before they are touched. Types
  // without widths of their own here, such as 10, 15 and 16, give null.
  if (Width < 1 || Width > 8) return nullptr;
  switch (acType) {
    case 1: return Width == 1 ? InputsLabel : nullptr;
    case 5: return AuxLabels[Width];
    case 6: return GroupLabels[Width];
    default: return nullptr;
  }
}

namespace {

int GetCount(uint8_t type, uint8_t width) {
  switch (type) {
    case 1: return NewConsoleRec.nInputs[0];
    // Widths count from 1 and the arrays from 0: stereo, width 2, is at index 1.
    case 5: return NewConsoleRec.nAuxes[size_t(width - 1)];
    case 6: return NewConsoleRec.nGroups[size_t(width - 1)];
    case 15: return NewConsoleRec.nMatrixInputs;
    case 16: return NewConsoleRec.nMatrixOutputs;
    case 10: return NewConsoleRec.nControlGroups;
    default: return 0;
  }
}

void SetCount(uint8_t type, uint8_t width, int v) {
  switch (type) {
    case 1: NewConsoleRec.nInputs[0] = uint16_t(v); break;
    case 5: NewConsoleRec.nAuxes[size_t(width - 1)] = uint16_t(v); break;
    case 6: NewConsoleRec.nGroups[size_t(width - 1)] = uint16_t(v); break;
    // The matrix and control group counts are single bytes. CountChange clamps to the label's
    // range before calling, and the limit of 36 fits.
    case 15: NewConsoleRec.nMatrixInputs = uint8_t(v); break;
    case 16: NewConsoleRec.nMatrixOutputs = uint8_t(v); break;
    case 10: NewConsoleRec.nControlGroups = uint8_t(v); break;
    default: break;
  }
}

}  // namespace

void TStructureForm::ShowCount(tKXLabel32* Label, int Value) {
  Label->SetValue(Value);
  Label->SetCaption(std::to_string(Value));
}

void TStructureForm::GetValues() {
  // The test is a range, so a session at 44100 lights the 48 kHz button too. The 96 kHz button
  // needs the exact rate and bussing mode 4.
  SR48Button->SetValue(NewConsoleRec.SampleFrequency < 50000 ? 1 : 0);
  SR96AButton->SetValue(NewConsoleRec.SampleFrequency == 96000 && NewConsoleRec.BussingMode == 4 ? 1 : 0);
  for (tKXButton32* b : {ClearInputsButton, ClearAuxesButton, ClearGroupsButton, ClearMatrixInputsButton,
                         ClearMatrixOutputsButton, ClearCGButton, ClearGEQButton, ClearEffectsButton,
                         ClearTalkbackButton, ClearSnapshotsButton, ClearAutomationButton, ClearPresetsButton,
                         ClearSetsButton})
    b->SetValue(ClearSettings.test(size_t(b->HelpContext)) ? 1 : 0);
  for (tKXButton32* b : {AutoRouteInputsButton, AutoRouteAuxesButton, AutoRouteGroupsButton,
                         AutoRouteMatrixInputsButton, AutoRouteMatrixOutputsButton})
    b->SetValue(AutoRouting.test(size_t(b->HelpContext)) ? 1 : 0);
  const bool inputsCleared = ClearSettings.test(csInputs);
  // Auto-routing is offered just for an area that is being cleared. The input order works the
  // other way round: with inputs cleared, GetInputStereoModes leaves the list empty and there is
  // nothing to order.
  AutoRouteInputsButton->SetEnabled(inputsCleared);
  InputOrderButton->SetEnabled(!inputsCleared);
  AutoRouteAuxesButton->SetEnabled(ClearSettings.test(csAuxes));
  DirectPrePostButton->SetEnabled(inputsCleared);
  AuxSendPrePostButton->SetEnabled(ClearSettings.test(csAuxes));
  DirectPrePostButton->SetValue(DirectSendPrePost);
  // The stored position is capped before it indexes the captions, at 2 here and at 5 for the aux
  // sends.
  DirectPrePostButton->SetCaption(kAuxSendPositions[std::min<int>(DirectSendPrePost, 2)]);
  AuxSendPrePostButton->SetValue(AuxSendPrePost);
  AuxSendPrePostButton->SetCaption(kAuxSendPositions[std::min<int>(AuxSendPrePost, 5)]);
  AutoRouteGroupsButton->SetEnabled(ClearSettings.test(csGroups));
  AutoRouteMatrixInputsButton->SetEnabled(ClearSettings.test(csMatrixInputs));
  AutoRouteMatrixOutputsButton->SetEnabled(ClearSettings.test(csMatrixOutputs));
  // While this is set CountChange returns at once, so new ranges and captions written by the panel
  // itself are not taken for typing.
  ChangingRanges = true;
  InputsLabel->SetCurveMin(kMinInputs);
  for (uint8_t w : kAuxWidths) AuxLabels[w]->SetCurveMin(0);
  for (uint8_t w : kGroupWidths) GroupLabels[w]->SetCurveMin(0);
  MatrixInputsLabel->SetCurveMax(std::min(kMatrixLimit, MaxMatrixSize(ConsoleType)));
  MatrixOutputsLabel->SetCurveMax(std::min(kMatrixLimit, MaxMatrixSize(ConsoleType)));
  CGLabel->SetCurveMax(kControlGroupLimit);
  for (tKXLabel32* l : {InputsLabel, AuxLabels[1], AuxLabels[2], GroupLabels[1], GroupLabels[2], GroupLabels[3],
                        GroupLabels[4], GroupLabels[6], MatrixInputsLabel, MatrixOutputsLabel, CGLabel})
    ShowCount(l, GetCount(uint8_t(l->Tag), uint8_t(l->HelpContext)));
  // Must be off again before RecalcAudioResources, which may put back a stereo group through
  // CountChange; with the flag set that call would do nothing.
  ChangingRanges = false;
  RecalcAudioResources();
}

// Sets the upper limits of the counts from what the engine has left. A change to one count moves
// the limits of the others, so it runs after each edit.
void TStructureForm::RecalcAudioResources() {
  const tAudioResources a = CalcAudioResources(NewConsoleRec, InputStereoCount);
  // Without a group wider than stereo the console needs a stereo group for
  // its master: the count snaps back to one.
  tKXLabel32* stereoGroups = GroupLabels[2];
  if (a.W <= 2) {
    // Set before the snap back, because CountChange clamps the typed 1 to the label's range.
    stereoGroups->SetCurveMin(1);
    if (NewConsoleRec.nGroups[1] == 0) {
      CloseChannelOrderPanel();
      stereoGroups->SetCaption("1");
      // CountChange stores the 1 and calls this method again. The inner call finishes the work
      // with fresh figures, and the return keeps the outdated ones from being shown over it.
      CountChange(stereoGroups);
      return;
    }
  } else {
    stereoGroups->SetCurveMin(0);
  }
  SpareProcessingLabel->SetCaption("spare:  channel processing " + std::to_string(a.R));
  SpareBussesLabel->SetCaption("busses " + std::to_string(a.S));
  const bool was = ChangingRanges;
  ChangingRanges = true;
  // The limit is what is in use plus what is spare, capped by paths and input channels: 48 inputs
  // with 10 spare may grow to 58. A negative spare pulls the limit below the present count.
  const int inputMax = std::min({a.P, a.InputPool, a.R + int(NewConsoleRec.nInputs[0])});
  InputsLabel->SetCurveMax(float(inputMax));
  for (uint8_t w : kAuxWidths)
    AuxLabels[w]->SetCurveMax(float(std::min(a.B / w, a.S / w + NewConsoleRec.nAuxes[size_t(w - 1)])));
  for (uint8_t w : kGroupWidths)
    GroupLabels[w]->SetCurveMax(float(std::min(a.B / w, a.S / w + NewConsoleRec.nGroups[size_t(w - 1)])));
  MatrixOutputsLabel->SetCurveMax(float(std::min(kMatrixLimit, kMatrixLimit + int(NewConsoleRec.nMatrixOutputs))));
  if (inputMax < NewConsoleRec.nInputs[0]) {
    // Inputs give way when the record no longer fits: 120 inputs with a spare of -8 are cut to
    // 112, and the order list is then shortened to match.
    NewConsoleRec.nInputs[0] = uint16_t(std::max(0, inputMax));
    ShowCount(InputsLabel, NewConsoleRec.nInputs[0]);
    CheckInputStereoModes();
  }
  // The former state is put back, not simply false, so a caller that had set the flag keeps it.
  ChangingRanges = was;
  if (ChannelOrderForm) ChannelOrderForm->GetValues();
}

// Takes a typed count, brings it into range, stores it and adjusts the order list. The old count
// is read before SetCount, since the difference decides how many channels are added or removed.
void TStructureForm::CountChange(tKXLabel32* Label) {
  if (ChangingRanges) return;
  const uint8_t type = uint8_t(Label->Tag), width = uint8_t(Label->HelpContext);
  const int old = GetCount(type, width);
  int v = 0;
  if (!ParseCount(Label->Caption(), v)) {
    // Text that is not a number puts the old count back and changes nothing else.
    ShowCount(Label, old);
    return;
  }
  // The upper bound is never taken below the lower one, as std::clamp needs them in order. If the
  // limit has dropped under the minimum, the minimum wins.
  v = std::clamp(v, int(Label->CurveMin()), std::max(int(Label->CurveMin()), int(Label->CurveMax())));
  SetCount(type, width, v);
  ShowCount(Label, v);
  // Just lists that already exist are adjusted. An empty aux or group list has not been built yet,
  // and OrderButtonChange later builds it to the working counts.
  if (type == 1 && !InputIDs.empty()) {
    if (v > old) AddChannels(1, 1, v - old);
    if (v < old) DeleteChannels(1, 1, old - v);
  }
  if ((type == 5 && !AuxIDs.empty()) || (type == 6 && !GroupIDs.empty())) {
    if (v > old) AddChannels(type, width, v - old);
    if (v < old) DeleteChannels(type, width, old - v);
  }
  // Matrix inputs are the one count that does not ask for the banks to be rebuilt.
  if (type != 15) SwitchRebuildBanks();
  DefaultAllButton->SetValue(0);
  RecalcAudioResources();
}

void TStructureForm::SwitchRebuildBanks() { ClearSettings.set(csRebuildBanks); }

// ---- Orders ----

std::string& TStructureForm::OrderIDs(uint8_t acType) {
  // Any type other than 5 and 6 falls to the inputs; OrderModes follows the same rule, so the two
  // strings belong together.
  return acType == 5 ? AuxIDs : acType == 6 ? GroupIDs : InputIDs;
}

std::string& TStructureForm::OrderModes(uint8_t acType) {
  return acType == 5 ? AuxStereoModes : acType == 6 ? GroupStereoModes : InputStereoModes;
}

// Adds channels of one width under the lowest free numbers. With 0, 1 and 3 taken, two new ones
// get 2 and 4.
void TStructureForm::AddChannels(uint8_t acType, uint8_t Width, int Count) {
  std::string& ids = OrderIDs(acType);
  std::string& modes = OrderModes(acType);
  // Numbers used on the console count as taken along with those in the list, so a new channel does
  // not get the number of an existing one.
  tSet256 used = TheConsole ? TheConsole->GetUsedIDs(acType) : tSet256();
  for (char c : ids) used.set(uint8_t(c));
  size_t at = ids.size();
  // Auxes and groups go in before the first wider entry: adding a stereo one to widths 1, 1, 2, 6
  // puts it at index 3. Inputs go to the end.
  if (acType != 1)
    for (size_t k = 0; k < modes.size(); ++k)
      if (uint8_t(modes[k]) > Width) {
        at = k;
        break;
      }
  for (int n = 0; n < Count; ++n) {
    int number = 0;
    while (number < 256 && used.test(size_t(number))) ++number;
    // With no free number or 255 entries in the list, the rest of the request is dropped.
    if (number > 255 || ids.size() >= 255) break;
    used.set(size_t(number));
    ids.insert(at + size_t(n), 1, char(number));
    modes.insert(at + size_t(n), 1, char(Width));
  }
  if (acType == 6) {
    // Looked up after the insertion, because new entries in front may have moved the master group.
    const size_t m = FindNumber(ids, NewConsoleRec.MasterGroupID);
    // The master group is kept as wide as the widest: when a wider group is added, the master
    // takes that width and the new entry gets the master's old one.
    if (NewConsoleRec.MasterGroupID != kNoMasterGroup && m != std::string::npos && uint8_t(modes[m]) < Width)
      ChangeMasterGroupMode(Width);
  }
  if (DefaultAllButton) DefaultAllButton->SetValue(0);
}

// Removes from the end of the list, taking the last entries of the given width. The master group
// is spared while another entry can go in its place.
void TStructureForm::DeleteChannels(uint8_t acType, uint8_t Width, int Count) {
  std::string& ids = OrderIDs(acType);
  std::string& modes = OrderModes(acType);
  for (int n = 0; n < Count; ++n) {
    uint8_t w = Width;
    for (;;) {
      const size_t pos = modes.rfind(char(w));
      // With no entry of this width left the rest of the request is dropped.
      if (pos == std::string::npos) return;
      size_t take = pos;
      if (acType == 6 && NewConsoleRec.MasterGroupID != kNoMasterGroup && uint8_t(ids[pos]) == NewConsoleRec.MasterGroupID) {
        // At position 0 there is nothing earlier. Without this test pos - 1 would wrap round and
        // the search would cover the whole string.
        const size_t earlier = pos == 0 ? std::string::npos : modes.rfind(char(w), pos - 1);
        if (earlier != std::string::npos) {
          take = earlier;
        } else if (w > 2) {
          // CountChange has already lowered the record, so this is the widest width that remains.
          // With widths 2, 2, 6 and the master last, removing the 6 turns the master into a 2 and
          // then deletes another stereo entry, leaving 2, 2 with the master kept.
          const uint8_t widest = WidestGroupWidth(NewConsoleRec);
          if (widest != w) {
            ChangeMasterGroupMode(widest);
            w = widest;
            continue;
          }
        } else {
          // The master group itself goes: the restructure gives its number
          // to the widest group left.
          NewConsoleRec.MasterGroupID = kNoMasterGroup;
        }
      }
      // The stereo count must follow the list, as CalcAudioResources charges a second path for
      // each stereo input.
      if (acType == 1 && uint8_t(modes[take]) == 2 && InputStereoCount > 0) --InputStereoCount;
      ids.erase(take, 1);
      modes.erase(take, 1);
      break;
    }
  }
}

// Gives the master group a new width. On widening it trades widths with another group, so the
// number of groups of each width stays as counted; on narrowing the caller removes the surplus
// entry.
void TStructureForm::ChangeMasterGroupMode(uint8_t Width) {
  const size_t m = FindNumber(GroupIDs, NewConsoleRec.MasterGroupID);
  if (NewConsoleRec.MasterGroupID == kNoMasterGroup || m == std::string::npos) {
    // A number that is not in the group list no longer names a group, so it is dropped rather than
    // carried along.
    NewConsoleRec.MasterGroupID = kNoMasterGroup;
    return;
  }
  const uint8_t former = uint8_t(GroupStereoModes[m]);
  if (former < Width) {
    size_t other = std::string::npos;
    for (size_t k = 0; k < GroupStereoModes.size(); ++k)
      if (k != m && uint8_t(GroupStereoModes[k]) == Width) {
        other = k;
        break;
      }
    // If no other group has the wanted width, the last entry takes the master's former one.
    if (other == std::string::npos) other = GroupStereoModes.size() - 1;
    if (other != m) GroupStereoModes[other] = char(former);
  }
  GroupStereoModes[m] = char(Width);
}

void TStructureForm::BuildChannelOrders(int Flags) {
  // Lists are emptied before the console is looked at, so without a console or group they end up
  // empty. Number and width are pushed in pairs to keep the indexes equal.
  auto build = [](uint8_t type, std::string& ids, std::string& modes) {
    ids.clear();
    modes.clear();
    if (tGroup* g = TheConsole ? tConsole::FindGroup(type) : nullptr)
      for (int32_t i = 0; i < g->Count(); ++i)
        if (tChannel* c = g->Channel(i)) {
          ids.push_back(char(c->DataRec.ID & 0xFF));
          modes.push_back(char(c->ChannelStereoMode()));
        }
  };
  // The flag is 1 shifted by the type: 0x20 is bit 5 for auxes and 0x40 is bit 6 for groups.
  if (Flags & 0x20) build(5, AuxIDs, AuxStereoModes);
  if (Flags & 0x40) build(6, GroupIDs, GroupStereoModes);
}

// Expects lists just built from the console and brings them to the working counts. Going from 3
// stereo to 1 stereo and 2 mono adds two mono entries, then deletes two stereo ones. Additions
// come first, so the master can move to a new wider entry before narrower ones go.
void TStructureForm::AddDeleteChannels(int Flags) {
  auto adjust = [this](uint8_t type, const std::array<uint16_t, 8>& working, const std::array<uint16_t, 8>& live) {
    for (int w = 1; w <= 8; ++w)
      if (working[size_t(w - 1)] > live[size_t(w - 1)])
        AddChannels(type, uint8_t(w), working[size_t(w - 1)] - live[size_t(w - 1)]);
    for (int w = 1; w <= 8; ++w)
      if (working[size_t(w - 1)] < live[size_t(w - 1)])
        DeleteChannels(type, uint8_t(w), live[size_t(w - 1)] - working[size_t(w - 1)]);
  };
  if (Flags & 0x20) adjust(5, NewConsoleRec.nAuxes, ConsoleRec.nAuxes);
  if (Flags & 0x40) adjust(6, NewConsoleRec.nGroups, ConsoleRec.nGroups);
}

void TStructureForm::ClearChannelOrders() {
  // Inputs are read again at once because their stereo count enters the resource sums. Aux and
  // group lists are left empty, which means not built yet.
  GetInputStereoModes();
  AuxIDs.clear();
  AuxStereoModes.clear();
  GroupIDs.clear();
  GroupStereoModes.clear();
}

// Rebuilds the input and multi lists from the console and counts the stereo inputs anew, so the
// counter cannot drift from the list.
void TStructureForm::GetInputStereoModes() {
  InputIDs.clear();
  InputStereoModes.clear();
  MultiIDs.clear();
  MultiStereoModes.clear();
  InputStereoCount = 0;
  // Cleared inputs have no order or stereo modes to keep: the lists stay empty and the stereo
  // count stays 0.
  if (!TheConsole || ClearSettings.test(csInputs)) return;
  const int wanted = NewConsoleRec.nInputs[0];
  if (tGroup* g = tConsole::FindGroup(cgInputs1))
    for (int32_t i = 0; i < g->Count() && int(InputIDs.size()) < wanted; ++i)
      if (tChannel* c = g->Channel(i)) {
        const uint8_t mode = c->ChannelStereoMode();
        InputIDs.push_back(char(c->DataRec.ID & 0xFF));
        InputStereoModes.push_back(char(mode));
        if (mode == 2) ++InputStereoCount;
      }
  // If the record asks for more inputs than the console has, the rest are added as mono: 48 wanted
  // and 40 found adds 8.
  const int more = wanted - int(InputIDs.size());
  if (more > 0) AddChannels(1, 1, more);
  if (NewConsoleRec.nMultiGroups > 0)
    if (tGroup* g = tConsole::FindGroup(cgMultis))
      for (int32_t i = 0; i < g->Count() && int(MultiIDs.size()) < NewConsoleRec.nMultiGroups; ++i)
        if (tChannel* c = g->Channel(i)) {
          MultiIDs.push_back(char(c->DataRec.ID & 0xFF));
          MultiStereoModes.push_back(char(c->ChannelStereoMode()));
        }
}

void TStructureForm::CheckInputStereoModes() {
  const size_t n = NewConsoleRec.nInputs[0];
  if (InputIDs.size() <= n) return;
  // Stereo entries in the part to be cut are counted off before the strings are shortened. With 48
  // entries and a count of 40, indexes 40 to 47 go.
  for (size_t k = n; k < InputStereoModes.size(); ++k)
    if (InputStereoModes[k] == 2 && InputStereoCount > 0) --InputStereoCount;
  InputIDs.resize(n);
  InputStereoModes.resize(n);
}

void TStructureForm::ChangedInputResources() {
  // Closed first, since the lists it works on are about to be rebuilt.
  CloseChannelOrderPanel();
  GetInputStereoModes();
  GetValues();
  CheckInputStereoModes();
}

// ---- Buttons ----

void TStructureForm::SampleRateChange(tKXButton32* Button) {
  if (Button->Value() == 0) {
    // The rate buttons are one radio group: one of them stays on.
    GetValues();
    return;
  }
  NewConsoleRec.SampleFrequency = float(Button->Tag);
  if (Button->Tag < 96000) {
    NewConsoleRec.BussingMode = 1;
  } else {
    NewConsoleRec.BussingMode = uint8_t(Button->HelpContext);
    // The busses must fit beside the console's own ones, as the counts'
    // ranges count them.
    if (CalcAudioResources(NewConsoleRec, InputStereoCount).S < 0) {
      // Buss counts that do not fit at this rate are replaced by the default ones as a whole, not
      // trimmed width by width.
      NewConsoleRec.nAuxes = DefaultConsoleRec.nAuxes;
      NewConsoleRec.nGroups = DefaultConsoleRec.nGroups;
    }
    const int paths = Engine_ChannelCount96k(ConsoleType, NewConsoleRec.BussingMode) - 1;
    // Inputs go from the end until the paths suffice. With 100 paths, 96 inputs and 8 of them
    // stereo, 104 are needed: four mono inputs go, or two stereo ones, as each of those frees two.
    while (NewConsoleRec.nInputs[0] > 0 && NewConsoleRec.nInputs[0] + InputStereoCount > paths) {
      const size_t last = size_t(NewConsoleRec.nInputs[0] - 1);
      if (last < InputStereoModes.size() && InputStereoModes[last] == 2 && InputStereoCount > 0) --InputStereoCount;
      --NewConsoleRec.nInputs[0];
    }
    // The loop lowers the count and the stereo counter. If the list was longer than the count at
    // the start, this also cuts that excess.
    CheckInputStereoModes();
  }
  GetValues();
}

void TStructureForm::SetClearAll(int Bit, bool Clear) {
  if (Bit < 0 || Bit > 255) return;
  ClearSettings.set(size_t(Bit), Clear);
  // Auto-routing belongs to a cleared area, so it goes off with the clearing. The send positions
  // are reset below for the same reason.
  if (!Clear) AutoRouting.reset(size_t(Bit));
  if (Bit == csInputs) {
    if (Clear) CloseChannelOrderPanel();
    if (!Clear) DirectSendPrePost = 0;
    // The clear bit decides whether the console's inputs are listed, so the list is read again
    // after the bit has changed.
    GetInputStereoModes();
  }
  if (Bit == csAuxes && !Clear) AuxSendPrePost = 0;
  DefaultAllButton->SetValue(0);
  GetValues();
}

void TStructureForm::DefaultAllChange(bool On) {
  CloseChannelOrderPanel();
  const uint8_t bussing = NewConsoleRec.BussingMode;
  if (On) {
    // The master group's number and the bussing mode outlast the switch to the defaults, so they
    // are saved before the record is overwritten.
    const uint8_t master = ConsoleRec.MasterGroupID;
    NewConsoleRec = DefaultConsoleRec;
    NewConsoleRec.MasterGroupID = master;
    NewConsoleRec.BussingMode = bussing;
    ClearSettings.set();
    AutoRouting.reset();
    for (int b : {1, 9, 11, 12, 27}) AutoRouting.set(size_t(b));
    AuxSendPrePost = DirectSendPrePost = 0;
    SessionTitleLabel->SetCaption("");
  } else {
    NewConsoleRec = RevertConsoleRec;
    NewConsoleRec.BussingMode = bussing;
    ClearSettings = RevertClearSettings;
    AutoRouting = RevertAutoRouting;
    AuxSendPrePost = RevertAuxSendPrePost;
    DirectSendPrePost = RevertDirectSendPrePost;
    SessionTitleLabel->SetCaption(RevertTitle);
  }
  // The rate follows from the bussing mode kept above, so the two agree whichever record was
  // copied in: mode 1 gives 48000 and mode 4 gives 96000.
  NewConsoleRec.SampleFrequency = NewConsoleRec.BussingMode < 4 ? 48000.0f : 96000.0f;
  ClearChannelOrders();
  GetValues();
}

// Unlike switching DEFAULT ALL off, this also brings back the bussing mode and sample rate the
// panel was opened with.
void TStructureForm::Revert() {
  CloseChannelOrderPanel();
  NewConsoleRec = RevertConsoleRec;
  ClearSettings = RevertClearSettings;
  AutoRouting = RevertAutoRouting;
  AuxSendPrePost = RevertAuxSendPrePost;
  DirectSendPrePost = RevertDirectSendPrePost;
  DefaultAllButton->SetValue(0);
  SessionTitleLabel->SetCaption(RevertTitle);
  ClearChannelOrders();
  GetValues();
}

void TStructureForm::OrderButtonChange(tKXButton32* Button) {
  // Read before the panel closes and set again once the list is ready, so the outcome does not
  // depend on what closing does to the button.
  const bool on = Button->Value() != 0;
  CloseChannelOrderPanel();
  if (!on) return;
  const uint8_t type = uint8_t(Button->Tag);
  // An empty list means not built yet: it is read from the console and then brought to the working
  // counts. A list already there is kept, with the order the operator gave it.
  if (type == 5 && AuxIDs.empty()) {
    BuildChannelOrders(0x20);
    AddDeleteChannels(0x20);
  } else if (type == 6 && GroupIDs.empty()) {
    BuildChannelOrders(0x40);
    AddDeleteChannels(0x40);
  } else if (type == 1) {
    CheckInputStereoModes();
  }
  Button->SetValue(1);
  if (CommandList) CommandList->Execute(kChannelOrderCommand, 0, 0, int32_t(type), false);
}

void TStructureForm::OKButtonChange() {
  // A second press while the question is open withdraws it and does not restructure.
  if (NewConfirmForm) {
    NewConfirmForm->Close();
    NewConfirmForm = nullptr;
    return;
  }
  auto run = [this](tConfirmForm*, bool yes) {
    // Forgotten before NewSession runs, so a later press does not try to close a question that has
    // been answered.
    NewConfirmForm = nullptr;
    if (yes) NewSession();
  };
  const gfx::TRect at = ScreenArea(OKButton);
  // The question is asked just for DEFAULT ALL; other changes go straight to the restructure.
  if (DefaultAllButton->Value() != 0) {
    NewConfirmForm = ConfirmBox(OKButton, at, "All settings will return to defaults. Continue?", run, 0);
    return;
  }
  NewSession();
}

// ---- The panel command ----

void ShowStructurePanel(int Value) {
  // A negative value toggles: it closes an open panel and opens a closed one.
  if (Value < 0) Value = StructureForm ? 0 : 1;
  if (Value == 0) {
    if (StructureForm) {
      // The global is cleared before the form closes, so code that runs during the close already
      // sees no panel; the local copy keeps the form reachable.
      TStructureForm* p = StructureForm;
      CloseChannelOrderPanel();
      StructureForm = nullptr;
      p->FormClose();
    }
  } else if (Value == 1) {
    // A panel already open is left as it is. The main screen is needed as owner and the console as
    // the source of the channel lists.
    if (StructureForm || !ScreenForms[0] || !TheConsole) return;
    CloseFileScreens();
    CloseTemplatesPanel();
    StructureForm = new TStructureForm(ScreenForms[0]);
    StructureForm->SetVarPointer(&StructureForm);
    StructureForm->FormCreate();
    StructureForm->Show();
  } else if (Value == 2 && StructureForm) {
    // Value 2 closes the panel if it or its order panel is in front, and otherwise brings both
    // forward. The order panel is raised last and so ends up above this one.
    if (StructureForm->IsOnTop() || (ChannelOrderForm && ChannelOrderForm->IsOnTop())) {
      ShowStructurePanel(0);
    } else {
      StructureForm->BringToFront();
      if (ChannelOrderForm) ChannelOrderForm->BringToFront();
    }
  }
}

void RegisterStructureCommands() {
  // Has to come first, as the registrations below use CommandList.
  EnsureCommandList();
  CommandList->CreateItem(kStructurePanelCommand, 0, "Session Structure panel", mgFiling,
                          [](tCommandList*, uint16_t, int32_t, const tCommandValue& v, bool) { ShowStructurePanel(v.Int); },
                          0, 1);
  RegisterChannelOrderCommands();
  // The console build reads the clear set only while a restructure builds
  // it: a session loaded later must neither lose its audio i/o nor its banks
  // to a restructure long done.
  ModelConsoleHooks.StructureClearSet = [](int Bit) {
    // Outside a restructure each bit reads as not cleared, although ClearSettings still holds the
    // last choice. Bit numbers outside 0 to 255 read the same way.
    return RestructureRunning && Bit >= 0 && Bit < 256 && ClearSettings.test(size_t(Bit));
  };
}
