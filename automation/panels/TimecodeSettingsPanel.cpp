/*
 * Changes the timecode source, frame rate, outputs and off-line machines, sends them to the
 * timecode section and shows them on a touch panel. The panel's buttons write no setting
 * themselves: a touch goes through Setting, which asks the operator lock, or straight through Run,
 * to the command list, and TimecodeSettingsCommand then changes ConsoleRec or OfflineSources.
 * Afterwards GetValues reads those globals back, so the buttons follow the stored state and not
 * the touch. TimecodeTransportForm is null while the panel is closed, and the refresh calls test
 * it. InstallTimecodeSettings has to run before any of these commands can be executed.
 */
#include "automation/panels/TimecodeSettingsPanel.h"

#include <initializer_list>
#include <string>
#include <utility>

#include "automation/TimecodeSettings.h"
#include "automation/Transport.h"
#include "console/ConsoleSettings.h"
#include "console/DelayUnitOptions.h"
#include "console/MainFormHooks.h"
#include "console/MasterForm.h"
#include "console/OpenPanels.h"
#include "console/SessionStatus.h"
#include "console/commands/CommandManager.h"
#include "core/lib/ISAserial.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Group.h"
#include "ui/kit/FaderFrame.h"
#include "ui/kit/Indicators32.h"

TTimecodeTransportForm* TimecodeTransportForm = nullptr;

