// What the Audio I-O panel shows of the selected rack: the card labels of
// its slots beside the cards the hardware reports, the enable buttons of
// cards on the Optocore loops, the loop locks and speeds, the port's type,
// connection and state, the MADI mode and the card split caption. Every
// value is read afresh from the rack table, the Optocore state and the card
// slots; the panel keeps none of its own.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "console/ConsoleSettings.h"
#include "console/commands/CommandManager.h"
#include "links/metering/Metering.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/RackTable.h"
#include "core/modules/SocketModules.h"
#include "links/devices/KCICore.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineHooks.h"
#include "links/io/Optocore.h"
#include "links/io/OptocoreMaps.h"
#include "links/io/OptocoreRing.h"
#include "links/io/SystemStatus.h"
#include "screens/io/AudioIOCommands.h"
#include "screens/io/AudioIOPanel.h"
#include "screens/io/RackStateBits.h"
#include "screens/io/ConformOptocorePanel.h"
#include "platform/ui/Forms.h"
#include "ui/kit/Indicators32.h"

namespace {

constexpr gfx::TColor kBlackText = gfx::clBlack;
constexpr gfx::TColor kRedText = gfx::clRed;
constexpr gfx::TColor kLimeText = gfx::clLime;
constexpr gfx::TColor kGreyText = gfx::clGray;
constexpr gfx::TColor kWhiteText = gfx::clWhite;
constexpr gfx::TColor kSilverText = gfx::clSilver;
using namespace rackbits;
constexpr uint8_t kRackConnected = 0x02;
constexpr int kValuesLeft = 866, kValuesWidth = 154;
constexpr int kSlotLabelTop = 689;
constexpr int kLockOptocoreSub = 27;
constexpr gfx::TColor kSlotLabelBackground = 0x303030;

// The cast matters: toupper is undefined for a negative char, which a byte above 127 can be.
std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
std::string CardName(int Type) { return Upper(SocketTypeShortName(Type)); }
// The callers count slots from 1, with slots 1 to 8 as inputs and slot n + 8 as the output partner
// of input n. Of a slot's bytes, 0 holds the card type (0 for an empty slot), 4 the flags and 5
// the engine ID.
int CardType(int Rack, int Slot) { return RackTable[Rack].Slots[Slot][0]; }
uint8_t SlotEngineID(int Rack, int Slot) { return RackTable[Rack].Slots[Slot][5]; }
bool SlotChanged(int Rack, int Slot) { return (RackTable[Rack].Slots[Slot][4] & kSlotChanged) != 0; }
bool SlotEmpty(int Rack, int Slot) { return CardType(Rack, Slot) == 0; }
bool RackConnected(int Rack) { return (RackTable[Rack].Flags & kRackConnected) != 0; }
// Card types treated as input and output in one. On rack types 5 and 6 SetSlotTypeLabel writes
// both halves into one label for them, and GetCardValues offers them a split even when the partner
// slot is empty.
bool TwoWay(int t) {
  return t == 5 || t == 6 || t == 7 || t == 9 || t == 11 || t == 12 || t == 14 || t == 25 || t == 26 || t == 27 ||
         t == 28 || t == 33;
}
bool KCISlotPort(int Port) { return Port == 32 || Port == 33; }
bool MADIPort(int Port) { return Port >= 1 && Port <= 8; }
// Rack types whose slots GetValues labels one by one. For other types it blanks the slot labels
// and hides the enable buttons.
bool GenericKind(int t) {
  switch (t) {
    case 1: case 2: case 7: case 8: case 9: case 13: case 20: case 23: case 24: case 30: case 31: case 32:
    case 35: case 36: case 37: case 38: return true;
    default: return false;
  }
}
// Own ID on loop 1 and its pair partner.
int OwnLoop1() { return OwnOptocoreID[0]; }
bool LockedAnyLoop() { return OptocoreLockMask[0] != 0 || OptocoreLockMask[1] != 0; }
// "Loop1: 2Gb": the loop's speed setting plus one.
std::string LoopSpeedText(int Loop) {
  return "Loop" + std::to_string(Loop + 1) + ": " + std::to_string(OptocoreLoopSetup[Loop][0] + 1) + "Gb";
}
void ShowIf(tKXLabel32* c, bool v) {
  if (c) c->SetVisible(v);
}
// GetValues passes through here at each refresh, so only what differs is written. The colour is
// set on the label's font, and the label is then told to repaint.
void WriteLabel(tKXLabel32* c, const std::string& t, gfx::TColor colour) {
  if (!c) return;
  if (c->Caption() != t) c->SetCaption(t);
  if (c->Font.Color != colour) {
    c->Font.Color = colour;
    c->Invalidate();
  }
}
// Slots that the rack's hardware has: stage racks have no slots 8 and 16,
// the small stage rack no slots 7, 8 and 13 to 16.
bool SlotShown(int Type, int Slot) {
  if ((Type == 1 || Type == 2 || Type == 11) && (Slot == 8 || Slot == 16)) return false;
  if (Type == 7 && (Slot == 7 || Slot == 8 || Slot >= 13)) return false;
  return true;
}
bool OnlyLoop2() { return PhotonsEnabled == 2; }
// A PhotonsEnabled of 2 means loop 2 alone and 3 means both; each other value, 0 included, counts
// as loop 1.
bool Loop1InUse() { return PhotonsEnabled == 3 || !OnlyLoop2(); }
bool Loop2InUse() { return PhotonsEnabled == 2 || PhotonsEnabled == 3; }

}  // namespace

