/*
 * Runs the Matrix Inputs screen, where chosen input-to-output nodes are moved together by the
 * touch-turn rotary, a typed gain or any one of their own controls. Strips and screen share
 * MatrixInputsState, which holds the node bits and scroll positions and outlives the form. Gain
 * steps and on switches of chosen nodes pass through NodeControl, which walks the whole input
 * group and so reaches nodes scrolled out of view. Opening, placing and the safe state arrive as
 * commands, are applied here and are passed on to the network when they were given locally. The
 * global form pointer is set after construction, so the rotary is claimed for an earlier choice in
 * ViewOutputMatrix and not in the constructor.
 */
#include "surface/groups/MatrixInputs.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/MasterForm.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/Group.h"
#include "core/model/Module.h"
#include "core/modules/SendModules.h"
#include "screens/strips/ChannelForm.h"
#include "screens/strips/StripPanels.h"
#include "screens/strips/StripRows.h"
#include "surface/assign/SurfaceAssign.h"
#include "surface/assign/SurfaceInput.h"
#include "surface/groups/MatrixInputChannel.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/KeyPad.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/Scrollers32.h"

// Kept outside the form, so that the chosen nodes and scroll positions are still there when the
// screen is closed and opened again.
tMatrixInputsState MatrixInputsState;
// Non-null means the screen is open. It is still null while the form's constructor runs, and the
// touch-turn functions below then do nothing or answer false.
TMatrixInputsForm* MatrixInputsForm = nullptr;

namespace {

constexpr uint8_t kSendModuleType = 6;
constexpr uint16_t kMatrixSafeBit = 0x800;
// The limits of a typed gain in dB. The lower one doubles as "off" and is the value at which a
// strip shows a send as closed.
constexpr float kOff = -150.0f, kTop = 10.0f;
constexpr int kRowTop = 28, kRow2Top = 56, kKeyHeight = 24;
constexpr int kScrollerWidth = 22, kScrollerHeight = 18;
// The rotary's rest: a change from the surface moves it off by its steps.
constexpr int kRotaryRest = 128;
constexpr gfx::TColor kScreenColour = 0x282828;
constexpr gfx::TColor kMatrixKeyColour = 0x505050;
constexpr gfx::TColor kLitColour = 0x00A000;
const char* const kScreenCaptions[] = {"MASTER", "LEFT", "RIGHT", "FLOAT"};

tGroup* MatrixInputsGroup() { return tConsole::FindGroup(cgMatrixInputs); }

// The limit of 64 matches the bits of a node set.
int OutputsOfConsole() { return std::min<int>(ConsoleRec.nMatrixOutputs, 64); }

// Null when there is no input, no such send or a module of another type; callers skip the node
// then.
tMatrixSendModule* SendModule(tChannel* Input, int Output) {
  return Input ? dynamic_cast<tMatrixSendModule*>(Input->FindModule(kSendModuleType, uint8_t(Output))) : nullptr;
}

bool MasterOption() { return ChannelFormHooks.OptionActive && ChannelFormHooks.OptionActive(0); }

float LUTValue(const tController* c, int Index) {
  // Without a table the value already set is returned, so a step leaves the gain where it is.
  if (!c->Lib || !c->Lib->ResponseLUT) return c->NextValue;
  return (*c->Lib->ResponseLUT)[size_t(std::clamp(Index, 0, 255))];
}

// The gain a node steps to: one or more table steps, except that a node off
// (index 0) comes on at index 2, and a step down from exactly 0 dB never
// stays at 0 dB.
float SteppedGain(const tController* c, int dPos) {
  const int from = c->ResponseLUTIndex(c->NextValue);
  int idx = std::clamp(from + dPos, 0, 255);
  // A single step up from off gives index 1, which is raised to 2. A jump of three steps lands on
  // 3 and is left alone.
  if (from == 0 && idx == 1) idx = 2;
  // The table may hold 0 dB at more than one index. Without the extra step a node at 0 dB could be
  // set to 0 dB again and never get away downwards.
  if (dPos < 0 && c->NextValue == 0.0f && LUTValue(c, idx) == 0.0f && idx > 0) --idx;
  return LUTValue(c, idx);
}

void PassOn(uint16_t Sub, int32_t Index, int32_t Value, bool Local, bool Panel) {
  // A command that came in from elsewhere is not sent out again; otherwise consoles could pass it
  // back and forth.
  if (!Local) return;
  if (Panel) {
    if (NetworkLayerHooks.SendPanelCommand) NetworkLayerHooks.SendPanelCommand(kMatrixCommand, Sub, Index, Value, false);
  } else if (NetworkLayerHooks.SendCommand) {
    NetworkLayerHooks.SendCommand(kMatrixCommand, Sub, Index, Value);
  }
}

// The top value of 1 makes a key's value 0 or 1, which the handlers read as off and on.
tKXButton32* ScreenKey(TMatrixInputsForm* Form, const std::string& Name, const std::string& Caption, int Left,
                       int Top, int Width, bool Latching) {
  auto* b = new tKXButton32(Form);
  b->Name = Name;
  b->SetBounds(Left, Top, Width, kKeyHeight);
  b->SetCaption(Caption);
  b->SetCurveMax(1);
  b->SetLatching(Latching);
  b->SetColor(kMatrixKeyColour);
  b->SetActiveColour(kLitColour);
  b->Font.Color = gfx::clWhite;
  b->SetParent(Form);
  return b;
}

tKXLabel32* ScreenText(TMatrixInputsForm* Form, const std::string& Name, const std::string& Caption, int Left, int Top,
                       int Width) {
  auto* l = new tKXLabel32(Form);
  l->Name = Name;
  l->SetBounds(Left, Top, Width, 14);
  l->SetCaption(Caption);
  l->SetColor(gfx::clNone);
  l->SetBorderSize(0);
  l->Font.Color = gfx::clWhite;
  l->SetParent(Form);
  return l;
}

void SetLit(tKXButton32* b, bool On) {
  b->SetValue(On ? 1 : 0);
  b->Invalidate();
}

// Held to 0 to 3 because the result is used as an index into ScreenForms and compared with the
// four screen keys.
int PlacementSetting() { return std::clamp(IniSettings.MatrixInputsScreen, 0, 3); }

// The form gets narrower by one strip for each input short of a full row, but by four at the most:
// two inputs short takes off 2 * 58 = 116 pixels, six short takes off 232.
int ScreenWidthFor(int Inputs) {
  const int full = TMatrixInputsForm::kStripsLeft + TMatrixInputsForm::kColumns * TMatrixInputChannelForm::kWidth + 6;
  return full - std::min(std::max(0, TMatrixInputsForm::kColumns - Inputs), 4) * TMatrixInputChannelForm::kWidth;
}

// The 4 and the scroller height repeat the placing of the bottom scroller in the constructor, so
// the two have to change together.
int ScreenHeight() {
  return TMatrixInputsForm::kStripsTop + TMatrixInputChannelForm::kHeight + 4 + kScrollerHeight + 8;
}

}  // namespace

