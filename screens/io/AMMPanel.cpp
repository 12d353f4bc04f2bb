/*
 * Draws the automatic mic mixer panel of one rack and its routing popup, and turns touches into
 * controller values, channel routes and network commands. Strips bind knobs, meters and hidden
 * tallies to a socket through message headers, and the tallies' handlers redraw the strip when
 * values come back. Weight and group moves pass through the panel first, since an assigned strip
 * moves the whole set and any other just its own controller. After a change to that shared set the
 * glyphs, the clear key and the touch-turn must be brought into line. AMMControlCommand opens,
 * switches and closes the panel.
 */
#include "screens/io/AMMPanel.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "console/ConfirmForms.h"
#include "console/MainFormHooks.h"
#include "console/ConsoleSettings.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/EngineAddressing.h"
#include "core/model/Group.h"
#include "core/model/ModuleTypes.h"
#include "core/model/ModelHooks.h"
#include "core/model/IODevices.h"
#include "core/model/RackTable.h"
#include "core/modules/SocketModules.h"
#include "core/engine/AudioEngine.h"
#include "screens/io/AMMControl.h"
#include "screens/io/AudioIOPanel.h"
#include "surface/banks/SurfaceUnit.h"
#include "core/model/ChannelTypes.h"
#include "ui/kit/ButtonList.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/KeyPad.h"
#include "ui/kit/MeterScales.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/NewControl.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/Scrollers32.h"

TAMMControlForm* AMMControlForm = nullptr;
TAMMRoutingForm* AMMRoutingForm = nullptr;

namespace {

constexpr uint16_t kAmmAMMCommand = 2030;
constexpr uint16_t kAmmAMMMacroGroup = 203;
constexpr uint8_t kAmmInputModule = 17, kAmmOutputModule = 18;
// These numbers name a controller only together with a module. kAmmSafe, for one, is used with the
// input module on a socket strip and with the output module on a master strip.
constexpr uint8_t kAmmWeight = 170, kAmmGroup = 171, kAmmShare = 172, kAmmSafe = 240, kAmmReturnMeter = 32, kAmmInputTally = 253;
constexpr uint8_t kAmmSourceRoute = 0, kAmmSendMeter = 64, kAmmFloor = 175, kAmmGroupActive = 179;
// Added to an input socket's ID, this gives the ID of the matching output socket. The low byte is
// zero, so the index stays the same and only the group byte moves: 0x0105 becomes 0x3305.
constexpr int kAmmOutputOffset = 0x3200;
// A caption of 24, four rows of strips with a pixel between them, then the master area and its
// margins. Four rows of kAmmStripsPerRow hold the 64 channels, so a change to one number needs the
// other changed too.
constexpr int kAmmPanelHeight = 24 + 4 * (kAMMStripHeight + 1) + kAMMMasterHeight + 12;
constexpr int kAmmStripsPerRow = 16;
constexpr gfx::TColor kAmmStripColour = 0x00303030, kAmmMasterColour = 0x00383838;
constexpr gfx::TColor kAmmCaptionColour = 0x00E1C3B9;
constexpr gfx::TColor kAmmLitColour = 0xE2F000, kAmmDimColour = 0xB9BB8E;
constexpr gfx::TColor kAmmSafeSelectOn = 0x909800, kAmmSafeSelectOff = 0xDAE600;
constexpr gfx::TColor kAmmSafeRouteColour = 0x000000C0;
constexpr gfx::TColor kAmmRoutingMark = 0x0000C0FF;
constexpr int kAmmRoutingWidth = 300, kAmmRoutingHeight = 362, kAmmRoutingRows = 12;
constexpr int kAmmCountMax = 64;
// The list's bevel and scroller side by side.
constexpr int kAmmListWidth = 106;
// The weight knob's curve, as the card's weight table: steps 0 to 212 give
// -100 to 0 dB, 213 to 255 give 0.001 to 20 dB.
const tResponsePoint kAmmWeightPoints[] = {{0, -100}, {212, 0}, {213, 0.001f}, {255, 20}};
// Both pieces are straight lines. Over the first 212 steps a step is about 0.47 dB, so step 106
// lies at -50 dB; the 42 steps from 213 to 255 are almost as fine.
const tResponseSeed kAmmWeightCurve{cv_Lin, "dB", 4, kAmmWeightPoints};
// The touch-turn rotary rests in the middle of its travel; a turn is its
// distance from there.
constexpr int kAmmRotaryRest = 128;

tKXLabel32* AmmNewText(ui::TWinControl* Parent, const char* Name, const char* Text, int Left, int Top, int Width,
                    int Height = 14, uint32_t Header = 0, int Size = 7) {
  auto* l = NewControl<tKXLabel32>(Parent, Name, Left, Top, Width, Height, Header);
  l->SetCaption(Text);
  l->SetColor(gfx::clNone);
  l->Font.Color = kAmmCaptionColour;
  l->Font.Size = Size;
  l->SetAlignment(ui::TAlignment::taCenter);
  return l;
}

tKXButton32* AmmKey(ui::TWinControl* Parent, const char* Name, const char* Text, int Left, int Top, int Width,
                 int Height, bool Latching, uint32_t Header = 0) {
  auto* b = NewKey(Parent, Name, Text, Left, Top, Width, Height, Latching);
  // A header of 0 means none was asked for, and the key keeps what NewKey gave it.
  if (Header) b->SetMessageHeader(Header);
  b->Font.Size = 7;
  b->SetAlignment(ui::TAlignment::taCenter);
  return b;
}

bool AmmRackConnected(int Rack) {
  // The range test has to come first, because callers may hand in a rack that is not in the table.
  return Rack >= 0 && Rack < kRackCount && (RackTable[Rack].Flags & RackFlag::Answers) != 0;
}

// With the console offline no card answers, yet the group and active keys should still light by
// their values, so offline counts as connected here.
bool AmmShowsAsActive(int Rack) { return AmmRackConnected(Rack) || OfflineMode != 0; }

// Changes colours alone. An unlit key borrows the disabled look but stays enabled, so it can still
// be pressed.
void AmmLightKey(tKXButton32* Button, bool Lit) {
  if (Lit) {
    Button->Font.Color = gfx::clBlack;
    Button->SetActiveColour(kAmmLitColour);
  } else {
    Button->Font.Color = Button->DisabledColour();
    Button->SetActiveColour(kAmmDimColour);
  }
  Button->Invalidate();
}

// The rack on the other card slot, when it holds a mixer card.
int AmmRackOnSlot(int Slot) {
  // Slot counts from 0. The result is -1 when no rack sits on that port or when its rack is of
  // another type, so callers need only test for a value below 0.
  const int r = RackOnEnginePort(MakeEnginePortID(5, Slot));
  return r >= 0 && r < kRackCount && RackTable[r].RackType == kAMMCardRack ? r : -1;
}

tChannel* AmmSocketChannel(int Socket) { return TheConsole ? TheConsole->FindChannelID(uint16_t(Socket)) : nullptr; }

// The hook is optional; without it the option state counts as off.
bool AmmOptionOf(int Screen) { return ChannelFormHooks.OptionActive && ChannelFormHooks.OptionActive(Screen); }

}  // namespace

// ---- Socket strip ----

