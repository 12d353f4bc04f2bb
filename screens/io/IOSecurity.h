// What the operator lock stops on the IO screens and how the Audio I/O
// panel follows it, offered through the open-panel registry so that the
// lock reaches these panels without knowing the IO folder. GUI thread only.
#pragma once

// Registers the IO screens' answer to the lock (ILiveEntryIO) for the
// program's life.
void InstallIOSecurity();
