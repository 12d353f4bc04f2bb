// What Live refuses: the operation areas and, per channel, the secured
// processing modules; command group 655 and the "Live Security
// Restrictions" panel. GUI thread only.
#pragma once

// Registers group 655 and gives the kit the area set in force
// (OperatorLockHooks.LiveRestrictions).
void InstallLiveSecurity();