bool TAudioIOForm::OptocoreRack221(int Rack) {
  // The range test stands before the table lookup, so an index outside the table yields false
  // instead of a read past its end. Rack 0, the local I/O, never counts as being on the loops.
  return OptocoreEnabled && OptocoreVersion == 221 && Rack > 0 && Rack < kRackCount &&
         IsOptocorePort(RackTable[Rack].EnginePort);
}

std::string SplitCardCaption(int Slot) {
  return "split card " + std::to_string(Slot) + " >" + (Slot < 3 ? " " : "") + std::to_string(Slot + 7);
}

// Up to three tests in turn: the device type that a KCI slot holds, which settles the matter alone
// for the types it covers, then the reported rack type, then the cards slot by slot. Rack 0 and
// indexes outside the table count as matching.
bool RackHardwareMismatch(int Rack) {
  if (Rack <= 0 || Rack >= kRackCount) return false;
  const tRackRec& r = RackTable[Rack];
  const int type = r.RackType;
  if (((type >= 40 && type <= 58) || type == 79) && KCISlotPort(r.EnginePort))
    return !KCISlotHoldsDeviceType(r.EnginePort - 32, type);
  bool mismatch = false;
  const bool connected = RackConnected(Rack);
  if (connected && ((type >= 1 && type <= 7) || type == 11)) {
    // The hardware numbers its rack types differently from the table, so each reported number
    // lists the table types it may stand for. A reported 0 fits types 1 and 3, a reported 4 only
    // type 5. Number 7 and unknown numbers pass here and leave the decision to the card test.
    switch (r.DeviceData.RackType) {
      case 0: mismatch = !(type == 1 || type == 3); break;
      case 2: mismatch = type != 2; break;
      case 3: mismatch = type != 4; break;
      case 4: mismatch = type != 5; break;
      case 5: mismatch = type != 6; break;
      case 6: mismatch = type != 7; break;
      case 7: mismatch = false; break;
      case 8: mismatch = true; break;
      case 9: mismatch = type != 11; break;
      case 133: mismatch = type != 20; break;
      default: mismatch = false; break;
    }
  }
  // Only a connected rack has its cards compared, and types 10, 25, 26 and 33 are left out. The
  // loop stops at the first slot that differs.
  if (!mismatch && connected && type != 10 && type != 25 && type != 26 && type != 33)
    for (int s = 1; s <= kRackSlots && !mismatch; ++s) mismatch = CardType(Rack, s) != RackSlotCardType(Rack, s);
  return mismatch;
}

