/*
 * Extends the channel setup panel with the routing, socket, safe and copy keys of a matrix input.
 * The constructor builds the keys once, and SetChannel rebinds and refreshes them for each channel
 * shown. The copy list is a window: the scroller position decides what AssignCopySettingsButtons
 * puts in CopyEntries, and a touched key hands its entry to SetSendSettingss. That method writes
 * through the send controllers one by one, as if the values came from the surface. Socket keys
 * follow the value bound to InputRouteLabel, so the base class must have bound the channel before
 * they are refreshed.
 */
#include "screens/io/setup/MatrixInSetup.h"

#include <algorithm>
#include <string>

#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ControlID.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/model/RTControl.h"
#include "core/modules/ControlRoomModule.h"
#include "screens/io/model/RouteValues.h"
#include "screens/io/routing/Routing.h"
#include "screens/io/setup/SetupSupport.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Scrollers32.h"

namespace {

constexpr uint8_t kMatrixInModule = 1, kMatrixSendModule = 6;
constexpr uint8_t pInputRoute = 0, pMatrixInSafe = 240, pMatrixInName = 255;
// Gain, on, delay switch and delay of a send, in the order they are copied,
// and what "off" gives each.
constexpr uint8_t kCopiedParameters[] = {36, 37, 7, 8};
// Matched by index with kCopiedParameters, so both arrays must keep the same length and order:
// -150 goes to parameter 36, and 0 to 37, 7 and 8.
constexpr float kOffValues[] = {-150.0f, 0.0f, 0.0f, 0.0f};
constexpr uint16_t kAllMatrixInputsSafe = 0x800;

// The matrix output is the band of the control ID and the input's channel ID its high part. Gives
// null when the list is not a tChannel, so callers must test the result.
tController* SendController(const tConsoleList* Input, uint8_t Parameter, int Output) {
  auto* ch = dynamic_cast<const tChannel*>(Input);
  if (!ch) return nullptr;
  tControlID id(Parameter, kMatrixSendModule, uint8_t(Output), 0, 0);
  id.SetIDhi(ch->ChannelID());
  return ch->FindController(id);
}

}  // namespace

TMatrixInSetupForm::TMatrixInSetupForm(ui::TComponent* Owner) : TChannelSetupForm(Owner) {
  Name = "MatrixInSetupForm";
  CreateCopySettingsButtons();
  AssignMouseHandlerAndVisualProperties(this);
}

