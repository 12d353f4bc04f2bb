// The operator lock: Setup, Live and Unattended, the Live and Unattended
// passwords, command group 650, the Console Security panel, the password
// form and the lock screen of Unattended. GUI thread only.
#pragma once

// Registers group 650 and gives the kit and the console model the lock's
// answers (OperatorLockHooks.SecurityState, ModelConsoleHooks.SecurityMode).
void InstallConsoleSecurity();