namespace {

// The operator lock's class of the timecode settings.
constexpr int kTimecodeSettingsLockClass = 8;
constexpr uint8_t kFramesDelayUnit = 4;
constexpr int kHighestBit = 7;
constexpr gfx::TColor kButtonColour = 0x00B4B4B4;
// Console types without the 9-pin machines.
constexpr std::initializer_list<uint8_t> kNoNinePinTypes = {16, 18, 25};
// The channel groups whose delays may count in frames, with the delay
// unit command of each.
constexpr std::pair<uint8_t, uint16_t> kFrameDelayGroups[] = {{1, 90}, {6, 91}, {14, 92}, {15, 93}};

// Indexed by source number less one, so source 4 is "9 pin Direct".
const char* const kSourceCaptions[5] = {"MASTER", "SMPTE", "MIDI", "9 pin Direct", "9 pin Eaves"};
// Starts at the second source, since the master clock cannot be taken off-line: entry 0 belongs to
// tcsSMPTE.
const char* const kOfflineCaptions[4] = {"SMPTE", "MIDI", "9 pin D", "9 pin E"};
// Indexed by the frame-rate choice, 1 to 6; entry 0 is blank for no rate received.
const char* const kReceivedNames[7] = {"", "24", "25", "29.97", "29.97 drop", "30", "30 drop"};

bool Has(uint8_t Set, int Bit) { return (Set >> Bit) & 1u; }

// A bit set to the command's value: 1 on, 0 off, negative the other way.
bool SetBit(uint8_t& Set, int Bit, int32_t Value) {
  // With Set 0b0101, Bit 1 and Value -1 the bit is clear, so it is turned on: Set becomes 0b0111
  // and the result is true. The result is the state reached, which the command handler passes on
  // in place of the toggle.
  const bool on = Value < 0 ? !Has(Set, Bit) : Value != 0;
  Set = uint8_t(on ? Set | (1u << Bit) : Set & ~(1u << Bit));
  return on;
}

void PassOn(uint16_t SubID, int32_t Index, int32_t Value) {
  if (NetworkLayerHooks.SendCommand) NetworkLayerHooks.SendCommand(kTimecodeSettingsCommand, SubID, Index, Value);
}

void RefreshPanel() {
  if (TimecodeTransportForm) TimecodeTransportForm->GetValues();
}
void RefreshTransportPanel() {
  if (ITransportPanel* p = OpenPanels().Find<ITransportPanel>()) p->GetValues();
}
void RefreshSessionStatus() {
  if (SessionStatusForm) SessionStatusForm->UpdateTimecode();
}

// A negative value is turned into 0 or 1 first, so a toggle closes an open panel even when another
// covers it. Value 2 differs there: it opens a closed panel, raises a covered one and closes it
// only when it is already on top.
void ShowTimecodeTransportPanel(int32_t Value) {
  TTimecodeTransportForm*& f = TimecodeTransportForm;
  if (Value < 0) Value = f ? 0 : 1;
  if (Value == 2) {
    if (!f) {
      Value = 1;
    } else if (!f->IsOnTop()) {
      f->BringToFront();
      // Nothing was opened or closed, so the menu needs no refresh.
      return;
    } else {
      Value = 0;
    }
  }
  if (Value == 0) {
    if (TTimecodeTransportForm* closing = f) {
      // Cleared before FormClose, so code that runs during the closing and tests the pointer
      // already finds the panel closed.
      f = nullptr;
      closing->FormClose();
    }
  } else if (Value == 1) {
    if (!f) {
      if (!ScreenForms[0]) return;
      f = new TTimecodeTransportForm(ScreenForms[0]);
      f->SetVarPointer(&TimecodeTransportForm);
      f->FormCreate();
      f->Show();
    }
    // Also reached when the panel was open already: value 1 then re-reads the settings and raises
    // the panel.
    f->GetValues();
    f->BringToFront();
  }
  RefreshMenuRequired = true;
}

// Only a different choice marks the session changed, but the rest runs even for the same one.
// SendTimecodeSettings relies on this: it executes the stored choice again to set FrameRate and
// inform the section without making a freshly loaded session look edited.
void SetFrameRate(int32_t Choice) {
  if (!ValidFrameRateChoice(Choice)) return;
  if (Choice != ConsoleRec.FrameRateIndex) SetSessionChanged(true);
  ConsoleRec.FrameRateIndex = uint8_t(Choice);
  FrameRate = CountingRateOfChoice(Choice);
  InternalClockFrameRateChanged();
  // Taking the new choice as the received rate keeps "mismatch" dark until the section reports
  // another one. It has to be set before RefreshPanel, which compares the two.
  ReceivedFrameRate = uint8_t(Choice);
  SendTimecodeFrameRate();
  RefreshPanel();
  RefreshTransportPanel();
  RefreshSessionStatus();
  // A delay in frames lasts another time at another rate.
  for (auto [type, sub] : kFrameDelayGroups)
    if (const tGroup* g = tConsole::FindGroup(type); g && g->DelayUnits == kFramesDelayUnit)
      SetGroupDelayUnits(sub, kFramesDelayUnit, false);
}

// A source may take an output away, and both the panel and the section must hear of it. Choosing
// tcsNinePinE while 9-pin machine control is on clears that bit, sends the source, then sends the
// outputs. Unlike the frame rate, choosing the same source again still marks the session changed.
void SetSource(int32_t Source) {
  if (Source < kFirstTimecodeSource || Source > kLastTimecodeSource) return;
  ConsoleRec.TimecodeSource = uint8_t(Source);
  // The 9-pin port reads Eaves timecode; it cannot control a machine too.
  bool outputsChanged = false;
  if (Source == tcsNinePinE && Has(ConsoleRec.TransportSend, mcoNinePin)) {
    SetBit(ConsoleRec.TransportSend, mcoNinePin, 0);
    outputsChanged = true;
  }
  SendTimecodeSource();
  // SMPTE read in cannot go out on the same port.
  if (Source == tcsSMPTE && Has(ConsoleRec.TimecodeSend, tcoSMPTE)) {
    SetBit(ConsoleRec.TimecodeSend, tcoSMPTE, 0);
    outputsChanged = true;
  }
  if (outputsChanged) SendTimecodeOutputs();
  SetSessionChanged(true);
  RefreshPanel();
  RefreshTransportPanel();
  RefreshSessionStatus();
}

void TimecodeSettingsCommand(uint16_t SubID, int32_t Index, int32_t Value, bool ToNetwork) {
  const bool bitCommand = SubID == tssMachineControl || SubID == tssTimecodeOutputs || SubID == tssOffline ||
                          SubID == tssOfflineLinks;
  // Checked before any case runs, because SetBit shifts by Index and a negative shift count is
  // undefined in C++.
  if (bitCommand && (Index < 0 || Index > kHighestBit)) return;
  // Becomes the state actually reached, so that mirrored consoles get 1 or 0 and not a toggle.
  // With Value -1 on a clear bit peers receive 1, and a peer that already had the bit set keeps it
  // instead of flipping it off.
  int32_t resolved = Value;
  switch (SubID) {
    case tssPanel:
      ShowTimecodeTransportPanel(Value);
      // The panel command goes out by its own hook with the value as given, toggles included, and
      // returns before the settings refresh and PassOn.
      if (ToNetwork && NetworkLayerHooks.SendPanelCommand)
        NetworkLayerHooks.SendPanelCommand(kTimecodeSettingsCommand, tssPanel, Index, Value, false);
      return;
    case tssMachineControl:
      resolved = SetBit(ConsoleRec.TransportSend, Index, Value);
      SendTimecodeOutputs();
      SetSessionChanged(true);
      break;
    case tssSource:
      // SetSource makes the same check, but its return would only lead back here and the refused
      // value would still be passed on to the peers. The frame rate below is checked twice for the
      // same reason.
      if (Value < kFirstTimecodeSource || Value > kLastTimecodeSource) return;
      SetSource(Value);
      break;
    case tssFrameRate:
      if (!ValidFrameRateChoice(Value)) return;
      SetFrameRate(Value);
      break;
    case tssTimecodeOutputs:
      resolved = SetBit(ConsoleRec.TimecodeSend, Index, Value);
      SendTimecodeOutputs();
      SetSessionChanged(true);
      break;
    case tssOffline:
      resolved = SetBit(OfflineSources, Index, Value);
      SendTimecodeSource();
      SendTimecodeOutputs();
      SetSessionChanged(true);
      break;
    case tssOfflineLinks:
      resolved = SetBit(ConsoleRec.OffLineFilters, Index, Value);
      // Nothing is sent to the section: the links only choose which machines "ALL" moves.
      SetSessionChanged(true);
      break;
    case tssAllOffline: {
      const bool on = Value < 0 ? !AllLinkedMachinesOffline() : Value != 0;
      resolved = on ? 1 : 0;
      // Only linked machines move. With links 0b00001100 and OfflineSources 0b00010000, on gives
      // 0b00011100 and off gives 0b00010000 again, so the unlinked machine stays off-line
      // throughout.
      OfflineSources = uint8_t(on ? OfflineSources | ConsoleRec.OffLineFilters : OfflineSources & ~ConsoleRec.OffLineFilters);
      SendTimecodeSource();
      SendTimecodeOutputs();
      RefreshTransportPanel();
      break;
    }
    default:
      return;
  }
  RefreshPanel();
  if (ToNetwork) PassOn(SubID, Index, resolved);
}

// What the console asks of the settings.
class tTimecodeSettingsService : public ITimecodeSettings {
public:
  // The leading :: picks the free function; without it the method would call itself without end.
  void SendTimecodeSettings() override { ::SendTimecodeSettings(); }
  void ReceivedFrameRateChanged() override {
    // Only the two received-rate labels depend on this value, so the buttons are not read again.
    if (TimecodeTransportForm) TimecodeTransportForm->UpdateReceivedFrameRate();
    RefreshTransportPanel();
  }
};

tKXButton32* MakeButton(TTimecodeTransportForm* Form, const std::string& Name, const std::string& Caption, int Left,
                        int Top, int Width = 80, int Height = 36) {
  auto* b = new tKXButton32(Form);
  b->Name = Name;
  b->SetBounds(Left, Top, Width, Height);
  b->SetParent(Form);
  b->SetCaption(Caption);
  b->SetAlignment(ui::TAlignment::taCenter);
  // Latching with a maximum of 1 makes the button flip between 0 and 1 on a touch, so an OnChange
  // handler reads the new state from Value().
  b->SetLatching(true);
  b->SetCurveMax(1);
  // A chosen setting is lit.
  b->SetColor(kButtonColour);
  b->SetActiveColour(gfx::clYellow);
  return b;
}

}  // namespace