void TMatrixInSetupForm::CreateCopySettingsButtons() {
  // The inherited height is where the new rows begin, so it has to be read before SetHeight
  // enlarges the panel at the end.
  const int y = Height();
  InputRouteBevel = new tKXBevel32(this);
  InputRouteBevel->Name = "InputRouteBevel";
  InputRouteBevel->SetBounds(2, y, 159, 64);
  InputRouteBevel->SetNumGlyphs(1);
  InputRouteBevel->SetParent(this);
  MainRoutingButton = Key("MainRoutingButton", "matrix input", 4, y + 2, 78);
  MainRoutingButton->HelpContext = int(StripHeader(pInputRoute, kMatrixInModule));
  MainRoutingButton->OnChange = [this](ui::TObject* s) { RoutingButtonChange(s); };
  InputRouteLabel = Text("InputRouteLabel", "none", 84, y + 4, 75, StripHeader(pInputRoute, kMatrixInModule));
  InputRouteLabel->OnValueChange = [this](ui::TObject*) { InputRouteLabelValueChange(); };
  LineMicButton1 = Key("LineMicButton1", "Line|Mic", 4, y + 22, 37, StripHeader(pLineMic, kMatrixInModule));
  LineMicButton1->SetCommands({"Line", "Mic"});
  LineMicButton1->OnChange = [this](ui::TObject* s) {
    // The press goes to ControllerChange first, so the socket keys are refreshed after the change
    // has been handed on.
    ControllerChange(s);
    ShowSocketButtons();
  };
  LineMicButton1->OnValueChange = [this](ui::TObject*) { ShowSocketButtons(); };
  PhantomButton1 = Key("PhantomButton1", "+48V", 43, y + 22, 37, StripHeader(pPhantom, kMatrixInModule));
  SRCButton1 = Key("SRCButton1", "SRC off|SRC on", 82, y + 22, 38, StripHeader(pSRC, kMatrixInModule));
  SRCButton1->SetCommands({"SRC off", "SRC on"});
  InputPadButton1 = Key("InputPadButton1", "-20dB", 122, y + 22, 37, StripHeader(pInputPad, kMatrixInModule));
  SafeExpButton = Key("SafeExpButton", "   safe", 4, y + 42, 78, StripHeader(pMatrixInSafe, kMatrixInModule));

  const int cy = y + 68;
  CopySettingsLabel = Text("CopySettingsLabel", "copy settings from", 4, cy, 150);
  const tGroup* inputs = tConsole::FindGroup(cgMatrixInputs);
  const int n = inputs ? inputs->Count() : 0;
  // The number of keys is fixed here, when the panel is built. With 5 matrix inputs 5 keys are
  // made and the last 3 places in CopyButtons stay null, which is why loops over the whole array
  // test each pointer.
  nCopyButtons = std::min(n, kCopyButtons);
  for (int i = 0; i < nCopyButtons; ++i) {
    tKXButton32* b = Key(("CopyButton" + std::to_string(i)).c_str(), "", 4, cy + 16 + kCopyPitch * i, 132);
    b->SetLatching(false);
    // The entry is looked up at the touch, not captured, so the key follows the scroller. Only the
    // key's index i is fixed.
    b->OnTouch = [this, i](ui::TObject*) { SetSendSettingss(CopyEntries[size_t(i)]); };
    CopyButtons[size_t(i)] = b;
  }
  CopySettingsButton = CopyButtons[0];
  Scroller = new tVScroller32(this);
  Scroller->Name = "Scroller";
  Scroller->SetBounds(139, cy + 16, 20, kCopyPitch * kCopyButtons - 4);
  Scroller->SetCurveType(cv_Int);
  Scroller->SetCurveMin(0);
  Scroller->SetPageSize(kCopyButtons);
  // The list holds "off" plus the inputs other than the shown one, so n inputs give n entries: 12
  // inputs give positions 0 to 11. With 8 or fewer the scroller is hidden.
  Scroller->SetCurveMax(float(std::max(n, kCopyButtons) - 1));
  Scroller->SetVisible(n > kCopyButtons);
  Scroller->SetParent(this);
  Scroller->OnChange = [this](ui::TObject*) { AssignCopySettingsButtons(); };
  // Room is kept for all eight keys even when fewer were made.
  SetHeight(cy + 16 + kCopyPitch * kCopyButtons + 2);
}

void TMatrixInSetupForm::ConnectMatrixLabel(tKXButton32* aButton, bool Connect) {
  // The old binding is dropped first in both cases, so a key reused for another entry does not
  // keep the previous input's name controller.
  DisconnectControl(aButton);
  aButton->Tag = 0;
  if (!Connect) return;
  ConnectControl(aButton);
  if (tController* c = BoundController(aButton)) {
    std::string name;
    c->GetStringValue(false, name, c->OutputValue);
    aButton->SetCaption(name);
  }
}

void TMatrixInSetupForm::AssignCopySettingsButtons() {
  // "off" is 256, which cannot clash with the channel numbers that follow, as those are masked to
  // 0 to 255.
  std::vector<int> entries{kCopyOff};
  if (const tGroup* inputs = tConsole::FindGroup(cgMatrixInputs))
    for (int i = 0; i < inputs->Count(); ++i)
      if (const tChannel* ch = inputs->Channel(i); ch && ch != Channel) entries.push_back(ch->ID() & 0xFF);
  const int p = Scroller->Visible() ? std::max(0, Scroller->Value()) : 0;
  for (int i = 0; i < nCopyButtons; ++i) {
    tKXButton32* b = CopyButtons[size_t(i)];
    const size_t at = size_t(p + i);
    // Keys past the end of the list get -1 and are hidden. With 12 entries and the scroller at 6,
    // keys 0 to 5 show entries 6 to 11 and keys 6 and 7 disappear.
    const int entry = at < entries.size() ? entries[at] : -1;
    CopyEntries[size_t(i)] = entry;
    b->SetVisible(entry >= 0);
    if (entry == kCopyOff || entry < 0) {
      ConnectMatrixLabel(b, false);
      b->SetMessageHeader(0);
      b->SetCaption(entry < 0 ? "" : "off");
    } else {
      // The header names the other input's name parameter and is set before connecting, since
      // ConnectMatrixLabel then reads the caption from the bound controller.
      b->SetMessageHeader(StripHeader(pMatrixInName, kMatrixInModule, uint8_t(entry), cgMatrixInputs));
      ConnectMatrixLabel(b, true);
    }
    b->SetValue(0);
  }
}