// Input 2 with output 5 tests bit 5 of the third set. The range checks come first, so a strip
// without an input, whose number is -1, is simply not chosen.
bool NodeChosen(int Input, int Output) {
  return Input >= 0 && Input < 64 && Output >= 0 && Output < 64 &&
         (MatrixInputsState.NodeSets[size_t(Input)] >> Output & 1u);
}

bool AnyNodeChosen() {
  return std::any_of(MatrixInputsState.NodeSets.begin(), MatrixInputsState.NodeSets.end(),
                     [](uint64_t s) { return s != 0; });
}

// ---------------------------------------------------------------------------

TMatrixInputsForm::TMatrixInputsForm(ui::TComponent* Owner)
    : TTouchForm(Owner, "MatrixInputsForm", 0, 0, ScreenWidthFor(ConsoleRec.nMatrixInputs), ScreenHeight()) {
  SetText("Matrix Inputs");
  SetTitle("Matrix Inputs");
  SetColor(kScreenColour);
  const int n = InputCount();
  const int w = Width(), h = Height();
  // Centres the form in an area 1024 by 736 that starts 32 pixels down: a width of 800 gives a
  // left edge of 112.
  ui::TForm::SetBounds((1024 - w) / 2, (736 - h) / 2 + 32, w, h);
  CloseButton->SetLeft(w - CloseButton->Width() - 2);
  // Closing goes through the view command with value 0, so that it is also passed on like any
  // other local view command.
  CloseButton->OnChange = [this](ui::TObject*) {
    BringToFront();
    if (CommandList) CommandList->Execute(kMatrixCommand, kMatrixView, 0, 0, true);
  };
  // The titles end 2 pixels before the close key, but keep a width of at least 10.
  for (tKXLabel32* t : {TitleLabel1, TitleLabel2}) t->SetWidth(std::max(10, CloseButton->Left() - 2 - t->Left()));

  // The assignment of nodes to the touch-turn rotary.
  ScreenText(this, "TouchTurnLabel", "touch-turn", 4, kRowTop - 1, 70);
  ScreenText(this, "AssignmentLabel", "assignment", 4, kRowTop + 11, 70);
  AssignAllButton = ScreenKey(this, "AssignAllButton", "all", 78, kRowTop, 46, false);
  AssignAllButton->OnTouch = [this](ui::TObject*) { SetAllNodeAssignments(true); };
  AssignClearButton = ScreenKey(this, "AssignClearButton", "clear", 128, kRowTop, 46, false);
  AssignClearButton->OnTouch = [this](ui::TObject*) { SetAllNodeAssignments(false); };
  AssignSingleButton = ScreenKey(this, "AssignSingleButton", "single", 178, kRowTop, 46, true);
  // Switching single mode on drops the present choice, which may hold several nodes. Switching it
  // off leaves the chosen node as it is.
  AssignSingleButton->OnChange = [this](ui::TObject*) {
    if (AssignSingleButton->Value()) {
      ConsoleRec.InputAssignment |= kSingleAssignment;
      SetAllNodeAssignments(false);
    } else {
      ConsoleRec.InputAssignment &= uint8_t(~kSingleAssignment);
    }
  };
  // The gain typed for every chosen node.
  NumKeyboardButton = ScreenKey(this, "NumKeyboardButton", "123", 232, kRowTop, 36, false);
  NumKeyboardButton->OnTouch = [this](ui::TObject*) { OpenNodeEdit(); };
  // The touch area reaches some pixels past the small key on all sides: from 227 to 274 across for
  // a key from 232 to 268.
  NumKeyboardButton->TouchRect = gfx::TRect{NumKeyboardButton->Left() - 5, NumKeyboardButton->Top() - 5,
                                            NumKeyboardButton->Left() + NumKeyboardButton->Width() + 6,
                                            NumKeyboardButton->Top() + NumKeyboardButton->Height() + 6};
  EnterValueLabel = ScreenText(this, "EnterValueLabel", "Enter gain value", 272, kRowTop - 3, 100);
  NodeEditReadout = ScreenText(this, "NodeEditReadout", "", 272, kRowTop + 11, 60);
  NodeEditReadout->SetColor(gfx::clWhite);
  NodeEditReadout->SetBorderSize(1);
  NodeEditReadout->Font.Color = gfx::clBlack;
  NodeEditReadout->SetEditable(true);
  NodeEditReadout->SetNumeric(true);
  NodeEditReadout->Decimal = true;
  NodeEditReadout->MaxLength = 8;
  NodeEditReadout->OnRelease = [this](ui::TObject*) { OpenNodeEdit(); };
  // The field is emptied whether or not the text was accepted, ready for the next entry.
  NodeEditReadout->OnChange = [this](ui::TObject*) {
    ApplyNodeEntry(NodeEditReadout->Caption());
    NodeEditReadout->SetCaption("");
  };
  NodeEditReadoutLabel = ScreenText(this, "NodeEditReadoutLabel", "dB", 336, kRowTop + 11, 20);
  AbsoluteButton = ScreenKey(this, "AbsoluteButton", "abs", 360, kRowTop, 40, true);
  RelativeButton = ScreenKey(this, "RelativeButton", "rel", 404, kRowTop, 40, true);
  AbsoluteButton->SetValue(1);
  // The two keys work as a pair. Each handler sets its own key to 1 again, because touching a
  // latching key that is already on would switch it off and leave neither lit.
  AbsoluteButton->OnChange = [this](ui::TObject*) {
    AbsoluteButton->SetValue(1);
    RelativeButton->SetValue(0);
  };
  RelativeButton->OnChange = [this](ui::TObject*) {
    RelativeButton->SetValue(1);
    AbsoluteButton->SetValue(0);
  };
  TouchPromptLabel = ScreenText(this, "TouchPromptLabel", "touch levels to assign to touch-turn rotary", 232,
                                kRowTop + 5, 240);
  // Being enabled is the prompt's lasting permission to show: SetNodeEditVisible checks it, so
  // with fewer than 12 inputs the prompt stays hidden later on too.
  if (n < 12) {
    TouchPromptLabel->SetEnabled(false);
    TouchPromptLabel->SetVisible(false);
  }

  AllSafeButton = ScreenKey(this, "AllSafeButton", "all safe", 4, kRow2Top, 70, true);
  AllSafeButton->OnChange = [this](ui::TObject*) {
    if (CommandList) CommandList->Execute(kMatrixCommand, kMatrixSafe, 0, AllSafeButton->Value(), true);
  };
  PresetsButton = ScreenKey(this, "PresetsButton", "presets", 78, kRow2Top, 70, false);
  // The presets panel opens for the first strip, so nothing happens when the console has no matrix
  // input to fill it.
  PresetsButton->OnTouch = [this](ui::TObject*) {
    if (Channels[0] && StripPanelFactories.DisplayPresetsForm)
      StripPanelFactories.DisplayPresetsForm(*Channels[0], 0, InputScroller->Top());
  };
  CurrentPresetLabel = ScreenText(this, "CurrentPresetLabel", "", 152, kRow2Top + 5, 140);
  CurrentPresetLabel->SetBorderSize(1);
  for (int i = 0; i < 4; ++i) {
    ScreenButtons[size_t(i)] =
        ScreenKey(this, std::string(kScreenCaptions[i]) == "FLOAT" ? "FloatScreenButton"
                        : i == 0                                  ? "MasterScreenButton"
                        : i == 1                                  ? "LeftScreenButton"
                                                                  : "RightScreenButton",
                  kScreenCaptions[i], w - 4 - (4 - i) * 56, kRow2Top, 52, true);
    // The index is at once the key's tag, the value of the screen command and the placement
    // setting, so the captions must keep this order.
    ScreenButtons[size_t(i)]->Tag = i;
    ScreenButtons[size_t(i)]->OnTouch = [i](ui::TObject*) {
      if (CommandList) CommandList->Execute(kMatrixCommand, kMatrixScreen, 0, i, true);
    };
  }

  // The scrollers: sends down the left, inputs along the bottom.
  const int stripsBottom = kStripsTop + TMatrixInputChannelForm::kHeight;
  SendScroller = new tVScroller32(this);
  SendScroller->Name = "SendScroller";
  SendScroller->SetBounds(4, kStripsTop + TMatrixInputChannelForm::kTopHeight, kScrollerWidth,
                          TMatrixInputChannelForm::kHeight - TMatrixInputChannelForm::kTopHeight);
  SendScroller->SetCurveType(cv_Int);
  SendScroller->SetCurveMin(0);
  SendScroller->SetPageSize(TMatrixInputChannelForm::kMaxSendVisible);
  // The range ends at the last output but covers at least one page: 5 outputs give 7, 12 outputs
  // give 11. ScrollSends holds the position itself to a full page, at most 4 for 12 outputs.
  SendScroller->SetCurveMax(float(std::max(OutputCount(), TMatrixInputChannelForm::kMaxSendVisible) - 1));
  SendScroller->SetParent(this);
  SendScroller->OnChange = [this](ui::TObject*) { ScrollSends(SendScroller->Value()); };
  InputScroller = new tHScroller32(this);
  InputScroller->Name = "InputScroller";
  InputScroller->SetBounds(kStripsLeft, stripsBottom + 4, std::min(n, kColumns) * TMatrixInputChannelForm::kWidth,
                           kScrollerHeight);
  InputScroller->SetCurveType(cv_Int);
  InputScroller->SetCurveMin(0);
  InputScroller->SetPageSize(kColumns);
  InputScroller->SetCurveMax(float(std::max(n, kColumns) - 1));
  InputScroller->SetParent(this);
  InputScroller->OnChange = [this](ui::TObject*) { ScrollInputs(InputScroller->Value()); };
  ScrollBothButton = ScreenKey(this, "ScrollBothButton", "", 4, stripsBottom + 4, kScrollerWidth, false);
  ScrollBothButton->SetHeight(kScrollerHeight);
  // The touch area also takes in the 4-pixel gap between the send scroller and the key.
  ScrollBothButton->TouchRect =
      gfx::TRect{4, SendScroller->Top() + SendScroller->Height(), 4 + kScrollerWidth, stripsBottom + 4 + kScrollerHeight};
  ScrollBothButton->OnTouch = [this](ui::TObject*) { ScrollBoth(); };

  // The rotary's own controls, never shown.
  MakeTouchTurnTargets(this, 0, 255, kRotaryRest, TouchTurnRotary, TouchTurnSwitch, TouchTurnIndicator);
  // The rotary is used for movement only: a value of 131 means 3 steps up. It goes back to rest
  // before the steps are applied, and if that sets off this handler again, the difference is 0 and
  // nothing moves.
  TouchTurnRotary->OnChange = [this](ui::TObject*) {
    const int steps = TouchTurnRotary->Value() - kRotaryRest;
    TouchTurnRotary->SetValue(kRotaryRest);
    if (steps) NodeControl(steps);
  };
  // Zero steps tell NodeControl to toggle the on switches instead of moving gains.
  TouchTurnSwitch->OnTouch = [this](ui::TObject*) { NodeControl(0); };
  // Another control took the rotary: the chosen nodes show it.
  TouchTurnIndicator->OnValueChange = [this](ui::TObject*) {
    // With closing_ set, letting go of the rotary during closing does not redraw strips that are
    // about to vanish.
    if (TouchTurnIndicator->Value() == 0 && !closing_) RefreshSendHighlights();
  };

  const int placement = PlacementSetting();
  // The floating state is set before FormCreate. The master placement needs no step of its own, as
  // the form is made on that screen.
  if (placement == kMatrixFloating) {
    StayOnTop = true;
    FloatOnDesktop = true;
    SetTopmost(true);
  }
  FormCreate();
  // When the chosen side screen does not exist, the form stays on the screen it was made for.
  if ((placement == kMatrixOnLeft || placement == kMatrixOnRight) && ScreenForms[size_t(placement)]) {
    MoveToParent(ScreenForms[size_t(placement)]);
    SetParentRect();
    RestrictPosition();
  }
  CreateChannelForms();
  // The remembered positions may come from a larger console, so they are held to the present
  // counts. The two scroll calls then bring the strips and the state to the same position.
  SendScroller->SetValue(std::clamp(MatrixInputsState.SendScroll, 0, MaxSendScroll()));
  InputScroller->SetValue(std::clamp(MatrixInputsState.InputScroll, 0, MaxInputScroll()));
  ScrollSends(SendScroller->Value());
  ScrollInputs(InputScroller->Value());
  // Comes last, so that the form is whole, strips included, before it can be asked to take the
  // rotary.
  registered_.Open();
}

