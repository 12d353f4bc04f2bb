/*
 * Resets a chosen family of controls on many channels with one press. A function button carries a
 * tDefaultsAction made when the form is built: a mask of module types, a set of parameters and a
 * value. Its press runs SetDefaults, which first asks for the undo snapshot by command, then walks
 * the groups picked by DefaultsChannelTypes and lets ApplyTo write the matching controllers.
 * EnableButtons drops types the console lacks from that shared mask and disables functions that
 * have nothing to act on. The title button and UNDO act through commands too, so both need
 * CommandList.
 */
#include "screens/strips/GlobalDefaults.h"

#include <initializer_list>
#include <string>

#include "console/ConfirmForms.h"
#include "console/MainFormHooks.h"
#include "console/SessionLoad.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/Group.h"
#include "core/model/Module.h"
#include "screens/strips/DefaultsUndo.h"
#include "ui/kit/Indicators32.h"

// Read when an action runs, not when its button was made, so a type switched between two presses
// counts at once. EnableButtons also clears bits here, for types without a channel.
uint32_t DefaultsChannelTypes = 0;
TDefaultsForm* DefaultsForm = nullptr;

namespace {

constexpr int kDefaultsWidth = 560, kDefaultsHeight = 440;
constexpr uint16_t kDefaultsPanelSubID = 0;
constexpr uint16_t kMacroGroupPanels = 203;
// The parameter that stands for the channel's name.
constexpr int kNamesMarker = 255;
// Must name the same types as the tags of the type buttons in the constructor: a bit without a
// button could be set from here but neither shown nor cleared by hand.
constexpr uint32_t kAllChannelTypes = 1u << 1 | 1u << 5 | 1u << 6 | 1u << 10 | 1u << 15 | 1u << 16 | 1u << 17;

// Turns type numbers into a mask, bit n for type n: {4, 15} gives 0x8010. Types must lie in 0 to
// 31, since a wider shift of a 32-bit value is undefined.
uint32_t Modules(std::initializer_list<int> types) {
  uint32_t m = 0;
  for (int t : types) m |= 1u << t;
  return m;
}

// Parameters must lie in 0 to 255; bitset::set throws std::out_of_range beyond that.
std::bitset<256> Params(std::initializer_list<int> list) {
  std::bitset<256> p;
  for (int v : list) p.set(size_t(v));
  return p;
}

// Both ends belong to the range, so (3, 11) sets nine bits. With from above to the set stays
// empty.
std::bitset<256> ParamRange(int from, int to) {
  std::bitset<256> p;
  for (int v = from; v <= to; ++v) p.set(size_t(v));
  return p;
}

// Every parameter but the channel's own housekeeping ones.
std::bitset<256> AllButHousekeeping() {
  // Starts from all 256 bits and takes six away, which leaves 250. Parameter 255 is among the six,
  // so this set can't be mistaken by ApplyTo for the action that resets names.
  std::bitset<256> p;
  p.set();
  for (int v : {12, 13, 56, 57, 60, 255}) p.reset(size_t(v));
  return p;
}

// Without a third argument the action sends each control to its own library default. That marker
// is -1, so -1 itself can't be used as a fixed value.
tDefaultsAction Action(uint32_t modules, std::bitset<256> params, int32_t value = kDefaultsLibraryValue) {
  tDefaultsAction a;
  a.Modules = modules;
  a.Parameters = params;
  a.Value = value;
  return a;
}

bool Meets(uint32_t a, uint32_t b) { return (a & b) != 0; }

tKXButton32* DefaultsButton(ui::TWinControl* parent, const char* name, const std::string& caption, int left, int top,
                            int width = 96) {
  auto* b = new tKXButton32(parent);
  b->Name = name;
  b->SetBounds(left, top, width, 28);
  b->SetCaption(caption);
  b->SetCurveMax(1);
  b->SetParent(parent);
  return b;
}

}  // namespace

