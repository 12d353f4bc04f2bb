// What the three Pivex node screens share of their copy frame: the frame
// itself, the "copy from" caption, the lookup of the node or channel a copy
// comes from, and the copy of one module's settings. Each screen keeps its
// own copy source (EQ or dynamics) and skip list. GUI thread only.
#pragma once

#include <cstdint>
#include <initializer_list>

class TButtonListFrame;
class TChannelForm;
class tChannel;
class tConsoleList;
class tController;
class tKXButton32;
class tModule;

// The caption's line break.
constexpr char kPivexCaptionBreak = char(0xFF);
// A processor's name shown on the "copy from" key is cut to this length.
constexpr size_t kPivexCopyCaptionLength = 41;
// The change-set bit that tells the console model a gate mode or compressor
// type came by a copy from another node rather than from a key.
constexpr uint16_t kPivexCopiedMode = 0x40;

// What no copy of dynamics between nodes carries: the link, the key route,
// key solo, the listens, the all-band gain and threshold, and the safe.
inline constexpr std::initializer_list<uint8_t> kPivexDynamicsSkip = {20, 22, 23, 24, 56, 57, 245};

// Node identities: bits 0 to 7 the module type (2 for a send), 8 to 15 the
// aux, 16 to 31 the source channel's ID; a value with bits 0 to 15 clear
// names the source channel itself.
constexpr uint32_t PivexChannelOf(uint32_t NodeID) { return NodeID & 0xFFFF0000u; }

// The node a processor channel works for (its input route); 0 for none.
uint32_t PivexRouteOf(const tConsoleList* Processor);

// The frame of a screen's copy key, hidden, with its three keys' handlers
// given; the keys come back in To, FromNode and FromChannel.
TButtonListFrame* NewPivexCopyFrame(TChannelForm* Form, tKXButton32*& To, tKXButton32*& FromNode,
                                    tKXButton32*& FromChannel);
// The copy key toggles the frame: shown left of the key and in front, or
// hidden with the key let go.
void TogglePivexCopyFrame(TChannelForm* Form, TButtonListFrame* Frame, tKXButton32* CopyButton);
void HidePivexCopyFrame(TButtonListFrame* Frame, tKXButton32* CopyButton);
// The "copy from" key for the source: it names the source's processor and
// is enabled unless the source is the processor shown (OwnRoute). A source
// whose channel or send has gone is cleared.
void ShowPivexCopyFrom(tKXButton32* Button, uint32_t& Source, uint32_t OwnRoute);
// The channel a copy reads: the source channel, or the processor its send
// carries; nil when any of them is missing.
tChannel* PivexCopySource(uint32_t anID);
// Sets every controller of To from the one of From with the same band and
// parameter, through the ordinary path of a surface change; meters and the
// skipped parameters stay. With MarkModes the gate mode and compressor type
// carry kPivexCopiedMode.
void CopyPivexModule(tModule* From, tModule* To, std::initializer_list<uint8_t> Skip, bool MarkModes);