// Cuts the links to the form before its children are destroyed. The touch-turn controls are
// forgotten so that no pointer to them remains, and the strips lose their MatrixScreen because
// their own destructors, which run later, would otherwise write into a Channels array that is
// gone.
TMatrixInputsForm::~TMatrixInputsForm() {
  closing_ = true;
  registered_.Close();
  for (tIndicator32* c : {static_cast<tIndicator32*>(TouchTurnRotary), static_cast<tIndicator32*>(TouchTurnSwitch),
                          static_cast<tIndicator32*>(TouchTurnIndicator)})
    ForgetTouchTurnControl(c);
  for (TMatrixInputChannelForm* s : Channels)
    if (s) s->MatrixScreen = nullptr;
  if (MatrixInputsForm == this) MatrixInputsForm = nullptr;
}

// Zero without an input group, and held to 64, the number of inputs the node check accepts.
int TMatrixInputsForm::InputCount() const {
  const tGroup* g = MatrixInputsGroup();
  return g ? std::min<int>(g->Count(), 64) : 0;
}

int TMatrixInputsForm::OutputCount() const { return OutputsOfConsole(); }
int TMatrixInputsForm::MaxInputScroll() const { return std::max(0, InputCount() - kColumns); }
int TMatrixInputsForm::MaxSendScroll() const {
  return std::max(0, OutputCount() - TMatrixInputChannelForm::kMaxSendVisible);
}
int TMatrixInputsForm::Placement() const { return PlacementSetting(); }