TAMMSocketForm::TAMMSocketForm(ui::TComponent* Owner, TAMMControlForm* Panel) : TChannelForm(Owner), panel_(Panel) {
  SetBounds(0, 0, kAMMStripWidth, kAMMStripHeight);
  SetColor(kAmmStripColour);
  // Under the names it frames.
  RouteChannelBevel = NewControl<tKXBevel32>(this, "RouteChannelBevel", 0, 13, kAMMStripWidth, 28);
  RouteChannelBevel->SetColor(kAmmRoutingMark);
  // Marks the strip that the routing popup serves. RouteChannelLabelRelease shows it, and it goes
  // again when the popup moves to another strip or closes.
  RouteChannelBevel->SetVisible(false);
  SocketNumberLabel = AmmNewText(this, "SocketNumberLabel", "", 1, 1, kAMMStripWidth - 2, 12);
  SocketNumberLabel->Font.Style = gfx::fsBold;
  RouteChannelLabel = AmmNewText(this, "RouteChannelLabel", "", 1, 14, kAMMStripWidth - 2, 14);
  RouteChannelLabel->Font.Color = gfx::clWhite;
  RouteChannelNumberLabel = AmmNewText(this, "RouteChannelNumberLabel", "", 1, 28, kAMMStripWidth - 2, 12, 0, 6);
  // The touch area runs from 14 to 40 and so covers the number label below as well; a touch on
  // either line counts as a touch on the name.
  RouteChannelLabel->TouchRect = gfx::TRect{1, 14, kAMMStripWidth - 1, 40};
  AMMWeightKnob = NewControl<tRotary32>(this, "AMMWeightKnob", 2, 44, 34, 34, StripHeader(kAmmWeight, kAmmInputModule));
  // Four looks: none, in a group, assigned while the touch-turn drives the
  // panel, assigned while it drives another control. A value change sets
  // the look from the value, so the strip sets it again after each.
  AMMWeightKnob->SetNumGlyphs(4);
  AMMWeightKnob->SetResponseCurve(kAmmWeightCurve);
  // Step 212 is 0 dB, which agrees with the readout's first caption until a controller gives its
  // own value.
  AMMWeightKnob->SetValue(212);
  AMMWeightReadout = AmmNewText(this, "AMMWeightReadout", "0.0", 1, 80, 24, 12, StripHeader(kAmmWeight, kAmmInputModule), 6);
  AMMWeightReadout->SetAlignment(ui::TAlignment::taRightJustify);
  // These two keys have no header of their own. The group is one controller with the values 0, 1
  // and 2, so the hidden GroupTallyButton follows it and RefreshGroupButtons splits its value over
  // the two.
  GroupAButton = AmmKey(this, "GroupAButton", "A", 2, 96, 16, 16, true);
  GroupBButton = AmmKey(this, "GroupBButton", "B", 20, 96, 16, 16, true);
  // No header is given here because the send level belongs to the output socket, whose group and
  // index are known only once SetChannel has a channel. The same holds for the route tally and the
  // two master tallies.
  AMMSendMeter = NewControl<tVMeter32>(this, "AMMSendMeter", 36, 44, 5, 84);
  AMMShareMeter = NewControl<tVMeter32>(this, "AMMShareMeter", 46, 44, 5, 84, StripHeader(kAmmShare, kAmmInputModule));
  AMMReturnMeter = NewControl<tVMeter32>(this, "AMMReturnMeter", 56, 44, 5, 84, StripHeader(kAmmReturnMeter, kAmmInputModule));
  // The card's share lights the meter from its least step up.
  AMMShareMeter->SetColourPositions(tNumberString{char(1), char(2)});
  // The meters' letters stand under them, borderless so that the three fit
  // the strip's width.
  for (tKXLabel32* l : {AmmNewText(this, "SendLabel", "S", 34, 129, 9, 12, 0, 6),
                        AmmNewText(this, "ShareLabel", "shr", 43, 129, 11, 12, 0, 5),
                        AmmNewText(this, "ReturnLabel", "R", 54, 129, 9, 12, 0, 6),
                        AmmNewText(this, "AMMWeightdBLabel", "dB", 25, 80, 11, 12, 0, 6)})
    l->SetBorderSize(0);
  // The socket's use tally, never shown: a new user names itself again.
  UseTallyLabel = AmmNewText(this, "UseTallyLabel", "", 0, 0, 1, 1, StripHeader(kAmmInputTally, kAmmInputModule));
  UseTallyLabel->SetVisible(false);
  RouteTallyLabel = AmmNewText(this, "RouteTallyLabel", "", 0, 0, 1, 1);
  RouteTallyLabel->SetVisible(false);
  GroupTallyButton = AmmKey(this, "GroupTallyButton", "", 0, 0, 1, 1, true, StripHeader(kAmmGroup, kAmmInputModule));
  // The tally must be able to hold 2, group B, and not just the on and off of a plain key.
  GroupTallyButton->SetCurveMax(2);
  MasterATallyButton = AmmKey(this, "MasterATallyButton", "", 0, 0, 1, 1, true);
  MasterBTallyButton = AmmKey(this, "MasterBTallyButton", "", 0, 0, 1, 1, true);
  SafeTallyButton = AmmKey(this, "SafeTallyButton", "", 0, 0, 1, 1, true, StripHeader(kAmmSafe, kAmmInputModule));
  for (tKXButton32* t : {GroupTallyButton, MasterATallyButton, MasterBTallyButton, SafeTallyButton}) t->SetVisible(false);

  // A move by the user goes to the panel and not straight to the strip's controller, since the
  // panel decides whether this strip alone or the whole assigned set moves.
  AMMWeightKnob->OnChange = [this](ui::TObject*) { panel_->WeightControllerChange(*this); };
  AMMWeightKnob->OnValueChange = [this](ui::TObject*) { RefreshHighlight(); };
  GroupAButton->OnChange = [this](ui::TObject*) { panel_->GroupControllerChange(*this, GroupAButton); };
  GroupBButton->OnChange = [this](ui::TObject*) { panel_->GroupControllerChange(*this, GroupBButton); };
  GroupTallyButton->OnValueChange = [this](ui::TObject*) { RefreshGroupButtons(); };
  MasterATallyButton->OnValueChange = [this](ui::TObject*) { RefreshGroupButtons(); };
  MasterBTallyButton->OnValueChange = [this](ui::TObject*) { RefreshGroupButtons(); };
  RouteChannelLabel->OnTouch = [this](ui::TObject*) { panel_->RouteChannelLabelTouch(*this); };
  RouteChannelLabel->OnRelease = [this](ui::TObject*) { panel_->RouteChannelLabelRelease(*this); };
  RouteTallyLabel->OnValueChange = [this](ui::TObject*) { RefreshRouteChannel(); };
  UseTallyLabel->OnValueChange = [this](ui::TObject*) { RefreshRouteChannel(); };
  SafeTallyButton->OnValueChange = [this](ui::TObject*) {
    RouteChannelLabel->Font.Color = SafeTallyButton->Value() ? kAmmSafeRouteColour : gfx::clWhite;
    RouteChannelLabel->Invalidate();
  };
  AMMWeightReadout->OnValueChange = [this](ui::TObject* s) { ReadoutValueChange(s); };
  LeftButtonTouch = true;
  UsesTouchTurn = false;
  AssignMouseHandlerAndVisualProperties(this);
}

// The index is the low byte of the channel's ID. Without a channel it is -1, which is in no
// assignment and which StripTouched turns away.
int TAMMSocketForm::SocketIndex() const { return Channel ? (Channel->ChannelID() & 0xFF) : -1; }

void TAMMSocketForm::SetChannel(tConsoleList* aChannel) {
  if (aChannel) {
    const int id = aChannel->ChannelID();
    // The output side's address is worked out from the input's. ID 0x0105 gives 0x3305, so
    // outGroup is 0x33 and outIndex 5. These headers are written before the base class is handed
    // the channel; keep that order.
    const int out = id + kAmmOutputOffset;
    const auto outGroup = uint8_t(out >> 8), outIndex = uint8_t(out);
    RouteTallyLabel->SetMessageHeader(StripHeader(kAmmSourceRoute, kAmmOutputModule, outIndex, outGroup));
    AMMSendMeter->SetMessageHeader(StripHeader(kAmmSendMeter, kAmmOutputModule, outIndex, outGroup));
    // The master tallies point at index 0 for A and 1 for B whichever strip this is, so all strips
    // follow the same two active states that the master strips switch.
    MasterATallyButton->SetMessageHeader(StripHeader(kAmmGroupActive, kAmmOutputModule, 0, outGroup));
    MasterBTallyButton->SetMessageHeader(StripHeader(kAmmGroupActive, kAmmOutputModule, 1, outGroup));
  }
  TChannelForm::SetChannel(aChannel);
  if (!Channel) return;
  const std::string number = std::to_string(SocketIndex() + 1);
  // Numbers count from 1 and have at least two digits: index 4 shows as 05, index 11 as 12.
  SocketNumberLabel->SetCaption(number.size() < 2 ? "0" + number : number);
  // The return and share meters read the input socket and the send meter reads the output socket,
  // so metering is switched on at both. Either may be missing, and its meter is then left as it
  // is.
  if (tInputSocketModule* in = InputSocketOf(dynamic_cast<tChannel*>(Channel))) in->ActivateMeter(true);
  if (tOutputSocketModule* out = OutputSocketOf(AmmSocketChannel(Channel->ChannelID() + kAmmOutputOffset)))
    out->ActivateMeter(true);
  // The tallies redraw the strip when their values change. A strip that has just got its channel
  // must not wait for that, so the handlers' work is done once here.
  RefreshGroupButtons();
  RefreshRouteChannel();
  SafeTallyButton->OnValueChange(SafeTallyButton);
}