void SendTimecodeSettings() {
  SendTimecodeOutputs();
  SendTimecodeSource();
  // The rate goes through the command so that SetFrameRate also sets the counting rate, the
  // internal clock and delays counted in frames. The false keeps it from being passed on to
  // mirrored consoles.
  if (CommandList)
    CommandList->Execute(kTimecodeSettingsCommand, tssFrameRate, 0, tCommandValue(ConsoleRec.FrameRateIndex), false);
}

void InstallTimecodeSettings() {
  // Has to come first: CommandList is used below without a null test.
  EnsureCommandList();
  auto handler = [](tCommandList*, uint16_t Sub, int32_t Index, const tCommandValue& v, bool ToNetwork) {
    TimecodeSettingsCommand(Sub, Index, v.Int, ToNetwork);
  };
  CommandList->CreateItem(kTimecodeSettingsCommand, tssPanel, "Timecode & Transport panel", kTimecodeSettingsCommand,
                          handler, 0, 1);
  CommandList->CreateItem(kTimecodeSettingsCommand, tssMachineControl, "Send Machine Control", 0, handler, 0, 1);
  CommandList->CreateItem(kTimecodeSettingsCommand, tssSource, "TimecodeSource", 0, handler, kFirstTimecodeSource,
                          kLastTimecodeSource, {"Master", "SMPTE", "MIDI", "9-pin D", "9-pin E"});
  CommandList->CreateItem(kTimecodeSettingsCommand, tssFrameRate, "Timecode FrameRate", 0, handler,
                          kFirstFrameRateChoice, kLastFrameRateChoice, {"24", "25", "29", "29drop", "30", "30drop"});
  CommandList->CreateItem(kTimecodeSettingsCommand, tssTimecodeOutputs, "Send Timecode To", 0, handler, 0, 1);
  CommandList->CreateItem(kTimecodeSettingsCommand, tssOffline, "Switch Machine Offline", 0, handler, 0, 1);
  CommandList->CreateItem(kTimecodeSettingsCommand, tssOfflineLinks, "Switch Machine Offline Links", 0, handler, 0, 1);
  CommandList->CreateItem(kTimecodeSettingsCommand, tssAllOffline, "Switch All Machines Offline",
                          kTimecodeSettingsCommand, handler, 0, 1);
  // The main menu's row is lit while the panel is open.
  TMasterForm::RegisterPanelState(kTimecodeSettingsCommand, [] { return TimecodeTransportForm != nullptr; });
  // Static, so that the service outlives this function; the registry is given its address, not a
  // copy.
  static tTimecodeSettingsService service;
  OpenPanels().Opened<ITimecodeSettings>(&service);
}