TDefaultsForm::TDefaultsForm(ui::TComponent* Owner)
    : TTouchForm(Owner, "DefaultsForm", (1024 - kDefaultsWidth) / 2, (768 - kDefaultsHeight) / 2, kDefaultsWidth,
                 kDefaultsHeight) {
  DefaultsForm = this;
  SetTitle("Global Set to Defaults");
  // Closes by command 150/0 with value 0 rather than directly, so the title button passes the same
  // security check as other callers of the command.
  CloseButton->OnChange = [this](ui::TObject*) {
    BringToFront();
    if (CommandList) CommandList->Execute(kDefaultsCommand, kDefaultsPanelSubID, 0, 0, false);
  };

  struct {
    tKXButton32** Field;
    const char* Name;
    const char* Caption;
    int Tag;
  } types[] = {{&InputsDefaultButton, "InputsDefaultButton", "input channels", 1},
               {&AuxesDefaultButton, "AuxesDefaultButton", "aux outputs", 5},
               {&GroupsDefaultButton, "GroupsDefaultButton", "group outputs", 6},
               {&MatrixInsDefaultButton, "MatrixInsDefaultButton", "matrix inputs", 15},
               {&MatrixOutsDefaultButton, "MatrixOutsDefaultButton", "matrix outputs", 16},
               {&GraphicEQsDefaultButton, "GraphicEQsDefaultButton", "graphic eqs", 17},
               {&CGsDefaultButton, "CGsDefaultButton", "control groups", 10}};
  int top = 40;
  for (const auto& t : types) {
    tKXButton32* b = DefaultsButton(this, t.Name, t.Caption, 8, top, 112);
    b->SetLatching(true);
    b->Tag = t.Tag;
    // The handler captures the button itself, so one lambda serves all seven. It changes the bit
    // given by the tag and then refreshes the function buttons, which depend on the whole mask.
    b->OnChange = [this, b](ui::TObject*) {
      if (b->Value() != 0)
        DefaultsChannelTypes |= 1u << b->Tag;
      else
        DefaultsChannelTypes &= ~(1u << b->Tag);
      EnableButtons();
    };
    *t.Field = b;
    typeButtons_.push_back(b);
    top += 34;
  }
  AllChannelTypesButton = DefaultsButton(this, "AllChannelTypesButton", "all channels", 8, top + 10, 112);
  // Sets all types first and then lets GetValues correct the mask: EnableButtons removes the types
  // the console has no channels for, and the type buttons are lit from what remains.
  AllChannelTypesButton->OnChange = [this](ui::TObject*) {
    if (AllChannelTypesButton->Value() == 0) return;
    DefaultsChannelTypes = kAllChannelTypes;
    GetValues();
  };
  AllChannelTypesButton->OnRelease = [this](ui::TObject*) { AllChannelTypesButton->SetValue(0); };

  const std::bitset<256> eqParams = ParamRange(3, 59) | ParamRange(61, 129);
  const std::bitset<256> dynParams = ParamRange(3, 11) | ParamRange(14, 55) | Params({58, 59});
  // The two numbers after the caption are the column and row of the button grid. Several of the
  // off functions below pass no value and so rely on the library default being the off state,
  // while EQ, groups, faders and mutes write fixed numbers.
  InputTrim0dBbutton = FunctionButton("InputTrim0dBbutton", "input trim 0dB", 0, 0, Action(Modules({1, 11, 15}), Params({1, 60})));
  PhaseOffButton = FunctionButton("PhaseOffButton", "phase off", 1, 0, Action(Modules({1, 11}), Params({2})));
  Delay0SecondsButton = FunctionButton("Delay0SecondsButton", "delay 0 secs", 0, 1, Action(Modules({6, 9}), Params({8, 23})));
  DelayOffButton = FunctionButton("DelayOffButton", "delay off", 1, 1, Action(Modules({6, 9}), Params({7})));
  GSDDelayOnButton = FunctionButton("GSDDelayOnButton", "delay on", 2, 1, Action(Modules({6, 9}), Params({7}), 1));
  FiltersDefaultButton = FunctionButton("FiltersDefaultButton", "filters default", 0, 2, Action(Modules({7}), Params({5})));
  FiltersOffButton = FunctionButton("FiltersOffButton", "filters off", 1, 2, Action(Modules({7}), Params({3})));
  GSDFiltersOnButton = FunctionButton("GSDFiltersOnButton", "filters on", 2, 2, Action(Modules({7}), Params({3}), 1));
  EQDefaultButton = FunctionButton("EQDefaultButton", "eq default", 0, 3, Action(Modules({4, 15}), eqParams));
  EQOffButton = FunctionButton("EQOffButton", "eq off", 1, 3, Action(Modules({4, 15}), Params({2}), 0));
  GSDEQonButton = FunctionButton("GSDEQonButton", "eq on", 2, 3, Action(Modules({4, 15}), Params({2}), 1));
  DynamicsDefaultButton = FunctionButton("DynamicsDefaultButton", "dyn default", 0, 4, Action(Modules({5}), dynParams));
  DynamicsOffButton = FunctionButton("DynamicsOffButton", "dynamics off", 1, 4, Action(Modules({5}), Params({2})));
  GSDDynamicsOnButton = FunctionButton("GSDDynamicsOnButton", "dynamics on", 2, 4, Action(Modules({5}), Params({2}), 1));
  SendsLevelOffButton = FunctionButton("SendsLevelOffButton", "send level off", 0, 5, Action(Modules({2, 6}), Params({1, 3, 4, 5, 36})));
  SendsLevel0dBbutton = FunctionButton("SendsLevel0dBbutton", "send level 0dB", 1, 5, Action(Modules({2, 6}), Params({1, 36}), 0));
  SendsOffButton = FunctionButton("SendsOffButton", "sends off", 2, 5, Action(Modules({2, 6}), Params({2, 37})));
  GSDSendsOnButton = FunctionButton("GSDSendsOnButton", "sends on", 3, 5, Action(Modules({2, 6}), Params({2, 37}), 1));
  Faders0dBbutton = FunctionButton("Faders0dBbutton", "faders 0dB", 0, 6, Action(Modules({12, 16}), Params({33}), 0));
  FadersOffButton = FunctionButton("FadersOffButton", "faders off", 1, 6, Action(Modules({12, 16}), Params({33}), -150));
  MutesOffButton = FunctionButton("MutesOffButton", "mutes off", 2, 6, Action(Modules({12, 16}), Params({34}), 0));
  MutesOnButton = FunctionButton("MutesOnButton", "mutes on", 3, 6, Action(Modules({12, 16}), Params({34}), 1));
  GroupsOffButton = FunctionButton("GroupsOffButton", "groups off", 0, 7, Action(Modules({3}), Params({9}), 0));
  BlendLCRButton = FunctionButton("BlendLCRButton", "blend LCR", 1, 7, Action(Modules({13}), Params({7}), 1));
  BlendLRButton = FunctionButton("BlendLRButton", "blend LR only", 2, 7, Action(Modules({13}), Params({7}), 0));
  PanDefaultButton = FunctionButton("PanDefaultButton", "pan default", 3, 7, Action(Modules({13}), Params({22, 23, 24, 35})));
  ClearChannelNamesButton = FunctionButton("ClearChannelNamesButton", "channel names", 0, 8, Action(0, Params({kNamesMarker})));
  const char* pellarkNames[] = {"PellarkPreampDefaultButton", "PellarkFiltersDefaultButton", "PellarkEQDefaultButton",
                                "PellarkDynamicsDefaultButton"};
  const char* pellarkCaptions[] = {"pre-amp", "filters", "eq", "dynamics"};
  for (int k = 0; k < 4; ++k) {
    // The four buttons stand for module types 26 to 29, and the last one also takes type 30. For k
    // = 3 the mask is therefore bits 29 and 30 together.
    const uint32_t modules = Modules({26 + k}) | (k == 3 ? Modules({30}) : 0);
    PellarkButtons[size_t(k)] = FunctionButton(pellarkNames[k], pellarkCaptions[k], k, 9, Action(modules, AllButHousekeeping()));
    PellarkButtons[size_t(k)]->Tag = 26 + k;
  }
  AllControllersButton = DefaultsButton(this, "AllControllersButton", "all controllers", 140 + 100, 40 + 8 * 34);
  // Unlike the function buttons this one has no release handler: it stays lit while the question
  // is open and is put back by the answer. Without a chosen type it goes out again at once and
  // asks nothing.
  AllControllersButton->OnChange = [this](ui::TObject*) {
    if (AllControllersButton->Value() == 0 || DefaultsChannelTypes == 0) {
      AllControllersButton->SetValue(0);
      return;
    }
    ConfirmForm = ConfirmBox(AllControllersButton, ScreenArea(AllControllersButton),
                             "Reset all controllers to default, for the selected channel types?\r\n(Channel names are not "
                             "affected)",
                             [this](tConfirmForm*, bool yes) {
                               // Forgotten first, because the destructor closes a box that is
                               // still recorded here.
                               ConfirmForm = nullptr;
                               if (yes)
                                 SetDefaults(Action(Modules({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 26,
                                                             27, 28, 29, 30}),
                                                    AllButHousekeeping()));
                               AllControllersButton->SetValue(0);
                             },
                             0);
  };
  DefaultsUndoButton = DefaultsButton(this, "DefaultsUndoButton", "UNDO", kDefaultsWidth - 104, kDefaultsHeight - 40);
  DefaultsUndoButton->OnChange = [this](ui::TObject*) {
    if (DefaultsUndoButton->Value() == 0) return;
    if (CommandList) CommandList->Execute(kDefaultsCommand, kDefaultsUndoSubID, 0, 2, true);
  };
  DefaultsUndoButton->OnRelease = [this](ui::TObject*) { DefaultsUndoButton->SetValue(0); };
  auto* note = new tKXLabel32(this);
  note->SetBounds(140, kDefaultsHeight - 46, 300, 20);
  note->SetColor(gfx::clNone);
  note->SetCaption("These only affect the current settings on the console");
  note->SetParent(this);
  auto* note2 = new tKXLabel32(this);
  note2->SetBounds(140, kDefaultsHeight - 24, 300, 20);
  note2->SetColor(gfx::clNone);
  note2->SetCaption("and are subject to the normal snapshot update rules");
  note2->SetParent(this);
}

