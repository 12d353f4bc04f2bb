// The drives the console can keep sessions on: every mounted file system
// of a block device, in the order of the system's mount table, and whether
// its device is removable (a USB stick, a card). A removable drive that is
// listed holds a medium: an empty card reader mounts nothing.
//
// Tests and demo runs replace the list with SetDrives, so that "a stick
// was plugged in" is a folder of their own.
#pragma once

#include <string>
#include <vector>

namespace sys {

struct TDriveInfo {
  std::string Root;  // mount point, with a trailing "/"
  bool Removable = false;
};

// The mounted drives; never raises (an unreadable mount table is empty).
std::vector<TDriveInfo> Drives();
// Replaces the system's list until called with an empty one (tests).
void SetDrives(std::vector<TDriveInfo> drives);
// The drive whose root is the longest prefix of path; empty root when none.
TDriveInfo DriveOf(const std::string& path);

}  // namespace sys
