#include "surface/banks/SurfaceUnit.h"

#include <algorithm>
#include <string>

#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/MasterForm.h"
#include "console/OpenPanels.h"
#include "console/commands/CommandManager.h"
#include "core/lib/Globals.h"
#include "core/model/Channel.h"
#include "core/model/ChannelBanks.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleLayout.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/ModelHooks.h"
#include "core/modules/ControlGroup.h"
#include "core/modules/ControlRoomModule.h"
#include "screens/strips/AutoUpdateOptionDisplay.h"
#include "screens/strips/meters/BridgeUnit.h"
#include "screens/strips/ChannelForm.h"
#include "screens/strips/EQExpandedForm.h"
#include "screens/strips/BlankChannelForm.h"
#include "screens/strips/InputChannelForm.h"
#include "screens/strips/StripPanels.h"
#include "screens/strips/OutputChannelForm.h"
#include "screens/strips/OutputFrames.h"
#include "surface/assign/SurfaceAssign.h"
#include "surface/assign/SurfaceInput.h"
#include "surface/banks/FaderBankCommands.h"
#include "surface/banks/LCDMenu.h"
#include "surface/banks/Spiller.h"
#include "surface/groups/CGChannelForm.h"
#include "surface/groups/MultiChannelForm.h"
#include "surface/groups/UnfoldChannel.h"
#include "core/lib/ISAserial.h"
#include "ui/kit/LCDbuttons.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/TouchForms.h"

namespace {

// A strip's full height: the height of the bank containers in a windowed
// run, where no hardware fader stands below the screen.
constexpr int kWindowedBankHeight = TInputChannelForm::kHeight;
// The row a surface shows when none has been chosen on its layer yet.
constexpr uint8_t kNoRow = 255;
// Timer events of the 2nd-function cancel that a change on a strip restores.
constexpr int kFunction2CancelCount = 10;
// The bank keys: the layer key (switch and LCD key 12) and the row keys
// (13 to 18); the layer key's LED and its unscaled state per layer.
constexpr int kAllAuxKey = 129, kRotaryResKey = 112;
constexpr int kLayerKey = 12, kFirstRowKey = 13, kLCDFunctionKey = 38, kOptionKey = 108, kFunction2Key = 111;
constexpr int kLayerKeyLEDRow = 12, kLayerKeyLEDBit = 15;
constexpr int kLayerLEDStates[3] = {0, 15, 2};
constexpr int kMaxOperatorLayer = 2;
// The LCD colour of the current bank's key.
constexpr int kCurrentBankLCDColour = 21;
// LCDoptions bit 3: the current bank's key carries the arrow's outline
// rather than the solid arrow.
constexpr uint8_t kThinBankArrowOption = 1u << 3;
// The band a bank key's picture covers: the rows above its name, which a
// key drawn with a value and no name leaves free.
constexpr int kBankMarkHeight = 6;
// The arrow points down at the bank's name: ten pixels wide at the top,
// centred on the key, narrowing by a pixel each side per row.
constexpr int kBankArrowLeft = 13, kBankArrowRight = 22, kBankArrowRows = 5;
// The "Switch to Bank" and "Switch Layer" commands.
constexpr uint16_t cmdBankSwitch = 1700, subBankSwitch = 12, cmdSwitchLayer = 925, kProcessingViewSub = 17;
// A bank edit asked for by a strip's LCD key.
constexpr sys::UINT kStripBankCommandMessage = sys::WM_USER + 3;
constexpr int kJoinCGFunction = 9;
constexpr uint8_t kViewVorneOption = 1u << 1;  // ChannelViewOptions: the strip shows its Pellark processing
// A strip's LCD key in a selection function.
constexpr sys::UINT kLCDFunctionKeyMessage = sys::WM_USER + 4;
// The strips of a closed unfold view are freed.
constexpr sys::UINT kFreeUnfoldStripsMessage = sys::WM_USER + 5;
// A held bank key makes the other bays follow after this long.
constexpr uint32_t kBankButtonInterval = 1000;
// Side-bar colours (0x00BBGGRR).
constexpr gfx::TColor kSideBarColour = 0x302820;
constexpr gfx::TColor kBankKeyColour = 0x605040;
constexpr gfx::TColor kCurrentBankColour = 0x40A0E0;

// Where surface 1 and 2 lie beside the centre bay's screen.
int DefaultLeft(int Surface) {
  if (NoSurface == 2) return 0;
  return Surface == 1 ? -tSurfaceForm::kScreenWidth : Surface == 2 ? tSurfaceForm::kScreenWidth : 0;
}

bool Windowed() { return NoSurface == 1 || OfflineMode != 0; }

// A bank key's top band: empty, the arrow, or the arrow's outline.
void DrawBankMark(gfx::TBitmap32& Picture, bool Arrow, bool Thin) {
  constexpr gfx::TColor32 lit = 0xFF000000, unlit = 0xFFFFFFFF;
  Picture.SetSize(kLCDWidth, kBankMarkHeight);
  Picture.Clear(unlit);
  if (!Arrow) return;
  for (int y = 0; y < kBankArrowRows; ++y) {
    const int left = kBankArrowLeft + y, right = kBankArrowRight - y;
    if (!Thin || y == 0) {
      Picture.HorzLine(left, y, right, lit);
    } else {
      Picture.SetPixel(left, y, lit);
      Picture.SetPixel(right, y, lit);
    }
  }
}

// "Switch Layer" for a bay: Index the layer (-1 the next), Value the bay.
void RunSwitchLayer(int Surface, int Layer) {
  if (CommandList) CommandList->Execute(cmdSwitchLayer, 0, Layer, Surface, true);
}

// A strip's left edge in its bank: one strip width each, and a pixel more
// after every fourth strip, where the touch screen's strip groups part.
int StripLeft(int Strip) { return (Strip - 1) * tSurfaceForm::kStripWidth + 1 + (Strip - 1) / 4; }

tKXButton32* SideKey(tSurfaceForm* Form, const char* Name, const char* Caption, int Top, bool Latching) {
  auto* b = new tKXButton32(Form);
  b->Name = Name;
  b->SetBounds(3, Top, tSurfaceForm::kSideBarWidth - 6, 30);
  b->SetLatching(Latching);
  b->SetCurveMax(1);
  b->SetCaption(Caption);
  b->Font.Color = gfx::clWhite;
  b->SetParent(Form->SideBar);
  return b;
}

}  // namespace

// --- TSurfaceLayerForm ---------------------------------------------------------------

TSurfaceLayerForm::TSurfaceLayerForm(ui::TComponent* Owner, int Height) : ui::TForm(Owner) {
  SetColor(gfx::clBlack);
  SetBounds(0, 0, tSurfaceForm::kScreenWidth, Height);
}

// --- tSurfaceForm --------------------------------------------------------------------

tSurfaceForm::tSurfaceForm(ui::TComponent* Owner, int aSurface) : ui::TForm(Owner), nSurface(aSurface) {
  Name = "SurfaceForm" + std::to_string(aSurface);
  SetText(ConsoleName + " Channel Surface " + std::to_string(aSurface));
  SetColor(gfx::clBlack);
  // In a windowed run the side bar stands beside the strips and the strips
  // show their whole height; on a touch screen the form is the screen.
  const bool windowed = Windowed();
  // On a desktop the side bar stands beside the twelfth strip, never over
  // it; only a bay's own touch screen has no room for both.
  const int width = windowed || ui::DisplayOpen() ? kScreenWidth + kSideBarWidth : kScreenWidth;
  const int height = windowed ? kWindowedBankHeight : kScreenHeight;
  int l = DefaultLeft(aSurface), t = 0, w = width, h = height, state = 0;
  if (windowed && ReadFormPlacement(Name, l, t, w, h, state)) {
    if (w <= 0 || h <= 0) {
      w = width;
      h = height;
    }
    // Held to the displays before anything is sized from it: a saved
    // placement far larger than any display would ask for a picture that
    // size.
    ui::KeepOnDisplays(l, t, w, h);
  } else if (windowed) {
    l = 0;
  }
  SetBounds(l, t, w, h);
  CreateSideBar();
  DrawBankMark(LCDArrowImage, true, false);
  DrawBankMark(LCDThinArrowImage, true, true);
  DrawBankMark(LCDNoArrowImage, false, false);
}

tSurfaceForm::~tSurfaceForm() {
  if (Windowed()) WriteFormPlacement(Name, Left(), Top(), Width(), Height(), 0);
  for (int s = 1; s < kMaxScreenForms; ++s)
    if (ScreenForms[size_t(s)] == this) ScreenForms[size_t(s)] = nullptr;
}