// An open question must go with the form, since its answer handler holds a pointer to this object.
// The global is cleared on condition: ShowDefaultsPanel has already emptied it on the normal way
// out, and it may by then name another form.
TDefaultsForm::~TDefaultsForm() {
  if (ConfirmForm) ConfirmForm->Close();
  entry_.Close();
  if (DefaultsForm == this) DefaultsForm = nullptr;
}

// Places the button at left 140 + 100 * Col and top 40 + 34 * Row, so column 3, row 5 lands at
// 440, 210. The action is copied into the handler, so the caller's object needn't outlive the
// call. The value test makes the press act and the return to 0 do nothing.
tKXButton32* TDefaultsForm::FunctionButton(const char* Name, const char* Caption, int Col, int Row,
                                           tDefaultsAction Todo) {
  tKXButton32* b = DefaultsButton(this, Name, Caption, 140 + Col * 100, 40 + Row * 34);
  b->OnChange = [this, b, Todo](ui::TObject*) {
    if (b->Value() != 0) SetDefaults(Todo);
  };
  // Every function button springs back when released.
  b->OnRelease = [b](ui::TObject*) { b->SetValue(0); };
  return b;
}

void TDefaultsForm::FormCreate() {
  TTouchForm::FormCreate();
  entry_.Open();
}

