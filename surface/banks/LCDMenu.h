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

  int nSurface;
  uint8_t CurrentLCDFunction = 1;  // the function current when the menu opened
  std::array<tLCDKeyImage*, kItems> Keys{};
  ui::TFrame* Bar = nullptr;  // holds the keys' copies
  sys::TTimer LCDRevertTimer;
  int LCDRevertTimeCount = 0;

private:
  tSurfaceForm& owner_;
};