void tSurfaceForm::CreateSideBar() {
  // The banks lie under the side bar: their area comes first.
  BankArea = new ui::TFrame(this);
  BankArea->Name = "BankArea";
  BankArea->SetBounds(0, 0, kScreenWidth, Height());
  BankArea->SetParent(this);
  SideBar = new ui::TImage32(this);
  SideBar->Name = "SideBar";
  SideBar->SetBounds(Width() - kSideBarWidth, 0, kSideBarWidth, Height());
  SideBar->SetColor(kSideBarColour);
  SideBar->SetParent(this);
  LayerButton = SideKey(this, "LayerButton", "Layer", 4, false);
  LayerButton->SetMessageHeader(0);
  int top = 40;
  for (int r = 0; r < kRows; ++r, top += 34) {
    const std::string name = "Bank" + std::to_string(r + 1) + "Button";
    BankButtons[size_t(r)] = SideKey(this, name.c_str(), "", top, false);
    BankButtons[size_t(r)]->SetMessageHeader(uint32_t(r + 1));
    BankButtons[size_t(r)]->SetColor(kBankKeyColour);
  }
  // Five rows on a fader bay; the centre bay has one fewer, and no bay
  // shows a sixth.
  if (SurfaceLayoutSettings.BankSlots < 5 || nSurface == 3) BankButtons[4]->SetVisible(false);
  BankButtons[5]->SetVisible(false);
  LCDfunctionButton = SideKey(this, "LCDfunctionButton", "LCD", top + 10, false);
  OptionButton = SideKey(this, "OptionButton", "option", top + 44, true);
  Function2Button = SideKey(this, "Function2Button", "2nd F", top + 78, true);
  SurfaceUndoButton = SideKey(this, "SurfaceUndoButton", "undo", top + 112, false);
  RotaryResButton = SideKey(this, "RotaryResButton", "Rotary Res", top + 146, false);
  // The longest caption of the bar: a point smaller, it fits the key whole.
  RotaryResButton->Font.Size = 7;
  ScreenAssignButton = SideKey(this, "ScreenAssignButton", "Screen", top + 180, true);
  AllAuxButton = SideKey(this, "AllAuxButton", "All Aux", top + 214, true);
  // Never shown, yet it answers to its switch while it flashes.
  AllAuxButton->SetVisible(false);
  AllAuxButton->SetEnabled(true);
  AllAuxButton->OnRelease = [this](ui::TObject*) { AllAuxButtonRelease(); };
  ScreenAssignButton->OnChange = [this](ui::TObject*) { ScreenAssignButtonChange(); };
  LCDfunctionButton->OnTouch = [this](ui::TObject*) { LCDfunctionButtonChange(); };
  LayerButton->OnTouch = [this](ui::TObject*) { BankButtonTouch(0); };
  LayerButton->OnRelease = [this](ui::TObject*) { BankButtonRelease(); };
  for (int r = 0; r < kRows; ++r) {
    BankButtons[size_t(r)]->OnTouch = [this, r](ui::TObject*) { BankButtonTouch(r + 1); };
    BankButtons[size_t(r)]->OnRelease = [this](ui::TObject*) { BankButtonRelease(); };
  }
  BankButtonTimer.SetInterval(kBankButtonInterval);
  BankButtonTimer.SetOnTimer([this] { BankButtonTimerEvent(); });
  OptionButton->OnTouch = [this](ui::TObject*) { OptionButtonTouch(); };
  OptionButton->OnRelease = [this](ui::TObject*) { OptionButtonRelease(); };
  RotaryResButton->OnTouch = [this](ui::TObject*) { RotaryResButtonTouch(); };
  RotaryResButton->OnRelease = [this](ui::TObject*) { RotaryResButtonRelease(); };
  Function2Button->OnTouch = [this](ui::TObject*) { Function2ButtonTouch(); };
  Function2Button->OnRelease = [this](ui::TObject*) { Function2ButtonRelease(); };
}

int tSurfaceForm::BankFormHeight() const { return Windowed() ? kWindowedBankHeight : kScreenHeight; }

// --- OPTION and 2nd FUNCTION ------------------------------------------------------------

namespace {
enum : uint16_t { cmdOptionAll = 904, cmdFunction2 = 905, cmdSwitchScreen = 920, cmdSpillControlGroup = 1920 };
// "Spill Set", which ends a spilled channel set.
constexpr uint16_t cmdSpillSet = 1910, subSpillSet = 220;
// The macro group of the screen and spill commands.
constexpr uint16_t kSurfaceMacroGroup = 202;
// A key held longer than this (ticks of 10 ms) acts only while held.
constexpr uint32_t kLatchTicks = 50;
constexpr uint16_t kAnyOption = 1u << 0, kBayOption = 1u << 3;
constexpr int kOptionLCDFunction = 18;
constexpr uint16_t kFunction2AutoCancel = 1u << 14;  // MiscOptions
bool Latched(uint16_t Latches, int Surface) { return (Latches >> Surface) & 1; }
void SetLatch(uint16_t& Latches, int Surface, bool On) {
  if (On)
    Latches = uint16_t(Latches | 1u << Surface);
  else
    Latches = uint16_t(Latches & ~(1u << Surface));
}
// The bays' latches, without the master section's and the centre's.
uint16_t BayLatches(uint16_t Latches) {
  uint16_t bays = 0;
  for (int s = 1; s <= kSurfaceCount; ++s) bays = uint16_t(bays | (Latches & 1u << s));
  return bays;
}
void RunSurfaceCommand(uint16_t Command, int Surface, int32_t Value) {
  if (CommandList) CommandList->Execute(Command, 0, Surface, Value, true);
}
}  // namespace

namespace {
// A mode's badge on a bay's screen: made when the mode goes on, closed
// when it goes off.
void SwitchBadge(tSurfaceForm& Bay, TAutoUpdateOptionDisplayForm*& Badge, bool On, bool AutoUpdate) {
  if (On && !Badge) {
    Badge = new TAutoUpdateOptionDisplayForm(&Bay);
    Badge->AutoUpdateImage->SetVisible(AutoUpdate);
    Badge->SetVarPointer(&Badge);
    Badge->FormCreate();
    Bay.SetOptionDisplayPosition(Badge);
    Badge->Show();
  } else if (!On && Badge) {
    Badge->FormClose();
  }
}
}  // namespace

void tSurfaceForm::SetOptionDisplayPosition(TAutoUpdateOptionDisplayForm* aForm) {
  if (!aForm) return;
  // Badges stand side by side from the screen's bottom-left corner.
  aForm->Position = aForm == Function2Badge && OptionBadge ? 1 : aForm == OptionBadge && Function2Badge ? 1 : 0;
  aForm->SetBounds(aForm->Position * aForm->Width(), aForm->Top(), aForm->Width(), aForm->Height());
}

void tSurfaceForm::SwitchOptionAll(bool On) {
  SetLatch(OptionLatches, nSurface, On);
  SwitchBadge(*this, OptionBadge, On, true);
  if (On)
    OptionWord = uint16_t(OptionWord | kAnyOption | kBayOption);
  else if (BayLatches(OptionLatches) == 0)
    OptionWord = 0;
  else
    OptionWord = uint16_t(OptionWord & ~kBayOption);
  OptionButton->SetValue(On ? 1 : 0);
  // The outer bays' keys light with their mode.
  if (nSurface == 1 || nSurface == 2) SetSwitchLED(nSurface, kOptionKey, On);
}

void tSurfaceForm::Switch2ndFunction(bool On) {
  SetLatch(Function2Latches, nSurface, On);
  SwitchBadge(*this, Function2Badge, On, false);
  Function2Button->SetValue(On ? 1 : 0);
  if (nSurface == 1 || nSurface == 2) SetSwitchLED(nSurface, kFunction2Key, On);
  // The strips swap their rows' functions while the mode is on.
  for (TChannelForm* f : BankStripForms())
    if (f) sys::SendMessage(f->Handle(), sys::UM_SURFACE_INPUT, sys::WPARAM(0x35u << 16 | kFunction2Key),
                            sys::LPARAM(On ? 1u << 16 : 0));
  if (auto* nodes = OpenPanels().Find<IAuxNodesPanel>()) nodes->Function2Changed(On);
}

void tSurfaceForm::OptionButtonTouch() {
  if (Latched(OptionLatches, nSurface)) {
    // A latched mode stays on while the key is down; letting go ends it.
    OptionButton->SetValue(1);
    return;
  }
  OptionPressTime = TickCount.load();
  OptionHeldOn = true;
  RunSurfaceCommand(cmdOptionAll, nSurface, 1);
  // The strip keys offer each strip's include key while OPTION is down.
  SwitchSurfaceLCDFunction(kOptionLCDFunction);
}

void tSurfaceForm::OptionButtonRelease() {
  if (TickCount.load() - OptionPressTime > kLatchTicks) RunSurfaceCommand(cmdOptionAll, nSurface, 0);
  OptionHeldOn = false;
  if (LCDFunction == kOptionLCDFunction) SwitchSurfaceLCDFunction(PrevLCDFunction);
}

void tSurfaceForm::Function2ButtonTouch() {
  Function2CancelTimer.SetEnabled(false);
  if (Latched(Function2Latches, nSurface)) {
    Function2Button->SetValue(1);
    return;
  }
  Function2PressTime = TickCount.load();
  RunSurfaceCommand(cmdFunction2, nSurface, 1);
}

void tSurfaceForm::Function2ButtonRelease() {
  if (TickCount.load() - Function2PressTime > kLatchTicks) RunSurfaceCommand(cmdFunction2, nSurface, 0);
  // A latched 2nd function may cancel itself once the operator stops
  // working with it.
  if (Function2Button->Value() != 0 && (ConsoleRec.MiscOptions & kFunction2AutoCancel)) {
    Function2CancelTimeCount = kFunction2CancelCount;
    Function2CancelTimer.SetInterval(uint32_t(std::max(IniSettings.AutoCancelTime, 1)) * 100);
    Function2CancelTimer.SetOnTimer([this] { Function2CancelTimerEvent(); });
    Function2CancelTimer.SetEnabled(true);
  }
}

void tSurfaceForm::Function2CancelTimerEvent() {
  if (--Function2CancelTimeCount > 0) return;
  Function2CancelTimer.SetEnabled(false);
  RunSurfaceCommand(cmdFunction2, nSurface, 0);
}

void tSurfaceForm::RotaryResButtonTouch() {
  RotaryResPressTime = TickCount.load();
  SendSurfaceMessage(SurfacePort(nSurface), std::string{char(smMasterKey), '\0'});
  SetSwitchLED(nSurface, kRotaryResKey, true);
}

void tSurfaceForm::RotaryResButtonRelease() {
  SendSurfaceMessage(SurfacePort(nSurface), std::string{char(smMasterKey), '\1'});
  SetSwitchLED(nSurface, kRotaryResKey, false);
  if (nSurface == 1 && ScreenSwapFacility && TickCount.load() - RotaryResPressTime <= kLatchTicks) ToggleScreenSwap();
}