// Makes no more strips than fit the row; further inputs are reached by giving the same strips
// other channels. The scroll position is applied to each strip before SetChannels binds it.
void TMatrixInputsForm::CreateChannelForms() {
  const bool leftTouch = IniSettings.SurfacesUsingLeftButtonTouch & 1;
  for (int i = 0; i < std::min(kColumns, InputCount()); ++i) {
    auto* strip = new TMatrixInputChannelForm(this, this);
    strip->SetBounds(kStripsLeft + i * TMatrixInputChannelForm::kWidth, kStripsTop, TMatrixInputChannelForm::kWidth,
                     TMatrixInputChannelForm::kHeight);
    strip->nStrip = uint8_t(i + 1);
    strip->LeftButtonTouch = leftTouch;
    strip->SetParent(this);
    strip->SetVisible(true);
    strip->ScrollSendsTo(MatrixInputsState.SendScroll);
    Channels[size_t(i)] = strip;
  }
  SetChannels();
  GetValues();
}

// Strip i shows input InputScroll + i: scrolled to 3, strip 2 shows the channel at index 5. Places
// past the end of the group get null, which empties the strip.
void TMatrixInputsForm::SetChannels() {
  tGroup* g = MatrixInputsGroup();
  for (int i = 0; i < kColumns; ++i)
    if (TMatrixInputChannelForm* s = Channels[size_t(i)]) {
      const int at = MatrixInputsState.InputScroll + i;
      s->SetChannel(g && at < g->Count() ? g->Channel(at) : nullptr);
    }
}