void TMatrixInSetupForm::SetSendSettingss(int Command) {
  for (tKXButton32* b : CopyButtons)
    if (b) b->SetValue(0);
  // A hidden key's entry of -1 ends here, as does a touch with no channel set.
  if (!Channel || Command < 0) return;
  const tConsoleList* from = nullptr;
  if (Command != kCopyOff) {
    // A channel ID has the group in the high byte and the channel number in the low one. An input
    // that can't be found ends the copy, because a null source further down means "off".
    from = TheConsole ? TheConsole->FindChannelID(uint16_t(cgMatrixInputs << 8 | (Command & 0xFF))) : nullptr;
    if (!from || from == Channel) return;
  }
  const int outputs = ConsoleRec.nMatrixOutputs;
  const int32_t now = CurrentAutomationTime();
  for (int b = 0; b < outputs; ++b)
    for (size_t k = 0; k < std::size(kCopiedParameters); ++k) {
      tController* c = SendController(Channel, kCopiedParameters[k], b);
      // The check is made per controller, so a copy may be partial: refused or missing parameters
      // keep their values while the rest change.
      if (!c || !c->SecurityCheck(Screen)) continue;
      float v = kOffValues[k];
      if (from) {
        const tController* src = SendController(from, kCopiedParameters[k], b);
        // A parameter the source lacks is skipped rather than set to its off value.
        if (!src) continue;
        v = src->OutputValue;
      }
      c->SurfaceInput(now, v);
    }
  // After a copy or "off", return to audio is switched on if the engine offline control is set and
  // return to audio is still 0.
  tCRModule* cr = ControlRoomModule;
  if (cr && cr->EngineOfflineControl && cr->EngineOfflineControl->NextValue != 0 && cr->ReturnToAudioControl &&
      cr->ReturnToAudioControl->NextValue == 0)
    cr->ReturnToAudioControl->SetFromSurface(false, 1.0f);
}

void TMatrixInSetupForm::SetChannel(tConsoleList* aChannel) {
  // Set before the base class binds the channel, so that a route name arriving with the binding is
  // not overwritten.
  InputRouteLabel->SetCaption("none");
  TChannelSetupForm::SetChannel(aChannel);
  if (!aChannel) return;
  AssignCopySettingsButtons();
  ShowSocketButtons();
  ShowSafe();
  // Taller than the other setup panels: it keeps within the screen.
  SetTop(std::max(0, std::min(kTop, 768 - Height())));
}

void TMatrixInSetupForm::ShowSafe() {
  // Red shows that the console-wide option bit for matrix inputs is set, whatever this input's own
  // safe key says.
  SafeExpButton->Font.Color = (ConsoleRec.MiscOptions & kAllMatrixInputsSafe) ? gfx::clRed : gfx::clWhite;
  SafeExpButton->Invalidate();
}

void TMatrixInSetupForm::ShowSocketButtons() {
  // With no bound route controller the route counts as 0.
  const tController* c = BoundController(InputRouteLabel);
  SetSocketButtons(c ? RouteFromValue(c->OutputValue) : 0, PhantomButton1, InputPadButton1, SRCButton1,
                   LineMicButton1);
}

void TMatrixInSetupForm::InputRouteLabelValueChange() {
  const tController* c = BoundController(InputRouteLabel);
  std::string name;
  if (c) c->GetStringValue(false, name, c->OutputValue);
  if (name.size() > 31) name.resize(31);
  // A route value of 0 or below shows "none" even when the controller supplies a name. Names are
  // cut to 31 characters.
  InputRouteLabel->SetCaption(name.empty() || RouteFromValue(c ? c->OutputValue : 0) <= 0 ? "none" : name);
  ShowSocketButtons();
}

void TMatrixInSetupForm::FormClose() {
  // A second close does nothing. On the first, the routing form loses its calling key before it is
  // closed, so it holds no pointer to a key of this panel.
  if (closed_) return;
  if (RoutingForm) {
    RoutingForm->CallingButton = nullptr;
    RoutingForm->Close();
  }
  TChannelSetupForm::FormClose();
}