// ---- the panel -------------------------------------------------------------------------

TTimecodeTransportForm::TTimecodeTransportForm(ui::TComponent* Owner)
    : TTouchForm(Owner, "TimecodeTransportForm", (1024 - kWidth) / 2, (768 - kHeight) / 2, kWidth, kHeight) {
  SetTitle("Timecode & Transport");
  const gfx::TColor captionColour = 0x00FFFFFF;
  auto caption = [&](const std::string& Name, const std::string& Text, int Left, int Top, int Width) {
    return NewPanelCaption(this, Name, Text, Left, Top, Width, captionColour);
  };
  // Columns are 88 apart and buttons 80 wide, which leaves a gap of 8: x(0) is 12, x(1) is 100.
  constexpr int kColumn = 88, kLeft = 12;
  auto x = [&](int Column) { return kLeft + Column * kColumn; };

  caption("FrameRateCaption", "frame rate", x(0), 40, 200);
  Rate24Button = MakeButton(this, "Rate24Button", "24", x(0), 58);
  Rate25Button = MakeButton(this, "Rate25Button", "25", x(1), 58);
  Rate2997Button = MakeButton(this, "Rate2997Button", "29.97", x(2), 58);
  Rate30Button = MakeButton(this, "Rate30Button", "30", x(3), 58);
  DropFrameButton = MakeButton(this, "DropFrameButton", "drop frame", x(4), 58);
  for (tKXButton32* b : {Rate24Button, Rate25Button, Rate2997Button, Rate30Button})
    b->OnChange = [this](ui::TObject* s) { FrameRateButtonChange(static_cast<tKXButton32*>(s)); };
  DropFrameButton->OnChange = [this](ui::TObject*) { DropFrameButtonChange(); };
  caption("ReceivedCaption", "received", x(5) + 12, 40, 140);
  ReceivedLabel = new tKXLabel32(this);
  ReceivedLabel->Name = "ReceivedLabel";
  ReceivedLabel->SetBounds(x(5) + 12, 58, 140, 20);
  ReceivedLabel->SetParent(this);
  ReceivedLabel->SetAlignment(ui::TAlignment::taCenter);
  MismatchLabel = NewPanelCaption(this, "MismatchLabel", "mismatch", x(5) + 12, 80, 140, 0x000000FF, true);
  MismatchLabel->SetAlignment(ui::TAlignment::taCenter);

  caption("SourceCaption", "timecode source", x(0), 104, 200);
  for (int s = 0; s < 5; ++s) {
    tKXButton32* b = MakeButton(this, "SourceButton" + std::to_string(s + 1), kSourceCaptions[s], x(s), 122);
    b->Tag = s + 1;
    b->OnChange = [this](ui::TObject* o) {
      auto* btn = static_cast<tKXButton32*>(o);
      // The button's own value is ignored. Touching the source already lit would unlatch it, but
      // the same source is set again and GetValues relights the button.
      Setting(btn, tssSource, 0, btn->Tag);
    };
    SourceButtons[s] = b;
  }

  caption("SendTimecodeCaption", "send timecode to", x(0), 168, 170);
  SendSMPTEButton = MakeButton(this, "SendSMPTEButton", "SMPTE", x(0), 186);
  SendSMPTEButton->Tag = tcoSMPTE;
  SendMIDIButton = MakeButton(this, "SendMIDIButton", "MIDI", x(1), 186);
  SendMIDIButton->Tag = tcoMIDI;
  for (tKXButton32* b : {SendSMPTEButton, SendMIDIButton})
    b->OnChange = [this](ui::TObject* o) {
      auto* btn = static_cast<tKXButton32*>(o);
      // The button has already flipped, so its new state is sent as 1 or 0 and not as a toggle.
      Setting(btn, tssTimecodeOutputs, btn->Tag, btn->Value() != 0 ? 1 : 0);
    };
  caption("MachineControlCaption", "send machine control to", x(2) + 12, 168, 260);
  ControlMIDIButton = MakeButton(this, "ControlMIDIButton", "MIDI", x(2) + 12, 186);
  ControlMIDIButton->Tag = mcoMIDI;
  ControlNinePinButton = MakeButton(this, "ControlNinePinButton", "9 pin", x(3) + 12, 186);
  ControlNinePinButton->Tag = mcoNinePin;
  ControlMirroredButton = MakeButton(this, "ControlMirroredButton", "Mirrored_Consoles", x(4) + 12, 186, 100);
  ControlMirroredButton->Tag = mcoMirroredConsoles;
  for (tKXButton32* b : {ControlMIDIButton, ControlNinePinButton, ControlMirroredButton})
    b->OnChange = [this](ui::TObject* o) {
      auto* btn = static_cast<tKXButton32*>(o);
      Setting(btn, tssMachineControl, btn->Tag, btn->Value() != 0 ? 1 : 0);
    };

  caption("OfflineCaption", "OFF-LINE", x(0), 232, 200);
  for (int m = 0; m < 4; ++m) {
    // Off-line and link bits are numbered by source, so the array index and the bit differ: index
    // 0 is bit tcsSMPTE.
    const int bit = tcsSMPTE + m;
    tKXButton32* b = MakeButton(this, "OfflineButton" + std::to_string(bit), kOfflineCaptions[m], x(m), 250);
    b->Tag = bit;
    // Taking a machine off-line is an operating step, never locked.
    b->OnChange = [this](ui::TObject* o) {
      auto* btn = static_cast<tKXButton32*>(o);
      Run(tssOffline, btn->Tag, btn->Value() != 0 ? 1 : 0);
    };
    OfflineButtons[m] = b;
    tKXButton32* l = MakeButton(this, "LinkButton" + std::to_string(bit), "link", x(m), 290, 80, 24);
    l->Tag = bit;
    l->OnChange = [this](ui::TObject* o) {
      auto* btn = static_cast<tKXButton32*>(o);
      Setting(btn, tssOfflineLinks, btn->Tag, btn->Value() != 0 ? 1 : 0);
    };
    LinkButtons[m] = l;
  }
  AllOfflineButton = MakeButton(this, "AllOfflineButton", "ALL", x(4) + 12, 250);
  // Sends a toggle, unlike the other off-line buttons, so the command decides from the linked
  // machines' state and not from this button's latch. It goes through Run and is therefore not
  // locked either.
  AllOfflineButton->OnChange = [this](ui::TObject*) { Run(tssAllOffline, 0, -1); };

  // The SMPTE machine is not on this console.
  for (tKXButton32* b : {SourceButtons[tcsSMPTE - 1], SendSMPTEButton, OfflineButtons[0], LinkButtons[0]})
    b->SetEnabled(false);
  // Disabled only here, once; GetValues makes the same test and leaves these buttons alone when
  // the machines are absent.
  if (NinePinAbsent())
    for (tKXButton32* b : {SourceButtons[tcsNinePinD - 1], SourceButtons[tcsNinePinE - 1], ControlNinePinButton,
                           OfflineButtons[2], OfflineButtons[3], LinkButtons[2], LinkButtons[3]})
      b->SetEnabled(false);
  CloseButton->OnChange = [](ui::TObject*) {
    // Closing goes through the command like any other change, so mirrored consoles are told to
    // close theirs too.
    if (CommandList) CommandList->Execute(kTimecodeSettingsCommand, tssPanel, 0, tCommandValue(0), true);
  };
  // Last, when every button and label has its caption.
  FitCaptions(this);
}