void TMatrixInputsForm::GetValues() {
  if (!AssignClearButton) return;  // the touch form's set-up asks before the screen is whole
  CheckAssignClear();
  AssignSingleButton->SetValue((ConsoleRec.InputAssignment & kSingleAssignment) ? 1 : 0);
  // The keys are set from the console record and not from their last touch, so they also follow a
  // safe command that came from elsewhere.
  const bool safe = ConsoleRec.MiscOptions & kMatrixSafeBit;
  AllSafeButton->SetValue(safe ? 1 : 0);
  AllSafeButton->Font.Color = safe ? gfx::clRed : gfx::clWhite;
  AllSafeButton->Invalidate();
  SetScreenButtons();
}

void TMatrixInputsForm::RefreshSendHighlights() {
  for (TMatrixInputChannelForm* s : Channels)
    if (s) s->SetSendHighlights();
}

// To be called after a change of the node sets. The clear key is put out by hand when nothing is
// chosen, because Flash leaves a disabled key alone and it could otherwise stay lit.
void TMatrixInputsForm::CheckAssignClear() {
  const bool any = AnyNodeChosen();
  AssignClearButton->SetEnabled(any);
  if (!any) SetLit(AssignClearButton, false);
  SetNodeEditVisible();
}

void TMatrixInputsForm::SetNodeEditVisible() {
  const bool any = AnyNodeChosen();
  for (tIndicator32* c : {static_cast<tIndicator32*>(NumKeyboardButton), static_cast<tIndicator32*>(EnterValueLabel),
                          static_cast<tIndicator32*>(NodeEditReadout), static_cast<tIndicator32*>(NodeEditReadoutLabel),
                          static_cast<tIndicator32*>(AbsoluteButton), static_cast<tIndicator32*>(RelativeButton)})
    c->SetVisible(any);
  // An entry still open has no node left to apply to, so it is given up.
  if (!any) CancelNodeEdit();
  // The prompt and the entry share their place.
  TouchPromptLabel->SetVisible(!any && TouchPromptLabel->Enabled());
}

void TMatrixInputsForm::CancelNodeEdit() {
  if (NodeEditReadout->Editor) {
    // Cleared before the editor is left, so that half-typed text does not count as an entry.
    NodeEditReadout->Editor->Modified = false;
    NodeEditReadout->EditorExit(NodeEditReadout->Editor);
  }
  NodeEditReadout->SetCaption("");
}

void TMatrixInputsForm::OpenNodeEdit() {
  tGroup* g = MatrixInputsGroup();
  tChannel* first = g && g->Count() > 0 ? g->Channel(0) : nullptr;
  // Permission is asked once, on the first input's send to the first output, before the editor
  // opens. ApplyNodeEntry still checks each gain on its own.
  tMatrixSendModule* m = SendModule(first, 0);
  if (!AnyNodeChosen() || !m || !m->SecurityCheck(m->ID, 0)) {
    NumKeyboardButton->SetValue(0);
    return;
  }
  if (NodeEditReadout->Editor) return;
  // The entry starts with a minus sign: typing 6 after it gives -6 dB.
  NodeEditReadout->SetCaption("-");
  NodeEditReadout->Edit();
}

void TMatrixInputsForm::SetAllNodeAssignments(bool Assigned) {
  if (Assigned) {
    // Choosing all nodes contradicts single mode, so that mode ends here.
    ConsoleRec.InputAssignment &= uint8_t(~kSingleAssignment);
    AssignSingleButton->SetValue(0);
    const int outs = OutputCount();
    // Shifting a 64-bit value by 64 is undefined, so a full set of outputs has its own case.
    // Twelve outputs give 0xFFF.
    const uint64_t all = outs >= 64 ? ~uint64_t(0) : (uint64_t(1) << outs) - 1;
    // Emptied first, so that numbers without a channel in the group hold no bits and AnyNodeChosen
    // tells the truth.
    MatrixInputsState.NodeSets.fill(0);
    if (tGroup* g = MatrixInputsGroup())
      for (int i = 0; i < g->Count(); ++i)
        if (const tChannel* ch = g->Channel(i); ch && (ch->ID() & 0xFF) < 64)
          MatrixInputsState.NodeSets[size_t(ch->ID() & 0xFF)] = all;
    SetMatrixInputTouchTurn(true);
  } else {
    MatrixInputsState.NodeSets.fill(0);
    // The rotary is let go without a redraw of its own, as the refresh below covers all strips.
    if (MatrixInputsHoldTouchTurn()) SetTouchTurnControl(nullptr, nullptr, nullptr);
  }
  RefreshSendHighlights();
  CheckAssignClear();
}