// An empty string means that there is nothing to point out, for instance because the reported
// device fits the rack type chosen. GetValues shows a returned name beneath the connection state.
std::string DetectedDeviceName(int Rack) {
  if (Rack <= 0 || Rack >= kRackCount) return "";
  const tRackRec& r = RackTable[Rack];
  const uint8_t detected = uint8_t(r.DeviceData.RackType);
  if (DeviceTypeToRackType(detected) == 8 && (r.ChannelMode == 32 || r.ChannelMode == 64)) return "";
  // A reported type of 0 with an assembly year set is named for each rack type but 1 and 3, even
  // where DeviceTypeMatches accepts the pair. With no year, the 0 is judged by DeviceTypeMatches
  // alone.
  const bool secondDateHalf = r.DeviceData.AssemblyDate.Year != 0;
  if (!DeviceTypeMatches(detected, r.RackType) ||
      (detected == 0 && secondDateHalf && r.RackType != 1 && r.RackType != 3))
    return RackTypeName(DeviceTypeToRackType(detected));
  return "";
}

// The connect state common to the shared racks, or -1 when none is shared or two differ: states 2
// and 2 give 2, states 2 and 0 give -1. Inside the loop -1 also means that no shared rack has been
// met yet.
int TAudioIOForm::GetGlobalSharedState() {
  int state = -1;
  for (int r = 0; r < kRackCount; ++r) {
    if (RackTable[r].RackType == 0 || !RackShared(r)) continue;
    if (state == -1)
      state = RackTable[r].ConnectState;
    else if (state != RackTable[r].ConnectState)
      return -1;
  }
  return state;
}

// ---- Controls ----