void RegisterSurfaceCommands() {
  EnsureCommandList();
  auto mode = [](uint16_t Command, uint16_t& Latches, void (tSurfaceForm::*Switch)(bool)) {
    return [Command, &Latches, Switch](tCommandList*, uint16_t sub, int32_t surface, const tCommandValue& v,
                                       bool toNetwork) {
      tSurfaceForm* f = SurfaceFormOf(surface);
      if (!f) return;
      const bool on = v.Int < 0 ? !Latched(Latches, surface) : v.Int != 0;
      (f->*Switch)(on);
      if (toNetwork && NetworkLayerHooks.SendPanelCommand)
        NetworkLayerHooks.SendPanelCommand(Command, sub, surface, on ? 1 : 0, false);
    };
  };
  CommandList->CreateItem(cmdFunction2, 0, "2nd Function", 0,
                          mode(cmdFunction2, Function2Latches, &tSurfaceForm::Switch2ndFunction), 0, 1);
  CommandList->CreateItem(cmdOptionAll, 0, "Option/All", 0,
                          mode(cmdOptionAll, OptionLatches, &tSurfaceForm::SwitchOptionAll), 0, 1);
  CommandList->CreateItem(cmdSwitchScreen, 0, "Switch screen", kSurfaceMacroGroup,
                          [](tCommandList*, uint16_t, int32_t, const tCommandValue& v, bool Local) {
                            SwitchScreen(v.Int);
                            if (Local && NetworkLayerHooks.SendCommand)
                              NetworkLayerHooks.SendCommand(cmdSwitchScreen, 0, 0, v.Int);
                          },
                          0, 1, {"master", "centre"});
  CommandList->CreateItem(cmdSpillControlGroup, 0, "Spill Control Group", kSurfaceMacroGroup,
                          [](tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool Local) {
                            SpillControlGroupCommand(Index, v.Int, Local);
                          },
                          0, 1);
}

int CentreScreenToRestore = 0;

namespace {

tKXButton32* MasterScreenKey() {
  auto* master = dynamic_cast<TMasterForm*>(ScreenForms[0]);
  return master ? master->MenuButton("MasterScreenButton") : nullptr;
}

}  // namespace

void tSurfaceForm::ScreenAssignButtonChange() {
  auto* master = dynamic_cast<TMasterForm*>(ScreenForms[0]);
  const int bay = ScreenAssignButton->Value() != 0 ? nSurface : master ? master->PrevScreenAssignedCentre : 0;
  if (CommandList) CommandList->Execute(cmdSwitchScreen, 0, 0, bay, false);
}

void TakeCentreScreenForPanel(bool Take) {
  if (!Take) {
    const int bay = CentreScreenToRestore;
    CentreScreenToRestore = 0;
    if (tSurfaceForm* f = bay >= 1 && bay <= kSurfaceCount ? SurfaceFormOf(bay) : nullptr) {
      f->ScreenAssignButton->SetValue(1);
      f->ScreenAssignButtonChange();
    }
    return;
  }
  const int bay = CentreFollow.Bay;
  if (bay < 1 || bay > kSurfaceCount) return;
  auto* master = dynamic_cast<TMasterForm*>(ScreenForms[0]);
  tKXButton32* key = MasterScreenKey();
  if (!master || !key) return;
  if (key->Value() != 0) {
    CentreScreenToRestore = 0;
    return;
  }
  key->SetValue(1);
  master->ScreenButtonChange(key);
  CentreScreenToRestore = bay;
}

void SwitchScreen(int32_t Value) {
  // The touch-turn encoder lets go of whatever screen it was working on.
  SetTouchTurnControl(nullptr, nullptr, nullptr);
  // -1 is the screen the swap key shows: the master screen while no swap
  // is on.
  const int bay = Value < 0 ? 0 : Value;
  if (bay >= 1 && bay <= kSurfaceCount && SurfaceFormOf(bay)) {
    // The centre screen shows the bay, without its faders.
    CentreFollow.Bay = bay;
    CentreFollow.Faders = false;
    if (auto* master = dynamic_cast<TMasterForm*>(ScreenForms[0])) master->PrevScreenAssignedCentre = bay;
    // The master screen's key goes off with the master screen.
    if (tKXButton32* key = MasterScreenKey()) key->SetValue(0);
    SurfaceFormOf(bay)->Show();
  } else if (bay == 0) {
    CentreFollow.Bay = 0;
    CentreFollow.Faders = false;
    if (ScreenForms[0]) ScreenForms[0]->Show();
  }
  for (int s = 1; s <= kSurfaceCount; ++s)
    if (tSurfaceForm* f = SurfaceFormOf(s)) f->ScreenAssignButton->SetValue(CentreFollow.Bay == s ? 1 : 0);
}

void SpillControlGroupCommand(int32_t Group, int32_t Value, bool Local) {
  // Index 0 clears the spill; a group that does not exist changes nothing.
  if (Group < 0 || Group > kControlGroupCount) return;
  if (Group > 0 && !ControlGroupTable[size_t(Group - 1)]) return;
  if (Value < -1 || Value > 1) return;
  tSpiller& spiller = Spiller();
  int32_t v = Group == 0 ? 0 : Value;
  if (v < 0) v = spiller.CGSpilled() == Group - 1 ? 0 : 1;
  if (v != 0) {
    // A spilled channel set ends through its own command first.
    if (spiller.SetSpilled() >= 0 && CommandList) CommandList->Execute(cmdSpillSet, subSpillSet, 0, 0, false);
    spiller.SpillCG(Group - 1);
  } else {
    spiller.ClearSpill();
  }
  SetCGSpillButtons(spiller.CGSpilled());
  if (Local && NetworkLayerHooks.SendCommand) NetworkLayerHooks.SendCommand(cmdSpillControlGroup, 0, Group, Value);
}

void ClearActiveSpill() {
  tSpiller& spiller = Spiller();
  if (!CommandList) return;
  if (spiller.SetSpilled() >= 0)
    CommandList->Execute(cmdSpillSet, subSpillSet, 0, 0, true);
  else if (spiller.CGSpilled() >= 0)
    CommandList->Execute(cmdSpillControlGroup, 0, spiller.CGSpilled() + 1, -1, true);
}

void tSurfaceForm::InitialAssignment() {
  AssignBankKeys();
  SwitchOptionAll(false);
  Switch2ndFunction(false);
  RotaryResButton->SetValue(0);
  LCDFunction = 1;
  PrevLCDFunction = 1;
}

TSurfaceLayerForm* tSurfaceForm::CreateBankForm(int Layer, int Row) {
  if (Layer < 0 || Layer >= kLayers || Row < 1 || Row > kRows) return nullptr;
  TSurfaceLayerForm*& f = BankForms[size_t(Layer)][size_t(Row)];
  if (!f) {
    f = new TSurfaceLayerForm(this, BankFormHeight());
    f->Name = "BankForm" + std::to_string(Layer) + "_" + std::to_string(Row);
    f->SetVisible(false);
    f->SetParent(BankArea);
  }
  return f;
}

void tSurfaceForm::SwitchBank(int Surface, int Row) {
  if (Surface != nSurface || !ChannelBanks) return;
  ClearUnfolded();
  tBankLayoutRec& layout = ConsoleLayout.Section(Surface);
  const int layer = layout.CurrentLayer < kLayers ? layout.CurrentLayer : 0;
  if (Row == 0 || Row == kNoRow) Row = 1;
  if (Row < 1 || Row > kRows) return;
  int16_t& slot = layout.BankSlots[size_t(layer)][size_t(Row - 1)];
  // With strips chosen for a bank, the bay chooses on that bank and picks
  // channels on any other.
  if (ChosenBank >= 0 && (LCDFunction == 4 || LCDFunction == 11)) LCDFunction = slot == ChosenBank ? 4 : 11;
  tChannelBankRec* bank = ChannelBanks->Bank(slot);
  if (!bank || bank->BankLocked == kBankCleared) {
    bank = ChannelBanks->CreateBank(nullptr);
    for (int i = 0; i < ChannelBanks->Count(); ++i)
      if (ChannelBanks->Bank(i) == bank) slot = int16_t(i);
  }
  // Graphic EQ bands or a rack's row on the centre bay give way to the bank.
  CheckGraphicEQ();
  // The faders stop taking input while they move to the new bank, and all
  // of them are sent again.
  SuspendSurfaceFaderInput(Surface);
  InvalidateFaderPositions(Surface, 11);
  TSurfaceLayerForm* active = CreateBankForm(layer, Row);
  // Strip screens of a bank list that a session load replaced are dropped.
  for (int i = active->ControlCount() - 1; i >= 0; --i) {
    auto* strip = dynamic_cast<TChannelForm*>(active->Controls(i));
    if (strip && std::find(bank->ChannelForms.begin(), bank->ChannelForms.end(), strip) == bank->ChannelForms.end())
      delete strip;
  }
  for (int s = 1; s <= kBankStrips; ++s)
    if (!bank->ChannelForms[size_t(s - 1)]) CreateBankStripForms(Surface, layer, Row, s);
  layout.CurrentRows[size_t(layer)] = uint8_t(Row);
  UpdateBankLCDs(true, true);
  AssignBankToSurface(*bank);
  for (auto& rows : BankForms)
    for (TSurfaceLayerForm* f : rows)
      if (f && f != active) f->SetVisible(false);
  ActiveBankForm = active;
  active->SetVisible(true);
  // A Matrix Inputs screen sitting on this bay stays above the new bank.
  if (auto* matrix = OpenPanels().Find<IMatrixInputsScreen>(); matrix && matrix->Placement() == Surface) matrix->Raise();
  // The bridge above the bay follows, strip by strip in idle time.
  QueueBridgeRedraw(Surface);
  Invalidate();
  Show();
}

// --- the unfold view of a multi ------------------------------------------------------------

bool tSurfaceForm::UnfoldVisible() const { return UnfoldBankForm && UnfoldBankForm->Visible(); }