// Steps the gains of all chosen nodes by dPos, or toggles their on switches when dPos is 0. It
// goes through the input group instead of the strips, so nodes out of view are included.
void TMatrixInputsForm::NodeControl(int dPos) {
  tGroup* g = MatrixInputsGroup();
  if (!g) return;
  const int outs = OutputCount();
  const bool option = MasterOption();
  bool decided = false;
  float state = 0;
  for (int i = 0; i < g->Count(); ++i) {
    tChannel* ch = g->Channel(i);
    const int input = ch ? int(ch->ID() & 0xFF) : 64;
    if (input >= 64) continue;
    const uint64_t set = MatrixInputsState.NodeSets[size_t(input)];
    if (!set) continue;
    for (int b = 0; b < outs; ++b) {
      if (!(set >> b & 1u)) continue;
      tMatrixSendModule* m = SendModule(ch, b);
      tController* c = m ? (dPos == 0 ? m->OnControl : m->GainControl) : nullptr;
      // Each controller is checked by itself: a locked node is passed over while the others still
      // move.
      if (!c || !c->SecurityCheck(0)) continue;
      if (dPos == 0) {
        // The first node that may be changed decides for all, so a mixed choice ends up alike:
        // with the first on and the second off, both go off.
        if (!decided) {
          state = c->NextValue == 0 ? 1.0f : 0.0f;
          decided = true;
        }
        c->SetFromSurface(option, state);
      } else {
        // Each node steps from its own gain, so the nodes keep their different levels until one
        // reaches an end of the table.
        c->SetFromSurface(option, SteppedGain(c, dPos));
        CheckOnSwitch(c);
      }
    }
  }
}

// Switches a send on when its gain is raised from off. It takes OutputValue as the gain before the
// change and NextValue as the one just set, so it has to run right after the gain is set. Going
// from -150 to -60 dB with the switch off turns it on; lowering a gain to off leaves the switch
// alone.
void TMatrixInputsForm::CheckOnSwitch(tController* Gain) {
  auto* m = Gain ? dynamic_cast<tMatrixSendModule*>(Gain->Parent) : nullptr;
  if (!m || !m->OnControl) return;
  if (Gain->OutputValue == kOff && Gain->NextValue > kOff && m->OnControl->NextValue == 0)
    m->OnControl->SetFromSurface(MasterOption(), 1.0f);
}

void TMatrixInputsForm::NodeControllerChange(TMatrixInputChannelForm& Strip, tIndicator32* Control) {
  const int send = Strip.SendOf(Control);
  if (send < 0) return;
  tController* c = TChannelForm::BoundController(Control);
  const bool gain = Control == Strip.Sends[size_t(send)].SendGain;
  // A node that is not chosen moves alone, by the strip's usual handling.
  if (!NodeChosen(Strip.InputNumber(), send)) {
    Strip.ControllerChange(Control);
    if (gain) CheckOnSwitch(c);
  } else if (gain) {
    // The move is turned into table steps, so that other nodes can follow from their own levels: a
    // control at index 120 over an output at 117 gives 3 steps to all chosen nodes, this one
    // included.
    const int dPos = c ? c->ResponseLUTIndex(Control->CurveValue()) - c->ResponseLUTIndex(c->OutputValue) : 0;
    if (dPos != 0) NodeControl(dPos);
  } else {
    // The new state comes from the first chosen node and not from the key touched, which may
    // itself have been in the other state.
    NodeControl(0);
  }
  Strip.CheckOpen(send);
}

// Returns false only for text that is not understood; true does not mean that a gain was changed.
// Accepts "off" in any case or a plain number, with spaces around it ignored.
bool TMatrixInputsForm::ApplyNodeEntry(const std::string& Text) {
  std::string t = Text;
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.pop_back();
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.erase(t.begin());
  std::string lower = t;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
  float value = kOff;
  if (lower != "off") {
    char* end = nullptr;
    value = std::strtof(t.c_str(), &end);
    // The whole text has to be a number: "-6 dB" is refused because the conversion stops before
    // the end, and so are an empty text, infinity and NaN.
    if (t.empty() || end != t.c_str() + t.size() || !std::isfinite(value)) return false;
  }
  const bool relative = RelativeButton->Value() != 0;
  // A relative amount is left as typed, since the limits apply to each node's sum below. "off" is
  // absolute even in relative mode.
  if (!relative || lower == "off") value = std::clamp(value, kOff, kTop);
  tGroup* g = MatrixInputsGroup();
  if (!g) return true;
  for (int i = 0; i < g->Count(); ++i) {
    tChannel* ch = g->Channel(i);
    const int input = ch ? int(ch->ID() & 0xFF) : 64;
    if (input >= 64) continue;
    for (int b = 0; b < OutputCount(); ++b) {
      if (!NodeChosen(input, b)) continue;
      tMatrixSendModule* m = SendModule(ch, b);
      tController* c = m ? m->GainControl : nullptr;
      if (!c || !c->SecurityCheck(0)) continue;
      // In relative mode a node at 8 dB with +6 typed ends at 10, while one at -20 goes to -14.
      const float v = relative && lower != "off" ? std::clamp(c->NextValue + value, kOff, kTop) : value;
      c->SetFromSurface(false, v);
      CheckOnSwitch(c);
    }
  }
  return true;
}

void TMatrixInputsForm::SetScreenButtons() {
  const int p = PlacementSetting();
  for (int i = 0; i < 4; ++i) SetLit(ScreenButtons[size_t(i)], i == p);
}

void TMatrixInputsForm::ScrollInputs(int First) {
  First = std::clamp(First, 0, MaxInputScroll());
  // Stored before the scroller and the strips are touched: SetChannels reads it, and a scroller
  // handler set off by SetValue then finds the same position and goes no further.
  MatrixInputsState.InputScroll = First;
  if (InputScroller->Value() != First) InputScroller->SetValue(First);
  SetChannels();
}

void TMatrixInputsForm::ScrollSends(int First) {
  First = std::clamp(First, 0, MaxSendScroll());
  // The strips keep their channels here; only their sends frames move, all to the same row.
  for (TMatrixInputChannelForm* s : Channels)
    if (s) s->ScrollSendsTo(First);
  MatrixInputsState.SendScroll = First;
  if (SendScroller->Value() != First) SendScroller->SetValue(First);
}

