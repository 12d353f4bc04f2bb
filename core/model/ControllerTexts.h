// What a controller shows: the text of a value (with the words and units
// that the operator reads on screens, LCDs and the snapshot and macro
// panels), the steps a switch may take, and its display name. All texts are
// short strings of at most 31 characters. GUI thread only.
#pragma once

#include <bitset>
#include <string>

struct tControllerLibrary;

// The general value text of a library entry.
void ControllerValueToText(const tControllerLibrary* Lib, std::string& Text, float Value);

// The short-string limit of every text here.
constexpr size_t kMaxValueText = 31;