void TAudioIOForm::CreateValueControls() {
  // Controls of the Optocore set-up stand in its overlay, the others on the
  // panel.
  auto label = [this](const std::string& Name, const std::string& Caption, int Left, int Top, int Width, int Height,
                      ui::TWinControl* Parent = nullptr) {
    auto* l = new tKXLabel32(this);
    l->Name = Name;
    l->SetBounds(Left, Top, Width, Height);
    l->SetCaption(Caption);
    l->SetColor(gfx::clNone);
    l->Font.Color = kBlackText;
    l->SetBorderSize(0);
    l->SetParent(Parent ? Parent : this);
    return l;
  };
  auto button = [this](const std::string& Name, const std::string& Caption, int Left, int Top, int Width, int Height,
                       ui::TWinControl* Parent = nullptr) {
    auto* b = new tKXButton32(this);
    b->Name = Name;
    b->SetBounds(Left, Top, Width, Height);
    b->SetCaption(Caption);
    b->SetCurveMax(1);
    b->SetLatching(true);
    b->SetParent(Parent ? Parent : this);
    return b;
  };
  for (int s = 0; s < 16; ++s) {
    // The second eight slots stand ten pixels further right, which leaves a gap between the
    // groups: slot 8 starts at 135 + 7 * 45 = 450, slot 9 at 145 + 8 * 45 = 505.
    const int left = s < 8 ? 135 + s * 45 : 145 + s * 45;
    // Dark like the strips above them, so that every card colour reads.
    auto* t = label("SlotTypeLabel" + std::to_string(s + 1), "", left, kSlotLabelTop, 42, 12);
    t->Font.Size = 7;
    t->SetColor(kSlotLabelBackground);
    t->SetAlignment(ui::TAlignment::taCenter);
    SlotTypeLabels[size_t(s)] = t;
    auto* h = label("HWSlotTypeLabel" + std::to_string(s + 1), "", left, kSlotLabelTop + 12, 42, 12);
    h->Font.Size = 7;
    h->SetColor(kSlotLabelBackground);
    h->SetAlignment(ui::TAlignment::taCenter);
    HWSlotTypeLabels[size_t(s)] = h;
    auto* e = button("SlotEnableButton" + std::to_string(s + 1), "enable", left, kSlotLabelTop + 25, 42, 15);
    e->Font.Size = 7;
    e->SetVisible(false);
    SlotEnableButtons[size_t(s)] = e;
  }
  const int x = kValuesLeft, w = kValuesWidth;
  DeviceTypeLabel = label("DeviceTypeLabel", "", x, 40, w, 16);
  ConnectionLabel = label("ConnectionLabel", "", x, 58, w, 16);
  ConnectedLabel = label("ConnectedLabel", "", x, 76, w, 16);
  DetectedTypeLabel = label("DetectedTypeLabel", "", x, 94, w, 16);
  MismatchLabel = label("MismatchLabel", "mismatch", x, 112, w, 16);
  MismatchLabel->Font.Color = kRedText;
  CardsDetectedLabel = label("CardsDetectedLabel", "cards detected", x, 130, w, 16);
  CardsEnabledLabel = label("CardsEnabledLabel", "cards enabled", x, 148, w, 16);
  // The Optocore set-up: the quick remaps (their keys are made with the
  // other controls) and what they need, then the custom set-up: the lock,
  // the loops' locks and speeds, the details.
  ui::TWinControl* opto = SetupOptocorePanel;
  OptocoreMismatchLabel = label("OptocoreMismatchLabel", "remap required", 2, 78, 152, 16, opto);
  OptocoreMismatchLabel->Font.Color = kRedText;
  // Beneath "Remap Inputs", between the loops' lock indicators.
  InputRemapLabel = label("InputRemapLabel", "remap required", 46, 216, 68, 16, opto);
  InputRemapLabel->Font.Color = kRedText;
  InputRemapLabel->Font.Size = 7;
  InputRemapLabel->SetVisible(false);
  LockOptocoreButton = button("LockOptocoreButton", "Lock Optocore|Optocore Locked", 2, 128, 152, 22, opto);
  // The key changes no lock itself. It sends sub-command 27 with 1 or 0, and GetValues sets the
  // key again from OptocoreLockMask at the next refresh, so what it shows follows the masks.
  // Without a command list nothing is sent.
  LockOptocoreButton->OnChange = [this](ui::TObject*) {
    if (CommandList)
      CommandList->Execute(uint16_t(kAudioIOCommand), uint16_t(kLockOptocoreSub), 0,
                           tCommandValue(LockOptocoreButton->Value() != 0 ? 1 : 0), true);
  };
  LoopLockedLabel = label("LoopLockedLabel", "Loop 1 - Locked - Loop 2", 2, 154, 152, 16, opto);
  for (int loop = 0; loop < 2; ++loop)
    for (int n = 0; n < 10; ++n) {
      // Entry n shows bit n of the loop's lock mask and is labelled n + 1. The second loop stands
      // 104 pixels to the right and rows are 15 apart, so LockIndicator2_10 lands at left 116, top
      // 307. Figures below 10 get a leading blank.
      auto* i = label("LockIndicator" + std::to_string(loop + 1) + "_" + std::to_string(n + 1),
                      n < 9 ? " " + std::to_string(n + 1) : "10", 12 + loop * 104, 172 + n * 15, 30, 14, opto);
      i->SetAlignment(ui::TAlignment::taCenter);
      i->SetColor(gfx::clGray);
      LockIndicators[size_t(loop)][size_t(n)] = i;
    }
  Loop1SpeedLabel = label("Loop1SpeedLabel", "", 2, 326, 75, 16, opto);
  Loop2SpeedLabel = label("Loop2SpeedLabel", "", 80, 326, 75, 16, opto);
  OptocoreDetailsButton = button("OptocoreDetailsButton", "Optocore Details", 2, 348, 152, 22, opto);
  OptocoreDetailsButton->OnChange = [this](ui::TObject*) {
    if (OptocoreDetailsButton->Value() != 0)
      ShowConformOptocorePanel();
    else
      CloseConformOptocorePanel();
  };
  MADIModeLabel = label("MADIModeLabel", "", x, 452, w, 30);
  MADI48kButton = button("MADI48kButton", "48kHz", x, 484, 48, 22);
  SmuxButton = button("SmuxButton", "smux", x + 52, 484, 48, 22);
  SmuxButton->DownNotify = false;
  HispeedButton = button("HispeedButton", "hispeed", x + 104, 484, 50, 22);
  HispeedButton->DownNotify = false;
  // Placed with the card split keys of the sharing view.
  SplitCardButton = button("SplitCardButton", "", 0, 0, 0, 0, SplitsSharingPanel);
  SplitCardButton->SetVisible(false);
  ConformAllButton = button("ConformAllButton", "Conform All Ports", x, 586, w, 22);
  ConformAllButton->SetLatching(false);
  ConformAllButton->OnChange = [this](ui::TObject*) {
    if (ConformAllButton->Value() != 0) AutoConformAll();
  };
}

// ---- Slots ----