void tSurfaceForm::UnfoldChannels(tIndicator32* Key, TChannelForm* Strip) {
  const bool on = Key && Key->Value() != 0;
  ClearUnfolded();
  CloseOtherChannelScreens(nSurface, nullptr);
  const tBankLayoutRec& layout = ConsoleLayout.Section(nSurface);
  const int layer = layout.CurrentLayer < kLayers ? layout.CurrentLayer : 0;
  const int row = layout.CurrentRows[size_t(layer)];
  auto* multi = Strip ? dynamic_cast<tChannel*>(Strip->Channel) : nullptr;
  // A multi unfolds its members, a surround aux or group buss its legs.
  const bool buss = multi && IsBussOutputGroup(multi->ID() >> 8);
  const int members = multi && (buss ? multi->StereoMode() > 1 : multi->ChannelGroup() == cgMultis)
                          ? multi->GetMultiCount()
                          : 0;
  if (!on || members < 2) {
    if (Key) Key->SetValue(0);
    if (!on) SwitchBank(nSurface, row);
    return;
  }
  const int first = members > 8 ? 1 : members < 4 ? 5 : 4;
  FreeRetiredUnfoldStrips();
  if (!UnfoldBankForm) {
    UnfoldBankForm = new TSurfaceLayerForm(this, BankFormHeight());
    UnfoldBankForm->Name = "UnfoldBankForm";
    UnfoldBankForm->SetVisible(false);
    UnfoldBankForm->SetParent(BankArea);
  }
  for (int slot = 1; slot <= kBankStrips; ++slot) {
    TChannelForm* f = nullptr;
    tConsoleList* channel = nullptr;
    if (slot == first) {
      auto* u = new TUnfoldChannelForm(UnfoldBankForm, nSurface);
      u->OnFold = [this] {
        const tBankLayoutRec& l = ConsoleLayout.Section(nSurface);
        SwitchBank(nSurface, l.CurrentRows[size_t(l.CurrentLayer < kLayers ? l.CurrentLayer : 0)]);
      };
      f = u;
      channel = multi;
    } else if (slot > first && slot <= first + members) {
      tChannel* member = multi->GetMultiMember(slot - first - 1);
      if (member && IsInputGroup(member->ID() >> 8)) {
        auto* input = new TInputChannelForm(UnfoldBankForm, nSurface);
        input->UnfoldedMulti = true;
        f = input;
      } else {
        // Output members and a buss's legs, each as one leg.
        f = CreateOutputStripForm(UnfoldBankForm, nSurface, member, true);
      }
      if (f) channel = member;
    }
    if (!f) f = new TBlankChannelForm(UnfoldBankForm, nSurface);
    f->nStrip = uint8_t(slot);
    f->LeftButtonTouch = (IniSettings.SurfacesUsingLeftButtonTouch >> nSurface) & 1;
    f->SetChannel(channel);
    f->SetBounds(StripLeft(slot), 0, TInputChannelForm::kWidth, BankFormHeight());
    f->SetParent(UnfoldBankForm);
    f->SetVisible(true);
    UnfoldStrips[size_t(slot - 1)] = f;
  }
  // The bank's assigned strip waits; the section goes dark until a strip
  // of the view takes it (the bank's strips behind the view must not).
  if (tChannelBankRec* bank = ChannelBanks ? ChannelBanks->CurrentBank(nSurface) : nullptr) {
    UnfoldPrevAssignedStrip = bank->AssignedStrip;
    bank->AssignedStrip = 0;
  }
  if (ChannelFormHooks.ClearSelectedChannelSection) ChannelFormHooks.ClearSelectedChannelSection(nSurface);
  InvalidateFaderPositions(nSurface, 11);
  for (int slot = 1; slot <= kBankStrips; ++slot) UnfoldStrips[size_t(slot - 1)]->AssignChannelFader(nSurface, slot);
  for (int slot = 1; slot <= kBankStrips; ++slot) UnfoldStrips[size_t(slot - 1)]->AssignChannelStrip(nSurface, slot);
  // The member on top takes the selected-channel section; the bank behind
  // the view keeps no assigned strip, so that none of its strips takes the
  // section back while the view is up.
  if (const int onTop = multi->DataRec.OnTopIndex; onTop < members && first + onTop < kBankStrips) {
    UnfoldStrips[size_t(first + onTop)]->AssignModules();
    if (tChannelBankRec* bank = ChannelBanks ? ChannelBanks->CurrentBank(nSurface) : nullptr) bank->AssignedStrip = 0;
  }
  UnfoldButton = Key;
  if (ActiveBankForm) ActiveBankForm->SetVisible(false);
  UnfoldBankForm->SetVisible(true);
  if (ChannelFormHooks.DisplayRowLCDs) ChannelFormHooks.DisplayRowLCDs(nSurface);
  if (nSurface >= 1 && nSurface < int(BridgeForms.size()) && BridgeForms[size_t(nSurface)])
    BridgeForms[size_t(nSurface)]->UnfoldChannels(multi);
  Invalidate();
}

void tSurfaceForm::FreeRetiredUnfoldStrips() {
  std::vector<TChannelForm*> strips;
  strips.swap(RetiredUnfoldStrips);
  for (TChannelForm* f : strips) delete f;
}

void tSurfaceForm::ClearUnfolded() {
  if (!UnfoldVisible()) return;
  UnfoldBankForm->SetVisible(false);
  if (ChannelFormHooks.ClearSelectedChannelSection) ChannelFormHooks.ClearSelectedChannelSection(nSurface);
  if (tChannelBankRec* bank = ChannelBanks ? ChannelBanks->CurrentBank(nSurface) : nullptr)
    bank->AssignedStrip = uint8_t(UnfoldPrevAssignedStrip);
  for (int slot = 1; slot <= kBankStrips; ++slot) {
    ClearSurfaceStrip(nSurface, slot);
    TChannelForm*& f = UnfoldStrips[size_t(slot - 1)];
    // The strip may be closing from its own FOLD key: it goes once that
    // key's handling is over.
    if (f) {
      f->SetChannel(nullptr);
      f->SetVisible(false);
      RetiredUnfoldStrips.push_back(f);
    }
    f = nullptr;
  }
  sys::PostMessage(Handle(), kFreeUnfoldStripsMessage, 0, 0);
  // The key goes off when its strip is still there: a strip freed while
  // the view was open (its channel went) left only the address behind.
  if (UnfoldButton)
    for (const auto& rows : BankForms)
      for (TSurfaceLayerForm* bank : rows)
        for (int i = 0; bank && i < bank->ControlCount(); ++i) {
          auto* m = dynamic_cast<TMultiChannelForm*>(bank->Controls(i));
          auto* b = dynamic_cast<TBussOutputChannelForm*>(bank->Controls(i));
          if ((m && m->MultiGroupFrame->UnfoldMultiButton == UnfoldButton) ||
              (b && b->OutputFrame && b->OutputFrame->UnfoldButton == UnfoldButton))
            UnfoldButton->SetValue(0);
        }
  UnfoldButton = nullptr;
  if (nSurface >= 1 && nSurface < int(BridgeForms.size()) && BridgeForms[size_t(nSurface)])
    BridgeForms[size_t(nSurface)]->ClearUnfolded();
}

void tSurfaceForm::AssignBankToSurface(const tChannelBankRec& Bank) {
  // Faders first, then the rest of each strip: a strip's switches may show
  // the fader's state.
  for (int s = 1; s <= kBankStrips; ++s)
    if (TChannelForm* f = Bank.ChannelForms[size_t(s - 1)]) f->AssignChannelFader(nSurface, s);
  for (int s = 1; s <= kBankStrips; ++s) {
    if (TChannelForm* f = Bank.ChannelForms[size_t(s - 1)])
      f->AssignChannelStrip(nSurface, s);
    else
      ClearSurfaceStrip(nSurface, s);
  }
  // Faders still touched take the touch on their new control.
  // The bank's assigned strip fills the selected-channel section; without
  // one the section goes dark.
  TChannelForm* assigned =
      Bank.AssignedStrip >= 1 && Bank.AssignedStrip <= kBankStrips ? Bank.ChannelForms[size_t(Bank.AssignedStrip - 1)] : nullptr;
  if (assigned && assigned->Channel)
    assigned->AssignModules();
  else
    ClearSelectedChannelSection(nSurface);
  const tSurfaceAssignRec& r = SurfaceAssignments[size_t(nSurface)];
  for (int fader = 0; fader < kBankStrips; ++fader)
    if (r.FaderTouched(fader))
      if (tIndicator32* c = r.Faders[size_t(fader)]) c->Touch(0, 0);
}

void tSurfaceForm::DisplayBankLCDs() {
  if (!ChannelBanks) return;
  const tBankLayoutRec& layout = ConsoleLayout.Section(nSurface);
  const int layer = layout.CurrentLayer < kLayers ? layout.CurrentLayer : 0;
  DisplayLayerKey();
  LastBankButtonAssigned = 0;
  for (int r = 1; r <= kRows; ++r) DisplayBankKey(r, layout.CurrentRows[size_t(layer)] == r, true, false);
}

void tSurfaceForm::DisplayLayerKey() {
  const tBankLayoutRec& layout = ConsoleLayout.Section(nSurface);
  const int layer = layout.CurrentLayer < kLayers ? layout.CurrentLayer : 0;
  LayerButton->SetCaption("Layer " + std::to_string(layer + 1));
  // The layer key's LED shows the layer unscaled.
  if (layer <= kMaxOperatorLayer)
    SendSurfaceLED(SurfacePort(nSurface), kLayerKeyLEDRow, kLayerKeyLEDBit, kLayerLEDStates[layer]);
}

void tSurfaceForm::UpdateBankLCDs(bool Active, bool Fast) {
  if (!ChannelBanks) return;
  const tBankLayoutRec& layout = ConsoleLayout.Section(nSurface);
  const int layer = layout.CurrentLayer < kLayers ? layout.CurrentLayer : 0;
  const int current = layout.CurrentRows[size_t(layer)];
  const int last = LastBankButtonAssigned;
  LastBankButtonAssigned = 0;
  // The layer key is one of the bank keys: it tells the layer the marked
  // row belongs to, and costs one LED frame.
  DisplayLayerKey();
  // The on-screen copies cost no link traffic: all of them follow, so a
  // bank made or renamed by the switch shows its name there too.
  for (int r = 1; r <= kRows; ++r) {
    const bool marked = Active && r == current;
    DisplayBankKey(r, marked, marked || r == last, Fast);
  }
}