// The strip lets go of the freed channel and hides, but stays in the panel's Channels array. Code
// that walks the array can therefore meet a strip without a channel.
void TAMMSocketForm::ChannelFreed() {
  SetChannel(nullptr);
  SetVisible(false);
}

// The share meter is left out, as it shows the card's share with colour positions of its own and
// not an audio level.
void TAMMSocketForm::SetMeterStandard(int Standard) {
  SetMeterStandardColours(AMMSendMeter, Standard);
  SetMeterStandardColours(AMMReturnMeter, Standard);
}

// Splits the group value over the two keys: 2 puts A up and B down. The light is a separate matter
// and tells whether that group's master is active, so a key can be down and unlit. The glyph
// depends on the group too and is therefore set last.
void TAMMSocketForm::RefreshGroupButtons() {
  const int group = GroupTallyButton->Value();
  GroupAButton->SetValue(group == 1 ? 1 : 0);
  GroupBButton->SetValue(group == 2 ? 1 : 0);
  const bool active = AmmShowsAsActive(panel_->nRack);
  AmmLightKey(GroupAButton, MasterATallyButton->Value() != 0 && active);
  AmmLightKey(GroupBButton, MasterBTallyButton->Value() != 0 && active);
  RefreshHighlight();
}

void TAMMSocketForm::RefreshHighlight() {
  const int index = SocketIndex();
  AMMWeightKnob->SetGlyphIndex(
      AMMWeightGlyph(AMMWeightAssignments().Assigned(index), panel_->TouchTurnOnPanel(), GroupTallyButton->Value()));
}

// Fills both lines under the socket number, one for each direction. The upper is the text of the
// source routed into the AMM channel, the lower the channel that takes its return. Without a bound
// controller or a user the line is emptied, so an old name cannot stay.
void TAMMSocketForm::RefreshRouteChannel() {
  std::string route;
  if (tController* c = BoundController(RouteTallyLabel)) c->GetStringValue(false, route, c->OutputValue);
  RouteChannelLabel->SetCaption(route);
  // The first channel that uses the socket's return, the solo buss aside.
  std::string user;
  if (tInputSocketModule* in = InputSocketOf(dynamic_cast<tChannel*>(Channel)))
    for (tModule* m : in->TallyModules) {
      // A module counts only when its parent is a channel; others are passed over and the search
      // goes on. The null test stands before the ID is read.
      auto* owner = m && m->ID.Module != mtSolo ? dynamic_cast<tChannel*>(m->Parent) : nullptr;
      if (!owner) continue;
      user = ChannelShortName(uint8_t(owner->ID() >> 8)) + " " + std::to_string(owner->DataRec.nLogicalChannel);
      break;
    }
  RouteChannelNumberLabel->SetCaption(user);
}

void TAMMSocketForm::WndProc(sys::TMessage& msg) {
  // The base class handles the message before the panel hears of it, because StripTouched goes on
  // to read LastControlPressed.
  TChannelForm::WndProc(msg);
  if (msg.Msg == ui::UM_TOUCHSCREEN && int(msg.WParam & 0xFF) == ui::tsTouch && Channel) panel_->StripTouched(*this);
}

// ---- Master strip ----

TAMMMasterForm::TAMMMasterForm(ui::TComponent* Owner, TAMMControlForm* Panel) : TChannelForm(Owner), panel_(Panel) {
  SetBounds(0, 0, kAMMMasterWidth, kAMMMasterHeight);
  SetColor(kAmmMasterColour);
  GroupLabel = AmmNewText(this, "GroupLabel", "", 4, 4, 24, 24, 0, 14);
  GroupLabel->Font.Style = gfx::fsBold;
  FloorLabel = AmmNewText(this, "FloorLabel", "", 34, 4, 60, 14);
  FloorAKnob = NewControl<tRotary32>(this, "FloorAKnob", 34, 22, 36, 36, StripHeader(kAmmFloor, kAmmOutputModule));
  FloorAReadout = AmmNewText(this, "FloorAReadout", "", 74, 34, 34, 14, StripHeader(kAmmFloor, kAmmOutputModule));
  FloorAReadout->SetAlignment(ui::TAlignment::taRightJustify);
  AmmNewText(this, "FloordBLabel", "dB", 108, 34, 16, 14)->SetBorderSize(0);
  AMMActiveButton = AmmKey(this, "AMMActiveButton", "inactive|active", 4, 66, 60, 20, true, StripHeader(kAmmGroupActive, kAmmOutputModule));
  AMMSafeButton = AmmKey(this, "AMMSafeButton", "safe", 68, 66, 60, 20, true, StripHeader(kAmmSafe, kAmmOutputModule));
  ResetWeightsButton = AmmKey(this, "ResetWeightsButton", "reset_weights", 4, 90, 124, 26, false);
  // The key stays down while its question is open, and the answer puts it up again. A press in the
  // meantime withdraws the question.
  ResetWeightsButton->SetLatching(true);
  FloorAKnob->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
  FloorAReadout->OnValueChange = [this](ui::TObject* s) { ReadoutValueChange(s); };
  AMMActiveButton->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
  AMMSafeButton->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
  ResetWeightsButton->OnChange = [this](ui::TObject*) { ResetWeightsButtonChange(); };
  LeftButtonTouch = true;
  UsesTouchTurn = true;
  AssignMouseHandlerAndVisualProperties(this);
}

// Counts from 1 as the group values do, so 1 is A and 2 is B. It is 0 without a channel, a value
// that stands for no group.
int TAMMMasterForm::Group() const { return Channel ? (Channel->ChannelID() & 0xFF) + 1 : 0; }

void TAMMMasterForm::SetChannel(tConsoleList* aChannel) {
  TChannelForm::SetChannel(aChannel);
  if (!Channel) return;
  const char letter = char('A' - 1 + Group());
  GroupLabel->SetCaption(std::string(1, letter));
  FloorLabel->SetCaption(std::string(1, letter) + " floor");
  RefreshOnline();
}

void TAMMMasterForm::ChannelFreed() {
  SetChannel(nullptr);
  SetVisible(false);
}

void TAMMMasterForm::RefreshOnline() { AmmLightKey(AMMActiveButton, AmmShowsAsActive(panel_->nRack)); }

void TAMMMasterForm::ResetWeightsButtonChange() {
  // Any change of the key first withdraws a question that is still open. Its handler is removed
  // before the form closes, so that closing it cannot reset weights or move the key.
  if (ConfirmForm) {
    tConfirmForm* f = ConfirmForm;
    ConfirmForm = nullptr;
    f->ConfirmEvent = nullptr;
    f->FormClose();
  }
  if (ResetWeightsButton->Value() == 0) return;
  // Group and rack are copied into the handler, so the answer applies to what the question named
  // even if the strip has lost its channel by then.
  const int group = Group();
  const int rack = panel_->nRack;
  const int left = panel_->Left() + Left(), top = panel_->Top() + Top();
  // The strip's place is relative to the panel, so the panel's own place is added to get the area
  // that the question is given.
  const gfx::TRect area(left, top, left + Width(), top + Height());
  ConfirmForm = ConfirmBox(
      this, area, AMMResetWeightsText(char('A' - 1 + group)),
      [this, group, rack](tConfirmForm*, bool Confirmed) {
        ConfirmForm = nullptr;
        if (Confirmed) ResetAMMGroupWeights(rack, group);
        // The key goes up on either answer; left down, the next press would only release it and
        // ask nothing.
        ResetWeightsButton->SetValue(0);
      },
      0);
}

// ---- The panel ----