bool TTimecodeTransportForm::NinePinAbsent() const {
  for (uint8_t t : kNoNinePinTypes)
    if (ConsoleType == t) return true;
  return RedundantEngine && SurfacePortEnabled(0);
}

// Choices 3 and 4 share the 29.97 button, 5 and 6 the 30 button, and the even one of each pair
// lights "drop frame" as well. Choice 4 lights 29.97 and drop frame; choice 2 lights 25 and
// disables drop frame, which has no meaning there.
void TTimecodeTransportForm::GetValues() {
  const tConsoleRec& r = ConsoleRec;
  const int rate = r.FrameRateIndex;
  Rate24Button->SetValue(rate == 1);
  Rate25Button->SetValue(rate == 2);
  Rate2997Button->SetValue(rate == 3 || rate == 4);
  Rate30Button->SetValue(rate == 5 || rate == 6);
  DropFrameButton->SetValue(rate == 4 || rate == 6);
  DropFrameButton->SetEnabled(rate >= 3 && rate <= 6);
  const bool ninePin = !NinePinAbsent();
  for (int s = 0; s < 5; ++s) {
    const bool nine = s + 1 == tcsNinePinD || s + 1 == tcsNinePinE;
    if (nine && !ninePin) continue;
    SourceButtons[s]->SetValue(r.TimecodeSource == s + 1);
  }
  SendSMPTEButton->SetValue(Has(r.TimecodeSend, tcoSMPTE));
  SendMIDIButton->SetValue(Has(r.TimecodeSend, tcoMIDI));
  ControlMIDIButton->SetValue(Has(r.TransportSend, mcoMIDI));
  ControlMirroredButton->SetValue(Has(r.TransportSend, mcoMirroredConsoles));
  // While Eaves timecode is the source the button is dark and disabled, and it is enabled again
  // with any other source. Without the ninePin test this would enable a button the constructor had
  // disabled.
  if (ninePin) {
    const bool eaves = r.TimecodeSource == tcsNinePinE;
    ControlNinePinButton->SetValue(!eaves && Has(r.TransportSend, mcoNinePin));
    ControlNinePinButton->SetEnabled(!eaves);
  }
  for (int m = 0; m < 4; ++m) {
    const int bit = tcsSMPTE + m;
    if (bit >= tcsNinePinD && !ninePin) continue;
    OfflineButtons[m]->SetValue(Has(OfflineSources, bit));
    LinkButtons[m]->SetValue(Has(r.OffLineFilters, bit));
  }
  AllOfflineButton->SetValue(AllLinkedMachinesOffline());
  UpdateReceivedFrameRate();
}