void tSurfaceForm::DisplayBankKey(int Row, bool Marked, bool ToSurface, bool Immediate) {
  const tBankLayoutRec& layout = ConsoleLayout.Section(nSurface);
  const int layer = layout.CurrentLayer < kLayers ? layout.CurrentLayer : 0;
  const int bankIndex = layout.BankSlots[size_t(layer)][size_t(Row - 1)];
  const tChannelBankRec* bank = ChannelBanks->Bank(bankIndex);
  const bool valid = bank && bank->BankLocked != kBankCleared;
  // A graphic EQ's bands or a rack's row on the centre bay's faders: the
  // faders show no bank, so no key claims to be the current one.
  const bool faderPanel = nSurface == kCentreSurface && [] {
    const auto* geq = OpenPanels().Find<IGraphicEQFaders>();
    const auto* rack = OpenPanels().Find<IFennikRackFaders>();
    return (geq && geq->FadersAssigned()) || (rack && rack->FadersAssigned());
  }();
  const bool current = Marked && !faderPanel;
  if (current) LastBankButtonAssigned = Row;
  tKXButton32* key = BankButtons[size_t(Row - 1)];
  key->SetCaption(valid ? bank->Name : std::string());
  key->SetColor(current ? kCurrentBankColour : kBankKeyColour);
  if (!ToSurface || Row > RowsOnSurface()) return;
  const int port = SurfacePort(nSurface);
  const int lcd = kFirstRowKey + Row - 1;
  const gfx::TBitmap32& arrow = (ConsoleRec.LCDoptions & kThinBankArrowOption) ? LCDThinArrowImage : LCDArrowImage;
  const gfx::TBitmap32& mark = current ? arrow : LCDNoArrowImage;
  const int colour = current ? kCurrentBankLCDColour : valid ? LCDColourIndex(bank->LCDColour) : 0;
  if (valid && !ChannelBanks->BankEmpty(bankIndex))
    ShowLCDValueWithBitmap(port, lcd, bank->Name, &mark, bank->SubName, colour, 0, Immediate);
  else if (current)
    ShowLCDValueWithBitmap(port, lcd, "", &mark, "", kCurrentBankLCDColour, 0, Immediate);
  else
    BlankLCDKey(port, lcd);
}

int tSurfaceForm::RowsOnSurface() const {
  return nSurface == 3 ? SurfaceLayoutSettings.BankSlots - 1 : SurfaceLayoutSettings.BankSlots;
}

void tSurfaceForm::AssignBankKeys() {
  AssignSurfaceSwitch(nSurface, kLCDFunctionKey, LCDfunctionButton);
  AssignSurfaceSwitch(nSurface, kOptionKey, OptionButton);
  AssignSurfaceSwitch(nSurface, kFunction2Key, Function2Button);
  AssignSurfaceSwitch(nSurface, kRotaryResKey, RotaryResButton);
  AssignSurfaceSwitch(nSurface, kLayerKey, LayerButton);
  for (int r = 1; r <= kRows; ++r)
    AssignSurfaceSwitch(nSurface, kFirstRowKey + r - 1, r <= RowsOnSurface() ? BankButtons[size_t(r - 1)] : nullptr);
}

int tSurfaceForm::GetMaxLayer() const {
  if (!ChannelBanks) return 0;
  int layer = 0;
  for (int l = kMaxOperatorLayer; l >= 1 && layer == 0; --l)
    if (!ChannelBanks->LayerEmpty(nSurface, l)) layer = l;
  if (ChannelBanks->LayerFull(nSurface, layer) && layer < kMaxOperatorLayer) ++layer;
  return layer;
}

void tSurfaceForm::SwitchLayer(int Layer) {
  tBankLayoutRec& layout = ConsoleLayout.Section(nSurface);
  // The spill layer is left by ending the spill.
  if (layout.CurrentLayer == kSpillLayer) {
    ClearActiveSpill();
    return;
  }
  int target = Layer;
  if (Layer < 0) {
    const int top = GetMaxLayer();
    const uint8_t omitted = nSurface >= 1 && nSurface <= kSurfaceCount ? IniSettings.LayersOmitted[size_t(nSurface - 1)] : 0;
    target = layout.CurrentLayer;
    for (int l = layout.CurrentLayer + 1;; ++l) {
      if (l > top) l = 0;
      if (l == layout.CurrentLayer) break;
      if (!((omitted >> l) & 1)) {
        target = l;
        break;
      }
    }
  }
  if (target < 0 || target >= kLayers) return;
  layout.CurrentLayer = uint8_t(target);
  int row = layout.CurrentRows[size_t(target)];
  if (row == 0 || row == kNoRow) row = 1;
  SwitchSurfaceBank(nSurface, row, false);
  DisplayBankLCDs();
}

void tSurfaceForm::BankButtonTouch(int Key) {
  BankButtonPressed = Key;
  if (Key == 0) {
    RunSwitchLayer(nSurface, -1);
  } else {
    // A bay copying banks takes the press.
    if (BankPressRequired(nSurface, Key)) return;
    SwitchSurfaceBank(nSurface, Key, true);
  }
  BankButtonTimer.SetEnabled(false);
  BankButtonTimer.SetEnabled(true);
}

void tSurfaceForm::BankButtonRelease() {
  BankButtonPressed = -1;
  BankButtonTimer.SetEnabled(false);
}

void tSurfaceForm::BankButtonTimerEvent() {
  BankButtonTimer.SetEnabled(false);
  const int key = BankButtonPressed;
  if (key < 0) return;
  // A held key in all-aux mode takes the other bays' strips along.
  if (AllAuxButton->Value() != 0) {
    for (int s = 1; s <= kSurfaceCount; ++s)
      if (tSurfaceForm* f = SurfaceFormOf(s); f && s != nSurface) f->SendAllAuxSwitchToChannels(true);
    AssignAllAuxSwitch(true);
  }
  // The bays that follow a held key: on consoles with a centre bay of
  // their own, the two outer bays follow each other and the centre leads
  // nothing.
  const bool outerPair = ConsoleType == 19 || ConsoleType == 20 || ConsoleType == kTarsine5ConsoleType;
  if (outerPair && nSurface == 3) return;
  const int bays = outerPair || ConsoleType == 25 ? 2 : kSurfaceCount;
  for (int s = 1; s <= bays; ++s) {
    if (s == nSurface || !SurfaceFormOf(s)) continue;
    if (key == 0)
      RunSwitchLayer(s, -1);
    else
      SwitchSurfaceBank(s, key, true);
  }
}

void tSurfaceForm::SetAllAuxSwitch(bool On) {
  AllAuxButton->SetValue(On ? 1 : 0);
  if (On)
    AllAuxBays = uint8_t(AllAuxBays | 1u << nSurface);
  else
    AllAuxBays = uint8_t(AllAuxBays & ~(1u << nSurface));
}

void tSurfaceForm::AssignAllAuxSwitch(bool Flash) {
  tController* allAux = ControlRoomModule ? ControlRoomModule->AllAuxControl : nullptr;
  if (Flash) {
    AllAuxButton->Tag = reinterpret_cast<intptr_t>(allAux);
    AssignSurfaceSwitch(nSurface, kAllAuxKey, AllAuxButton);
  } else {
    UnassignSurfaceSwitch(nSurface, kAllAuxKey);
    AllAuxButton->Tag = 0;
    SendAllAuxSwitchToChannels(false);
  }
  SetAllAuxSwitch(Flash);
}

void tSurfaceForm::SendAllAuxSwitchToChannels(bool On) {
  constexpr uint32_t kSwitchMessage = 0x35u << 16 | uint32_t(kAllAuxKey);
  const tChannelBankRec* bank = ChannelBanks ? ChannelBanks->CurrentBank(nSurface) : nullptr;
  if (!bank) return;
  for (TChannelForm* f : bank->ChannelForms)
    if (auto* input = dynamic_cast<TInputChannelForm*>(f))
      sys::SendMessage(input->Handle(), sys::UM_SURFACE_INPUT, sys::WPARAM(kSwitchMessage), sys::LPARAM(On ? 1 << 16 : 0));
}

void tSurfaceForm::AllAuxButtonRelease() {
  // The centre's key stands for the bay it shows.
  tSurfaceForm* f = this;
  if (nSurface == kCentreSurface && (CentreFollow.Bay == 1 || CentreFollow.Bay == 2)) f = SurfaceFormOf(CentreFollow.Bay);
  if (f) f->BankButtonTimer.SetEnabled(false);
}

void tSurfaceForm::SwitchSurfaceLCDFunction(int Function) {
  // The centre bay carrying this bay's faders shows the same function.
  if (CentreFollow.Faders) {
    if (CentreFollow.Bay == nSurface && nSurface != kCentreSurface)
      if (tSurfaceForm* centre = SurfaceFormOf(kCentreSurface)) centre->SwitchLCDFunction(Function);
    if (nSurface == kCentreSurface && (CentreFollow.Bay == 1 || CentreFollow.Bay == 2))
      if (tSurfaceForm* followed = SurfaceFormOf(CentreFollow.Bay)) followed->SwitchLCDFunction(Function);
  }
  SwitchLCDFunction(Function);
}

bool tSurfaceForm::CheckGraphicEQ() {
  if (nSurface != kCentreSurface) return false;
  bool released = false;
  if (auto* geq = OpenPanels().Find<IGraphicEQFaders>(); geq && geq->FadersAssigned()) {
    geq->ReleaseFaders();
    released = true;
  }
  if (auto* rack = OpenPanels().Find<IFennikRackFaders>(); rack && rack->FadersAssigned()) {
    rack->ReleaseFaders();
    released = true;
  }
  return released;
}

void tSurfaceForm::SwitchLCDFunction(int Function) {
  if (!CheckLiveSecurity(nullptr, LCDFunctionLockClass(Function), nSurface)) return;
  // Faders a panel holds are let go first: the new function's keys and the
  // bank's channels take the faders back.
  if (CheckGraphicEQ()) RefreshBank();
  const int old = LCDFunction;
  // A swap is returned to only while no strip is chosen for one.
  if (RememberedLCDFunction(Function) && !(Function == 12 && ChosenStrip())) PrevLCDFunction = Function;
  LCDFunction = Function;
  if (Function == 6 || Function == 7) {
    const tBankLayoutRec& layout = ConsoleLayout.Section(nSurface);
    SavedBankLayer = layout.CurrentLayer;
    SavedBankRow = layout.CurrentLayer < kLayers ? layout.CurrentRows[size_t(layout.CurrentLayer)] : 0;
  }
  if (Function != 0) {
    if (LCDMenu) {
      LCDMenu->RestoreButtons();
      LCDMenu->Bar->SetVisible(false);
      closedLCDMenu_ = std::move(LCDMenu);
    }
    // A selection this bay made ends with its function.
    if (old == 4 && PendingStrips != 0) EndLCDFunction(nSurface);
    if (old == 12 && ChosenStrip()) {
      ChosenStripForm = nullptr;
      PrevLCDFunction = Function;
      EndLCDFunction(nSurface);
    }
    ApplyLCDFunctionToStrips(old);
  } else if (!LCDMenu) {
    ApplyLCDFunctionToStrips(old);
    LCDMenu = std::make_unique<tLCDMenu>(*this, nSurface);
    LCDMenu->CurrentLCDFunction = uint8_t(old);
    LCDMenu->DisplayButtons();
  }
  LCDfunctionButton->SetValue(Function == 0 ? 1 : 0);
}

