// The plug-in server keeps one snapshot per cue, in the cue list's order
// and under the cue's number-and-name text: storing a cue tells it. Set by
// the network layer where the program starts; unset: the server is not
// told. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// A server snapshot inserted at Index, or the one at Index renamed.
extern std::function<void(int32_t Index, const std::string& Name)> WavesInsertSnapshot;
extern std::function<void(int32_t Index, const std::string& Name)> WavesRenameSnapshot;
// The server snapshot at Index is duplicated just after it.
extern std::function<void(int32_t Index)> WavesDuplicateSnapshot;
// The server's present state is stored into its snapshot at Index.
extern std::function<void(int32_t Index, const std::string& Name)> WavesStoreSnapshotAs;