void TTimecodeTransportForm::UpdateReceivedFrameRate() {
  const int received = ReceivedFrameRate;
  // The range test guards the table, which has entries only up to 6. With 25 received and 29.97
  // set, the label shows "25" and "mismatch" appears; a received 0 shows neither.
  ReceivedLabel->SetCaption(received >= 1 && received <= 6 ? kReceivedNames[received] : "");
  MismatchLabel->SetVisible(received != 0 && received != ConsoleRec.FrameRateIndex);
}

void TTimecodeTransportForm::Run(uint16_t SubID, int32_t Index, int32_t Value) {
  if (CommandList) CommandList->Execute(kTimecodeSettingsCommand, SubID, Index, tCommandValue(Value), true);
  // Needed even though an accepted command refreshes the panel: one the handler ignores returns
  // before its refresh, and the touched button would keep its flipped state.
  GetValues();
}

void TTimecodeTransportForm::Setting(tKXButton32* Sender, uint16_t SubID, int32_t Index, int32_t Value) {
  if (!CheckLiveSecurity(Sender, kTimecodeSettingsLockClass, 0)) {
    // The touch has already flipped the button, so it must be set back although nothing was
    // changed.
    GetValues();
    return;
  }
  Run(SubID, Index, Value);
}

void TTimecodeTransportForm::FrameRateButtonChange(tKXButton32* Sender) {
  // Drop frame carries over between 29.97 and 30: at choice 4 a touch on 30 gives 5 + 1 = 6. Going
  // by way of 24 or 25 loses it, since those choices hold no drop flag, so 6, then 2, then 30 ends
  // at 5.
  const bool drop = ConsoleRec.FrameRateIndex == 4 || ConsoleRec.FrameRateIndex == 6;
  int choice = 0;
  if (Sender == Rate24Button) choice = 1;
  else if (Sender == Rate25Button) choice = 2;
  else if (Sender == Rate2997Button) choice = 3 + (drop ? 1 : 0);
  else if (Sender == Rate30Button) choice = 5 + (drop ? 1 : 0);
  Setting(Sender, tssFrameRate, 0, choice);
}

void TTimecodeTransportForm::DropFrameButtonChange() {
  const int rate = ConsoleRec.FrameRateIndex;
  // The non-drop choice of the current pair, or 0 at 24 and 25, where there is no drop variant and
  // the touch is just undone.
  const int base = rate == 3 || rate == 4 ? 3 : rate == 5 || rate == 6 ? 5 : 0;
  if (base == 0) {
    GetValues();
    return;
  }
  // At choice 5 switching the button on gives 6; at choice 4 switching it off gives 3.
  Setting(DropFrameButton, tssFrameRate, 0, base + (DropFrameButton->Value() != 0 ? 1 : 0));
}
