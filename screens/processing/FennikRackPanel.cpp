#include "screens/processing/FennikRackPanel.h"

#include <cmath>

#include "console/ConfirmForms.h"
#include "console/MainFormHooks.h"
#include "console/SessionLoad.h"
#include "console/sessions/ConsoleOptions.h"
#include "console/MasterForm.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/FennikRackTypes.h"
#include "core/model/Group.h"
#include "core/model/ModuleTypes.h"
#include "core/modules/FennikRackModule.h"
#include "screens/processing/FennikRackCommands.h"
#include "ui/kit/ButtonList.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/NewControl.h"

TFennikRackForm* FennikRackForm = nullptr;

namespace {

constexpr uint16_t kRackViewMacroGroup = 203;
constexpr int kScreenBottom = 768;

tGroup* RackGroup() { return TheConsole ? tConsole::FindGroup(cgFennikRack) : nullptr; }

tFennikRackModule* ShownRackModule() {
  tChannel* c = FennikRackForm ? FennikRackForm->Channel : nullptr;
  return c ? dynamic_cast<tFennikRackModule*>(c->FindModule(mtFennikRack, 0)) : nullptr;
}

tController* ListenDestController(tChannel* c) {
  auto* m = c ? dynamic_cast<tFennikRackModule*>(c->FindModule(mtFennikRack, 0)) : nullptr;
  return m ? m->FindController(0, fr::ListenDest) : nullptr;
}

void FollowController(tKXButton32* Tally, tController* c, bool Add) {
  if (!c) return;
  if (Add) {
    Tally->Tag = reinterpret_cast<intptr_t>(c);
    c->Tallys.AddObject(Tally);
  } else {
    c->Tallys.RemoveObject(Tally);
    Tally->Tag = 0;
  }
}

void PassOn(uint16_t SubID, int32_t Index, int32_t Value) {
  if (NetworkLayerHooks.SendPanelCommand)
    NetworkLayerHooks.SendPanelCommand(fennikcmd::kGroup, SubID, Index, Value, false);
}

}  // namespace

TFennikRackForm::TFennikRackForm(ui::TComponent* Owner)
    : TTouchForm(Owner, "FennikRackForm", 0, kScreenBottom - kHeight, kWidth, kHeight) {
  SetTitle("Fennik Rack");
  ButtonListFrame = new TButtonListFrame(this);
  ButtonListFrame->Name = "ButtonListFrame";
  ButtonListFrame->SetParent(this);
  ButtonListFrame->SetBounds(kListLeft, kListTop, kListWidth,
                             TButtonListFrame::kDesignedButtons * TButtonListFrame::kButtonPitch);
  TypeNameLabel = new tKXLabel32(this);
  TypeNameLabel->Name = "TypeNameLabel";
  TypeNameLabel->SetParent(this);
  TypeNameLabel->SetBounds(kListLeft + kListWidth + 8, kListTop, 160, 22);
  TypeNameLabel->SetAlignment(ui::TAlignment::taCenter);

  const int left = kListLeft + kListWidth + 8;
  NewPanelCaption(this, "ListenDestLabel", "Listen Destination", left, 60, 200, gfx::clWhite);
  DestructiveListenButton = NewKey(this, "DestructiveListenButton", "Destructive", left, 78, 76, 26, true);
  Solo1ListenButton = NewKey(this, "Solo1ListenButton", "Solo 1", left + 80, 78, 62, 26, true);
  Solo2ListenButton = NewKey(this, "Solo2ListenButton", "Solo 2", left + 146, 78, 62, 26, true);
  DestructiveListenButton->OnChange = [this](ui::TObject*) { DestructiveListenButtonChange(); };
  Solo1ListenButton->OnChange = [this](ui::TObject*) { SoloListenButtonChange(Solo1ListenButton); };
  Solo2ListenButton->OnChange = [this](ui::TObject*) { SoloListenButtonChange(Solo2ListenButton); };
  ListenDestTallyButton = NewKey(this, "ListenDestTallyButton", "", left, 78, 10, 10, false);
  ListenDestTallyButton->SetCurveMax(3);
  ListenDestTallyButton->SetVisible(false);
  ListenDestTallyButton->OnValueChange = [this](ui::TObject*) { ListenDestTallyButtonValueChange(); };

  NewPanelCaption(this, "TouchAssignLabel", "touch assigns:", left, 114, 200, gfx::clWhite);
  AssignFadersButton = NewKey(this, "AssignFadersButton", "faders", left, 132, 76, 26, true);
  AssignTouchTurnButton = NewKey(this, "AssignTouchTurnButton", "touch_turn", left + 80, 132, 90, 26, true);
  AssignFadersButton->OnChange = [this](ui::TObject*) { TouchAssignButtonChange(AssignFadersButton); };
  AssignTouchTurnButton->OnChange = [this](ui::TObject*) { TouchAssignButtonChange(AssignTouchTurnButton); };
}