void TMatrixInputsForm::ScrollBoth() {
  // Worked out once, before the first scroll changes the state. From any other position the key
  // goes to the far corner, and from there back to the start.
  const bool atEnd = MatrixInputsState.InputScroll == MaxInputScroll() && MatrixInputsState.SendScroll == MaxSendScroll();
  ScrollInputs(atEnd ? 0 : MaxInputScroll());
  ScrollSends(atEnd ? 0 : MaxSendScroll());
}

void TMatrixInputsForm::Flash(bool Toggle) {
  // The clear key blinks while there is something to clear; a disabled one is left dark.
  if (AssignClearButton->Enabled()) SetLit(AssignClearButton, Toggle);
}

void TMatrixInputsForm::WndProc(sys::TMessage& msg) {
  if (msg.Msg == sys::UM_SURFACE_INPUT) {
    // A work-surface switch (kind << 16 | number), pressed when LParam is
    // set; releases do nothing here.
    msg.Result = 0;
    const uint32_t kind = uint32_t(msg.WParam) >> 16 & 0xFFFF;
    const int sw = int(msg.WParam & 0xFFFF);
    if (kind != kWSSwitch || msg.LParam == 0) return;
    if (sw == 109 || sw == 110) {
      // Switch 109 goes one back and 110 one forward. With switch 112 held they move along the
      // inputs, otherwise along the sends; the scroll calls hold the result to the range.
      const int dir = sw == 109 ? -1 : 1;
      if (SurfaceAssignments[0].SwitchPressed(112))
        ScrollInputs(MatrixInputsState.InputScroll + dir);
      else
        ScrollSends(MatrixInputsState.SendScroll + dir);
    }
    return;
  }
  // A touch on the screen takes the rotary back when nodes are chosen and no other control holds
  // it.
  if (msg.Msg == ui::UM_TOUCHSCREEN && int(msg.WParam & 0xFF) == ui::tsTouch && IsMatrixInputTouchTurnActive() &&
      !MatrixInputsHoldTouchTurn())
    SetMatrixInputTouchTurn(true);
  TTouchForm::WndProc(msg);
}

bool TMatrixInputsForm::MouseWheelHandler(ui::TShiftState shift, int wheelDelta, int x, int y) {
  // With the setting on, the wheel is used up even when the screen does not hold the rotary. Each
  // wheel event counts as one step, however large its delta.
  if (!IniSettings.MouseWheelTouchTurn || wheelDelta == 0) return TTouchForm::MouseWheelHandler(shift, wheelDelta, x, y);
  if (MatrixInputsHoldTouchTurn()) NodeControl(wheelDelta > 0 ? 1 : -1);
  return true;
}

// Answers whether the screen holds the rotary afterwards. It does not take it while closing,
// without a chosen node, or from another control that has it.
bool TMatrixInputsForm::TakeTouchTurn() {
  if (closing_) return false;
  if (MatrixInputsHoldTouchTurn()) return true;
  if (!IsMatrixInputTouchTurnActive()) return false;
  SetMatrixInputTouchTurn(true);
  return MatrixInputsHoldTouchTurn();
}

void TMatrixInputsForm::TouchTurn(int Steps) {
  // Zero must not get through, because NodeControl would take it as the switch and toggle the
  // nodes.
  if (Steps) NodeControl(Steps);
}

void TMatrixInputsForm::Close() {
  // A second call while closing does nothing. The node sets are not cleared here, so the choice is
  // back when the screen opens again.
  if (closing_) return;
  closing_ = true;
  // Withdrawn first, so that the rotary let go is not taken back.
  registered_.Close();
  if (MatrixInputsHoldTouchTurn()) SetTouchTurnControl(nullptr, nullptr, nullptr);
  // The master screen's setup panel of a matrix input goes with it.
  if (TChannelForm* setup = ScreenPanel(0, tStripPanel::Setup);
      setup && setup->Channel && (setup->Channel->ChannelID() >> 8) == cgMatrixInputs)
    CloseScreenPanel(0, tStripPanel::Setup);
  FormClose();
}

// ---------------------------------------------------------------------------

bool IsMatrixInputTouchTurnActive() {
  // True when the screen may have the rotary, that is when nodes are chosen and it is free or
  // already the screen's. MatrixInputsHoldTouchTurn tells whether the screen really has it.
  if (!MatrixInputsForm || !AnyNodeChosen()) return false;
  tIndicator32* holder = TouchTurnTarget();
  return !holder || holder == MatrixInputsForm->TouchTurnRotary;
}

bool MatrixInputsHoldTouchTurn() {
  return MatrixInputsForm && TouchTurnTarget() && TouchTurnTarget() == MatrixInputsForm->TouchTurnRotary;
}

// Switching on takes the rotary from whatever holds it, so callers that must not do so ask
// IsMatrixInputTouchTurnActive first. Switching off lets go only of the screen's own hold. The
// strips are redrawn because a chosen node looks different with and without the rotary.
void SetMatrixInputTouchTurn(bool On) {
  if (!MatrixInputsForm) return;
  if (On) {
    SetTouchTurnControl(MatrixInputsForm->TouchTurnRotary, MatrixInputsForm->TouchTurnSwitch,
                        MatrixInputsForm->TouchTurnIndicator);
    SetTouchTurnRing(TMatrixInputsForm::kRingColour);
  } else if (MatrixInputsHoldTouchTurn()) {
    SetTouchTurnControl(nullptr, nullptr, nullptr);
  }
  MatrixInputsForm->RefreshSendHighlights();
}

