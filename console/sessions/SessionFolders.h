// Where this console keeps its session files, and how a path that another
// console (or any other outside sender) names is mapped onto them.
//
// A console's own operator may load and save anywhere the screens reach.
// A path from outside is a request to act on this console's disk, so it is
// taken only by name under this console's project or template root: the
// sender's folder up to its "Projects" or "templates" component is replaced
// by ours, and a path with "..", without such a component, or naming
// nothing under it, is refused.
#pragma once

#include <string>

// "<console folder>/Projects/" and "<console folder>/templates/".
std::string ProjectsFolder();
std::string TemplatesFolder();

// Maps a peer's path ("d:\Projects\show\a.ses", "/x/Projects/show/a.ses")
// onto this console's roots; false, with Local untouched, when refused.
bool MapPeerPath(const std::string& PeerPath, std::string& Local);
// A bare file name fit for a folder of ours: not empty, no separators or
// drive, not "." or "..".
bool IsPlainFileName(const std::string& Name);

// A save writes its file beside the target as "." + name + "." and six
// letters or digits, and renames it over the target when it is whole; one
// killed meanwhile leaves that file behind. Removes such leftovers of
// session files (and of the recovery files) from the console folder and
// the project and template folders; nothing else. Only at start, before any
// save can run. Gives the number removed.
int RemoveStaleSaveTemporaries();
