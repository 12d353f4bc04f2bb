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