TAMMControlForm::TAMMControlForm(ui::TComponent* Owner, int Rack)
    : TTouchForm(Owner, "AMMControlForm", 0, 768 - kAmmPanelHeight, kAmmStripsPerRow * (kAMMStripWidth + 1), kAmmPanelHeight),
      nRack(Rack) {
  SetTitle("Automatic Mic Mixer");
  const int bottom = 24 + 4 * (kAMMStripHeight + 1) + 4;
  const gfx::TColor text = gfx::clBlack;
  NewPanelCaption(this, "AssignmentLabel", "assignment", 8, bottom, 120, text, true);
  AssignSingleButton = AmmKey(this, "AssignSingleButton", "single", 8, bottom + 18, 56, 24, true);
  AssignAllButton = AmmKey(this, "AssignAllButton", "all", 68, bottom + 18, 56, 24, false);
  AssignClearButton = AmmKey(this, "AssignClearButton", "clear", 128, bottom + 18, 56, 24, false);
  NewPanelCaption(this, "TouchWeightsLabel", "touch weights or floors", 8, bottom + 46, 180, text);
  NewPanelCaption(this, "ToAssignLabel", "to assign to touch-turn", 8, bottom + 62, 180, text);
  NewPanelCaption(this, "RouteHintLabel", "touch channel names to route multiple post-fade inserts", 8, bottom + 84, 340, text);
  NewPanelCaption(this, "WeightLabel", "weight", 200, bottom, 60, text, true);
  NumKeyboardButton = AmmKey(this, "NumKeyboardButton", "123", 200, bottom + 18, 40, 24, true);
  EnterValueLabel = NewPanelCaption(this, "EnterValueLabel", "Enter weight value", 244, bottom + 22, 110, text);
  WeightEditReadout = AmmNewText(this, "WeightEditReadout", "", 200, bottom + 46, 60, 18);
  WeightEditReadout->SetColor(gfx::clWhite);
  WeightEditReadout->Font.Color = gfx::clBlack;
  WeightEditReadout->SetNumeric(true);
  WeightEditReadout->Decimal = true;
  WeightEditReadoutLabel = NewPanelCaption(this, "WeightEditReadoutLabel", "dB", 264, bottom + 47, 20, text);
  SafeBevel = NewControl<tKXBevel32>(this, "SafeBevel", 196, bottom + 16, 160, 52);
  Safe1Label = NewPanelCaption(this, "Safe1Label", "SAFE", 204, bottom + 20, 40, text, true);
  SafeSelectButton = AmmKey(this, "SafeSelectButton", "select", 204, bottom + 38, 70, 24, true);
  SafeAllButton = AmmKey(this, "SafeAllButton", "ALL safe ", 280, bottom + 38, 70, 24, true);
  KCI1Button = AmmKey(this, "KCI1Button", "KCI 1", 380, bottom + 18, 56, 24, true);
  KCI2Button = AmmKey(this, "KCI2Button", "KCI 2", 440, bottom + 18, 56, 24, true);
  // Here the header is a plain tag and no controller address: the card slot plus 1.
  // KCIPortButtonChange takes the 1 off again.
  KCI1Button->SetMessageHeader(1);
  KCI2Button->SetMessageHeader(2);

  // The touch-turn's own controls, never shown.
  TouchTurnRotary = NewControl<tRotary32>(this, "TouchTurnRotary", 0, 0, 1, 1);
  // With its rest at 128 in a range of 0 to 255, one change can carry from -128 to 127 steps.
  TouchTurnRotary->SetCurveMax(255);
  TouchTurnRotary->SetValue(kAmmRotaryRest);
  TouchTurnRotary->SetVisible(false);
  TouchTurnSwitch = AmmKey(this, "TouchTurnSwitch", "", 0, 0, 1, 1, false);
  TouchTurnSwitch->SetVisible(false);
  TouchTurnIndicator = AmmKey(this, "TouchTurnIndicator", "", 0, 0, 1, 1, true);
  TouchTurnIndicator->SetVisible(false);
  // Never shown, yet the touch-turn takes only enabled controls.
  for (tIndicator32* c : {static_cast<tIndicator32*>(TouchTurnRotary), static_cast<tIndicator32*>(TouchTurnSwitch),
                          static_cast<tIndicator32*>(TouchTurnIndicator)})
    c->SetEnabled(true);
  TouchTurnRotary->OnChange = [this](ui::TObject*) {
    // A value of 131 means 3 steps up. The rotary is put back to rest before the weights move, so
    // the next turn is measured from the middle again, and a change that ends at rest does
    // nothing.
    const int steps = TouchTurnRotary->Value() - kAmmRotaryRest;
    TouchTurnRotary->SetValue(kAmmRotaryRest);
    if (steps) WeightControl(steps);
  };
  // -1 asks for the next group in the cycle and not for a fixed one.
  TouchTurnSwitch->OnTouch = [this](ui::TObject*) { GroupControl(-1); };

  AssignSingleButton->SetValue(1);
  AssignAllButton->OnChange = [this](ui::TObject*) {
    // Only the press counts; the change back to 0 is ignored.
    if (AssignAllButton->Value() == 0) return;
    SetAllWeightAssignments(true);
    // With single left on, the next touch on a strip would clear all the others that were just
    // assigned.
    AssignSingleButton->SetValue(0);
    SetSafeSelect(false);
  };
  AssignClearButton->OnChange = [this](ui::TObject*) {
    // The key's value says nothing here, because Flash switches it on and off while weights are
    // assigned. So any change of it counts as a press.
    AssignClearButton->SetValue(0);
    SetAllWeightAssignments(false);
    SetSafeSelect(false);
  };
  AssignSingleButton->OnChange = [this](ui::TObject*) {
    // Switching single on starts from an empty set, since more than one strip may be assigned at
    // that moment. Switching it off keeps the assigned strip and lets more join it.
    if (AssignSingleButton->Value() != 0) SetAllWeightAssignments(false);
    SetSafeSelect(false);
  };
  SafeSelectButton->OnChange = [this](ui::TObject*) { SetSafeSelect(SafeSelectButton->Value() != 0); };
  SafeAllButton->OnChange = [this](ui::TObject*) {
    SetAllAMMSafes(nRack, SafeAllButton->Value() != 0);
    // The key is set from the card's state after the change and not from the press, so it goes up
    // again if an input did not become safe.
    CheckAllSafes();
  };
  KCI1Button->OnChange = [this](ui::TObject*) { KCIPortButtonChange(KCI1Button); };
  KCI2Button->OnChange = [this](ui::TObject*) { KCIPortButtonChange(KCI2Button); };
  NumKeyboardButton->OnChange = [this](ui::TObject*) { NumKeyboardButtonChange(); };
  WeightEditReadout->OnTouch = [this](ui::TObject*) {
    // A touch on the field works like a press of the 123 key. The value is set first because the
    // handler reads it, and a touch while the key is down leaves the running edit alone.
    if (NumKeyboardButton->Value() == 0) {
      NumKeyboardButton->SetValue(1);
      NumKeyboardButtonChange();
    }
  };
  WeightEditReadout->OnChange = [this](ui::TObject*) { WeightEditReadoutChange(); };
  CloseButton->OnChange = [this](ui::TObject*) {
    // Closing goes through the command, so that the network hears of it and the centre screen is
    // given back; ClosePanel alone does neither.
    if (CloseButton->Value() == 0) AMMControlCommand(nRack, true, 0);
  };
}

void TAMMControlForm::ClosePanel() {
  // The destructor calls this again after a normal close, so the second pass must do nothing.
  if (closing_) return;
  closing_ = true;
  // The touch-turn is released only when it drives this panel's rotary. Otherwise another control
  // has it and must keep it.
  if (ChannelFormHooks.TouchTurnTarget && ChannelFormHooks.SetTouchTurnControl &&
      ChannelFormHooks.TouchTurnTarget(0) == TouchTurnRotary)
    ChannelFormHooks.SetTouchTurnControl(0, nullptr, nullptr);
  HideKeyPadsOfForm(this);
  // The popup goes before the strips are emptied, since its close handler reaches back into
  // Channels to hide the mark on the strip it served.
  if (AMMRoutingForm) AMMRoutingForm->ClosePopup();
  // The strips let go of their sockets now; the form frees them with
  // itself.
  for (TAMMSocketForm* s : Channels)
    if (s) s->SetChannel(nullptr);
  for (TAMMMasterForm* m : MasterChannels)
    if (m) m->SetChannel(nullptr);
  if (AudioIOForm && AudioIOForm->nRack == nRack && AudioIOForm->AMMControlButton)
    AudioIOForm->AMMControlButton->SetValue(0);
  FormClose();
}

TAMMControlForm::~TAMMControlForm() {
  // Covers a form that is freed without having been closed. The global is cleared only if it still
  // points here, so that a newer panel is not lost.
  ClosePanel();
  if (AMMControlForm == this) AMMControlForm = nullptr;
}

