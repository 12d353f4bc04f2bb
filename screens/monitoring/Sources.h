// The Sources panel: creates, names, deletes and assigns the monitoring
// sources, routes each leg and edits its feed nodes. Every change runs a
// command of group 1601, so macros, peers and the surface reach the same
// handlers. GUI thread only.
#pragma once

class tAudioSource;

// Registers group 1601 and the model's route clearing (once, at the
// program's start).
void InstallSourcesPanel();

// The monitoring panel opened the Sources panel for source button nSource:
// the first source on it becomes the active row. Nothing without a panel.
void SourcesSetSourceButton(int nSource);
// A source's nodes changed from elsewhere (a preset recalled): an open
// panel showing it redraws its feed buttons.
void SourcesRedisplayNodes(const tAudioSource* Source);
// The Speakers panel opens its routing panel: this one's closes.
void CloseSourcesRouting();
// The monitoring panel closes for good.
void CloseSourcesPanel();

#include <cstdint>

// The commands of the Sources panel.
namespace srccmd {
constexpr uint16_t kGroup = 1601;
enum : uint16_t {
  kPanel = 0,
  kNew = 1,
  kRename = 2,
  kAssign = 3,
  kInputRoute = 4,
  kDelete = 9,
  kSwitchNode = 11,
  kDefaultNodes = 12,
  kAdjustLeg0 = 13,  // 13 + n adjusts a node of leg n (0..7)
};
// Source x 65536 + leg.
constexpr int32_t LegIndex(int Source, int Leg) { return int32_t(uint32_t(Source) << 16 | uint32_t(Leg & 0xFFFF)); }
}  // namespace srccmd