// EnableButtons has to run first, as it may clear bits of the mask that the loop then shows on the
// type buttons.
void TDefaultsForm::GetValues() {
  EnableButtons();
  for (tKXButton32* b : typeButtons_) b->SetValue((DefaultsChannelTypes >> b->Tag) & 1u);
  DefaultsUndoButton->SetEnabled(DefaultsUndoTaken());
}

// Works in two passes: types with no channel are disabled and dropped from the mask, then the
// functions are enabled from what is left. The input channels button is skipped and so stays
// available. With only graphic EQs chosen (bit 17), input trim, the EQ functions and all
// controllers are enabled and the other functions are not.
void TDefaultsForm::EnableButtons() {
  for (tKXButton32* b : typeButtons_) {
    if (b == InputsDefaultButton) continue;
    tGroup* g = TheConsole ? tConsole::FindGroup(uint8_t(b->Tag)) : nullptr;
    const bool present = g && g->Count() > 0;
    b->SetEnabled(present);
    if (!present) {
      DefaultsChannelTypes &= ~(1u << b->Tag);
      b->SetValue(0);
    }
  }
  const uint32_t s = DefaultsChannelTypes;
  // Channel types that share the common strip functions. The mask also names types 2, 3 and 4,
  // which have no button here and so never come from the panel.
  const uint32_t e = Modules({1, 2, 3, 4, 5, 6, 16});
  auto follow = [](tKXButton32* leader, std::initializer_list<tKXButton32*> followers) {
    for (tKXButton32* f : followers) f->SetEnabled(leader->Enabled());
  };
  InputTrim0dBbutton->SetEnabled(Meets(s, e | Modules({17})));
  EQOffButton->SetEnabled(Meets(s, e | Modules({17})));
  PhaseOffButton->SetEnabled(Meets(s, e));
  DynamicsOffButton->SetEnabled(Meets(s, e));
  ClearChannelNamesButton->SetEnabled(Meets(s, e | Modules({10, 15})));
  DelayOffButton->SetEnabled(Meets(s, e));
  FiltersOffButton->SetEnabled(Meets(s, Modules({1})));
  SendsOffButton->SetEnabled(Meets(s, Modules({1, 6, 15})));
  FadersOffButton->SetEnabled(Meets(s, e | Modules({10})));
  GroupsOffButton->SetEnabled(Meets(s, Modules({1, 6})));
  BlendLRButton->SetEnabled(Meets(s, Modules({1})));
  follow(DelayOffButton, {GSDDelayOnButton, Delay0SecondsButton});
  follow(FiltersOffButton, {FiltersDefaultButton, GSDFiltersOnButton});
  follow(EQOffButton, {GSDEQonButton, EQDefaultButton});
  follow(DynamicsOffButton, {GSDDynamicsOnButton, DynamicsDefaultButton, PellarkButtons[0], PellarkButtons[1],
                             PellarkButtons[2], PellarkButtons[3]});
  follow(SendsOffButton, {GSDSendsOnButton, SendsLevelOffButton, SendsLevel0dBbutton});
  // The order of the follow calls matters: mutes off takes its state from faders off here, and the
  // next line passes that state on to mutes on.
  follow(FadersOffButton, {Faders0dBbutton, MutesOffButton});
  follow(MutesOffButton, {MutesOnButton});
  follow(BlendLRButton, {BlendLCRButton, PanDefaultButton});
  AllControllersButton->SetEnabled(s != 0);
}