void TAMMControlForm::CreateAMMChannelForms() {
  const tGroup* in = TheConsole ? TheConsole->FindGroup(uint8_t(RackInputSocketGroup(nRack))) : nullptr;
  // Strips fill Channels from 0 without a gap, which SetAllWeightAssignments relies on when it
  // counts them. Strip 17 lands in column 1 of row 1. A rack without a socket group gets no
  // strips, and the array stays empty.
  for (int i = 0; in && i < std::min<int>(in->Count(), kAMMChannels); ++i) {
    auto* s = new TAMMSocketForm(this, this);
    s->Name = "AMMSocket" + std::to_string(i);
    s->SetParent(this);
    s->SetBounds((kAMMStripWidth + 1) * (i % kAmmStripsPerRow), (kAMMStripHeight + 1) * (i / kAmmStripsPerRow) + 24,
                 kAMMStripWidth, kAMMStripHeight);
    s->SetChannel(in->Channel(i));
    s->SetMeterStandard(CurrentMeterStandard);
    s->Show();
    Channels[size_t(i)] = s;
  }
  const tGroup* out = TheConsole ? TheConsole->FindGroup(uint8_t(RackOutputSocketGroup(nRack))) : nullptr;
  for (int i = 0; out && i < std::min<int>(out->Count(), 2); ++i) {
    auto* m = new TAMMMasterForm(this, this);
    m->Name = std::string("AMMMaster") + char('A' + i);
    m->SetParent(this);
    // Placed from the right edge: A stands two widths in and B one, each width with its gap of 6.
    m->SetBounds(Width() - (kAMMMasterWidth + 6) * (2 - i), Height() - kAMMMasterHeight - 6, kAMMMasterWidth,
                 kAMMMasterHeight);
    m->SetChannel(out->Channel(i));
    m->Show();
    MasterChannels[size_t(i)] = m;
  }
}

void TAMMControlForm::FormCreate() {
  TTouchForm::FormCreate();
  SetBounds(0, 768 - kAmmPanelHeight, Width(), Height());
  // The strips have to exist before the steps below, which set their glyphs, group keys and
  // lights.
  CreateAMMChannelForms();
  if (!AMMWeightAssignments().Empty()) AssignTouchTurn();
  CheckAssignClear();
  CheckAllSafes();
  ShowConnected(AmmRackConnected(nRack));
  if (AudioIOForm && AudioIOForm->nRack == nRack && AudioIOForm->AMMControlButton)
    AudioIOForm->AMMControlButton->SetValue(1);
  // The key of the shown rack's slot is down. The other can be pressed only if its slot holds a
  // mixer card; slot ^ 1 turns 0 into 1 and 1 into 0.
  const int slot = nRack >= 0 && nRack < kRackCount ? RackTable[nRack].PortNumber : 0;
  KCI1Button->SetValue(slot == 0 ? 1 : 0);
  KCI2Button->SetValue(slot == 1 ? 1 : 0);
  const bool other = AmmRackOnSlot(slot ^ 1) >= 0;
  (slot == 0 ? KCI2Button : KCI1Button)->SetEnabled(other);
}

// Besides the caption, the group and active keys are lit afresh, since a key lights only while the
// card answers or the console is offline.
void TAMMControlForm::ShowConnected(bool IsConnected) {
  const int port = nRack >= 0 && nRack < kRackCount ? RackTable[nRack].EnginePort : 0;
  const tGroup* in = TheConsole ? TheConsole->FindGroup(uint8_t(RackInputSocketGroup(nRack))) : nullptr;
  SetTitle(AMMCaption(Engine_PortName(port, false, false), in ? in->Name : "", IsConnected));
  for (TAMMSocketForm* s : Channels)
    if (s) s->RefreshGroupButtons();
  for (TAMMMasterForm* m : MasterChannels)
    if (m) m->RefreshOnline();
}

void TAMMControlForm::Flash(bool Toggle) {
  // The clear key blinks while weights are assigned. It is disabled when none are, and whoever
  // disables it sets it to 0 first, so it cannot stop in the lit phase.
  if (AssignClearButton->Enabled()) AssignClearButton->SetValue(Toggle ? 1 : 0);
}

bool TAMMControlForm::TouchTurnOnPanel() const {
  // The hidden rotary stands for the panel: whichever control is the target on screen 0 tells who
  // has the touch-turn.
  return ChannelFormHooks.TouchTurnTarget && ChannelFormHooks.TouchTurnTarget(0) == TouchTurnRotary;
}

void TAMMControlForm::RefreshHighlights() {
  for (TAMMSocketForm* s : Channels)
    if (s) s->RefreshHighlight();
}

void TAMMControlForm::AssignTouchTurn() {
  if (ChannelFormHooks.SetTouchTurnControl) ChannelFormHooks.SetTouchTurnControl(0, TouchTurnRotary, TouchTurnSwitch);
  // Must follow the hand-over, as the glyph of an assigned strip depends on who has the
  // touch-turn.
  RefreshHighlights();
}

void TAMMControlForm::SetAllWeightAssignments(bool Assigned) {
  AMMWeightAssignments().Clear();
  if (Assigned) {
    // Counts up to the first empty place, so that no index without a strip is assigned.
    int strips = 0;
    while (strips < kAMMChannels && Channels[size_t(strips)]) ++strips;
    AMMWeightAssignments().AssignAll(strips);
    AssignTouchTurn();
  } else {
    if (TouchTurnOnPanel()) ChannelFormHooks.SetTouchTurnControl(0, nullptr, nullptr);
    RefreshHighlights();
  }
  AssignClearButton->SetValue(0);
  AssignClearButton->SetEnabled(Assigned);
  // Comes last because it takes its choice from the enabled state of the clear key set just above.
  SetWeightEditVisible();
}

// Brings the clear key into line with the set after a single strip has joined or left, or when a
// new panel finds weights assigned earlier.
void TAMMControlForm::CheckAssignClear() {
  const bool any = !AMMWeightAssignments().Empty();
  if (!any) AssignClearButton->SetValue(0);
  AssignClearButton->SetEnabled(any);
  SetWeightEditVisible();
}

void TAMMControlForm::SetWeightEditVisible() {
  // The weight entry and the safe keys share one place on the panel, so just one of the two groups
  // is visible. The clear key's enabled state decides: something to clear also means something to
  // edit.
  const bool edit = AssignClearButton->Enabled();
  if (!edit && WeightEditReadout->Editor) {
    // An open edit has to end before its field is hidden. The keypad goes first, while the readout
    // still has the Editor that HideKeyPad is given.
    HideKeyPad(static_cast<ui::TEdit*>(WeightEditReadout->Editor));
    WeightEditReadout->EditorExit(WeightEditReadout->Editor);
    NumKeyboardButton->SetValue(0);
  }
  for (tIndicator32* c : {static_cast<tIndicator32*>(NumKeyboardButton), static_cast<tIndicator32*>(EnterValueLabel),
                          static_cast<tIndicator32*>(WeightEditReadout), static_cast<tIndicator32*>(WeightEditReadoutLabel)})
    c->SetVisible(edit);
  for (tIndicator32* c : {static_cast<tIndicator32*>(SafeBevel), static_cast<tIndicator32*>(SafeSelectButton),
                          static_cast<tIndicator32*>(Safe1Label), static_cast<tIndicator32*>(SafeAllButton)})
    c->SetVisible(!edit);
}

void TAMMControlForm::CheckAllSafes() { SafeAllButton->SetValue(AllAMMSafesOn(nRack) ? 1 : 0); }

void TAMMControlForm::SetSafeSelect(bool On) {
  // While this is on, a touch anywhere on a strip switches its safe instead of its assignment. The
  // assignment keys call this with false, so picking one of them ends the mode.
  SafeSelectButton->SetValue(On ? 1 : 0);
  AssignSingleButton->SetActiveColour(On ? kAmmSafeSelectOn : kAmmSafeSelectOff);
}

void TAMMControlForm::StripTouched(TAMMSocketForm& Strip) {
  const int index = Strip.SocketIndex();
  if (index < 0) return;
  if (SafeSelectButton->Value() != 0) {
    // The pending NextValue is turned round and not the value last sent out, so two quick touches
    // end where they began.
    if (tAMMInputSocketModule* s = AMMInputSocket(nRack, index); s && s->SafeControl)
      s->SafeControl->SetFromSurface(false, s->SafeControl->NextValue == 0 ? 1.0f : 0.0f);
    CheckAllSafes();
    return;
  }
  // Only a touch on the weight knob changes the assignment; the group keys, the name and the
  // meters leave it alone.
  if (Strip.LastControlPressed != Strip.AMMWeightKnob) return;
  const bool single = AssignSingleButton->Value() != 0;
  switch (AMMWeightAssignments().Toggle(index, single)) {
    case tAMMAssignments::tTouchTurn::Take: AssignTouchTurn(); break;
    case tAMMAssignments::tTouchTurn::Release:
      if (TouchTurnOnPanel()) ChannelFormHooks.SetTouchTurnControl(0, nullptr, nullptr);
      break;
    case tAMMAssignments::tTouchTurn::Keep: break;
  }
  // Repeated for all outcomes: after a release or a swap in single mode, strips other than the
  // touched one may need a new glyph.
  RefreshHighlights();
  CheckAssignClear();
}

