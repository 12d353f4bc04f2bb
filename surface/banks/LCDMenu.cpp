#include "surface/banks/LCDMenu.h"

#include "console/ConsoleSettings.h"
#include "core/model/ConsoleLayout.h"
#include "core/model/ConsoleRec.h"
#include "surface/assign/SurfaceAssign.h"
#include "surface/banks/SurfaceUnit.h"
#include "ui/kit/LCDbuttons.h"

namespace {
// The menu keys' copies stand over the strips' tops.
constexpr int kMenuKeyWidth = 50, kMenuKeyHeight = 36;
constexpr uint8_t kSoloChoiceHidden = 1u << 3;  // ExtraOptions
constexpr uint8_t kLCDMenuReverts = 1u << 6;     // LCDoptions
constexpr int kRevertCount = 10;
int MenuKeyLeft(int Strip) { return (Strip - 1) * tSurfaceForm::kStripWidth + 1 + (Strip - 1) / 4 + 17; }
}  // namespace

std::array<std::string, 12> LCDMenuItems() {
  std::array<std::string, 12> items = {"SOLO",        "SOLO_CHOICE",   "GANG",          "JOIN_CG",
                                       "ASSIGN_FADERS", "UNASSIGN_FADERS", "SWAP_FADERS", "MOVE_FADERS",
                                       "COPY BNK_FROM", "COPY BNK_TO",   "CLEAR_BANK",    "CREATE_MULTI"};
  if (IniSettings.DynAutoActive != 0) items[7] = "AUTO_REC PLAY";
  if (ConsoleRec.ExtraOptions & kSoloChoiceHidden) items[1].clear();
  return items;
}

int LCDMenuFunction(int Item) {
  static constexpr int kFunctions[13] = {1, 1, 2, 3, 9, 4, 5, 12, 14, 6, 7, 8, 16};
  if (Item < 1 || Item > 12) return 1;
  if (Item == 8 && IniSettings.DynAutoActive != 0) return 17;
  return kFunctions[Item];
}

int LCDFunctionLockClass(int Function) {
  switch (Function) {
    case 3:
      return 3;
    case 9:
      return 4;
    case 17:
      return 11;
    case 0:
    case 1:
    case 2:
    case 18:
    case 19:
      return 255;
    default:
      return 2;
  }
}

bool RememberedLCDFunction(int Function) {
  return !(Function == 0 || (Function >= 8 && Function <= 11) || Function == 15 || Function == 16 ||
           Function == 18 || Function == 19);
}

tLCDMenu::tLCDMenu(tSurfaceForm& Owner, int Surface) : nSurface(Surface), owner_(Owner) {
  // An untouched menu may go back to the normal function by itself.
  if (ConsoleRec.LCDoptions & kLCDMenuReverts) {
    LCDRevertTimeCount = kRevertCount;
    LCDRevertTimer.SetInterval(uint32_t(IniSettings.AutoRevertLCDTime) * 100);
    LCDRevertTimer.SetOnTimer([this] { LCDRevertTimerEvent(); });
    LCDRevertTimer.SetEnabled(true);
  }
  // The keys' copies lie over the strips' tops, above the bank shown.
  Bar = new ui::TFrame(&Owner);
  Bar->Name = "LCDMenuBar";
  Bar->SetBounds(0, 0, tSurfaceForm::kScreenWidth, kMenuKeyHeight);
  Bar->SetColor(gfx::clBlack);
  Bar->SetParent(&Owner);
  for (int k = 0; k < kItems; ++k) {
    auto* key = new tLCDKeyImage(&Owner);
    key->Name = "LCDMenuKey" + std::to_string(k + 1);
    key->SetBounds(MenuKeyLeft(k + 1), 0, kMenuKeyWidth, kMenuKeyHeight);
    key->OnTouch = [this, key](ui::TObject*) {
      if (key->MessageHeader() != 0) ButtonAction(int(key->MessageHeader()));
    };
    key->SetParent(Bar);
    Keys[size_t(k)] = key;
  }
}

tLCDMenu::~tLCDMenu() {
  RestoreButtons();
  for (tLCDKeyImage* k : Keys) delete k;
  delete Bar;
}

void tLCDMenu::DisplayButtons() {
  const std::array<std::string, 12> items = LCDMenuItems();
  const int port = SurfacePort(nSurface);
  // On the spill layer only the first four items are offered.
  const bool spill = ConsoleLayout.Section(nSurface).CurrentLayer == kSpillLayer;
  for (int k = 0; k < kItems; ++k) {
    tLCDKeyImage* key = Keys[size_t(k)];
    const bool offered = !spill || k < 4;
    if (port < kLCDPorts) LCDKeyControls[size_t(port)][size_t(k)] = key;
    key->SetValue(0);
    key->SetMessageHeader(offered ? uint32_t(k + 1) : 0);
    AssignSurfaceSwitch(nSurface, k, key);
    ShowLCDScribble(port, k, offered ? items[size_t(k)] : std::string(), false);
  }
}

void tLCDMenu::RestoreButtons() {
  const int port = SurfacePort(nSurface);
  for (int k = 0; k < kItems; ++k) {
    tLCDKeyImage* key = Keys[size_t(k)];
    const tSurfaceAssignRec* r = SurfaceRecord(nSurface);
    if (r && r->Switches[size_t(k)] == key) UnassignSurfaceSwitch(nSurface, k);
    if (port < kLCDPorts && LCDKeyControls[size_t(port)][size_t(k)] == key) LCDKeyControls[size_t(port)][size_t(k)] = nullptr;
    ClearLCDKey(nSurface, k);
  }
}

void tLCDMenu::LCDRevertTimerEvent() {
  if (--LCDRevertTimeCount > 0) return;
  LCDRevertTimer.SetEnabled(false);
  ButtonAction(1);
}

void tLCDMenu::ButtonAction(int Item) {
  const int function = LCDMenuFunction(Item);
  // The bay's form ends the menu: nothing of the menu may be touched after.
  owner_.SwitchSurfaceLCDFunction(function);
}