void TAudioIOForm::SetSlotTypeLabel(tKXLabel32* Label, int a) {
  // The cases run from the most particular to the plainest, and each returns once it has written:
  // a two-way card in slots 1 to 8 of rack types 5 and 6, an output slot, an input slot that is
  // not enabled, then the bare card name. The first three hold only for racks on the Optocore
  // loops.
  if (!Label) return;
  const int r = nRack, type = RackTable[r].RackType;
  const int own = OwnOptocoreDevice(0);
  if (OptocoreRack221(r)) {
    const int card = CardType(r, a);
    if ((type == 5 || type == 6) && a <= 8 && TwoWay(card)) {
      // Inputs and outputs use the engine ID differently. An input is drawn as enabled at ID 0 and
      // gets an X at other IDs, whereas an output shows the engine that holds it and gets an X at
      // kNoEngine.
      const bool inEnabled = SlotEngineID(r, a) == 0;
      std::string t = inEnabled ? "" : "X  ";
      t += CardName(card) + "_";
      const uint8_t outID = SlotEngineID(r, a + 8);
      // The shown engine number counts from 1: an output ID of 2 puts a 3 before the card name.
      t += outID == kNoEngine ? "X  " + CardName(CardType(r, a + 8))
                              : std::to_string(outID + 1) + "» " + CardName(CardType(r, a + 8));
      const gfx::TColor c = SlotChanged(r, a) || SlotChanged(r, a + 8) ? kRedText
                            : !inEnabled                               ? kGreyText
                            : SlotEngineID(r, a) == own                ? kWhiteText
                                                                       : kGreyText;
      WriteLabel(Label, t, c);
      return;
    }
    if (a >= 9 && card != 0) {
      const uint8_t id = SlotEngineID(r, a);
      const std::string t = id == kNoEngine ? "X  " + CardName(card) : std::to_string(id + 1) + "» " + CardName(card);
      WriteLabel(Label, t, SlotChanged(r, a) ? kRedText : id == own ? kWhiteText : kGreyText);
      return;
    }
    if (a <= 8 && card != 0 && SlotEngineID(r, a) != 0) {
      WriteLabel(Label, "X  " + CardName(card), SlotChanged(r, a) ? kRedText : kGreyText);
      return;
    }
  }
  std::string t = CardName(CardType(r, a));
  if (type == 11) t = a <= 4 ? "MIC" : "OUT";
  WriteLabel(Label, t, SlotChanged(r, a) ? kRedText : OptocoreRack221(r) ? kWhiteText : kSilverText);
}

void TAudioIOForm::SetSlotEnableButton(tKXButton32* Button, int a) {
  if (!Button) return;
  const int r = nRack;
  if (!OptocoreRack221(r) || SlotEmpty(r, a)) {
    Button->SetVisible(false);
    return;
  }
  Button->SetVisible(true);
  const bool setup = SetupOptocoreButton && SetupOptocoreButton->Value() != 0;
  if (a >= 9) {
    const uint8_t id = SlotEngineID(r, a);
    const int own = OwnLoop1();
    // Flipping the lowest bit gives the partner of the pair: 4 goes with 5 and 5 with 4. An output
    // belongs here when it is free, held by this console's own ID or held by the partner's.
    const bool belongs = id == kNoEngine || id == own || id == (own ^ 1);
    // The split flag sits on the input slot eight below. While it is set, the output half cannot
    // be switched by its own button.
    const bool split = (RackTable[r].Slots[a - 8][4] & 0x02) != 0;
    Button->SetEnabled(belongs && setup && !LockedAnyLoop() && RackTable[r].RackType != 29 && !split);
    // An output held by an ID outside the pair shows as 0 although the slot is taken.
    Button->SetValue(belongs && id != kNoEngine ? 1 : 0);
  } else {
    Button->SetEnabled(setup);
    Button->SetValue(SlotEngineID(r, a) != kNoEngine ? 1 : 0);
  }
}

// ---- The three refresh levels ----

