// The LCD menu of a fader bay: while the bay's LCD function is 0 its twelve
// strip LCD keys (switches 0 to 11) show the menu's items, and a key
// chooses the function its item stands for. The bay's form owns the menu
// while it is open; the keys' on-screen copies stand above the strips.
// GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/sys/Messages.h"

class tController;
class TChannelForm;
class tLCDKeyImage;
class tSurfaceForm;
namespace ui {
class TFrame;
}

// The menu's twelve items as shown (item i on strip key i - 1), adjusted to
// the console's options.
std::array<std::string, 12> LCDMenuItems();
// The LCD function an item (1 to 12) chooses.
int LCDMenuFunction(int Item);
// The operator-lock class that guards an LCD function (255: never refused).
int LCDFunctionLockClass(int Function);
// Whether a function, once current, is the one to return to.
bool RememberedLCDFunction(int Function);

// The label an LCD key shows for the controller its switch carries: the
// solo, gang, automation and join keys' words (a switched-on key marked),
// at most 31 characters, empty for other controllers.
std::string GetLCDButtonText(const tController* Control);
// A controller bound to a part of a surface's LCD key changed: the strips
// showing its channel redraw their keys (top and middle), or the bottom
// band shows its label or value.
void DisplayStripLCDValue(int Surface, int Key, tController* Control);
// The LCD function of a surface (the master section's is the centre bay's);
// 1 where there is no bay.
int SurfaceLCDFunction(int Surface);

// The selection of the two-step functions, console-wide: the bank whose
// strips receive channels (-1 none), the strips chosen for it (bits 1 to
// 12), and the first strip of a swap with its bank slot.
extern int32_t ChosenBank;
extern uint16_t PendingStrips;
extern TChannelForm* ChosenStripForm;
extern int32_t ChosenStripSlot;
// Forgets the selection (a session closes).
void ClearLCDFunctionSelection();
// The chosen swap strip, none when it has gone from its bank since.
TChannelForm* ChosenStrip();
// A selection step on a bay is over: with a selection the other bays take
// the second step's function (TO BANK for ASSIGN_FADERS), without one they
// return to what they did before.
void EndLCDFunction(int Surface);
// A channel picked for the chosen bank (or, with a bay copying a bank
// from, for all twelve strips of that bay's bank); true when placed.
bool LCDFunctionChannelSelected(uint16_t ChannelID);
// The second strip of a swap: the two strips' channels change places.
void LCDFunctionStripSelected(TChannelForm& Second);
// A strip's LCD key pressed in a selection function (4, 8, 11, 12), in
// JOIN_CG (9), while the multi set-up panel picks channels (15) or in
// CREATE_MULTI (16), On its new value (in ASSIGN_FADERS and SWAP_FADERS the
// strip marked or not): the step the function takes.
void LCDFunctionKey(int Surface, int Strip, int Function, bool On);
// The operator lock changed: while it is live, every bay whose function
// the lock forbids returns to function 1.
void RecheckLCDFunctions();
// A control group's join started (every bay's keys become join keys) or
// ended (the bays in join mode go back to what they did before; a bay that
// chose JOIN_CG from its menu stays).
void SwitchControlGroupJoinMode(bool On);
// Mix groups joining (function 19 on every bay) or none left.
void SwitchGroupJoinMode(bool Active);
// Connects the LCD functions to the console model and the main form.
void InstallLCDFunctions();

// A bank key of surface Surface at Row pressed while a bay copies banks:
// true when the copy took the press.
bool BankPressRequired(int Surface, int Row);
// The bank slot a surface shows now, and the bank index at a slot (-1
// none).
int32_t SurfaceCurrentSlot(int Surface);
int LayoutBankAt(int32_t Slot);

class tLCDMenu {
public:
  static constexpr int kItems = 12;
  tLCDMenu(tSurfaceForm& Owner, int Surface);
  // The strips take their keys back.
  ~tLCDMenu();
  tLCDMenu(const tLCDMenu&) = delete;
  tLCDMenu& operator=(const tLCDMenu&) = delete;

  // The items on the strip keys, which answer to the menu.
  void DisplayButtons();
  void RestoreButtons();
  // An item's key pressed: its function becomes the bay's.
  void ButtonAction(int Item);
  // The revert timer: after ten of its intervals untouched, "SOLO".
  void LCDRevertTimerEvent();

  // Whether a function is in use on some bay (or a bank is chosen).
  static bool IsLCDFunctionActive(int Function);

  int nSurface;
  uint8_t CurrentLCDFunction = 1;  // the function current when the menu opened
  std::array<tLCDKeyImage*, kItems> Keys{};
  ui::TFrame* Bar = nullptr;  // holds the keys' copies
  sys::TTimer LCDRevertTimer;
  int LCDRevertTimeCount = 0;

private:
  tSurfaceForm& owner_;
};