void TDefaultsForm::SetDefaults(const tDefaultsAction& Todo) {
  if (!TheConsole || !CommandList) return;
  // Must come before the first write, otherwise the snapshot would hold values that this action
  // has already changed.
  CommandList->Execute(kDefaultsCommand, kDefaultsUndoSubID, 0, 1, true);
  for (int32_t i = 0; i < TheConsole->Count(); ++i) {
    tGroup* g = TheConsole->Group(i);
    // The range test stands before the shift because group IDs above 31 have no bit in the mask
    // and would make the shift undefined.
    if (g->ID > 31 || !((DefaultsChannelTypes >> g->ID) & 1u)) continue;
    for (int32_t k = 0; k < g->Count(); ++k) {
      tChannel* c = g->Channel(k);
      if (!c) continue;
      ApplyTo(*c, Todo);
      // A wide buss's further legs are channels of their own.
      if ((g->ID == cgAuxOutputs || g->ID == cgGroupOutputs) && c->StereoMode() >= 2 && c->DataRec.BussID != 0)
        for (int n = 1; n < c->StereoMode(); ++n)
          if (tChannel* leg = TheConsole->FindChannelID(uint16_t(c->DataRec.BussID + n - 1))) ApplyTo(*leg, Todo);
    }
  }
  DefaultsUndoButton->SetEnabled(DefaultsUndoTaken());
}

