// The background building that follows a console build: StartConsole
// opens the "Building console" progress box and points the cursor at the
// first strip; the main form's idle handler then builds one strip screen
// per call, bay by bay, layer by layer, bank by bank, until every strip
// that holds a channel has its screen, and the box closes.
//
// GUI thread only.
#pragma once

#include <bitset>

class TProgressForm;

// The next strip to look at: bay 1 to 3 (0: the building is done), layer
// from 0 up to the console's last layer, bank 1 to 6, slot 1 to 12.
struct tStripBuildCursor {
  int Surface = 0;
  int Layer = 0;
  int Bank = 1;
  int Slot = 0;
};
extern tStripBuildCursor StripBuildCursor;

// The first assignment of the work surface after a build, run by the main
// form's changed-controller service the first time the changed queue is
// empty after StartConsole: the relay boards start, surfaces 1 and 2 hear
// that the console is built, and every fader bay takes its keys and the
// session's selected bank.
void CompleteConsoleBuild();

// The "Building console" box, open from StartConsole until the building
// ends (none when the console has no main screen).
extern TProgressForm* ProgressForm;

// One idle step: moves the cursor to the next strip that holds a channel
// and has no screen yet on a bay that has a screen form, and builds that
// strip's screen; past the last bay the cursor stops and the box closes.
// True when it built a screen (the idle call's job), false when the
// building ended instead. StartConsole ends it at once when no bay has a
// screen form.
bool BuildNextStripForms();

// The banks whose overview windows are still to be made or freed, one per
// idle call once the strip screens are built: the fader bank commands add
// to it, and the end of the building adds every bank.
extern std::bitset<256> BankOverviewsPending;
// One idle step: the lowest pending bank's overview window; true when
// there was one.
bool BuildNextBankOverview();