void TAudioIOForm::GetValues() {
  // LockOptocoreButton stands for the whole set made by CreateValueControls: before that has run
  // there is nothing to fill, and the lines below use many of those controls without a test of
  // their own.
  if (!LockOptocoreButton) return;
  // A KzRack card's output type switches under full control only, and
  // without asking while the shared rack is isolated.
  const uint8_t connect = RackTable[size_t(std::clamp(nRack, 0, kRackCount - 1))].ConnectState;
  for (TSocketTypeSwitchForm* sw : KzRackSwitchForms) {
    if (!sw) continue;
    sw->ButtonLineOut->SetEnabled(connect == 2);
    sw->ButtonAES->SetEnabled(connect == 2);
    sw->SkipConfirmation = connect == 0;
  }
  AllMatch = true;
  const bool opto221 = OptocoreEnabled && OptocoreVersion == 221;
  // Optocore controls.
  SetupOptocoreButton->SetVisible(opto221);
  // Without the loops there is no Optocore set-up to show.
  if (!opto221 && lowerView_ == tLowerView::SetupOptocore) {
    lowerView_ = tLowerView::CardsSockets;
    ApplyLowerView();
  }
  LockOptocoreButton->SetVisible(opto221);
  ShowIf(LoopLockedLabel, opto221);
  for (int n = 0; n < 10; ++n) {
    ShowIf(LockIndicators[0][size_t(n)], opto221 && Loop1InUse());
    ShowIf(LockIndicators[1][size_t(n)], opto221 && Loop2InUse());
    for (int loop = 0; loop < 2; ++loop) {
      const bool locked = (OptocoreLockMask[loop] >> n) & 1;
      LockIndicators[size_t(loop)][size_t(n)]->SetColor(locked ? gfx::clRed : gfx::clGray);
      LockIndicators[size_t(loop)][size_t(n)]->SetValue(locked ? 1 : 0);
    }
  }
  // With both loops in use the key follows loop 1; the mask of loop 2 counts only when that loop
  // runs alone.
  const int lockLoop = OnlyLoop2() ? 1 : 0;
  const int own = OwnLoop1();
  // The test on own comes before the shift, so an ID of 16 or more reads as unlocked and is not
  // used as a shift count.
  LockOptocoreButton->SetValue(own < 16 && ((OptocoreLockMask[lockLoop] >> own) & 1) ? 1 : 0);
  LockOptocoreButton->SetEnabled(!NoEngine);
  // With the inputs left out of the remap, a changed input only shows as a
  // remap required of the whole loop.
  const bool excluded = OptocoreSkipUnmapped;
  const bool remap = opto221 && !NoEngine &&
                     (OptocoreRemapPending[0] != 0 || OptocoreRemapPending[1] != 0 || (excluded && OptocoreInputRemapPending));
  ShowIf(OptocoreMismatchLabel, remap);
  // Pending inputs are announced in one place only: here when they take part in the remap, in the
  // label above when they are excluded.
  ShowIf(InputRemapLabel, opto221 && !NoEngine && OptocoreInputRemapPending && !excluded);
  // The remap keys: pressed while a remap is wanted or about to run.
  if (ConformOptocoreButton) {
    for (tKXButton32* b : {RemapInputsButton, ConformOptocoreButton, ConformRemapAllButton}) {
      b->SetVisible(opto221 && (b != RemapInputsButton || !excluded));
      // Switching off has to come before the values below, as these read Enabled. The keys are not
      // enabled again in this method.
      if (NoEngine) b->SetEnabled(false);
    }
    RemapInputsButton->SetValue(RemapInputsButton->Enabled() && OptocoreInputRemapPending ? 1 : 0);
    ConformOptocoreButton->SetValue(ConformOptocoreButton->Enabled() && (remap || ConformOptocoreActive) ? 1 : 0);
    ConformRemapAllButton->SetValue(ConformRemapAllButton->Enabled() && (remap || ConformRemapAllActive) ? 1 : 0);
  }
  // Loop speeds, written only when they change.
  WriteLabel(Loop1SpeedLabel, LoopSpeedText(0), kBlackText);
  WriteLabel(Loop2SpeedLabel, LoopSpeedText(1), kBlackText);
  ShowIf(Loop1SpeedLabel, opto221);
  ShowIf(Loop2SpeedLabel, opto221);

  // Slots of the selected rack.
  const int r = nRack, type = RackTable[r].RackType;
  const bool generic = kind_ == 1;
  for (int s = 1; s <= 16; ++s) {
    tKXLabel32* hw = HWSlotTypeLabels[size_t(s - 1)];
    const bool hasSlot = generic && r != 0 && GenericKind(type) && SlotShown(type, s);
    ShowIf(SlotTypeLabels[size_t(s - 1)], hasSlot);
    ShowIf(hw, hasSlot);
    // With rack 0 or a kind_ other than 1 no cards are compared, so AllMatch stays true.
    if (r == 0 || !generic) {
      WriteLabel(hw, "", kBlackText);
      SlotEnableButtons[size_t(s - 1)]->SetVisible(false);
      continue;
    }
    if (GenericKind(type)) {
      SetSlotTypeLabel(SlotTypeLabels[size_t(s - 1)], s);
      const bool box = type == 8 || type == 9;
      const bool detectedBox = RackTable[r].DeviceData.RackType == 7;
      // Cards are compared only when table and hardware agree on being a box, which is types 8 and
      // 9 against a reported 7. Type 2 with a reported 7 leaves the hardware label blank and
      // AllMatch untouched.
      if (RackConnected(r) && detectedBox == box) {
        const int detected = RackSlotCardType(r, s);
        const bool same = detected == CardType(r, s);
        if (!same) AllMatch = false;
        WriteLabel(hw, detected ? CardName(detected) : "---", same ? kLimeText : kRedText);
      } else {
        WriteLabel(hw, "", kBlackText);
      }
      SetSlotEnableButton(SlotEnableButtons[size_t(s - 1)], s);
    } else {
      if ((type == 10 || type == 51) && RackConnected(r) && s == 1) AllMatch = true;
      WriteLabel(SlotTypeLabels[size_t(s - 1)], "", kBlackText);
      WriteLabel(hw, "", kBlackText);
      SlotEnableButtons[size_t(s - 1)]->SetVisible(false);
    }
  }
  // Mismatch and the cards captions.
  ShowIf(MismatchLabel, !AllMatch);
  if (generic && r != 0) {
    const bool opto = OptocoreRack221(r);
    // On the loops one of the two captions shows: detected while cards differ, enabled once they
    // match. Off the loops the detected caption shows for a match too, except on ports 32 and 33
    // and for types 25 and 33, where it needs a mismatch.
    ShowIf(CardsDetectedLabel, !AllMatch || (!opto && !KCISlotPort(RackTable[r].EnginePort) && type != 25 && type != 33));
    ShowIf(CardsEnabledLabel, AllMatch && opto);
  } else {
    ShowIf(CardsDetectedLabel, false);
    ShowIf(CardsEnabledLabel, false);
  }
  // Port state.
  if (r != 0) {
    const int port = RackTable[r].EnginePort;
    WriteLabel(DeviceTypeLabel, RackTypeName(type), NoEngine || !RackHardwareMismatch(r) ? kBlackText : kRedText);
    WriteLabel(ConnectionLabel, Engine_PortName(port, (RackTable[r].Flags & RackFlag::NextMADIPort) != 0, false),
            NoEngine || RackConnected(r) ? kBlackText : kRedText);
  } else {
    WriteLabel(DeviceTypeLabel, "Local I/O", kBlackText);
    WriteLabel(ConnectionLabel, "", kBlackText);
  }
  if (RackStatus(r) == 1) {
    WriteLabel(ConnectedLabel, "connected OK", kLimeText);
    WriteLabel(DetectedTypeLabel, DetectedDeviceName(r), kBlackText);
  } else {
    WriteLabel(ConnectedLabel, "not connected", kRedText);
    WriteLabel(DetectedTypeLabel, "", kBlackText);
  }
  if (ListenToCopiedButton) ListenToCopiedButton->SetValue(ListenToCopiedAudio ? 1 : 0);
  SetMADISpeedButtons();
  ConformAllButton->SetEnabled(!NoEngine);
  if (ConformOptocoreForm) ConformOptocoreForm->GetValues();
  // An offline console checks no lines: line check ends and its key goes.
  if (LineCheckButton) {
    const bool offline = OfflineMode != 0;
    // Sent only while the key is still on, so refreshes of an offline console do not repeat the
    // command once the key is off.
    if (offline && LineCheckButton->Value() != 0 && CommandList)
      CommandList->Execute(uint16_t(kAudioIOCommand), kLineCheckModeSub, 0, tCommandValue(0), true);
    LineCheckButton->SetVisible(!offline);
  }
}