void ViewOutputMatrix(int32_t Value) {
  const bool open = MatrixInputsForm != nullptr;
  if (Value == 2 && open) {
    if (MatrixInputsForm->IsOnTop())
      MatrixInputsForm->Close();
    else
      MatrixInputsForm->BringToFront();
    RefreshMenuRequired = true;
    return;
  }
  // A negative value opens the closed screen and closes the open one; 2 gets here only with the
  // screen closed and opens it. A 1 with the screen already open ends at the test further down.
  const bool show = Value == 1 || ((Value < 0 || Value == 2) && !open);
  if (!show) {
    if (open) MatrixInputsForm->Close();
    RefreshMenuRequired = true;
    return;
  }
  if (open || !ScreenForms[0]) return;
  if (ConsoleRec.nMatrixInputs == 0 || ConsoleRec.nMatrixOutputs == 0 || !MatrixInputsGroup()) {
    ShowInformation("No output matrix is configured in this session structure", 0);
    return;
  }
  MatrixInputsForm = new TMatrixInputsForm(ScreenForms[0]);
  MatrixInputsForm->SetVarPointer(&MatrixInputsForm);
  MatrixInputsForm->Show();
  // Nodes chosen before the screen was last closed are still set, so the rotary is claimed for
  // them now that the global pointer is in place.
  if (IsMatrixInputTouchTurnActive()) SetMatrixInputTouchTurn(true);
  RefreshMenuRequired = true;
}

// Sets or clears bit 0 of SnapshotSafe on all matrix inputs and leaves their other bits alone. The
// bit in the console record is what the all-safe key shows, so it is written before GetValues
// reads it.
void SetMatrixSafe(bool On) {
  if (tGroup* g = MatrixInputsGroup())
    for (int i = 0; i < g->Count(); ++i)
      if (tChannel* ch = g->Channel(i)) {
        if (On)
          ch->DataRec.SnapshotSafe |= 1;
        else
          ch->DataRec.SnapshotSafe &= uint16_t(~1u);
      }
  if (On)
    ConsoleRec.MiscOptions |= kMatrixSafeBit;
  else
    ConsoleRec.MiscOptions &= uint16_t(~kMatrixSafeBit);
  if (MatrixInputsForm) MatrixInputsForm->GetValues();
  // The master screen's setup panel of a matrix input shows its safe anew.
  if (TChannelForm* setup = ScreenPanel(0, tStripPanel::Setup);
      setup && setup->Channel && (setup->Channel->ChannelID() >> 8) == cgMatrixInputs)
    setup->SetChannel(setup->Channel);
}

void SetMatrixInputsScreen(int32_t Placement) {
  if (Placement < 0 || Placement > 3) return;
  // Stored even while the screen is closed; the constructor reads it at the next opening.
  IniSettings.MatrixInputsScreen = Placement;
  TMatrixInputsForm* f = MatrixInputsForm;
  if (!f) return;
  const int w = f->Width(), h = f->Height();
  if (Placement == kMatrixFloating) {
    // Out of its screen onto the desktop where it stood, above everything.
    const ui::TPoint at = f->DesktopOrigin();
    f->StayOnTop = true;
    f->FloatOnDesktop = true;
    f->SetTopmost(true);
    f->MoveToParent(nullptr);
    f->ParentRect = {};
    f->SetBounds(at.X, at.Y, w, h);
  } else if (ui::TCustomForm* screen = ScreenForms[size_t(Placement)]) {
    // Both origins are read before the move, and their difference keeps the form where it stood on
    // the desktop: at 1500 with the screen starting at 1024 it gets a left of 476.
    // RestrictPosition then applies the new parent's limits.
    const ui::TPoint at = f->DesktopOrigin(), origin = screen->DesktopOrigin();
    f->StayOnTop = false;
    f->FloatOnDesktop = false;
    f->SetTopmost(false);
    f->MoveToParent(screen);
    f->SetBounds(at.X - origin.X, at.Y - origin.Y, w, h);
    f->SetParentRect();
    f->RestrictPosition();
  }
  f->SetScreenButtons();
}

void ResetMatrixInputs() {
  MatrixInputsState.InputScroll = 0;
  MatrixInputsState.SendScroll = 0;
  MatrixInputsState.NodeSets.fill(0);
}

// The command list has to exist before items are added to it. Each handler applies the value first
// and then passes it on; view and placement go out as panel commands, the safe state as an
// ordinary one.
void RegisterMatrixInputsCommands() {
  EnsureCommandList();
  CommandList->CreateItem(kMatrixCommand, kMatrixView, "View Output Matrix", mgViewing,
                          [](tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool Local) {
                            ViewOutputMatrix(v.Int);
                            PassOn(kMatrixView, Index, v.Int, Local, true);
                          },
                          0, 1);
  CommandList->CreateItem(kMatrixCommand, kMatrixSafe, "Matrix Safe", 0,
                          [](tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool Local) {
                            SetMatrixSafe(v.Int != 0);
                            PassOn(kMatrixSafe, Index, v.Int, Local, false);
                          },
                          0, 1);
  CommandList->CreateItem(kMatrixCommand, kMatrixScreen, "Matrix Inputs Screen", mgViewing,
                          [](tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool Local) {
                            SetMatrixInputsScreen(v.Int);
                            PassOn(kMatrixScreen, Index, v.Int, Local, true);
                          },
                          0, 3, {"Master", "Left", "Right", "Float"});
  // The Matrix menu key lights while the screen is open.
  TMasterForm::RegisterPanelState(kMatrixCommand, [] { return MatrixInputsForm != nullptr; });
  // Lets other layers clear the choice and scroll positions through the hook, without calling this
  // code directly.
  SurfaceLayerHooks.ResetMatrixInputs = [] { ResetMatrixInputs(); };
}
