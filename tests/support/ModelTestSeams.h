// What the model's tests put in place of a console unit. The program never
// sets these; a fixture that sets one clears it again.
#pragma once

#include <functional>

class tChannel;
class tConsoleList;
class tModule;
struct tControlID;

// A module class of the test's own: while set, every module a channel
// creates comes from here first; a null answer falls back to the console's
// own class.
extern std::function<tModule*(tChannel*, const tControlID&)> ModuleFactoryOverride;
// Channels standing without a console: their busses group (type 7), made
// when Create is set.
extern std::function<tConsoleList*(bool Create)> BussesGroupOverride;
// Every channel looking its socket group entry up again: while set, this
// stands in for it.
extern std::function<void()> SocketGroupsRenumberOverride;
// The console building its socket group lists (and, for a new console, the
// default racks): while set, this stands in for it. Only for tests whose
// rack table or device list was set up before the console is built.
extern std::function<void(bool DefineRacks)> SocketGroupsBuildOverride;

// Keeps the racks and devices a test set up through the console's build.
struct tKeepTestRacks {
  tKeepTestRacks() { SocketGroupsBuildOverride = [](bool) {}; }
  ~tKeepTestRacks() { SocketGroupsBuildOverride = nullptr; }
  tKeepTestRacks(const tKeepTestRacks&) = delete;
  tKeepTestRacks& operator=(const tKeepTestRacks&) = delete;
};