void TAudioIOForm::SetMADISpeedButtons() {
  if (!MADIModeLabel) return;
  const int r = nRack;
  const tRackRec& rec = RackTable[r];
  const int port = rec.EnginePort;
  bool src = false;
  if (KCISlotPort(port)) {
    const tKCISlot* slot = KCISlots[port - 32];
    src = slot && slot->MADISRCValid();
  }
  const bool onPort = (rec.RackType == 25 || rec.RackType == 33) && (MADIPort(port) || KCISlotPort(port));
  // On such a port the keys show from 80 kHz up, or at any rate when the slot's MADISRCValid
  // holds. At 96000 without it only smux and hispeed appear; at 48000 with it all three do.
  const bool visible = onPort && (ConsoleSampleFrequency >= 80000.0f || src);
  WriteLabel(MADIModeLabel, src ? "Connected_device at:" : "96k MADI mode:", kBlackText);
  ShowIf(MADIModeLabel, visible);
  MADI48kButton->SetVisible(visible && src);
  SmuxButton->SetVisible(visible);
  HispeedButton->SetVisible(visible);
  HispeedButton->SetValue((rec.Flags & kHispeed) ? 1 : 0);
  SmuxButton->SetValue((rec.Flags & kSmux) ? 1 : 0);
  MADI48kButton->SetValue((rec.Flags & (kHispeed | kSmux)) == 0 ? 1 : 0);
}