// Takes one of two ways. A set holding nothing but the names marker renames the channel, and the
// module mask, which is 0 for that action, is not looked at. Any other set runs through the
// channel's modules and controllers.
void TDefaultsForm::ApplyTo(tChannel& Channel, const tDefaultsAction& Todo) {
  if (Todo.Parameters.count() == 1 && Todo.Parameters.test(kNamesMarker)) {
    std::string name;
    Channel.GetDefaultChannelName(name);
    // Compared first, so a channel that already has its default name isn't renamed.
    if (Channel.Title() != name) Channel.SetChannelName(name, false, false, false);
    return;
  }
  for (int32_t m = 0; m < Channel.Count(); ++m) {
    tModule* module = Channel.Module(m);
    if (module->ID.Module > 31 || !((Todo.Modules >> module->ID.Module) & 1u)) continue;
    for (int32_t i = 0; i < module->Count(); ++i) {
      tController* c = module->Controller(i);
      // Controllers without a library entry, or whose entry lacks MacroFlag, are passed over even
      // when their parameter is in the set.
      if (!c || !c->Lib || !c->Lib->MacroFlag || !Todo.Parameters.test(c->ID.Parameter)) continue;
      if (Todo.Value == kDefaultsLibraryValue) {
        c->RestoreDefault(false, false);
      } else if (c->OutputValue != float(Todo.Value)) {
        c->TouchModeChange();
        c->Changes |= uint16_t(1u << 15);
        c->SetFromSurface(false, float(Todo.Value));
      }
    }
  }
}

void ShowDefaultsPanel(int Value) {
  if (Value < 0) Value = DefaultsForm ? 0 : 1;
  if (Value == 0) {
    if (DefaultsForm) {
      TDefaultsForm* p = DefaultsForm;
      // Emptied before the form closes, so code reached while closing sees the panel as gone and
      // can't close it a second time.
      DefaultsForm = nullptr;
      // The undo goes with the panel, on the peers too.
      if (CommandList) CommandList->Execute(kDefaultsCommand, kDefaultsUndoSubID, 0, 0, true);
      p->FormClose();
    }
  } else if (Value == 1) {
    // Opening needs the first screen's form as owner. A request to open a panel that is already
    // open changes nothing.
    if (DefaultsForm || !ScreenForms[0]) return;
    DefaultsForm = new TDefaultsForm(ScreenForms[0]);
    DefaultsForm->SetVarPointer(&DefaultsForm);
    DefaultsForm->FormCreate();
    DefaultsForm->Show();
  } else if (Value == 2 && DefaultsForm) {
    if (DefaultsForm->IsOnTop())
      ShowDefaultsPanel(0);
    else
      DefaultsForm->BringToFront();
  }
}

void TDefaultsForm::CloseDefaultsPanel() { ShowDefaultsPanel(0); }

void RegisterDefaultsPanelCommand() {
  EnsureCommandList();
  CommandList->CreateItem(
      kDefaultsCommand, kDefaultsPanelSubID, "Global Set to Defaults", kMacroGroupPanels,
      [](tCommandList*, uint16_t, int32_t, const tCommandValue& v, bool ToNetwork) {
        // A refused security check ends the command before the panel changes and before it is
        // passed on to the network.
        if (!CheckLiveSecurity(nullptr, 0, 0)) return;
        ShowDefaultsPanel(v.Int);
        // The value goes out as it came in, so a toggle is sent as -1 and not as the state it
        // produced here.
        if (ToNetwork && NetworkLayerHooks.SendPanelCommand)
          NetworkLayerHooks.SendPanelCommand(kDefaultsCommand, kDefaultsPanelSubID, 0, v.Int, false);
        RefreshMenuRequired = true;
      },
      0, 1);
}
