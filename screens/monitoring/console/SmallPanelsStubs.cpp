// Stand-ins until the signals over, session notes and help panels are built.
#include "screens/monitoring/console/HelpForm.h"
#include "screens/monitoring/console/SessionNotesForm.h"
#include "screens/monitoring/console/SignalsOverForm.h"

void InstallSignalsOverPanel() {}
void InstallSessionNotesPanel() {}
void InstallKeyboardHelp() {}