void TAudioIOForm::GetPortValues() {
  // The rest of the port's values are shown by GetValues.
  GetValues();
  CheckAllSlotsSplitButtons();
}

void TAudioIOForm::GetCardValues() {
  if (!SplitCardButton) return;
  RefreshCardValues();
  const int r = nRack, type = RackTable[r].RackType;
  int slot = 0;
  if (AssignedSocketForm) {
    const int socket = AssignedSocketForm->SocketNumber();
    // The high byte of a socket is its group and the low byte the index within it, with eight
    // sockets to a slot. Group 28 with index 10 gives 10 / 8 + 1, slot 2. Slot 0 means that no
    // socket of groups 28 to 127 is chosen.
    const int group = socket >> 8, index = socket & 0xFF;
    // An output socket's split is its paired input slot's.
    slot = group >= 28 && group < 128 ? index / 8 + 1 : 0;
  }
  const int card = slot ? CardType(r, slot) : 0;
  // A two-way card can be split by itself, another card only when the partner slot holds one.
  // Types 11 and 12 are left out although TwoWay lists them. The range of slot is tested before
  // slot + 8 is read.
  const bool splittable = (type == 2 || type == 5 || type == 6) && slot >= 1 && slot <= 8 && card != 0 && card != 11 &&
                          card != 12 && (TwoWay(card) || CardType(r, slot + 8) != 0);
  // These calls run before the early return, so the keys are hidden and the split buttons checked
  // also when the chosen socket cannot be split.
  SplitCardButton->SetVisible(splittable);
  SlotGainTrackButton->SetVisible(splittable);
  SlotGainTrackResetButton->SetVisible(splittable);
  CheckAllSlotsSplitButtons();
  if (!splittable) return;
  SplitCardButton->SetCaption(SplitCardCaption(slot));
  const uint8_t flags = RackTable[r].Slots[slot][4];
  const bool split = (flags & kSlotSplit) != 0, tracking = (flags & kSlotSplitGainTrack) != 0;
  SplitCardButton->SetValue(split ? 1 : 0);
  // On the loops a split may change only while no loop is locked and no engine holds the output
  // slot. SetSlotEnableButton keeps the other side of this rule by shutting the output while the
  // card is split.
  const bool enabled = !OptocoreRack221(r) || (!LockedAnyLoop() && SlotEngineID(r, slot + 8) == kNoEngine);
  SplitCardButton->SetEnabled(enabled);
  SlotGainTrackButton->SetValue(tracking ? 1 : 0);
  SlotGainTrackButton->SetEnabled(split && enabled);
  SlotGainTrackResetButton->SetEnabled(tracking && enabled);
}
