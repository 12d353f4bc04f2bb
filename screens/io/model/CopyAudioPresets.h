// The copy-audio presets: each keeps the console's whole copy pattern (for
// every output socket, the input copied to it and whether it is that
// input's listen source) under a name. The console's list (IOStore) lives
// from start-up; a session load replaces it, a save writes it as section
// 229, byte for byte as it was read. GUI thread; the session writer reads it on the save
// thread while the GUI thread leaves the session alone.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class tChannel;
class tKXStream;

// One output socket of a preset: 8 bytes as stored.
struct tCopyAudioPresetRec {
  uint16_t OutputSocketID = 0;
  uint16_t InputSocketID = 0;  // 0: no copy
  uint8_t ListenSource = 0;    // the input's primary copy is this output
  std::array<uint8_t, 3> Filler{};
};

class tCopyAudioPreset {
public:
  static constexpr size_t kNameLength = 30;
  // Output socket IDs there can be: the rack output groups 78 to 126, 256
  // sockets each.
  static constexpr int32_t kMaxSockets = 49 * 256;

  std::string Name;
  // Never set by this console; kept as stored.
  std::array<uint8_t, 8> TimeStored{};
  std::vector<tCopyAudioPresetRec> SocketData;

  // Reads one preset after its object ID; a socket count beyond the output
  // sockets there can be or the bytes left before Limit (the section's end;
  // negative: none) is refused with the list's object error.
  void Load(tKXStream& S, int64_t Limit);
  void Store(tKXStream& S) const;

  // A new snapshot of the console's copy state: one record for every
  // socket of every output group, in console order.
  void Update();
  // One output socket's record with its present copy state.
  void AddSocket(const tChannel* OutputSocket);
  // Every socket of an output group that has come; nothing when the group
  // does not exist.
  void AddSockets(int Group);
  // A rack's input group that went copies to nothing.
  void RemoveInputSockets(int Group);
  // A rack's output group that went takes its records; the others keep
  // their order.
  void RemoveOutputSockets(int Group);
};

class tCopyAudioPresetsList {
public:
  std::vector<std::unique_ptr<tCopyAudioPreset>> Items;
  int32_t LastRecalledIndex = -1;

  int Count() const { return int(Items.size()); }
  // Null outside 0 .. Count() - 1.
  tCopyAudioPreset* Preset(int Index) const;
  void Clear();
  // Appends a snapshot of the present copy state, named "".
  tCopyAudioPreset* CreatePreset();
  // A rack's socket group came (output groups only) or went (output groups
  // above 76 lose their records, input groups their copies), in every
  // preset.
  void AddSockets(int Group);
  void RemoveSockets(int Group);
  // Reads the list after its object ID, up to End (the section's end;
  // negative: the stream's read limit). A damaged list raises EInOutError
  // with help context 1229 and leaves the list as it was.
  void Load(tKXStream& S, int64_t End = -1);
  void Store(tKXStream& S) const;
};
