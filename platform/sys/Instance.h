// The program's single-instance check (the named mutex of the original): a
// lock file held for the whole run, holding the running copy's process id,
// and the request a second copy sends to raise the running one's window.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace sys {

// Takes the lock file; false when another process holds it (its process id
// is given back when the file names one). The lock goes with the process.
bool AcquireInstanceLock(const std::string& lockFile, int& handle, int& runningPid);
void ReleaseInstanceLock(int& handle);
// Asks the running copy to bring its main window to the front.
void RaiseInstance(int pid);
// What this copy does when asked. The handler runs on the signal thread (not
// inside the signal) and should post to its window: raising a window paints
// it, which is the GUI thread's alone.
void OnRaiseRequest(std::function<void()> handler);
// Asks the program to close as its window's close would (SIGTERM, SIGINT,
// SIGHUP); the handler runs on a thread of its own and should post.
void OnCloseRequest(std::function<void()> handler);
// Waits up to ms for a close request (one that came before counts too);
// true when there was one. A wait that must not outlast a stop signal.
bool WaitForCloseRequest(uint32_t ms);

}  // namespace sys