TFennikRackForm::~TFennikRackForm() {
  FollowController(ListenDestTallyButton, ListenDestController(Channel), false);
  if (FennikRackForm == this) FennikRackForm = nullptr;
}

std::string TFennikRackForm::ListCaption(const tChannel& Channel) {
  return std::to_string(Channel.DataRec.nLogicalChannel) + ". " + Channel.Title();
}

void TFennikRackForm::FormCreate() {
  TTouchForm::FormCreate();
  tGroup* g = RackGroup();
  if (!g || g->Count() == 0) {
    ShowInformation("No FennikRack Processors found", 0);
    return;
  }
  for (int i = 0; i < g->Count(); ++i)
    if (tChannel* c = g->Channel(i)) ButtonListFrame->AddToList(ListCaption(*c), i + 1);
  ButtonListFrame->SetList(-1, [this](ui::TObject*) { ButtonListChange(); });
  SetChannelIndex(0);
  SwitchTouchAssignment(ConsoleOptions.FennikRackUsesTouchTurn);
}

void TFennikRackForm::ButtonListChange() { SetChannelIndex(ButtonListFrame->SelectedID() - 1); }

void TFennikRackForm::SetChannel(tChannel* aChannel) {
  FollowController(ListenDestTallyButton, ListenDestController(Channel), false);
  Channel = aChannel;
  FollowController(ListenDestTallyButton, ListenDestController(Channel), true);
  ListenDestTallyButtonValueChange();
  const tFennikRackTypeRec* type = aChannel ? FindFennikRackType(aChannel->FennikRackType()) : nullptr;
  TypeNameLabel->SetCaption(type ? std::string(type->Name) : std::string());
  if (aChannel) ButtonListFrame->SetList(aChannel->ChannelNumber() + 1, ButtonListFrame->SelectChangeEvent);
  Invalidate();
}

void TFennikRackForm::SetChannelIndex(int32_t anIndex) {
  tGroup* g = RackGroup();
  if (!g || anIndex < 0 || anIndex >= g->Count()) return;
  tChannel* c = g->Channel(anIndex);
  if (c && c->DataRec.GangMember != 0 && (anIndex & 1) != 0) c = g->Channel(anIndex - 1);
  SetChannel(c);
}

void TFennikRackForm::ListenDestTallyButtonValueChange() {
  tController* c = ListenDestController(Channel);
  const int v = c ? int(std::lround(c->NextValue)) : -1;
  DestructiveListenButton->SetValue(v == 0 ? 1 : 0);
  Solo1ListenButton->SetValue(v > 0 && (v & 1) ? 1 : 0);
  Solo2ListenButton->SetValue(v > 0 && (v & 2) ? 1 : 0);
}

void TFennikRackForm::SoloListenButtonChange(tKXButton32* Sender) {
  if (DestructiveConfirmForm) DestructiveConfirmForm->FormClose();
  int32_t v = Solo1ListenButton->Value() + 2 * Solo2ListenButton->Value();
  if (v == 0) {
    Sender->SetValue(1);
    v = Solo1ListenButton->Value() + 2 * Solo2ListenButton->Value();
  }
  SetListenDestination(v);
}

void TFennikRackForm::DestructiveListenButtonChange() {
  tController* c = ListenDestController(Channel);
  if (c && std::lround(c->NextValue) == 0) {
    // Left only by choosing a solo bus.
    DestructiveListenButton->SetValue(1);
    return;
  }
  if (DestructiveConfirmForm) {
    DestructiveConfirmForm->FormClose();
  } else {
    DestructiveConfirmForm = ConfirmBox(
        DestructiveListenButton, ScreenArea(DestructiveListenButton),
        "This will affect the audio feeding your main outputs\r\nwhen you use the Listen buttons. Continue?",
        [this](tConfirmForm*, bool yes) { DestructiveListenConfirm(yes); }, 0);
    if (DestructiveConfirmForm) DestructiveConfirmForm->SetVarPointer(&DestructiveConfirmForm);
  }
  // Lit only once the value comes back.
  DestructiveListenButton->SetValue(0);
}