void tSurfaceForm::ApplyLCDFunctionToStrips(int OldFunction) {
  const int last = nSurface == kCentreSurface ? kBankStrips + 1 : kBankStrips;
  const tSurfaceAssignRec* r = SurfaceRecord(nSurface);
  if (!r) return;
  for (int strip = 1; strip <= last; ++strip) {
    UnassignSurfaceSwitch(nSurface, StripLCDKey(strip));
    if (TChannelForm* f = r->StripForms[size_t(strip - 1)]) {
      f->AssignChannelLCD(nSurface, strip);
      // Leaving the join ends the join of the joining group shown here.
      if (OldFunction == kJoinCGFunction && LCDFunction != kJoinCGFunction && JoiningControlGroup < kControlGroupCount)
        if (tControlGroup* cg = ControlGroupTable[JoiningControlGroup]; cg && cg->JoinControl && f->Channel &&
                                                                        f->Channel == cg->Parent)
          cg->JoinControl->SetFromSurface(false, 0);
    } else {
      tSurfaceAssignRec* w = SurfaceRecord(nSurface);
      const int key = StripLCDKey(strip);
      if (key >= 0 && key < kSurfaceColourKeys) w->LCDColourOff[size_t(key)] = w->LCDColourOn[size_t(key)] = 0;
      ClearLCDKey(nSurface, key);
    }
  }
}

void tSurfaceForm::PostStripBankCommand(int Sub, int Strip) {
  sys::PostMessage(Handle(), kStripBankCommandMessage, sys::WPARAM(Sub << 8 | Strip), sys::LPARAM(SurfaceCurrentSlot(nSurface)));
}

void tSurfaceForm::PostLCDFunctionKey(int Strip, int Function, bool On) {
  sys::PostMessage(Handle(), kLCDFunctionKeyMessage, sys::WPARAM(Function << 16 | (On ? 1 : 0) << 8 | Strip), 0);
}

void tSurfaceForm::LCDfunctionButtonChange() {
  SwitchSurfaceLCDFunction(LCDFunction != 0 ? 0 : PrevLCDFunction);
}

void tSurfaceForm::RefreshBank() {
  if (!ChannelBanks) return;
  const tBankLayoutRec& layout = ConsoleLayout.Section(nSurface);
  const int layer = layout.CurrentLayer < kLayers ? layout.CurrentLayer : 0;
  SwitchBank(nSurface, layout.CurrentRows[size_t(layer)]);
}

void tSurfaceForm::RecallLayout(const tConsoleLayoutRec& Layout) {
  const tBankLayoutRec& recalled = Layout.Section(nSurface);
  tBankLayoutRec& own = ConsoleLayout.Section(nSurface);
  // A stored layer the layout cannot hold recalls nothing.
  if (recalled.CurrentLayer >= kLayers || own.CurrentLayer >= kLayers) return;
  if (recalled.CurrentLayer == own.CurrentLayer &&
      recalled.CurrentRows[recalled.CurrentLayer] == own.CurrentRows[own.CurrentLayer])
    return;
  const bool layerChanged = recalled.CurrentLayer != own.CurrentLayer;
  own.CurrentLayer = recalled.CurrentLayer;
  for (size_t l = 0; l < own.CurrentRows.size(); ++l)
    own.CurrentRows[l] = recalled.CurrentRows[l] == kNoRow ? 1 : recalled.CurrentRows[l];
  if (layerChanged) DisplayBankLCDs();
  SwitchBank(nSurface, own.CurrentRows[own.CurrentLayer]);
}

void tSurfaceForm::ChannelControllerChange(tController*) {
  // Working on the strips keeps the 2nd function on.
  if (Function2CancelTimeCount > 0) Function2CancelTimeCount = kFunction2CancelCount;
}

std::vector<TChannelForm*> tSurfaceForm::BankStripForms() const {
  std::vector<TChannelForm*> forms;
  // The unfold view's strips stand on the surface while it is open.
  if (UnfoldVisible()) return {UnfoldStrips.begin(), UnfoldStrips.end()};
  const tChannelBankRec* bank = ChannelBanks ? ChannelBanks->CurrentBank(nSurface) : nullptr;
  if (bank) forms.assign(bank->ChannelForms.begin(), bank->ChannelForms.end());
  return forms;
}

namespace {

bool Under(const ui::TControl* c, int x, int y) {
  const ui::TPoint o = c->IsWinControl() ? c->FormOrigin()
                       : c->Parent()     ? c->Parent()->FormOrigin()
                                         : ui::TPoint{};
  const int l = c->IsWinControl() ? o.X : o.X + c->Left(), t = c->IsWinControl() ? o.Y : o.Y + c->Top();
  return x >= l && x < l + c->Width() && y >= t && y < t + c->Height();
}

// The form that takes a touch at a point of the bay: the topmost shown
// window under it. A panel standing over the strips is that window, so its
// keys are not reached through the strip below; in a bank's container the
// strip under the point takes it. A side-bar key, or nothing, leaves the
// touch to the bay itself (null).
ui::TCustomForm* TouchedForm(const ui::TWinControl* In, int x, int y) {
  for (int i = In->ControlCount() - 1; i >= 0; --i) {
    ui::TControl* c = In->Controls(i);
    // A mode badge shows over the strips without taking their touches.
    if (!c->Visible() || c->InputTransparent || !Under(c, x, y)) continue;
    // A drawn control hidden on its own takes nothing.
    if (auto* d = dynamic_cast<tIndicator32*>(c); d && (!d->IsVisible() || !d->Enabled())) continue;
    if (dynamic_cast<TSurfaceLayerForm*>(c)) {
      auto* bank = static_cast<ui::TWinControl*>(c);
      for (int k = bank->ControlCount() - 1; k >= 0; --k) {
        auto* strip = dynamic_cast<TChannelForm*>(bank->Controls(k));
        if (strip && strip->Visible() && Under(strip, x, y)) return strip;
      }
      return nullptr;
    }
    if (auto* form = dynamic_cast<ui::TCustomForm*>(c)) return form;
    // The bank area holds the banks' containers and the panels over them.
    if (c->IsTouchContainer()) return TouchedForm(static_cast<ui::TWinControl*>(c), x, y);
    return nullptr;
  }
  return nullptr;
}

// Whether the form still stands inside the bay (it may have closed during
// the touch): found by address only, never read.
bool HoldsForm(const ui::TWinControl* In, const ui::TControl* Form) {
  for (int i = 0; i < In->ControlCount(); ++i) {
    const ui::TControl* c = In->Controls(i);
    if (c == Form) return true;
    if (c->IsWinControl() && HoldsForm(static_cast<const ui::TWinControl*>(c), Form)) return true;
  }
  return false;
}

}  // namespace

void tSurfaceForm::WndProc(sys::TMessage& msg) {
  if (msg.Msg == kStripBankCommandMessage) {
    // Value: the strip for Unassign Fader and Move Faders.
    if (CommandList)
      CommandList->Execute(cmdBankSwitch, uint16_t(msg.WParam >> 8), int32_t(msg.LParam), int32_t(msg.WParam & 0xFF), true);
    return;
  }
  if (msg.Msg == kFreeUnfoldStripsMessage) {
    FreeRetiredUnfoldStrips();
    return;
  }
  if (msg.Msg == kLCDFunctionKeyMessage) {
    LCDFunctionKey(nSurface, int(msg.WParam & 0xFF), int(msg.WParam >> 16), (msg.WParam >> 8) & 1);
    return;
  }
  if (msg.Msg != ui::UM_TOUCHSCREEN) {
    ui::TForm::WndProc(msg);
    return;
  }
  const int state = int(msg.WParam & 0xFF);
  const int x = int16_t(msg.LParam & 0xFFFF), y = int16_t((msg.LParam >> 16) & 0xFFFF);
  // Below the touch screen there is nothing to touch, except in a window.
  if (state == ui::tsTouch && y >= kScreenHeight && !Windowed()) return;
  // The windows inside measure from the outermost form's surface.
  const ui::TPoint self = Parent() ? FormOrigin() : ui::TPoint{};
  if (state == ui::tsTouch) LastTouched = TouchedForm(this, x + self.X, y + self.Y);
  ui::TCustomForm* target = LastTouched;
  // A strip or panel that closed during the touch takes no more of it.
  if (target && !HoldsForm(this, target)) target = nullptr;
  if (state == ui::tsRelease || !target) LastTouched = nullptr;
  if (!target) {
    ui::TForm::WndProc(msg);
    return;
  }
  const ui::TPoint o = target->FormOrigin();
  sys::TMessage m{msg.Msg, msg.WParam, ui::TouchPoint(x + self.X - o.X, y + self.Y - o.Y), 0};
  target->WndProc(m);
  msg.Result = m.Result;
}

void SwitchSurfaceBank(int Surface, int Row, bool PassOn) {
  const int layer = ConsoleLayout.Section(Surface).CurrentLayer;
  if (CommandList) CommandList->Execute(cmdBankSwitch, subBankSwitch, BankSlotIndex(Surface, layer, Row), 0, PassOn);
}

// --- bank strips ------------------------------------------------------------------------

bool OptionAllLatched() {
  for (int s = 1; s <= kSurfaceCount; ++s)
    if (Latched(OptionLatches, s)) {
      const tSurfaceForm* f = SurfaceFormOf(s);
      if (!f || !f->OptionHeldOn) return true;
    }
  return false;
}

