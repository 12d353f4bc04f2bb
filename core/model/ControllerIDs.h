// Controller IDs: the Parameter byte of a control ID, which is the
// ControllerID of its library entry. The numbers 224 and above mean the same
// on every module that has them; below that each module type numbers its own
// controllers, named here by module under the library's own names. A module
// unit adds the IDs it compares against to its module's namespace.
#pragma once

#include <cstdint>

namespace ci {

// ---- Shared by every module that has them ----
constexpr uint8_t InsertPosition = 225;  // insert module, and the fader's post-fade insert B
constexpr uint8_t ChannelUndo = 237;
constexpr uint8_t Copy = 238;
constexpr uint8_t Sets = 239;
// Snapshot safes: element 240 + n is bit n of a channel's SnapshotSafe.
constexpr uint8_t FullSafe = 240;
constexpr uint8_t InputSafe = 241;
constexpr uint8_t AuxSafe = 242;
constexpr uint8_t BussSafe = 243;
constexpr uint8_t EQSafe = 244;
constexpr uint8_t DynamicsSafe = 245;
constexpr uint8_t FadeMuteSafe = 246;
constexpr uint8_t PanSafe = 247;
constexpr uint8_t InsertsSafe = 248;
constexpr uint8_t OutputSafe = 249;
constexpr uint8_t ExternalSafe = 250;
constexpr uint8_t LastSafe = 250;
constexpr uint8_t IOBridgeSlot = 251;  // socket modules
constexpr uint8_t LabelColour = 252;
constexpr uint8_t Status = 253;
// A route carried in the bits of the value (a send's or output's destination).
constexpr uint8_t Route = 254;
constexpr uint8_t Name = 255;

namespace input {
constexpr uint8_t SourceRoute = 0;  // band 1: the alternative or merge input
constexpr uint8_t Trim = 1;         // band 1: alt trim, or a buss's merge level
constexpr uint8_t Phase = 2;
constexpr uint8_t Balance = 10;
constexpr uint8_t LRSwap = 11;
constexpr uint8_t MSDecode = 12;
constexpr uint8_t BalancePos = 13;
constexpr uint8_t AltInput = 14;  // "main/alt in", on busses "merge on"
constexpr uint8_t Width = 15;
constexpr uint8_t WidthPos = 16;
constexpr uint8_t TubeBias = 17;
constexpr uint8_t TubeDrive = 18;
constexpr uint8_t TubeOn = 19;
constexpr uint8_t GainTrack = 20;
constexpr uint8_t StereoMode = 26;
constexpr uint8_t LeftToBoth = 27;
constexpr uint8_t RightToBoth = 28;
constexpr uint8_t Warmth = 30;
constexpr uint8_t TubeTally = 31;
constexpr uint8_t FirstRackMeter = 32;  // 32 to 39
constexpr uint8_t TubeMeterLeft = 88;
constexpr uint8_t TubeMeterRight = 92;
constexpr uint8_t SurroundIdent = 56;
constexpr uint8_t ListenSafe = 128;
constexpr uint8_t LineMic = 129;
constexpr uint8_t Phantom = 131;
constexpr uint8_t InputSRC = 132;
constexpr uint8_t AnalogGain = 134;
constexpr uint8_t InputPad = 137;
constexpr uint8_t JoinActive = 221;
constexpr uint8_t InputType = 224;
constexpr uint8_t StemOrder = 233;
}  // namespace input

// Input and output socket modules: the controls a rack reports back.
namespace socket {
constexpr uint8_t SourceRoute = 0;
constexpr uint8_t InputMeter = 32;
constexpr uint8_t OutputMeter = 64;
constexpr uint8_t Over = 72;
constexpr uint8_t ListenSafe = 128;
constexpr uint8_t LineMic = 129;
constexpr uint8_t Phantom = 131;
constexpr uint8_t InputSRC = 132;
constexpr uint8_t AnalogGain = 134;
constexpr uint8_t InputPad = 137;
constexpr uint8_t OutputLink = 138;
constexpr uint8_t AES42PrePad = 139;
constexpr uint8_t OutputPad = 144;
constexpr uint8_t OutputSR = 147;
constexpr uint8_t SocketDisable = 156;
constexpr uint8_t AMMWeight = 170;
constexpr uint8_t AMMGroup = 171;
constexpr uint8_t AMMShareMeter = 172;
constexpr uint8_t AMMFloor = 175;
constexpr uint8_t AMMGroupActive = 179;
constexpr uint8_t CopySourceRoute = 226;
constexpr uint8_t ListenToCopy = 235;
constexpr uint8_t FullSafe = 240;
constexpr uint8_t IOBridgeSlot = 251;
constexpr uint8_t InputTally = 253;
constexpr uint8_t CopyToRoute = 254;
constexpr uint8_t Name = 255;
// The output socket controls among the rack controls: 138, 144 to 151, 156.
constexpr bool IsOutputControl(uint8_t p) { return p == 138 || (p >= 144 && p <= 151) || p == 156; }
}  // namespace socket

namespace auxsend {
constexpr uint8_t SendLevel = 1;
constexpr uint8_t SendOn = 2;
constexpr uint8_t PrePost = 4;
}  // namespace auxsend

namespace groupsend {
// The switch of one group (its band is the group's band).
constexpr uint8_t Group = 9;
}  // namespace groupsend

// Matrix sends, channel delays and the solo delay share these.
namespace delay {
constexpr uint8_t DelayOn = 7;
constexpr uint8_t Delay = 8;
constexpr uint8_t FineDelay = 23;
constexpr uint8_t TotalDelay = 24;
}  // namespace delay

namespace dynamics {
constexpr uint8_t Link = 20;
}  // namespace dynamics

namespace insert {
constexpr uint8_t In = 2;
constexpr uint8_t Position = InsertPosition;
}  // namespace insert

namespace automation {
constexpr uint8_t Rec = 1;
constexpr uint8_t Play = 2;
constexpr uint8_t Mode = 3;
}  // namespace automation

namespace fader {
constexpr uint8_t VCALevel = 1;  // "CGs level": the control groups' sum
constexpr uint8_t HardMute = 2;
constexpr uint8_t Solo = 3;
// "CGs A (1-24)" and "CGs B (25-36)" (bands 0 and 1): membership bit sets.
constexpr uint8_t ControlGroupSets = 4;
constexpr uint8_t Gang = 5;
constexpr uint8_t Total = 8;
constexpr uint8_t SoloChoice = 11;
constexpr uint8_t Link = 12;
constexpr uint8_t SendsToRotaries = 13;
constexpr uint8_t LinkPans = 15;
constexpr uint8_t SendsToFaders = 16;
constexpr uint8_t SoloSafe = 17;
constexpr uint8_t GroupTouch = 18;
constexpr uint8_t GangTouch = 19;
constexpr uint8_t JoinLeave = 23;
constexpr uint8_t AutoPFL = 26;
constexpr uint8_t ControlGroups = 27;  // the "CGs" text
constexpr uint8_t VCAMute = 28;
constexpr uint8_t DisplayMute = 29;
constexpr uint8_t TalkLevel = 30;
constexpr uint8_t TalkOn = 31;
constexpr uint8_t TalkDim = 32;
constexpr uint8_t Fader = 33;
constexpr uint8_t Mute = 34;
// Engine only: level and mute change together.
constexpr uint8_t LevelAndMute = 35;
constexpr uint8_t AlternateSolo = 228;
constexpr uint8_t Multi = 231;
}  // namespace fader

namespace output {
constexpr uint8_t DirectMeterLeft = 40;
constexpr uint8_t DirectMeterRight = 44;
constexpr uint8_t DirectGain = 60;
constexpr uint8_t DirectOn = 61;
constexpr uint8_t DirectPrePost = 62;
constexpr uint8_t MixMinusBuss = 63;
constexpr uint8_t FirstMeter = 64;  // 64 to 71
constexpr uint8_t StereoLink = 138;
constexpr uint8_t OutputPad = 144;
constexpr uint8_t OutputSR = 147;
constexpr uint8_t MonoToStereo = 232;
constexpr uint8_t StemOrder = 233;
}  // namespace output

namespace solo {
constexpr uint8_t Clear = 3;
constexpr uint8_t AFL = 4;
}  // namespace solo

// The talkback trim's talk-to switches, one per destination; the band is the
// destination's channel number.
namespace talkbacktrim {
constexpr uint8_t TalkToMatrix = 229;
constexpr uint8_t TalkToGroup = 230;
constexpr uint8_t TalkToAux = 234;
}  // namespace talkbacktrim

namespace controlroom {
constexpr uint8_t HeadphonesSource = 111;
}  // namespace controlroom

// Pellark modules 26 to 30: parameter 2 is the delay-screen control.
namespace vorne {
constexpr uint8_t DelayScreen = 2;
constexpr uint8_t CompressorLink = 63;  // the Vorne compressor's stereo link
}  // namespace vorne

}  // namespace ci
