// Copy audio: an input socket's audio sent straight to output sockets of
// other racks. Each input has one primary copy, its copy-to route, which is
// also the output listened to when listening to copied audio; further
// outputs carry secondary copies. The copy-audio presets keep the whole
// copy pattern under a name. Everything goes through the commands of
// groups 2010 and 2012, so macros, peers and the surface drive it alike.
// GUI thread.
#pragma once

#include <cstdint>

constexpr uint16_t kCopyAudioCommand = 2010;
constexpr uint16_t kCopyAudioPresetCommand = 2012;
enum : uint16_t { kCopyAudioSignalSub = 1, kSetListenSourceSub = 2 };
enum : uint16_t {
  kRecallCopyAudioPresetSub = 200,
  kNewCopyAudioPresetSub = 201,
  kUpdateCopyAudioPresetSub = 204,
  kRenameCopyAudioPresetSub = 206,
  kClearAllCopiedAudioSub = 208,
  kDeleteCopyAudioPresetSub = 209,
};

// 2010/1 copies input socket Input to output socket Output (Input 0 ends
// the output's copy); 2010/2 makes Output the input's listen source, the
// old one keeping a secondary copy. An output with a source route of its
// own, or one switched off, takes no copy: its copied-to-by state is
// cleared instead. A local change is passed on to the peers.
void CopyAudioSignal(uint16_t SubID, int32_t Output, int32_t Input, bool Local);

// The copies of every socket of output group From taken to the socket of
// the same index of output group To, up to the smaller count: Action 3
// moves them (From's copies end), 4 copies them, 5 copies them and makes
// each copy the input's listen source. Local commands, passed on.
void PasteOutputCopies(int Action, int From, int To);

// Registers the commands and fills the console model's copy-audio hooks
// (where the program starts).
void InstallCopyAudio();