tSurfaceForm* SurfaceFormOf(int Surface) {
  if (Surface < 1 || Surface >= kMaxScreenForms) return nullptr;
  return dynamic_cast<tSurfaceForm*>(ScreenForms[size_t(Surface)]);
}

void CreateBankStripForms(int Surface, int Layer, int Row, int Strip) {
  tSurfaceForm* form = SurfaceFormOf(Surface);
  if (!ChannelBanks || !form || Strip < 1 || Strip > kBankStrips) return;
  if (Layer < 0 || Layer >= kLayoutLayers || Row < 1 || Row > kLayoutSlots) return;
  tChannelBankRec* bank =
      ChannelBanks->Bank(ConsoleLayout.Section(Surface).BankSlots[size_t(Layer)][size_t(Row - 1)]);
  if (!bank) return;
  TSurfaceLayerForm* container = form->CreateBankForm(Layer, Row);
  uint16_t& id = bank->ChannelIDs[size_t(Strip - 1)];
  tChannel* channel = id && TheConsole ? TheConsole->FindChannelID(id) : nullptr;
  if (!channel) id = 0;
  TChannelForm* strip = nullptr;
  if (channel && (channel->ID() >> 8) == cgInputs1) {
    strip = new TInputChannelForm(container, Surface);
  } else if (channel && (channel->ID() >> 8) == cgControlGroups) {
    strip = CreateCGChannelForm(container, Surface);
  } else if (channel && (channel->ID() >> 8) == cgMultis) {
    strip = CreateMultiChannelForm(container, Surface);
  } else if (TChannelForm* output = CreateOutputStripForm(container, Surface, channel)) {
    // Aux, group and matrix outputs: the aux strip where the buss's fader
    // allows talk, else the matrix strip, at the buss's width.
    strip = output;
  } else {
    // A blank strip: no channel, or a channel kind without a strip screen
    // of its own.
    strip = new TBlankChannelForm(container, Surface);
  }
  strip->nStrip = uint8_t(Strip);
  strip->LeftButtonTouch = (IniSettings.SurfacesUsingLeftButtonTouch >> Surface) & 1;
  bank->ChannelForms[size_t(Strip - 1)] = strip;
  strip->SetChannel(channel);
  // The strip shows the processing view its bank keeps.
  if (bank->ChannelViewOptions[size_t(Strip - 1)] & kViewVorneOption) {
    strip->ViewingVorne = true;
    strip->DisplayVorneProcessing(true);
  }
  strip->SetBounds(StripLeft(Strip), 0, TInputChannelForm::kWidth, form->BankFormHeight());
  strip->SetParent(container);
  strip->SetVisible(true);
}

// --- where a channel sits ---------------------------------------------------------------

bool FindChannelOnSurface(const tChannel* Channel, tSurfaceLocation& Where) {
  if (!Channel || !ChannelBanks) return false;
  const uint16_t id = Channel->ID();
  for (int layer = 0; layer <= kMaxOperatorLayer; ++layer)
    for (int row = 1; row <= kLayoutSlots; ++row)
      for (int bay = 1; bay <= kSurfaceCount; ++bay) {
        const tChannelBankRec* bank =
            ChannelBanks->Bank(ConsoleLayout.Section(bay).BankSlots[size_t(layer)][size_t(row - 1)]);
        if (!bank || bank->BankLocked == kBankCleared) continue;
        for (int strip = 1; strip <= kBankStrips; ++strip)
          if (bank->ChannelIDs[size_t(strip - 1)] == id) {
            Where = {bay, layer, row, strip};
            return true;
          }
      }
  return false;
}

std::string FormatChannelLocation(const tChannel* Channel) {
  constexpr size_t kLocationLength = 31;
  if (!Channel) return {};
  std::string text;
  tSurfaceLocation at;
  if (FindChannelOnSurface(Channel, at)) {
    // One console type has no bays of its own to name.
    static constexpr const char* kBayNames[4] = {"", "L: ", "R: ", "C: "};
    if (ConsoleType != 18) text = kBayNames[at.Surface];
    text += "L" + std::to_string(at.Layer + 1) + " B" + std::to_string(at.Row);
  } else if (const tChannel* multi = Channel->DataRec.MultiChannelID != 0 ? Channel->GetMainChannel() : nullptr) {
    text = "(" + multi->Title() + ")";
  } else if (Channel->ChannelGroup() != cgSolo) {
    text = "unassigned";
  }
  if (text.size() > kLocationLength) text.resize(kLocationLength);
  return text;
}

void BringChannelToSurface(tChannel* Channel) {
  if (!Channel || !ChannelBanks) return;
  tSurfaceLocation at;
  tChannel* shown = Channel;
  if (!FindChannelOnSurface(shown, at)) {
    shown = Channel->GetMainChannel();
    if (!shown || !FindChannelOnSurface(shown, at)) return;
  }
  tSurfaceForm* form = SurfaceFormOf(at.Surface);
  if (!form) return;
  const tBankLayoutRec& layout = ConsoleLayout.Section(at.Surface);
  if (layout.CurrentLayer == at.Layer) {
    if (layout.CurrentRows[size_t(at.Layer)] != at.Row) SwitchSurfaceBank(at.Surface, at.Row, true);
  } else {
    RunSwitchLayer(at.Surface, at.Layer);
    // A bay on the spill layer stays there until the spill ends.
    if (layout.CurrentLayer != at.Layer) return;
    SwitchSurfaceBank(at.Surface, at.Row, true);
    form->DisplayBankLCDs();
  }
  if (auto* list = OpenPanels().Find<IChannelListPanel>()) list->SwitchEditing(false);
  // The strip becomes the bank's selected strip.
  tChannelBankRec* bank = ChannelBanks->CurrentBank(at.Surface);
  if (!bank) return;
  if (bank->AssignedStrip != at.Strip && bank->AssignedStrip >= 1 && bank->AssignedStrip <= kBankStrips)
    if (TChannelForm* old = bank->ChannelForms[size_t(bank->AssignedStrip - 1)]) old->SwitchAssignHighlight(false);
  bank->AssignedStrip = uint8_t(at.Strip);
  if (TChannelForm* strip = bank->ChannelForms[size_t(at.Strip - 1)]) strip->SwitchAssignHighlight(true);
  if (TheConsole) TheConsole->SetLastAssignedChannel(shown, at.Surface);
}

// --- mouse wheel as touch-turn -----------------------------------------------------------

int WheelTouchTurnStep(int WheelDelta) { return WheelDelta > 0 ? 1 : WheelDelta < 0 ? -1 : 0; }

bool TurnTouchTurnTargetByWheel(int WheelDelta) {
  tIndicator32* target = TouchTurnTarget();
  const int step = WheelTouchTurnStep(WheelDelta);
  if (!target || step == 0) return false;
  const int value = std::clamp(target->Value() + step, 0, 255);
  if (value != target->Value()) target->SetValue(value);
  if (target->OnChange) target->OnChange(target);
  return true;
}

bool TurnTouchTurnLabel(int Step) {
  auto* label = dynamic_cast<tKXLabel32*>(TouchTurnTarget());
  if (!label || Step == 0) return false;
  const int lo = int(std::min(label->CurveMin(), label->CurveMax()));
  const int hi = int(std::max(label->CurveMin(), label->CurveMax()));
  const int value = hi > lo ? std::clamp(label->Value() + Step, lo, hi) : label->Value() + Step;
  if (value != label->Value()) label->SetValue(value);
  return true;
}

bool tSurfaceForm::MouseWheelHandler(ui::TShiftState Shift, int WheelDelta, int X, int Y) {
  if (IniSettings.MouseWheelTouchTurn && TouchTurnTarget()) return TurnTouchTurnTargetByWheel(WheelDelta);
  return ui::TForm::MouseWheelHandler(Shift, WheelDelta, X, Y);
}

// --- start-up ---------------------------------------------------------------------------

namespace {
// Every bay's shown bank binds its strips' faders again.
void ReassignBankFaders() {
  if (!ChannelBanks) return;
  for (int s = 1; s <= kSurfaceCount; ++s)
    if (SurfaceFormOf(s))
      if (tChannelBankRec* bank = ChannelBanks->CurrentBank(s))
        for (int k = 1; k <= kBankStrips; ++k)
          if (TChannelForm* f = bank->ChannelForms[size_t(k - 1)]) f->AssignChannelFader(s, k);
}
}  // namespace