void TFennikRackForm::DestructiveListenConfirm(bool Confirmed) {
  if (Confirmed) SetListenDestination(0);
}

void TFennikRackForm::SetListenDestination(int32_t v) {
  if (tGroup* g = RackGroup())
    for (int i = 0; i < g->Count(); ++i)
      if (tController* c = ListenDestController(g->Channel(i))) c->SetFromSurface(false, float(v));
  ListenDestTallyButtonValueChange();
}

void TFennikRackForm::TouchAssignButtonChange(tKXButton32* Sender) {
  if (Sender->Value() == 0) {
    Sender->SetValue(1);
    return;
  }
  SwitchTouchAssignment(Sender == AssignTouchTurnButton);
}

void TFennikRackForm::SwitchTouchAssignment(bool UsingTouchTurn) {
  ConsoleOptions.FennikRackUsesTouchTurn = UsingTouchTurn;
  AssignFadersButton->SetValue(UsingTouchTurn ? 0 : 1);
  AssignTouchTurnButton->SetValue(UsingTouchTurn ? 1 : 0);
}

void ViewFennikRack(int32_t Index, int32_t Value, bool ToNetwork) {
  if (Value < 0) Value = FennikRackForm ? 0 : 1;
  if (Value == 1) {
    if (!FennikRackForm && ScreenForms[0]) {
      FennikRackForm = new TFennikRackForm(ScreenForms[0]);
      FennikRackForm->SetVarPointer(&FennikRackForm);
      FennikRackForm->FormCreate();
      FennikRackForm->Show();
    }
  } else if (Value == 2) {
    if (FennikRackForm) {
      if (FennikRackForm->IsOnTop())
        FennikRackForm->FormClose();
      else
        FennikRackForm->BringToFront();
    }
  } else if (Value == 0 && FennikRackForm) {
    FennikRackForm->FormClose();
  }
  if (ToNetwork) PassOn(fennikcmd::kView, Index, Value);
  RefreshMenuRequired = true;
}

void DisplayFennikRack(uint16_t SubID, int32_t Index, int32_t Value, bool ToNetwork) {
  if (Value != 0) {
    if (FennikRackForm) {
      if (tFennikRackModule* m = ShownRackModule()) m->DeactivateSolos();
      if (FennikRackForm->SoloedChannelOpened != 0) FennikRackForm->SoloedChannelOpened = uint16_t(Index);
    } else {
      ViewFennikRack(Index, 1, false);
      if (!FennikRackForm) return;
      FennikRackForm->SoloedChannelOpened = uint16_t(Index);
    }
    FennikRackForm->SetChannelIndex(Value - 1);
    FennikRackForm->BringToFront();
    if (ToNetwork) PassOn(SubID, Index, Value);
    return;
  }
  if (FennikRackForm && Index == FennikRackForm->SoloedChannelOpened) {
    FennikRackForm->BringToFront();
    ViewFennikRack(Index, 0, true);
  }
}

void RegisterFennikRackPanelCommands() {
  EnsureCommandList();
  CommandList->CreateItem(fennikcmd::kGroup, fennikcmd::kView, "View Fennik Rack", kRackViewMacroGroup,
                          [](tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool ToNetwork) {
                            ViewFennikRack(Index, v.Int, ToNetwork);
                          },
                          0, 1);
  CommandList->CreateItem(fennikcmd::kGroup, fennikcmd::kDisplay, "Display Fennik Rack", 0,
                          [](tCommandList*, uint16_t SubID, int32_t Index, const tCommandValue& v, bool ToNetwork) {
                            DisplayFennikRack(SubID, Index, v.Int, ToNetwork);
                          },
                          0, 12);
  // The menu's "Fennik Rack" key lights while the panel is open.
  TMasterForm::RegisterPanelState(fennikcmd::kGroup, [] { return FennikRackForm != nullptr; });
}