void TAMMControlForm::WeightControl(int Steps) {
  if (AMMWeightAssignments().Empty() || Steps == 0) return;
  // The move is relative, so assigned weights keep their distance in steps until one of them meets
  // an end of the curve.
  MoveAssignedAMMWeights(nRack, AMMWeightAssignments(), Steps, AmmOptionOf(0), 0);
}

void TAMMControlForm::GroupControl(int Value) {
  if (AMMWeightAssignments().Empty()) return;
  SetAssignedAMMGroups(nRack, AMMWeightAssignments(), Value, AmmOptionOf(0), 0);
}

// Decides what a turn of a strip's knob moves. An unassigned strip sets its own controller; an
// assigned one passes its turn on to the whole set, of which it is a part. A knob without a bound
// controller does nothing.
void TAMMControlForm::WeightControllerChange(TAMMSocketForm& Strip) {
  tController* c = TChannelForm::BoundController(Strip.AMMWeightKnob);
  if (!c) return;
  if (!AMMWeightAssignments().Assigned(Strip.SocketIndex())) {
    Strip.ControllerChange(Strip.AMMWeightKnob);
    return;
  }
  // The turn is the knob's new step less the step of the controller's output. With the knob at 215
  // and the controller at 0 dB, step 212, all assigned weights go up 3 steps.
  const int steps = Strip.AMMWeightKnob->Value() - c->ResponseLUTIndex(c->OutputValue);
  if (steps != 0) WeightControl(steps);
}

void TAMMControlForm::GroupControllerChange(TAMMSocketForm& Strip, tKXButton32* Button) {
  // A key let up means no group, otherwise A gives 1 and B gives 2. Going from A to B takes one
  // press of B; the tally then puts A up in RefreshGroupButtons.
  const int value = Button->Value() == 0 ? 0 : (Button == Strip.GroupBButton ? 2 : 1);
  if (AMMWeightAssignments().Assigned(Strip.SocketIndex())) {
    GroupControl(value);
    return;
  }
  if (tController* c = TChannelForm::BoundController(Strip.GroupTallyButton)) Strip.UpdateController(c, float(value));
}

void TAMMControlForm::KCIPortButtonChange(tKXButton32* Button) {
  const int slot = int(Button->MessageHeader()) - 1;
  tKXButton32* other = Button == KCI1Button ? KCI2Button : KCI1Button;
  if (Button->Value() != 0) {
    const int r = AmmRackOnSlot(slot);
    if (r >= 0) {
      // When r is another rack the command closes this very panel, so nothing of the panel may be
      // used after the call.
      AMMControlCommand(r, true, 1);
    } else {
      // The card has left that slot since the key was enabled, so the key goes up and is barred.
      Button->SetValue(0);
      Button->SetEnabled(false);
    }
    return;
  }
  // The shown rack's key cannot be let up by pressing it. It goes down again, and the chance is
  // used to look afresh whether the other slot holds a card.
  Button->SetValue(1);
  other->SetEnabled(AmmRackOnSlot(slot ^ 1) >= 0);
}

void TAMMControlForm::NumKeyboardButtonChange() {
  // An edit still open is ended before a new one starts or the key's release is handled.
  if (WeightEditReadout->Editor) WeightEditReadout->EditorExit(WeightEditReadout->Editor);
  tAMMInputSocketModule* first = AMMInputSocket(nRack, 0);
  // One entry goes to all assigned weights, so the operator lock is asked once, on the first
  // input's weight for screen 0. A refusal or a missing socket puts the key up and opens no edit.
  if (NumKeyboardButton->Value() == 0 || !first || !first->WeightControl || !first->WeightControl->SecurityCheck(0)) {
    NumKeyboardButton->SetValue(0);
    return;
  }
  WeightEditReadout->SetCaption("");
  WeightEditReadout->SetEditable(true);
  WeightEditReadout->Edit();
  if (auto* editor = static_cast<ui::TEdit*>(WeightEditReadout->Editor)) {
    SetKeyPadCallingButton(NumKeyboardButton);
    // Weights reach down to -100 dB, so the keypad needs its minus key.
    KeyPadAllowNegative(editor);
  }
}

void TAMMControlForm::WeightEditReadoutChange() {
  // The edit ended with Enter: a number reaches every assigned weight.
  if (const auto weight = ParseAMMWeightEntry(WeightEditReadout->Caption()))
    SetAssignedAMMWeights(nRack, AMMWeightAssignments(), *weight);
  // Emptied whether or not the text was a number. The field then stays closed to typing until the
  // 123 key opens it again.
  WeightEditReadout->SetCaption("");
  WeightEditReadout->SetEditable(false);
  NumKeyboardButton->SetValue(0);
}

void TAMMControlForm::TouchForm(int touchState, int x, int y) {
  TTouchForm::TouchForm(touchState, x, y);
  // Any touch on the panel takes the touch-turn back for the assigned
  // weights.
  if (touchState == 1 && !AMMWeightAssignments().Empty() && !TouchTurnOnPanel()) AssignTouchTurn();
}

void TAMMControlForm::RouteChannelLabelTouch(TAMMSocketForm&) { ChannelLabelTouched = true; }

void TAMMControlForm::RouteChannelLabelRelease(TAMMSocketForm& Strip) {
  // Only a release that follows a touch on a name opens the popup, and the flag is used up by it.
  if (!ChannelLabelTouched || !Strip.Channel) return;
  ChannelLabelTouched = false;
  if (AMMRoutingForm) {
    // An open popup is moved to the new strip and not built again, so the old strip's mark has to
    // go before SetAMMSocket changes SocketID. The remainder keeps the index inside the array.
    if (TAMMSocketForm* served = Channels[size_t(AMMRoutingForm->SocketID & 0xFF) % Channels.size()])
      served->RouteChannelBevel->SetVisible(false);
  } else {
    AMMRoutingForm = new TAMMRoutingForm(this);
    AMMRoutingForm->SetVarPointer(&AMMRoutingForm);
    AMMRoutingForm->FormCreate();
    AMMRoutingForm->fOnNotifyClose = [this](TAMMRoutingForm& Popup) { AMMRoutingFormClose(Popup); };
  }
  TAMMRoutingForm& popup = *AMMRoutingForm;
  popup.SetAMMSocket(Strip.Channel->ChannelID());
  Strip.RouteChannelBevel->SetVisible(true);
  // Beside the name, on the side where it stays on the panel.
  tKXLabel32* label = Strip.RouteChannelLabel;
  const int labelLeft = Strip.Left() + label->Left(), labelTop = Strip.Top() + label->Top();
  int left = labelLeft + label->Width() + 1;
  // The right side is tried first, and if the popup would pass the panel's edge it goes to the
  // left of the name. These are panel coordinates, as the popup is the panel's child.
  if (left + popup.Width() > Width()) left = labelLeft - popup.Width() - 1;
  int top = labelTop - 1;
  if (top + popup.Height() > Height()) top = Height() - popup.Height();
  popup.SetBounds(left, top, popup.Width(), popup.Height());
  popup.RestrictPosition();
  popup.Show();
  popup.BringToFront();
}

void TAMMControlForm::AMMRoutingFormClose(TAMMRoutingForm& Popup) {
  if (TAMMSocketForm* served = Channels[size_t(Popup.SocketID & 0xFF) % Channels.size()])
    served->RouteChannelBevel->SetVisible(false);
}

// ---- Routing popup ----