void InstallSurfaceForms() {
  InstallSurfaceAssign();
  RegisterSurfaceCommands();
  // The strip select keys step onto a multi's strip only while it shows a
  // member's sections.
  ModelScreenHooks.ShowsMultiMembers = [](TChannelForm* Form) {
    const auto* multi = Form ? dynamic_cast<const tChannel*>(Form->Channel) : nullptr;
    return multi && multi->ChannelGroup() == cgMultis && multi->DataRec.MultiModulesOnTop != 0;
  };
  // The bays' OPTION and 2nd FUNCTION modes, and the OPTION key held down
  // (the surface's switch 108 drives the same key).
  ChannelFormHooks.OptionActive = [](int Screen) { return Latched(OptionLatches, Screen); };
  ChannelFormHooks.Function2Active = [](int Screen) { return Latched(Function2Latches, Screen); };
  ChannelFormHooks.OptionKeyHeld = [](int Screen) {
    tSurfaceForm* f = SurfaceFormOf(Screen);
    return f && f->OptionButton && f->OptionButton->TouchCount != 0;
  };
  ChannelFormHooks.OptionAllLatched = [] { return OptionAllLatched(); };
  ModelSurfaceHooks.OptionCopies = [] { return OptionAllLatched(); };
  // What the strips ask of the bay they stand on.
  ChannelFormHooks.SurfaceStripForms = [](int Screen) {
    tSurfaceForm* f = SurfaceFormOf(Screen);
    return f ? f->BankStripForms() : std::vector<TChannelForm*>();
  };
  ChannelFormHooks.LinkedSurface = [](int Screen) {
    const int other = LinkedSurfaces.Other(Screen);
    return other >= 1 && SurfaceFormOf(other) ? other : -1;
  };
  ChannelFormHooks.SetTouchTurnControl = [](int, tIndicator32* Control, tIndicator32* Switch) {
    SetTouchTurnControl(Control, Control ? Switch : nullptr, nullptr);
  };
  ChannelFormHooks.TouchTurnTarget = [](int) { return TouchTurnTarget(); };
  ChannelFormHooks.SetStripProcessingView = [](int Surface, int Strip, bool Vorne) {
    if (CommandList && Surface >= 1 && Surface < kMaxScreenForms)
      CommandList->Execute(cmdBankSwitch, kProcessingViewSub, SurfaceCurrentSlot(Surface),
                           int32_t(uint32_t(Strip) << 16 | (Vorne ? 1u : 0u)), true);
  };
  ChannelFormHooks.UnfoldChannels = [](TChannelForm& Strip, tIndicator32* Key) {
    if (tSurfaceForm* f = SurfaceFormOf(Strip.Screen)) f->UnfoldChannels(Key, &Strip);
  };
  ChannelFormHooks.StripBankCommand = [](int Screen, int Sub, int Strip) {
    if (tSurfaceForm* f = SurfaceFormOf(Screen)) f->PostStripBankCommand(Sub, Strip);
  };
  // The strips' LCD keys.
  ChannelFormHooks.LCDFunction = [](int Surface) { return SurfaceLCDFunction(Surface); };
  ChannelFormHooks.PrevLCDFunction = [](int Surface) {
    const tSurfaceForm* f = SurfaceFormOf(Surface == 0 ? kCentreSurface : Surface);
    return f ? f->PrevLCDFunction : 1;
  };
  ChannelFormHooks.GetLCDButtonText = [](tController* Control) { return GetLCDButtonText(Control); };
  ChannelFormHooks.LCDFunctionKey = [](int Screen, int Strip, int Function, bool On) {
    if (tSurfaceForm* f = SurfaceFormOf(Screen)) f->PostLCDFunctionKey(Strip, Function, On);
  };
  ChannelFormHooks.StripChosen = [](TChannelForm& Form, int Function) {
    if (Function == 4) return ((PendingStrips >> Form.nStrip) & 1) != 0;
    return Function == 12 && ChosenStrip() == &Form;
  };
  SurfaceLayerHooks.DisplayStripLCDValue = [](int Surface, int Key, tController* Control) {
    DisplayStripLCDValue(Surface, Key, Control);
  };
  SurfaceLayerHooks.TurnTouchTurnLabel = [](int Step) { return TurnTouchTurnLabel(Step); };
  SurfaceLayerHooks.ReassignChannelFaders = [] { ReassignBankFaders(); };
  SurfaceLayerHooks.DisabledControlChanged = [](int Bit, bool Disabled) {
    enum : int { kJoystickBit = 2, kHardMuteBit = 3, kAltInputBit = 4, kMonoStereoBit = 5 };
    for (int s = 1; s <= kSurfaceCount; ++s) {
      switch (Bit) {
        case kJoystickBit:
          if (Disabled) {
            AssignSurfaceJoystick(s, nullptr);
            break;
          }
          // Given back: the assigned input strip takes it again.
          if (SurfaceFormOf(s) && ChannelBanks)
            if (tChannelBankRec* bank = ChannelBanks->CurrentBank(s);
                bank && bank->AssignedStrip >= 1 && bank->AssignedStrip <= kBankStrips)
              if (auto* input = dynamic_cast<TInputChannelForm*>(bank->ChannelForms[size_t(bank->AssignedStrip - 1)]);
                  input && input->Channel)
                input->AssignChannelJoystick(s);
          break;
        case kHardMuteBit:
        case kAltInputBit: {
          if (!SurfaceFormOf(s) || !ChannelBanks) break;
          tChannelBankRec* bank = ChannelBanks->CurrentBank(s);
          if (!bank) break;
          const int at = bank->AssignedStrip;
          if (at >= 1 && at <= kBankStrips)
            if (TChannelForm* f = bank->ChannelForms[size_t(at - 1)]; f && f->Channel) f->AssignModules();
          if (Bit == kHardMuteBit)
            for (int k = 1; k <= kBankStrips; ++k)
              if (TChannelForm* f = bank->ChannelForms[size_t(k - 1)]) f->AssignChannelMute(s, k);
          break;
        }
        case kMonoStereoBit:
          // An input's setup screen would otherwise keep a width switch the
          // operator may no longer use.
          if (TChannelForm* setup = ScreenPanel(s, tStripPanel::Setup))
            if (setup->Channel && IsInputGroup(setup->Channel->ChannelID() >> 8))
              CloseScreenPanel(s, tStripPanel::Setup);
          break;
        default:
          break;
      }
    }
  };
  SurfaceLayerHooks.ApplyMouseWheelTouchTurn = [](bool On) {
    // The centre bay's strips always use the touch turn.
    if (ChannelBanks)
      for (int b = 0; b < ChannelBanks->Count(); ++b)
        if (tChannelBankRec* bank = ChannelBanks->Bank(b))
          for (TChannelForm* f : bank->ChannelForms)
            if (f && f->Screen != kCentreSurface) f->UsesTouchTurn = On;
    // The last bay keeps its own, as above; the others let go of what their
    // strips bound and bind it again by the new rule.
    for (int s = 1; s < kSurfaceCount; ++s) {
      tSurfaceForm* f = SurfaceFormOf(s);
      if (!f) continue;
      ClearSelectedChannelSection(s);
      for (int k = 1; k <= kBankStrips; ++k) ClearStripRowControls(s, k);
      if (TEQExpandedForm* eq = EQPanelOfScreen(s)) eq->UsesTouchTurn = On;
      if (const uint8_t slot = SelectedBankSlot(s); slot >= 1 && slot <= tSurfaceForm::kRows) f->SwitchBank(s, slot);
    }
  };
  ChannelFormHooks.SetAllAuxSwitch = [](int Screen, bool On) {
    if (tSurfaceForm* f = SurfaceFormOf(Screen)) f->SetAllAuxSwitch(On);
  };
  ChannelFormHooks.ChannelControllerChange = [](int Screen, tController* Control) {
    if (tSurfaceForm* f = SurfaceFormOf(Screen)) f->ChannelControllerChange(Control);
  };
  SurfaceLayerHooks.CreateBankStripForms = [](int Surface, int Layer, int Row, int Strip) {
    CreateBankStripForms(Surface, Layer, Row, Strip);
  };
  SurfaceLayerHooks.CreateSurfaceForm = [](int Surface) -> ui::TCustomForm* {
    return new tSurfaceForm(ScreenForms[0], Surface);
  };
  SurfaceLayerHooks.SwitchLayer = [](int Surface, int Layer) {
    if (tSurfaceForm* f = SurfaceFormOf(Surface)) f->SwitchLayer(Layer);
  };
  // Output to a bay's port was dropped: all it shows goes out again.
  SurfaceLayerHooks.RefreshSurfaceBank = [](int Port) {
    // A bay's bank sends its faders again itself.
    tSurfaceForm* bay = SurfaceFormOf(Port);
    ResendSurfaceOutput(Port, !bay);
    if (tSurfaceForm* f = bay) {
      f->DisplayBankLCDs();
      f->RefreshBank();
    }
  };
  SurfaceLayerHooks.CloseSession = [] {
    for (int s = 1; s <= kSurfaceCount; ++s)
      if (tSurfaceForm* f = SurfaceFormOf(s)) f->LCDMenu.reset();
    ClearLCDFunctionSelection();
    ClearActiveSpill();
    for (int s = 0; s <= kSurfaceCount; ++s) ClearSurfaceAssignments(s);
  };
  SurfaceLayerHooks.ResetSurfaces = [] {
    ResetSurfaceOutput();
    for (int s = 1; s <= kSurfaceCount; ++s)
      if (tSurfaceForm* f = SurfaceFormOf(s)) {
        f->DisplayBankLCDs();
        f->AssignBankKeys();
        f->RefreshBank();
        SendSurfaceMessageD(SurfacePort(s), '9');
      }
    SendSurfaceMessageD(0, '9');
    for (int port = 0; port <= kSurfaceCount; ++port) {
      SendSurfaceMessage(port, std::string{char(smSectionCommand), 'E', '\0'});
      SendSurfaceMessage(port, std::string{char(smSectionCommand), 'E', '\1'});
    }
  };
  // A cue's layout, and a channel's place, for the snapshots and the lists.
  ModelSurfaceHooks.RecallLayout = [](const tConsoleLayoutRec& Layout) {
    for (int s = 1; s <= kSurfaceCount; ++s)
      if (tSurfaceForm* f = SurfaceFormOf(s)) f->RecallLayout(Layout);
  };
  ModelSurfaceHooks.ClearActiveSpill = [] { ClearActiveSpill(); };
  // The spilled control group's members changed: it spills again, here
  // only (each peer sees its own change).
  SurfaceLayerHooks.ControllerChanged = [](tController* Control) {
    const int spilled = Spiller().CGSpilled();
    if (spilled < 0 || spilled >= kControlGroupCount || !CommandList) return;
    const tControlGroup* g = ControlGroupTable[size_t(spilled)];
    if (!g || Control != g->MembersTallyControl) return;
    CommandList->Execute(cmdSpillControlGroup, 0, spilled + 1, 0, false);
    CommandList->Execute(cmdSpillControlGroup, 0, spilled + 1, 1, false);
  };
  ModelSurfaceHooks.FormatChannelLocation = [](const tChannel* Channel) { return FormatChannelLocation(Channel); };
  ModelSurfaceHooks.BringChannelToSurface = [](tChannel* Channel) { BringChannelToSurface(Channel); };
  ModelSurfaceHooks.ReassignStripFaders = [] { ReassignBankFaders(); };
  RegisterFaderBankCommands();
  InstallLCDFunctions();
  // The end of a console build: every bay takes its keys and its selected
  // bank.
  SurfaceLayerHooks.FinishConsoleStart = [] {
    for (int s = 1; s <= kSurfaceCount; ++s) {
      tSurfaceForm* f = SurfaceFormOf(s);
      if (!f) continue;
      f->InitialAssignment();
      f->DisplayBankLCDs();
      f->SwitchBank(s, SelectedBankSlot(s));
    }
  };
}