TAMMRoutingForm::TAMMRoutingForm(ui::TComponent* Owner)
    : TTouchForm(Owner, "AMMRoutingForm", 0, 0, kAmmRoutingWidth, kAmmRoutingHeight) {
  SetTitle("AMM Routing");
  // The title is centred between the left edge and the close key, which
  // the narrow popup brings close.
  const int titleWidth = kAmmRoutingWidth - CloseButton->Width() - 6;
  TitleLabel1->SetBounds(1, 1, titleWidth, TitleLabel1->Height());
  TitleLabel2->SetBounds(2, 2, titleWidth, TitleLabel2->Height());
  const gfx::TColor text = gfx::clBlack;
  // The 99 here and in the clear label only holds the place; SetAMMSocket writes the real number
  // before the popup is shown.
  SelectLabel = NewPanelCaption(this, "SelectLabel", "Select channel to insert AMM 99", 8, 26, 284, text, true);
  NewPanelCaption(this, "PostFadeLabel", "as Post-Fade Insert B", 8, 42, 284, text);
  ChannelButtonListFrame = new TButtonListFrame(this);
  ChannelButtonListFrame->Name = "ChannelButtonListFrame";
  ChannelButtonListFrame->SetParent(this);
  ChannelButtonListFrame->SetBounds(8, 62, kAmmListWidth, kAmmRoutingRows * TButtonListFrame::kButtonPitch + 4);
  const int right = 8 + kAmmListWidth + 14;
  NewPanelCaption(this, "RippleLabel", "ripple channels:", right, 66, 148, text);
  ChannelCountIndicator = AmmKey(this, "ChannelCountIndicator", "", right, 86, 24, 24, false);
  ChannelCountLabel = AmmNewText(this, "ChannelCountLabel", "1", right + 28, 86, 48, 24, 0, 10);
  NewPanelCaption(this, "OrClearLabel", "or clear ", right, 150, 148, text);
  SocketCountIndicator = AmmKey(this, "SocketCountIndicator", "", right, 170, 24, 24, false);
  SocketCountLabel = AmmNewText(this, "SocketCountLabel", "1", right + 28, 170, 48, 24, 0, 10);
  NewPanelCaption(this, "AMMSocketsLabel", "AMM sockets", right + 80, 174, 70, text);
  ClearButton = AmmKey(this, "ClearButton", "CLEAR", right, 204, 76, 28, true);
  ClearLabel = NewPanelCaption(this, "ClearLabel", "from AMM 99", right + 80, 210, 70, text);
  for (tKXLabel32* l : {ChannelCountLabel, SocketCountLabel}) {
    l->SetColor(gfx::clWhite);
    l->Font.Color = gfx::clBlack;
    l->SetNumeric(true);
    l->SetCurveMin(1);
    l->SetCurveMax(kAmmCountMax);
    l->SetValue(1);
    l->OnTouch = [this, l](ui::TObject*) { CountLabelTouch(l, true); };
    l->OnChange = [this, l](ui::TObject*) {
      // A finished edit: only a whole number changes the count.
      const std::string text = l->Caption();
      int value = 0;
      // The whole text must be a number, or the last count is shown again: this covers an empty
      // text, 12a and a number too large for an int. -3 does parse and is then held to 1 by
      // CountLabelValue.
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
      if (error == std::errc() && end == text.data() + text.size() && !text.empty())
        CountLabelValue(l, value);
      else
        CountLabelValue(l, l == ChannelCountLabel ? ChannelCount : SocketCount);
      l->SetEditable(false);
    };
    // The touch-turn steps the value within the label's range.
    l->OnValueChange = [this, l](ui::TObject*) { CountLabelValue(l, l->Value()); };
  }
  // A touch on the small key hands over the touch-turn but never opens the editor; that takes a
  // touch on the number itself.
  ChannelCountIndicator->OnTouch = [this](ui::TObject*) { CountLabelTouch(ChannelCountLabel, false); };
  SocketCountIndicator->OnTouch = [this](ui::TObject*) { CountLabelTouch(SocketCountLabel, false); };
  ClearButton->OnChange = [this](ui::TObject*) { ClearButtonChange(); };
  CloseButton->OnChange = [this](ui::TObject*) {
    if (CloseButton->Value() == 0) ClosePopup();
  };

  // The input channels, in order, by number and title.
  if (const tGroup* inputs = tConsole::FindGroup(cgInputs1))
    for (int i = 0; i < inputs->Count(); ++i)
      if (tChannel* c = inputs->Channel(i)) {
        // Kept in step with the list: a missing channel is left out of both, so SelectIndex can be
        // used directly as an index into listed_.
        listed_.push_back(c);
        ChannelButtonListFrame->AddToList(std::to_string(c->DataRec.nLogicalChannel) + ". " + c->Title(), c->ID());
      }
  ChannelButtonListFrame->OptimiseHeight(kAmmRoutingRows, kAmmRoutingRows);
  // The list's frame and scroller reach down its twelve rows.
  ChannelButtonListFrame->Bevel->SetHeight(ChannelButtonListFrame->Height());
  ChannelButtonListFrame->SelectScroller->SetHeight(ChannelButtonListFrame->Height() - 8);
  ChannelButtonListFrame->SetList(-1, [this](ui::TObject*) { ChannelListSelectChange(); });
}

TAMMRoutingForm::~TAMMRoutingForm() {
  ClosePopup();
  if (AMMRoutingForm == this) AMMRoutingForm = nullptr;
}

// Runs once, whether the user, the panel or the destructor calls it. The question goes first
// because its handler points at this popup, and the owner is told before the form closes, while
// SocketID still names the strip to unmark.
void TAMMRoutingForm::ClosePopup() {
  if (closing_) return;
  closing_ = true;
  CloseConfirm();
  for (tKXLabel32* l : {ChannelCountLabel, SocketCountLabel})
    if (ChannelFormHooks.TouchTurnTarget && ChannelFormHooks.SetTouchTurnControl && ChannelFormHooks.TouchTurnTarget(0) == l)
      ChannelFormHooks.SetTouchTurnControl(0, nullptr, nullptr);
  if (fOnNotifyClose) fOnNotifyClose(*this);
  fOnNotifyClose = nullptr;
  FormClose();
}

gfx::TRect TAMMRoutingForm::ScreenArea() const {
  // The popup stands on the panel, which stands on the master screen.
  int left = Left(), top = Top();
  // Adds up the places of all parents. A popup at 100, 50 on a panel at 0, 200 gives an area that
  // starts at 100, 250.
  for (const ui::TWinControl* p = Parent(); p; p = p->Parent()) {
    left += p->Left();
    top += p->Top();
  }
  return gfx::TRect(left, top, left + Width(), top + Height());
}

void TAMMRoutingForm::CloseConfirm() {
  if (!ConfirmForm) return;
  tConfirmForm* f = ConfirmForm;
  ConfirmForm = nullptr;
  // Without its handler the form closes and gives no answer.
  f->ConfirmEvent = nullptr;
  f->FormClose();
}

void TAMMRoutingForm::SetAMMSocket(uint16_t aSocketID) {
  // The question's handler reads SocketID when it is answered, so a question about the old socket
  // must not outlive the change.
  CloseConfirm();
  SocketID = aSocketID;
  const int index = aSocketID & 0xFF;
  const std::string number = std::to_string(index + 1);
  SelectLabel->SetCaption("Select channel to insert AMM " + number);
  ClearLabel->SetCaption("from AMM " + number);
  SocketCountLabel->SetCurveMax(float(AMMSocketCountMax(index)));
  // At least 1, the label's minimum, so that the range stays valid even with an empty list.
  ChannelCountLabel->SetCurveMax(float(std::max(1, AMMChannelCountMax(index, int(listed_.size())))));
  ChannelButtonListFrame->SelectIndex = -1;
  ChannelButtonListFrame->RefreshList();
}

std::vector<tChannel*> TAMMRoutingForm::ListChannels(int Entry) const {
  std::vector<tChannel*> run;
  // The run ends with the list: with 5 entries and a count of 4, entry 3 gives entries 3 and 4. A
  // negative entry gives an empty run.
  for (int i = Entry; i >= 0 && i < int(listed_.size()) && i < Entry + ChannelCount; ++i) run.push_back(listed_[size_t(i)]);
  return run;
}

void TAMMRoutingForm::ChannelListSelectChange() {
  // A count that is still being typed is finished before it is used.
  EndCountEdit(ChannelCountLabel);
  const int s = ChannelButtonListFrame->SelectIndex;
  if (s < 0 || s >= int(listed_.size())) return;
  // Held to the entries left from the chosen one on: with 10 listed, a count of 4 at entry 8
  // becomes 2.
  ChannelCount = std::min(ChannelCount, int(listed_.size()) - s);
  if (ConfirmForm) return;
  const std::vector<tChannel*> run = ListChannels(s);
  // The AMM channels needed are counted in signals and not in console channels: one stereo and two
  // mono channels take four.
  const int signals = AMMSignalsOf(run);
  const bool ammFree = AMMChannelsFree(SocketID, signals);
  if (ammFree && AMMInsertsFree(run)) {
    RouteAMMChannels(SocketID, run);
    ClosePopup();
    return;
  }
  ConfirmForm = ConfirmBox(
      this, ScreenArea(), AMMRoutingConflictText(!ammFree, run.size() > 1),
      [this, run, signals](tConfirmForm*, bool Confirmed) {
        // Cleared before anything else, because ClosePopup calls CloseConfirm, which would
        // otherwise close the form that is just giving this answer. The run was copied when the
        // question was put, so later changes to the count do not alter it.
        ConfirmForm = nullptr;
        if (Confirmed) {
          FreeAMMChannels(SocketID, signals);
          RouteAMMChannels(SocketID, run);
          ClosePopup();
          return;
        }
        // After a refusal nothing stays selected, and the popup is ready for another choice.
        ChannelButtonListFrame->SelectIndex = -1;
        ChannelButtonListFrame->RefreshList();
        ClearButton->SetValue(0);
      },
      0);
}

void TAMMRoutingForm::ClearButtonChange() {
  EndCountEdit(SocketCountLabel);
  if (ClearButton->Value() == 0 || ConfirmForm) return;
  // The question comes only when several sockets are to be cleared and a console signal is routed
  // into at least one of them.
  if (SocketCount < 2 || AMMChannelsFree(SocketID, SocketCount)) {
    FreeAMMChannels(SocketID, 1);
    ClosePopup();
    return;
  }
  ConfirmForm = ConfirmBox(
      this, ScreenArea(), "Confirm remove all routing to and from these AMM sockets?",
      [this](tConfirmForm*, bool Confirmed) {
        ConfirmForm = nullptr;
        // The clear key may have been let up while the question stood, and a yes then clears
        // nothing.
        if (Confirmed && ClearButton->Value() != 0) {
          FreeAMMChannels(SocketID, SocketCount);
          ClosePopup();
          return;
        }
        ClearButton->SetValue(0);
      },
      0);
}

void TAMMRoutingForm::CountLabelTouch(tKXLabel32* Label, bool OnLabel) {
  // The first touch gives the count the touch-turn; a touch on the number while it has it makes
  // the label editable.
  const bool target = ChannelFormHooks.TouchTurnTarget && ChannelFormHooks.TouchTurnTarget(0) == Label;
  if (target && OnLabel) {
    // A second touch types the count; the release opens the editor.
    Label->SetEditable(true);
    return;
  }
  if (ChannelFormHooks.SetTouchTurnControl) ChannelFormHooks.SetTouchTurnControl(0, Label, nullptr);
}

void TAMMRoutingForm::CountLabelValue(tKXLabel32* Label, int Value) {
  const int lo = int(Label->CurveMin()), hi = int(Label->CurveMax());
  // The upper end is raised to the lower one if need be, as std::clamp requires an ordered range.
  // In a range of 1 to 60 an entry of 64 becomes 60.
  const int v = std::clamp(Value, lo, std::max(lo, hi));
  (Label == ChannelCountLabel ? ChannelCount : SocketCount) = v;
  Label->SetCaption(std::to_string(v));
  // The touch-turn steps on from the count shown.
  if (Label->Value() != v) Label->SetValue(v);
}

void TAMMRoutingForm::EndCountEdit(tKXLabel32* Label) {
  if (Label->Editor) Label->EditorExit(Label->Editor);
}

// ---- Commands ----

void AMMControlCommand(int32_t Rack, bool Local, int32_t Value) {
  // A toggle is settled into a plain value and the rack is looked up before anything happens. The
  // message at the end carries these results, so a receiver does not toggle by its own state.
  Value = AMMControlValue(Value, AMMControlForm != nullptr);
  const int rack = FindAMMRack(Rack, LastAMMRack());
  if (rack < 0) {
    if (ModelConsoleHooks.ShowInformation) ModelConsoleHooks.ShowInformation("Cannot find a KCI AMM card", 0, nullptr);
    return;
  }
  // The panel belongs to one rack for life, so another rack needs a new one. The branch below
  // builds it only if AMMControlForm is null again after this close; otherwise it just brings the
  // old one to the front.
  if (Value == 1 && AMMControlForm && AMMControlForm->nRack != rack) AMMControlForm->ClosePanel();
  // Noted for closing as well as opening, so a later command with rack 0 comes back to this rack.
  LastAMMRack() = rack;
  if (Value == 0) {
    if (AMMControlForm) {
      AMMControlForm->ClosePanel();
      // The bay whose centre screen a channel's insert display took gets
      // it back.
      TakeCentreScreenForPanel(false);
    }
  } else if (Value == 1) {
    if (!AMMControlForm) {
      AMMControlForm = new TAMMControlForm(ScreenForms[0], rack);
      AMMControlForm->SetVarPointer(&AMMControlForm);
      AMMControlForm->FormCreate();
      AMMControlForm->Show();
    }
    AMMControlForm->BringToFront();
  } else if (Value == 2 && AMMControlForm) {
    // Value 2 closes a panel that is on top and raises one that is covered. It does not open one.
    if (AMMControlForm->IsOnTop()) {
      AMMControlForm->ClosePanel();
    } else {
      AMMControlForm->BringToFront();
    }
  }
  // Only a command given here is passed on; one that came in with Local false is not sent out
  // again.
  if (Local && NetworkLayerHooks.SendPanelCommand) NetworkLayerHooks.SendPanelCommand(kAmmAMMCommand, 0, rack, Value, false);
  RefreshMenuRequired = true;
}

void AMMDisplayCommand(int32_t Index, bool Local, int32_t Value) {
  // Index packs two numbers: the channel's ID in the upper 16 bits and the rack in the lowest 8.
  // 0x01050002 is channel 0x0105 and rack 2.
  const auto channel = uint16_t(uint32_t(Index) >> 16);
  if (Value != 0) {
    if (!AMMControlForm) {
      // Opened with Local false, since this command sends its own message further down and the
      // opening would otherwise go out twice. With no card found the pointer stays null, hence the
      // test that follows.
      AMMControlCommand(Index & 0xFF, false, 1);
      if (AMMControlForm) AMMControlForm->SoloedChannelOpened = channel;
    } else if (AMMControlForm->SoloedChannelOpened != 0) {
      AMMControlForm->SoloedChannelOpened = channel;
    }
    // The panel needs the master screen, which the centre screen shows
    // while it is open; a rack without a card opened none.
    if (AMMControlForm) TakeCentreScreenForPanel(true);
    if (Local && NetworkLayerHooks.SendPanelCommand) NetworkLayerHooks.SendPanelCommand(kAmmAMMCommand, 1, Index, Value, false);
    return;
  }
  // Only the channel noted last may close the panel, so the end of an earlier channel's display
  // leaves it open for the later one.
  if (AMMControlForm && AMMControlForm->SoloedChannelOpened == channel) {
    AMMControlForm->BringToFront();
    AMMControlCommand(0, true, 0);
    TakeCentreScreenForPanel(false);
  }
}

void RegisterAMMCommands() {
  EnsureCommandList();
  CommandList->CreateItem(kAmmAMMCommand, 0, "AMM Control", kAmmAMMMacroGroup,
                          [](tCommandList*, uint16_t, int32_t Index, const tCommandValue& Value, bool Local) {
                            AMMControlCommand(Index, Local, Value.Int);
                          },
                          0, 1);
  CommandList->CreateItem(kAmmAMMCommand, 1, "AMM Display", kAmmAMMMacroGroup,
                          [](tCommandList*, uint16_t, int32_t Index, const tCommandValue& Value, bool Local) {
                            AMMDisplayCommand(Index, Local, Value.Int);
                          },
                          0, 1);
  // The hooks stay set while panels come and go, so both look up the current panel at each call
  // and do nothing without one.
  ScreenLayerHooks.FlashAMMPanel = [](bool Phase) {
    if (AMMControlForm) AMMControlForm->Flash(Phase);
  };
  ModelScreenHooks.AMMCardOnline = [](int Rack) {
    // The hook gives the rack but not its state, so the flag is read from the table. News of
    // another rack's card does not touch this panel.
    if (AMMControlForm && AMMControlForm->nRack == Rack) AMMControlForm->ShowConnected(AmmRackConnected(Rack));
  };
}
