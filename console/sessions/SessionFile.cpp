/*
 * Stores the state of the whole console as one session file and loads such files back, older
 * layouts and builds included. A file is a header with a table of section offsets and tags, a
 * title text and then the tagged sections; the writer builds it in a stream and puts it on disk by
 * closing that stream. A full load checks the header, sets aside an image of the running console,
 * reads racks, devices and the console tree in place, reads the other sections into holders,
 * commits these together and finally recalls the stored control values. Faults travel as
 * exceptions up to the public functions, which turn them into result codes. Nearly all of it works
 * on globals such as TheConsole, ConsoleRec and SessionState, so two saves or loads must not
 * overlap.
 */
#include "console/sessions/SessionFile.h"

#include "console/sessions/EngineNVRAM.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <optional>

#include "automation/AutomationStore.h"
#include "automation/AutomationTracks.h"
#include "automation/LocatesList.h"
#include "automation/EventsList.h"
#include "automation/MixPasses.h"
#include "console/sessions/ConsoleOptions.h"
#include "console/sessions/MixFiles.h"
#include "console/sessions/PartialLoad.h"
#include "console/sessions/SessionHooks.h"
#include "core/model/Channel.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/model/Module.h"
#include "extcontrol/model/ExtControlStore.h"
#include "network/model/WavesRacks.h"
#include "screens/io/model/CopyAudioPresets.h"
#include "screens/io/model/IOStore.h"
#include "core/modules/MonitorSources.h"
#include "core/modules/SoloMixMatrix.h"
#include "screens/monitoring/model/MonitoringStore.h"
#include "screens/monitoring/model/UpMixPresetsList.h"
#include "screens/monitoring/model/OperatorLock.h"
#include "screens/monitoring/model/SessionNotes.h"
#include "screens/processing/model/Presets.h"
#include "snapshots/SnapshotGroups.h"
#include "surface/model/SurfaceStore.h"

#include "core/lib/ByteOrder.h"
#include "core/lib/Exceptions.h"
#include "core/lib/KXStream.h"
#include "core/lib/Log.h"
#include "core/lib/ObjectIDs.h"
#include "core/model/ChannelBanks.h"
#include "core/model/Console.h"
#include "core/model/ConsoleLayout.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/RTControl.h"
#include "links/io/IODeviceManager.h"
#include "core/model/IODevices.h"
#include "core/model/RackTable.h"
#include "platform/sys/Sys.h"
#include "snapshots/ConsoleSnapshot.h"
#include "snapshots/SnapshotList.h"

tSessionState SessionState;

namespace {

// ---- little-endian fields of the stored records ----
template <class T>
void Put(uint8_t* p, T v) {
  // The value passes through a byte array because the stored fields are packed and may begin at
  // odd offsets, where a store through a typed pointer is not allowed. The bytes come out in
  // little-endian order on either kind of machine: a 16-bit 258 is stored as 2, 1.
  unsigned char b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));
  if constexpr (std::endian::native == std::endian::big) std::reverse(b, b + sizeof(T));
  std::memcpy(p, b, sizeof(T));
}
// Reverses Put: the bytes are copied out, turned round on a big-endian machine and only then taken
// as a T. The caller must have sizeof(T) bytes at p; there is no length check here.
template <class T>
T Get(const uint8_t* p) {
  unsigned char b[sizeof(T)];
  std::memcpy(b, p, sizeof(T));
  if constexpr (std::endian::native == std::endian::big) std::reverse(b, b + sizeof(T));
  T v;
  std::memcpy(&v, b, sizeof(T));
  return v;
}

// Header layout offsets.
constexpr int kSigSize = 27;
constexpr int kHeaderSizeAt = 32;
constexpr int kBuildAt = 34;
constexpr int kRecAt = 36;
// The table holds 40 four-byte offsets from 256 to 415, followed by 40 one-byte tags. Offset i and
// tag i belong to the same entry, so entry 3 has its offset at 268 and its tag at 419.
constexpr int kOffsetsAt = 256;
constexpr int kTagsAt = 416;
// The older 328-byte layout: its table sits lower and its record holds
// 8-bit channel counts (24 bytes less).
constexpr int kOldOffsetsAt = 128;
// Forty entries of four offset bytes and one tag byte, 160 + 40. The arrangement is the same as in
// the current layout, so the reader can move the table as one block.
constexpr int kOldTableBytes = 200;
constexpr int kOldCountsAt = 38;
// Three sets of eight one-byte counts at 38 to 61. Widened to 16 bits they take 48 bytes, 38 to
// 85, which is why the rest of the record has to move from 62 to 86.
constexpr int kOldCountsBytes = 24;
constexpr int kOldRestAt = 62;
constexpr int kNewRestAt = 86;
// Bytes 62 to 231 land on 86 to 255 and so end exactly where the current table begins. A larger
// number would run into the table that has already been moved there.
constexpr int kOldRestBytes = 170;
constexpr int kRecEnd = kRecAt + tConsoleRec::kStoredSize;  // 159
// The old record ended where its table began; moved up, it ends here.
constexpr int kOldRecEndMoved = kNewRestAt + (kOldOffsetsAt - kOldRestAt);  // 152
// The oldest 256-byte layout keeps 32 packed words (tag in the top byte,
// offset in the low 24 bits) right behind its header.
constexpr int kOldestEntries = 32;

// ExtensionsUsed bits set in every file written; the reader refuses files
// of early builds that claim the first.
constexpr uint8_t kExtensionsWritten = 8 + 16;
constexpr uint8_t kExtensionLaterBuild = 8;

// Build numbers the reader treats specially.
constexpr uint16_t kFirstReadableBuild = 257;
constexpr uint16_t kFirstExtensionsBuild = 451;
constexpr uint16_t kBrokenBuild = 752;      // files of that build are not readable
constexpr uint16_t kRefusedBuild = 1102;    // a withdrawn release

constexpr uint8_t kArchiveNeverWritten = 2;

// The automation modes list (section 214): controls above "manual".
constexpr int32_t kAutoModeListCapacity = 1024;
constexpr uint16_t kAutoModeRecordSize = 8;
constexpr uint8_t kLowestStoredAutoMode = 1;

// Build numbers at which the stored form changed; a file of an earlier
// build is converted on reading.
constexpr uint16_t kOldEffectsBuild = 150;           // effects of the old FX resources
constexpr uint16_t kFirstMergedPresetsBuild = 116;   // presets replace rather than join
constexpr uint16_t kLockedBridgeRowBuild = 455;      // locked bridge rows counted from 0
constexpr uint16_t kExtraOptionsBuild = 456;         // ExtraOptions and the fader detents
constexpr uint16_t kStereoDynamicsLinksBuild = 465;  // stereo dynamics links of the outputs
constexpr uint16_t kBankLayoutV2Build = 500;         // the second bank layout form
constexpr uint16_t kAutoNullBuild = 523;             // auto-null period, oscillator level, automation options
constexpr uint16_t kAutoNullExceptionBuild = 493;    // a build that already had them
constexpr uint16_t kOffLineFiltersBuild = 550;
constexpr uint16_t kMonitorToggles14Build = 605;     // 14 bytes per monitoring toggle
constexpr uint16_t kSyncOptionsBuild = 706;          // sync source moved to the options record
constexpr uint16_t kSyncOptionsClearedBuild = 712;
constexpr uint16_t kNewChannelTypesBuild = 900;      // the channel types renumbered
constexpr uint16_t kBrightnessOptionsBuild = 1211;   // LED bar and keyboard brightness options
constexpr uint16_t kNeridaDevicesBuild = 1250;       // the Nerida cards' racks stored their devices
constexpr uint16_t kCGAuxSendsBuild = 1400;          // control groups' aux sends
constexpr uint16_t kSnapshotChannelsBuild = 369;     // the session snapshot lacked channels added since
constexpr uint16_t kWavesNamesBuild = 750;           // the Waves rack's socket titles not kept
constexpr uint16_t kTheatreFaderBuild = 665;         // no theatre fader kept
constexpr uint16_t kAuxSendsOnGroupsBuild = 670;     // group outputs without aux sends
constexpr uint16_t kCueChannelsSyncedBuild = 704;    // cues not kept in step with the channels
constexpr uint16_t kInputExternalBuild = 964;        // inputs without the external module
constexpr uint16_t kGroupExternalBuild = 1124;       // group outputs without it
constexpr uint16_t kPellarkModulesBuild = 1100;      // cues without Pellark modules
constexpr int32_t kExternalModule = 19;
constexpr uint8_t kFXChannelType = 14;
constexpr uint8_t kFennikRackChannelType = 24;
// The ExtensionsUsed bit of a session stored in theatre mode.
constexpr uint8_t kStoredInTheatreMode = 4;

constexpr uint32_t kOldFaderDetentsA = 65536;
constexpr uint32_t kOldFaderDetentsB = 231025;
constexpr uint8_t kDefaultOffLineFilters = 28;
constexpr uint8_t kLockedBridgeRowShift = 4;
constexpr uint8_t kExtraCGAuxSends = 4;  // ExtraOptions bit value
// Group types above this one are socket groups, one per rack.
constexpr uint8_t kLastFixedGroupType = 27;
constexpr uint8_t kControlGroupType = 10;
// The local IO's input sockets, and the two channels sessions of builds
// before 523 lack.
constexpr uint8_t kLocalIOGroupType = 27;
// Full channel ids with the group type in the high byte: 27 * 256 + 6 = 6918, and 6919.
constexpr uint16_t kLaterLocalIOChannels[] = {uint16_t(kLocalIOGroupType << 8 | 6), uint16_t(kLocalIOGroupType << 8 | 7)};
// The console type whose sync-source codes differ from the other types'
// in files of builds before the options record held them.
constexpr uint8_t kSyncTableType = 21;

// Detect and unknown kinds give null. ReadFileHeader relies on that to refuse a file whose kind it
// could not settle, while a caller that dereferences the result must first make sure of the kind.
const tFileSignature* SignatureOfKind(uint8_t Kind) {
  switch (Kind) {
    case fkind::Console: return &ConsoleFileSignature;
    case fkind::Session: return &SessionFileSignature;
    case fkind::Library: return &LibraryFileSignature;
    case fkind::Mix: return &MixFileSignature;
    default: return nullptr;
  }
}

// Takes the system's code from an I/O error that carries one. Other exceptions, and I/O errors
// whose code is 0, become NoSystemCode.
int ErrorCodeOf(const std::exception& e) {
  if (auto* io = dynamic_cast<const sys::EInOutError*>(&e); io && io->ErrorCode) return io->ErrorCode;
  return sesres::NoSystemCode;
}

}  // namespace

// ---------------------------------------------------------------------------
// Records

std::array<uint8_t, tConsoleRec::kStoredSize> ConsoleRecToBytes(const tConsoleRec& r) {
  // Each field has a fixed byte position without padding between fields, so the floats at 65 and
  // 83 lie at odd offsets. These positions are the file format: ConsoleRecFromBytes has to use the
  // same ones, and moving a field would misread the files already stored. Positions that no field
  // claims remain 0.
  std::array<uint8_t, tConsoleRec::kStoredSize> b{};
  uint8_t* p = b.data();
  p[0] = r.StereoMode;
  p[1] = r.ExtensionsUsed;
  for (int i = 0; i < 8; ++i) {
    // The three count arrays lie behind each other, 16 bytes each, from 2, 18 and 34, and end at
    // 49. The third input count, i = 2, is thus at byte 6.
    Put<uint16_t>(p + 2 + 2 * i, r.nInputs[size_t(i)]);
    Put<uint16_t>(p + 18 + 2 * i, r.nAuxes[size_t(i)]);
    Put<uint16_t>(p + 34 + 2 * i, r.nGroups[size_t(i)]);
  }
  p[50] = r.MeterStandard;
  p[51] = r.LCDoptions;
  Put<uint16_t>(p + 52, r.MiscOptions);
  p[54] = r.MoreMiscOptions;
  p[55] = r.OscStereoID;
  p[56] = r.MasterGroupID;
  p[57] = r.Capitals;
  p[58] = r.TimecodeSource;
  p[59] = r.FrameRateIndex;
  p[60] = r.OffLineFilters;
  p[61] = r.TimecodeSend;
  p[62] = r.TransportSend;
  Put<uint16_t>(p + 63, r.AutoNullPeriod);
  Put<float>(p + 65, r.OscSurroundIDLevel);
  p[69] = r.InputAssignment;
  Put<uint16_t>(p + 70, r.ExternalOptions);
  p[72] = r.ExtraOptions;
  p[73] = r.BridgeLightBrightness;
  p[74] = r.BridgeScreenBrightness;
  p[75] = r.TouchScreenBrightness;
  p[76] = r.SurfaceLEDBrightness;
  p[77] = r.PrerollFrames;
  p[78] = r.TouchKeyboard;
  p[79] = r.MeterOversHold;
  p[80] = r.SocketListenSoloChoice;
  p[81] = r.Selected4AuxAssignment;
  p[82] = r.AutomationViewFollow;
  Put<float>(p + 83, r.SampleFrequency);
  Put<float>(p + 87, r.VideoFrameRate);
  Put<float>(p + 91, r.OscFrequency);
  Put<float>(p + 95, r.OscLevel);
  p[99] = r.BussingMode;
  p[100] = r.RTZRewindTime;
  p[101] = r.Archive;
  Put<uint16_t>(p + 102, r.AutomationOptions);
  Put<uint16_t>(p + 104, r.MeterAttack);
  Put<uint16_t>(p + 106, r.MeterRelease);
  Put<uint16_t>(p + 108, r.MeterPeakHold);
  p[110] = r.nSoftChannels;
  p[111] = r.nMatrixOutputs;
  p[112] = r.nControlGroups;
  p[113] = r.nMultiGroups;
  p[114] = r.nMatrixInputs;
  p[115] = r.nGraphicEQs;
  std::copy(r.FaderDetents.begin(), r.FaderDetents.end(), p + 116);
  Put<uint16_t>(p + 120, r.DisableOptions);
  p[122] = r.FennikRackDisplayOptions;
  return b;
}

// Mirrors ConsoleRecToBytes position by position and takes the values as they are, without range
// checks or conversions. ConvertConsoleRec and ReadBody adjust what an older build or another
// console type stored differently.
tConsoleRec ConsoleRecFromBytes(const std::array<uint8_t, tConsoleRec::kStoredSize>& b) {
  tConsoleRec r;
  const uint8_t* p = b.data();
  r.StereoMode = p[0];
  r.ExtensionsUsed = p[1];
  for (int i = 0; i < 8; ++i) {
    r.nInputs[size_t(i)] = Get<uint16_t>(p + 2 + 2 * i);
    r.nAuxes[size_t(i)] = Get<uint16_t>(p + 18 + 2 * i);
    r.nGroups[size_t(i)] = Get<uint16_t>(p + 34 + 2 * i);
  }
  r.MeterStandard = p[50];
  r.LCDoptions = p[51];
  r.MiscOptions = Get<uint16_t>(p + 52);
  r.MoreMiscOptions = p[54];
  r.OscStereoID = p[55];
  r.MasterGroupID = p[56];
  r.Capitals = p[57];
  r.TimecodeSource = p[58];
  r.FrameRateIndex = p[59];
  r.OffLineFilters = p[60];
  r.TimecodeSend = p[61];
  r.TransportSend = p[62];
  r.AutoNullPeriod = Get<uint16_t>(p + 63);
  r.OscSurroundIDLevel = Get<float>(p + 65);
  r.InputAssignment = p[69];
  r.ExternalOptions = Get<uint16_t>(p + 70);
  r.ExtraOptions = p[72];
  r.BridgeLightBrightness = p[73];
  r.BridgeScreenBrightness = p[74];
  r.TouchScreenBrightness = p[75];
  r.SurfaceLEDBrightness = p[76];
  r.PrerollFrames = p[77];
  r.TouchKeyboard = p[78];
  r.MeterOversHold = p[79];
  r.SocketListenSoloChoice = p[80];
  r.Selected4AuxAssignment = p[81];
  r.AutomationViewFollow = p[82];
  r.SampleFrequency = Get<float>(p + 83);
  r.VideoFrameRate = Get<float>(p + 87);
  r.OscFrequency = Get<float>(p + 91);
  r.OscLevel = Get<float>(p + 95);
  r.BussingMode = p[99];
  r.RTZRewindTime = p[100];
  r.Archive = p[101];
  r.AutomationOptions = Get<uint16_t>(p + 102);
  r.MeterAttack = Get<uint16_t>(p + 104);
  r.MeterRelease = Get<uint16_t>(p + 106);
  r.MeterPeakHold = Get<uint16_t>(p + 108);
  r.nSoftChannels = p[110];
  r.nMatrixOutputs = p[111];
  r.nControlGroups = p[112];
  r.nMultiGroups = p[113];
  r.nMatrixInputs = p[114];
  r.nGraphicEQs = p[115];
  std::copy(p + 116, p + 120, r.FaderDetents.begin());
  r.DisableOptions = Get<uint16_t>(p + 120);
  r.FennikRackDisplayOptions = p[122];
  return r;
}

// Writes the current layout whatever layout the header was read from. The array starts out zeroed,
// so the gaps behind the signature and behind the console record are stored as zeros.
std::array<uint8_t, tFileHeaderRec::kStoredSize> tFileHeaderRec::ToBytes() const {
  std::array<uint8_t, kStoredSize> b{};
  std::copy(Signature.begin(), Signature.end(), b.begin());
  Put<uint16_t>(&b[kHeaderSizeAt], HeaderSize);
  Put<uint16_t>(&b[kBuildAt], BuildNumber);
  std::copy(ConsoleRecBytes.begin(), ConsoleRecBytes.end(), b.begin() + kRecAt);
  for (int i = 0; i < kEntries; ++i) {
    Put<int32_t>(&b[size_t(kOffsetsAt + 4 * i)], Offsets[size_t(i)]);
    b[size_t(kTagsAt + i)] = Tags[size_t(i)];
  }
  return b;
}

// Expects the bytes in the current layout; ReadFileHeader rearranges the two older ones before it
// calls this. The values are not checked here.
tFileHeaderRec tFileHeaderRec::FromBytes(const std::array<uint8_t, kStoredSize>& b) {
  tFileHeaderRec h;
  std::copy(b.begin(), b.begin() + kSigSize, h.Signature.begin());
  h.HeaderSize = Get<uint16_t>(&b[kHeaderSizeAt]);
  h.BuildNumber = Get<uint16_t>(&b[kBuildAt]);
  std::copy(b.begin() + kRecAt, b.begin() + kRecEnd, h.ConsoleRecBytes.begin());
  for (int i = 0; i < kEntries; ++i) {
    h.Offsets[size_t(i)] = Get<int32_t>(&b[size_t(kOffsetsAt + 4 * i)]);
    h.Tags[size_t(i)] = b[size_t(kTagsAt + i)];
  }
  return h;
}

// ---------------------------------------------------------------------------
// Header reader

int ReadFileHeader(tKXStream& S, uint8_t& Kind, uint8_t& FileConsoleType, tFileHeaderRec& Header) {
  // Reads the header in any of its three layouts, brings it into the current one and checks the
  // table, the signature, the build and the console type, in that order. Kind may come in as
  // Detect and is then filled in. After a successful read the stream stands right behind the
  // header, where the title text begins, and the callers read on from there without seeking.
  std::array<uint8_t, tFileHeaderRec::kStoredSize> b{};
  const int64_t fileSize = S.Size();
  // A file too short for the header it announces is not readable.
  if (S.Read(b.data(), tFileHeaderRec::kOldestSize) != tFileHeaderRec::kOldestSize) return sesres::Unreadable;
  const uint16_t size = Get<uint16_t>(&b[kHeaderSizeAt]);
  if (size != tFileHeaderRec::kStoredSize && size != tFileHeaderRec::kOldSize &&
      size != tFileHeaderRec::kOldestSize)
    return sesres::Unreadable;
  // The first 256 bytes are already in, so the 328-byte layout needs 72 more and the oldest one
  // none.
  const int more = std::min<int>(tFileHeaderRec::kStoredSize, size) - tFileHeaderRec::kOldestSize;
  if (more > 0 && S.Read(&b[tFileHeaderRec::kOldestSize], more) != more) return sesres::Unreadable;

  if (size == tFileHeaderRec::kOldSize) {
    // The table has to move first, because the record's rest, moved below, lands on 86 to 255 and
    // would overwrite the old table from 128. Source and target overlap, hence memmove. The old
    // counts are saved next, since widening them in place would overwrite counts not yet read.
    std::memmove(&b[kOffsetsAt], &b[kOldOffsetsAt], kOldTableBytes);
    std::array<uint8_t, kOldCountsBytes> counts{};
    std::copy(b.begin() + kOldCountsAt, b.begin() + kOldCountsAt + kOldCountsBytes, counts.begin());
    std::memmove(&b[kNewRestAt], &b[kOldRestAt], kOldRestBytes);
    // What the move carried beyond the old record is table and padding of
    // the old layout, never console settings.
    std::fill(b.begin() + kOldRecEndMoved, b.begin() + kOffsetsAt, 0);
    // The saved bytes hold the input counts at 0 to 7, the auxes at 8 to 15 and the groups at 16
    // to 23. With i = 3, counts 2, 10 and 18 go to header bytes 42, 58 and 74 as 16-bit values.
    for (int i = 1; i <= 8; ++i) {
      Put<uint16_t>(&b[size_t(kRecAt + 2 + 2 * (i - 1))], counts[size_t(i - 1)]);
      Put<uint16_t>(&b[size_t(kRecAt + 18 + 2 * (i - 1))], counts[size_t(7 + i)]);
      Put<uint16_t>(&b[size_t(kRecAt + 34 + 2 * (i - 1))], counts[size_t(15 + i)]);
    }
  } else if (size == tFileHeaderRec::kOldestSize) {
    // The 32 words follow the 256 header bytes directly, so they are simply the next bytes of the
    // stream. A file that ends within them is refused.
    std::array<uint8_t, 4 * kOldestEntries> words{};
    if (S.Read(words.data(), int64_t(words.size())) != int64_t(words.size())) return sesres::Unreadable;
    // The table area is cleared first, as the words fill only 32 of the 40 entries. The other
    // eight then have tag 0, which the table walk below takes as the end.
    std::fill(b.begin() + kOffsetsAt, b.end(), 0);
    for (int i = 0; i < kOldestEntries; ++i) {
      // The word 0xB0000400 gives tag 176 (0xB0) and offset 1024 (0x400).
      const uint32_t w = Get<uint32_t>(&words[size_t(4 * i)]);
      Put<int32_t>(&b[size_t(kOffsetsAt + 4 * i)], int32_t(w & 0xFFFFFF));
      b[size_t(kTagsAt + i)] = uint8_t(w >> 24);
    }
  }
  Header = tFileHeaderRec::FromBytes(b);
  Header.HeaderSize = size;

  // The table: offsets never decrease, and the end entry (tag 0) stands
  // at the end of the file. A table with no end entry is damaged.
  int32_t largest = 0;
  // Entry 0 is no section; the writer keeps the header's size in its offset. The walk stops at the
  // first tag 0 and leaves i on the end entry, whose offset is checked afterwards.
  int i = 1;
  while (i < tFileHeaderRec::kEntries && Header.Tags[size_t(i)] != stag::None) {
    // Section sizes are differences of neighbouring offsets, so a falling offset would give a
    // negative size. The offsets 500, 900, 800 are refused, while 500, 500 passes and describes an
    // empty section.
    if (Header.Offsets[size_t(i)] < largest) return sesres::Unreadable;
    largest = Header.Offsets[size_t(i)];
    ++i;
  }
  if (i >= tFileHeaderRec::kEntries) return sesres::Unreadable;
  if (Header.Offsets[size_t(i)] < largest || Header.Offsets[size_t(i)] != fileSize) return sesres::Unreadable;

  // Only console and session files are recognised by themselves. With any other signature Kind
  // stays Detect, has no template and ends as Unreadable, so a caller that wants a library or mix
  // file has to name its kind.
  if (Kind == fkind::Detect) {
    if (std::memcmp(&Header.Signature[14], " .CON ", 6) == 0)
      Kind = fkind::Console;
    else if (std::memcmp(&Header.Signature[14], " .SES ", 6) == 0)
      Kind = fkind::Session;
  }
  const tFileSignature* tmpl = SignatureOfKind(Kind);
  if (!tmpl) return sesres::Unreadable;
  // Only the first ten bytes are compared, because bytes 11 to 13 hold the console code, which
  // differs between console types and is judged further down.
  if (std::memcmp(Header.Signature.data(), tmpl->data(), 10) != 0) return sesres::Unreadable;

  const uint8_t letter = Header.Signature[21];
  // The letter at 21 is the format's version. The file passes with the same letter as the template
  // or a lower one, and the check below also demands at least '4'. A higher letter means a newer
  // format and gives NotTaken.
  bool formatOk = std::memcmp(&Header.Signature[14], tmpl->data() + 14, 8) == 0 ||
                  (std::memcmp(&Header.Signature[14], tmpl->data() + 14, 7) == 0 && letter < (*tmpl)[21]);
  const bool extensionsEarly =
      Header.BuildNumber < kFirstExtensionsBuild && (Header.ConsoleRecBytes[1] & kExtensionLaterBuild);
  if (!formatOk || letter < '4' || Header.BuildNumber < kFirstReadableBuild || extensionsEarly ||
      Header.BuildNumber == kRefusedBuild)
    return sesres::NotTaken;
  if (Header.Offsets[1] == 0) return sesres::Unreadable;
  // Library and mix files end here: their console code is not looked at and FileConsoleType stays
  // as the caller set it.
  if (Kind == fkind::Library || Kind == fkind::Mix) return sesres::Ok;

  const std::string code(reinterpret_cast<const char*>(&Header.Signature[11]), 3);
  const uint8_t fileType = ConsoleTypeOfCode(code);
  if (fileType == 0) return sesres::Unreadable;
  int result = sesres::Ok;
  if (code != ConsoleCodeOfType(ConsoleType)) {
    // Two foreign types are accepted: files of type 14 on a console of type 21, and files of type
    // 19 on type 24. Other differences give NotTaken, but FileConsoleType is filled in all the
    // same, so the caller can tell which console the file came from.
    const bool taken = (ConsoleType == 21 && fileType == 14) || (ConsoleType == 24 && fileType == 19);
    if (!taken) result = sesres::NotTaken;
    FileConsoleType = fileType;
  } else {
    FileConsoleType = ConsoleType;
  }
  if (Header.BuildNumber == kBrokenBuild) return sesres::Unreadable;
  return result;
}

// Returns 0 for a tag that is not in the table. That cannot be mistaken for a section, as sections
// start at entry 1. If a tag occurs twice, the first entry counts.
int SectionIndex(uint8_t Tag, const tFileHeaderRec& Header) {
  for (int i = 1; i < tFileHeaderRec::kEntries; ++i)
    if (Header.Tags[size_t(i)] == Tag) return i;
  return 0;
}

// The size runs to the next entry's offset. For the last section that is the end entry, which
// stands at the file's end, so no section needs a stored length. An absent section has size 0,
// just like an empty one; use SectionIndex to tell them apart.
int32_t SectionSize(uint8_t Tag, const tFileHeaderRec& Header) {
  const int i = SectionIndex(Tag, Header);
  if (i == 0 || i + 1 >= tFileHeaderRec::kEntries) return 0;
  return Header.Offsets[size_t(i + 1)] - Header.Offsets[size_t(i)];
}

// ---------------------------------------------------------------------------
// Writer

tSessionImage::tSessionImage(std::unique_ptr<tKXStream> aStream) : Stream(std::move(aStream)) {}

tSessionImage::~tSessionImage() {
  // An image that was never written is dropped: it must not reach the disk.
  if (Stream) Stream->Discard();
}

// Seeking to the end is what yields the length, so the stream's position stands at the end
// afterwards.
std::string tSessionImage::Bytes() const {
  const int64_t end = Stream->Seek(0, sys::TSeekOrigin::soEnd);
  return std::string(static_cast<const char*>(Stream->Memory()), size_t(end));
}

namespace {

// Fills the header's table while the sections are being written. It keeps references to the stream
// and the header, so both must outlive it, and the header has to be written again once the end
// entry has been added.
class tSectionTable {
public:
  tSectionTable(tKXStream& S, tFileHeaderRec& H) : S_(S), H_(H) {
    H_.Offsets[0] = tFileHeaderRec::kStoredSize;
  }
  // Records where the next section begins; tag 0 is the end entry.
  void AddSection(uint8_t Tag) {
    // Entries 1 to 39 are available and the end entry takes one of them, which leaves room for 38
    // sections. One more raises instead of writing past the arrays.
    if (used_ >= tFileHeaderRec::kEntries) throw sys::EInOutError("Too many sections in the session file");
    // The offset is the stream's present position, so AddSection must be called before the first
    // byte of the section is written, its object ID included.
    H_.Offsets[size_t(used_)] = int32_t(S_.Position());
    H_.Tags[size_t(used_)] = Tag;
    ++used_;
  }

private:
  tKXStream& S_;
  tFileHeaderRec& H_;
  int used_ = 1;
};

void WriteHeader(tKXStream& S, const tFileHeaderRec& H) {
  const auto b = H.ToBytes();
  S.WriteBuffer(b.data(), int64_t(b.size()));
}

}  // namespace

// Writes a file with the common header and one section, whose content Body supplies at the
// stream's position. There are no title texts, so the section follows the header at once. An
// exception from Body drops the stream's content and goes on to the caller.
void WriteSingleSectionFile(const std::string& FileName, uint8_t Kind, uint8_t Tag,
                            const std::function<void(tKXStream&)>& Body) {
  tKXStream S(FileName, kxCreate);
  try {
    tFileHeaderRec H;
    if (const tFileSignature* sig = SignatureOfKind(Kind)) H.Signature = *sig;
    H.HeaderSize = tFileHeaderRec::kStoredSize;
    H.BuildNumber = sys::BuildNumber();
    // This first header only reserves the space, as its table is still empty. The finished one is
    // written over it after Body has run and the section's end is known.
    WriteHeader(S, H);
    tSectionTable table(S, H);
    table.AddSection(Tag);
    Body(S);
    table.AddSection(stag::None);
    const int64_t end = S.Position();
    S.Seek(0, sys::TSeekOrigin::soBeginning);
    WriteHeader(S, H);
    S.Seek(end, sys::TSeekOrigin::soBeginning);
  } catch (...) {
    S.Discard();
    throw;
  }
  S.Close();
}

int FileErrorCode(const std::exception& e) { return ErrorCodeOf(e); }

namespace {

// The automation mode of every strip control above "off and manual": the
// list the session keeps them in (section 214), sorted by channel.
std::unique_ptr<tDataList> BuildAutoModeList() {
  // Walks groups, channels, modules and controllers and stores one record for each control whose
  // mode is above 1. Only the groups with IDs 1 to 7 and 16 are searched. Without a console the
  // list is empty but still valid to store.
  auto list = std::make_unique<tDataList>(kAutoModeListCapacity, "AutoModeList");
  if (!TheConsole) return list;
  for (int32_t g = 0; g < TheConsole->Count(); ++g) {
    tGroup* group = TheConsole->Group(g);
    if (!group || !((group->ID >= 1 && group->ID <= 7) || group->ID == 16)) continue;
    for (int32_t c = 0; c < group->Count(); ++c) {
      tChannel* ch = group->Channel(c);
      if (!ch) continue;
      for (int32_t m = 0; m < ch->Count(); ++m) {
        tModule* mod = ch->Module(m);
        if (!mod) continue;
        for (int32_t k = 0; k < mod->Count(); ++k) {
          tController* ctl = mod->Controller(k);
          if (!ctl || ctl->AutoMode <= kLowestStoredAutoMode) continue;
          // Bytes 2 to 6 hold the control's ID and byte 7 its mode. CommitSections rebuilds the ID
          // from the same bytes in the same order, so both places must change together.
          auto* r = static_cast<uint8_t*>(list->CreateItem(kAutoModeRecordSize, ctl->ID.IDhi()));
          r[2] = ctl->ID.Parameter;
          r[3] = ctl->ID.Module;
          r[4] = ctl->ID.Band;
          r[5] = ctl->ID.Channel;
          r[6] = ctl->ID.ChannelType;
          r[7] = ctl->AutoMode;
        }
      }
    }
  }
  return list;
}

// Lays the toggles out one after the other: byte k of toggle n is at n * kStoredToggleSize + k.
// TogglesFromBlock uses the same formula.
tStoredBlock<kStoredToggles * kStoredToggleSize> TogglesToBlock() {
  tStoredBlock<kStoredToggles * kStoredToggleSize> b;
  for (int n = 0; n < kStoredToggles; ++n)
    for (int k = 0; k < kStoredToggleSize; ++k) b.Bytes[size_t(n * kStoredToggleSize + k)] = MonitoringToggles[size_t(n)][size_t(k)];
  return b;
}

void TogglesFromBlock(const tStoredBlock<kStoredToggles * kStoredToggleSize>& b) {
  for (int n = 0; n < kStoredToggles; ++n)
    for (int k = 0; k < kStoredToggleSize; ++k) MonitoringToggles[size_t(n)][size_t(k)] = b.Bytes[size_t(n * kStoredToggleSize + k)];
}

// Puts a list read aside in the place of the console's own list, which
// keeps its identity (the monitoring model holds it for the whole run).
template <class L>
void ReplaceListItems(L& Held, L& Loaded) {
  // Held takes over the loaded items themselves. AutoFree must be off before Loaded is cleared, or
  // the clearing would free items that Held now owns. Afterwards Loaded is empty and can be
  // dropped.
  Held.Clear();
  Loaded.CopyTo(Held);
  Loaded.AutoFree = false;
  Loaded.Clear();
}

// The length is stored in 16 bits, so a longer text is cut at 65535 bytes; 70000 bytes would lose
// their last 4465.
void WriteBlockText(tKXStream& S, const std::string& Text) {
  const std::string t = Text.substr(0, 0xFFFF);
  S.WriteLen(t.data(), uint16_t(t.size()));
}

// The automation scopes: one little-endian word per channel type.
void StoreScope(tKXStream& S, const std::array<uint32_t, 24>& Scope) {
  std::array<uint8_t, 4 * 24> b{};
  for (size_t i = 0; i < Scope.size(); ++i) PutU32(b.data() + 4 * i, Scope[i]);
  StoreBlock(S, b.data(), b.size());
}

// Reads the words in the order StoreScope wrote them. The block's 96 bytes are 24 words of four
// bytes, the same size ReadSection asks for.
void TakeScope(const tStoredBlock<4 * 24>& Block, std::array<uint32_t, 24>& Scope) {
  for (size_t i = 0; i < Scope.size(); ++i) Scope[i] = GetU32(Block.Bytes.data() + 4 * i);
}

// The text is sized by the stored 16-bit length, so it cannot exceed 65535 bytes. A length of 0
// gives an empty text.
std::string ReadBlockText(tKXStream& S) {
  const uint16_t n = S.ReadValue<uint16_t>();
  std::string t(n, '\0');
  S.ReadBuffer(t.data(), n);
  return t;
}

}  // namespace

// Builds the complete file in a stream without closing it; WriteSessionImage does that. If a
// section's Store raises, the unwinding destroys the image and its destructor discards the
// content. Building has side effects on the running state: it sets SessionState.IsSession,
// ConsoleRec.ExtensionsUsed and possibly ConsoleRec.Archive, which is why LoadSessionFile puts
// both records back after it has taken its image.
std::unique_ptr<tSessionImage> BuildSessionImage(const std::string& FileName, uint8_t Kind,
                                                 const std::string& CurrentFile,
                                                 const std::function<void(double Step)>& CueStored) {
  auto image = std::make_unique<tSessionImage>(std::make_unique<tKXStream>(FileName, kxCreate));
  tKXStream& S = *image->Stream;
  tFileHeaderRec H;
  SessionState.IsSession = Kind == fkind::Session;
  if (Kind == fkind::Console || Kind == fkind::Session) H.Signature = *SignatureOfKind(Kind);
  H.HeaderSize = tFileHeaderRec::kStoredSize;
  H.BuildNumber = sys::BuildNumber();
  if (ConsoleRec.Archive == kArchiveNeverWritten) ConsoleRec.Archive = 0;
  ConsoleRec.ExtensionsUsed = kExtensionsWritten;
  H.ConsoleRecBytes = ConsoleRecToBytes(ConsoleRec);
  // A first header with an empty table, so that the texts and sections land at their final
  // positions. The complete one replaces it at the end.
  WriteHeader(S, H);
  // The title and, for a session, the name follow the header without a table entry. ReadBody and
  // ReadSessionTitle read them in this order and skip the name for a console file, so the
  // condition on Kind has to match theirs.
  S.StrWrite(SessionState.ConsoleTitle);
  if (Kind == fkind::Session) S.StrWrite(SessionState.SessionName);

  // Every section in the order the format fixes; the loader reads the
  // rack table and the devices before the console, whose sockets they place.
  tSectionTable table(S, H);
  // Makes sure that there is a list, since PresetsList is dereferenced just below.
  EnsurePresetsList();
  table.AddSection(stag::Presets);
  S.WriteObjectID(oid::PresetsList);
  PresetsList->Store(S);
  table.AddSection(stag::RackTable);
  StoreRackTable(S);
  table.AddSection(stag::IODevices);
  StoreIODeviceList(S);
  if (TheConsole) {
    table.AddSection(stag::Console);
    S.WriteObjectID(oid::Console);
    TheConsole->Store(S);
  }
  table.AddSection(stag::CueList);
  S.WriteObjectID(oid::SnapshotList);
  SnapshotList().Store(S, CueStored);
  if (TheConsole) {
    // The controls' values travel in a snapshot of the whole console.
    table.AddSection(stag::SessionSnapshot);
    S.WriteObjectID(oid::SessionSnapshot);
    tConsoleSnapshot::StoreConsole(*TheConsole, S);
  }
  // Read once, because the automation sections are written in two places. Both then follow the
  // same value, and a file has either all of them or none.
  const bool dynamicAutomation = ChannelGlobals.DynAutoActive;
  if (dynamicAutomation) {
    table.AddSection(stag::MixEditor);
    S.WriteObjectID(oid::MixEditor);
    StoreBlock(S, AutomationStore.MixEditor);
    table.AddSection(stag::AutoOptions);
    StoreScope(S, AutoRecPlayScope);
    table.AddSection(stag::AutoOptions2);
    StoreScope(S, AutoSafeScope);
  }
  table.AddSection(stag::FaderBanks);
  S.WriteObjectID(oid::ChannelBanks);
  // Without banks an empty set is stored, so the section is there in every file and a load
  // replaces the banks it finds with empty ones.
  if (ChannelBanks)
    ChannelBanks->Store(S);
  else
    tChannelBanks().Store(S);
  {
    // A copy is brought up to date and stored, so saving does not alter the layout in use.
    tConsoleLayoutRec layout = ConsoleLayout;
    UpdateBankLayoutTypes(layout);
    const auto bytes = ConsoleLayoutToBytes(layout);
    table.AddSection(stag::BankLayout);
    S.WriteLen(bytes.data(), uint16_t(bytes.size()));
  }
  table.AddSection(stag::LayerNames);
  StoreBlock(S, SurfaceStore.LayerNames);
  table.AddSection(stag::MonitorToggles);
  StoreBlock(S, TogglesToBlock());
  table.AddSection(stag::Sources);
  S.WriteObjectID(oid::SourcesList);
  SourcesList().Store(S);
  table.AddSection(stag::Speakers);
  S.WriteObjectID(oid::SpeakersList);
  SpeakersList().Store(S);
  table.AddSection(stag::UpMixPresets);
  S.WriteObjectID(oid::UpMixPresets);
  UpMixPresetsList().Store(S);
  table.AddSection(stag::SoloMixMatrix);
  S.WriteObjectID(oid::SoloMixMatrix);
  CurrentSoloMixMatrix().Store(S);
  table.AddSection(stag::Locates);
  S.WriteObjectID(oid::LocatesList);
  LocatesList().Store(S);
  table.AddSection(stag::HDSDI);
  S.WriteObjectID(oid::HDSDIList);
  if (IOStore.HDSDIList)
    IOStore.HDSDIList->Store(S);
  else
    NewHDSDIList()->Store(S);
  if (dynamicAutomation) {
    table.AddSection(stag::AutoModes);
    S.WriteObjectID(oid::AutoModeList);
    BuildAutoModeList()->Store(S);
    table.AddSection(stag::MixPasses);
    S.WriteObjectID(oid::MixPassList);
    if (MixPassList)
      MixPassList->Store(S);
    else
      tMixPassList().Store(S);
    // The passes follow the session to its new name once it is written.
    if (!SameFileName(FileName, LastSessionFile) && !SameFileName(FileName, StartupSessionFile))
      image->MixPassCopy = PlanMixPassCopy(CurrentFile, FileName);
    table.AddSection(stag::AutoEvents);
    WriteConsoleAutomationEvents(S);
  }
  // Empty notes get no section at all. ReadSection likewise passes over a section whose text turns
  // out empty.
  if (!SessionNotes.empty()) {
    table.AddSection(stag::Notes);
    WriteBlockText(S, SessionNotes);
  }
  table.AddSection(stag::Macros);
  S.WriteObjectID(oid::MacrosList);
  ExtControlStore.Macros.Store(S);
  table.AddSection(stag::ChannelSets);
  {
    const auto sets = ChannelSetTableToBytes();
    StoreBlock(S, sets.data(), sets.size());
  }
  table.AddSection(stag::MidiDevices);
  StoreBlock(S, ExtControlStore.MidiDevices);
  if (CustomNamesStored()) {
    table.AddSection(stag::CustomNames);
    StoreCustomNames(S);
  }
  {
    table.AddSection(stag::LiveSecurity);
    std::array<uint8_t, 4> live{};
    // Lowest byte first, whatever the machine; ReadSection puts the four bytes together the same
    // way.
    for (int i = 0; i < 4; ++i) live[size_t(i)] = uint8_t(OperatorLock.LiveRestrictions >> (8 * i));
    StoreBlock(S, live.data(), live.size());
    table.AddSection(stag::GangScope);
    const auto gangs = GangScopeToBytes();
    StoreBlock(S, gangs.data(), gangs.size());
    table.AddSection(stag::ConsoleOptions);
    const auto options = ConsoleOptions.ToBytes();
    StoreBlock(S, options.data(), options.size());
  }
  table.AddSection(stag::CopyAudioPresets);
  S.WriteObjectID(oid::CopyAudioPresetsList);
  IOStore.CopyAudioPresets.Store(S);
  table.AddSection(stag::SoftCommands);
  S.WriteObjectID(oid::SoftCommandsList);
  ExtControlStore.SoftCommands.Store(S);
  if (WavesRacks.LinkEnabled) {
    table.AddSection(stag::WavesRacks);
    StoreBlock(S, WavesRacks.RacksInfo);
  }
  // The end entry marks the end of the last section and of the file. The reader compares its
  // offset with the file's size, so nothing may be written behind this point.
  table.AddSection(stag::None);
  // The end is noted before the stream goes back to the beginning, where the finished table
  // overwrites the first header. The position then returns to the end.
  const int64_t end = S.Position();
  S.Seek(0, sys::TSeekOrigin::soBeginning);
  WriteHeader(S, H);
  S.Seek(end, sys::TSeekOrigin::soBeginning);
  return image;
}

// Closing the stream is the step that can fail on the disk. The mix passes are copied only after
// it has succeeded, so a failed save starts no copying.
int WriteSessionImage(tSessionImage& Image, std::string* ErrorText) {
  try {
    Image.Stream->Close();
  } catch (const std::exception& e) {
    if (ErrorText) *ErrorText = e.what();
    return ErrorCodeOf(e);
  }
  if (Image.MixPassCopy) CopyPlannedMixPasses(*Image.MixPassCopy);
  return sesres::Ok;
}

// Building and writing fail separately, and either failure comes back as a code with the text in
// ErrorText. If the building fails there is no image left to write.
int SaveSessionFile(const std::string& FileName, uint8_t Kind, std::string* ErrorText, const std::string& CurrentFile) {
  std::unique_ptr<tSessionImage> image;
  try {
    image = BuildSessionImage(FileName, Kind, CurrentFile);
  } catch (const std::exception& e) {
    if (ErrorText) *ErrorText = e.what();
    return ErrorCodeOf(e);
  }
  return WriteSessionImage(*image, ErrorText);
}

// ---------------------------------------------------------------------------
// Loader

void ApplyLoadedPresets(std::unique_ptr<tPresetsList> Loaded, uint16_t Build) {
  // A null list means that the file's presets were not read, and the present ones stay. Otherwise
  // the loaded list takes the place of an absent, empty or to-be-cleared library, and joins a
  // library that already has items.
  if (!Loaded) return;
  if (PresetsList && (Build < kFirstMergedPresetsBuild || PresetsList->Count() == 0 || SessionState.LoadClearsPresets))
    PresetsList.reset();
  if (!PresetsList) {
    PresetsList = std::move(Loaded);
    return;
  }
  PresetsList->MergeFrom(*Loaded);
}

namespace {

// Everything a load reads beside the console tree, read aside first and
// put in place only once the whole file has been read.
struct tLoadedSections {
  // An empty pointer or optional says that the section was not read, and CommitSections decides by
  // that what to leave alone. Events exists either way, so EventsRead carries the same information
  // for it.
  std::unique_ptr<tPresetsList> Presets;
  std::unique_ptr<tConsoleSnapshot> Snapshot;
  std::unique_ptr<tSnapshotList> CueList;
  std::optional<tStoredBlock<36>> MixEditor;
  std::optional<tStoredBlock<96>> RecPlayScope, SafeScope;
  std::unique_ptr<tChannelBanks> Banks;
  std::optional<tConsoleLayoutRec> Layout;
  std::optional<tStoredBlock<384>> LayerNames;
  std::optional<tStoredBlock<kStoredToggles * kStoredToggleSize>> Toggles;
  std::unique_ptr<tSourcesList> Sources;
  std::unique_ptr<tSpeakersList> Speakers;
  std::unique_ptr<tUpMixPresetsList> UpMixPresets;
  std::optional<tStoredImage> SoftCommands;
  std::unique_ptr<tSoloMixMatrix> SoloMixMatrix;
  std::unique_ptr<tLocatesList> Locates;
  std::optional<tMacrosList> Macros;
  std::unique_ptr<tCopyAudioPresetsList> CopyAudioPresets;
  std::unique_ptr<tDataList> HDSDI;
  std::unique_ptr<tDataList> AutoModes;
  std::unique_ptr<tMixPassList> MixPasses;
  bool EventsRead = false;
  bool AutomationComplete = true;
  tEventsList Events{tEventsList::kAside};
  std::optional<std::string> Notes;
  std::optional<tStoredBlock<640>> ChannelSets;
  std::optional<tStoredBlock<912>> MidiDevices;
  std::optional<std::string> CustomNames;
  std::optional<uint32_t> LiveRestrictions;
  std::optional<std::array<uint8_t, 48>> GangScope;
  std::optional<tConsoleOptionsRec> Options;
  std::optional<tStoredBlock<4 + kWavesRacks * kWavesRackInfoSize>> WavesRacks;
};

// What the section readers share: stream, header, kind and the file's console type. B is the build
// that wrote the file and selects the conversions. Size needs an entry behind Index, which the end
// entry guarantees for real sections.
struct tLoadContext {
  tKXStream& S;
  const tFileHeaderRec& H;
  uint8_t Kind;
  uint8_t FileType;
  bool Partial;
  uint16_t B() const { return H.BuildNumber; }
  int32_t Size(int Index) const { return H.Offsets[size_t(Index + 1)] - H.Offsets[size_t(Index)]; }
};

// While it lives, the stream reads only the bytes of one section.
class tSectionBounds {
public:
  tSectionBounds(tKXStream& S, const tFileHeaderRec& H, int Index) : S_(S) {
    S_.SetReadLimit(H.Offsets[size_t(Index + 1)]);
  }
  // The limit is lifted in the destructor, so that it also goes when a section's reader raises.
  // Otherwise the next seek and read would still be held to the old section's end.
  ~tSectionBounds() { S_.SetReadLimit(-1); }
  tSectionBounds(const tSectionBounds&) = delete;
  tSectionBounds& operator=(const tSectionBounds&) = delete;

private:
  tKXStream& S_;
};

template <size_t N>
tStoredBlock<N> ReadBlock(tKXStream& S) {
  tStoredBlock<N> b;
  LoadBlock(S, b);
  return b;
}

tStoredImage ReadImage(tLoadContext& C, int Index, uint16_t ObjectID, const char* Description) {
  // The object ID takes the section's first two bytes, so the image is what remains: a section of
  // 100 bytes gives an image of 98.
  C.S.CheckObjectID(ObjectID, Description);
  tStoredImage image;
  image.Load(C.S, C.Size(Index) - 2);
  return image;
}

// The cue list is read into a list of its own, so that a damaged one
// leaves the session's as it was. Earlier builds of this program wrote a
// list of no cues as four zero bytes: an empty list.
std::unique_ptr<tSnapshotList> ReadCueList(tLoadContext& C, int Index) {
  C.S.CheckObjectID(oid::SnapshotList, "SnapshotList");
  constexpr int32_t kEarlyEmptyList = 2 + 4;
  // Two bytes of object ID and four of content make 6. A section of 6 bytes leaves n = 4 to read;
  // one of 2 or fewer leaves n = 0, and the untouched zeros pass as an empty list. A short section
  // with a byte other than 0 is reported as damaged.
  if (C.Size(Index) <= kEarlyEmptyList) {
    std::array<uint8_t, 4> rest{};
    const int32_t n = std::max(C.Size(Index) - 2, 0);
    C.S.ReadBuffer(rest.data(), n);
    if (std::all_of(rest.begin(), rest.end(), [](uint8_t b) { return b == 0; })) return std::make_unique<tSnapshotList>();
    RaiseDamagedCueList(C.S, "SnapshotList", oid::SnapshotList, "a list of " + std::to_string(n) + " bytes");
  }
  // A long cue list moves the load's bar as it is read.
  return tSnapshotList::Load(C.S, [](int64_t Position) {
    if (SessionKitHooks.MoveProgress) SessionKitHooks.MoveProgress(int(Position));
  });
}

// The preset library section: the loaded list, read aside.
std::unique_ptr<tPresetsList> ReadPresets(tKXStream& S) {
  S.CheckObjectID(oid::PresetsList, "PresetsList");
  return std::make_unique<tPresetsList>(S);
}


// Reads one section into its holder and leaves the running session's lists alone, so a later fault
// has nothing of these to undo. The stream must stand at the section's first byte. Conversions
// that depend only on the file's build or console type are done here, before the commit.
void ReadSection(tLoadContext& C, int Index, tLoadedSections& L) {
  tKXStream& S = C.S;
  const bool session = C.Kind == fkind::Session;
  switch (C.H.Tags[size_t(Index)]) {
    case stag::AutoOptions: L.RecPlayScope = ReadBlock<96>(S); break;
    case stag::AutoOptions2: L.SafeScope = ReadBlock<96>(S); break;
    case stag::HDSDI:
      S.CheckObjectID(oid::HDSDIList, "HDSDI list");
      L.HDSDI = NewHDSDIList();
      L.HDSDI->Load(S);
      break;
    case stag::GangScope: {
      std::array<uint8_t, 48> b{};
      S.ReadLen(b.data(), uint16_t(b.size()));
      L.GangScope = b;
      break;
    }
    case stag::CueList: L.CueList = ReadCueList(C, Index); break;
    case stag::SessionSnapshot:
      S.CheckObjectID(oid::SessionSnapshot, "SessionSnapshot");
      L.Snapshot = std::make_unique<tConsoleSnapshot>(S);
      break;
    case stag::BankLayout: {
      std::array<uint8_t, tConsoleLayoutRec::kStoredSize> bytes{};
      S.ReadLen(bytes.data(), uint16_t(bytes.size()));
      tConsoleLayoutRec layout;
      // Three stored forms: a file of build 499 takes the first conversion, builds 500 to 899 the
      // second, and from 900 the bytes are read as they are. Duplicate channels are removed after
      // any of them.
      if (C.B() < kBankLayoutV2Build)
        ConvertBankLayoutV1(layout, bytes);
      else if (C.B() < kNewChannelTypesBuild)
        ConvertBankLayoutV2(layout, bytes);
      else
        layout = ConsoleLayoutFromBytes(bytes);
      RemoveDuplicateBankChannels(layout);
      L.Layout = layout;
      break;
    }
    case stag::AutoModes:
      S.CheckObjectID(oid::AutoModeList, "AutoModeList");
      L.AutoModes = std::make_unique<tDataList>(kAutoModeListCapacity, "AutoModeList");
      L.AutoModes->Load(S);
      break;
    case stag::MonitorToggles: {
      auto b = ReadBlock<kStoredToggles * kStoredToggleSize>(S);
      // Files before build 605 hold the toggles in another form. The block is converted in place
      // before it is kept, so TogglesFromBlock knows only the present form.
      if (C.B() < kMonitorToggles14Build) ConvertOldMonitorToggles(b.Bytes.data());
      L.Toggles = b;
      break;
    }
    case stag::Presets: L.Presets = ReadPresets(S); break;
    case stag::Locates:
      if (session) {
        S.CheckObjectID(oid::LocatesList, "LocatesList");
        L.Locates = std::make_unique<tLocatesList>(S);
      }
      break;
    case stag::SoftCommands: L.SoftCommands = ReadImage(C, Index, oid::SoftCommandsList, "SoftCommandsList"); break;
    case stag::LiveSecurity: {
      std::array<uint8_t, 4> b{};
      S.ReadLen(b.data(), uint16_t(b.size()));
      L.LiveRestrictions = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
      break;
    }
    case stag::ConsoleOptions: {
      std::array<uint8_t, tConsoleOptionsRec::kStoredSize> b{};
      S.ReadLen(b.data(), uint16_t(b.size()));
      tConsoleOptionsRec o = tConsoleOptionsRec::FromBytes(b);
      // The console code in the signature tells the file's type. If it belongs to the other
      // family, its sync source codes are translated into those of this console.
      const uint8_t fileFamilyType = ConsoleTypeOfCode(std::string(reinterpret_cast<const char*>(&C.H.Signature[11]), 3));
      const bool otherFamily = ConsoleFamilyF(fileFamilyType) != ConsoleFamilyF(ConsoleType);
      if (otherFamily) {
        const bool into = ConsoleFamilyF(ConsoleType);
        o.PrimarySyncSource = TranslateSyncSource(o.PrimarySyncSource, into);
        o.BackupSyncSource = TranslateSyncSource(o.BackupSyncSource, into);
      }
      // Checked after the translation, because only then is the code in this console's terms. A
      // source that this console type does not have becomes 0.
      if (!ValidSyncSource(o.PrimarySyncSource, ConsoleType)) o.PrimarySyncSource = 0;
      if (!ValidSyncSource(o.BackupSyncSource, ConsoleType)) o.BackupSyncSource = 0;
      if (otherFamily || C.B() < kBrightnessOptionsBuild) o.LEDBarBrightness = o.KeyboardBrightness = 255;
      L.Options = o;
      break;
    }
    case stag::LayerNames: L.LayerNames = ReadBlock<384>(S); break;
    case stag::CopyAudioPresets:
      S.CheckObjectID(oid::CopyAudioPresetsList, "CopyAudioPresetsList");
      L.CopyAudioPresets = std::make_unique<tCopyAudioPresetsList>();
      // The list's counts are bounded by what is left of its own section.
      L.CopyAudioPresets->Load(S, S.Position() + C.Size(Index) - 2);
      break;
    case stag::Sources:
      S.CheckObjectID(oid::SourcesList, "SourcesList");
      L.Sources = std::make_unique<tSourcesList>();
      L.Sources->Load(S);
      break;
    case stag::Speakers:
      S.CheckObjectID(oid::SpeakersList, "SpeakersList");
      L.Speakers = std::make_unique<tSpeakersList>();
      L.Speakers->Load(S);
      break;
    case stag::UpMixPresets:
      S.CheckObjectID(oid::UpMixPresets, "UpMixPresets");
      L.UpMixPresets = std::make_unique<tUpMixPresetsList>();
      L.UpMixPresets->Load(S);
      break;
    case stag::SoloMixMatrix:
      S.CheckObjectID(oid::SoloMixMatrix, "SoloMixMatrix");
      L.SoloMixMatrix = tSoloMixMatrix::Read(S);
      break;
    case stag::CustomNames: {
      std::string text = ReadCustomNames(S);
      if (!text.empty()) L.CustomNames = std::move(text);
      break;
    }
    case stag::WavesRacks: L.WavesRacks = ReadBlock<4 + kWavesRacks * kWavesRackInfoSize>(S); break;
    case stag::MixEditor:
      S.CheckObjectID(oid::MixEditor, "MixEditor");
      L.MixEditor = ReadBlock<36>(S);
      break;
    case stag::AutoEvents:
      // The events are read against the console, so one must exist; in a full load ReadBody has
      // just built it. The limit of the running list is passed on first, so that the reading goes
      // by the same maximum.
      if (session && TheConsole) {
        L.EventsRead = true;
        L.Events.MaxEvents = EventsList.MaxEvents;
        L.AutomationComplete = LoadConsoleAutomationEvents(S, L.Events, C.FileType, C.B());
      }
      break;
    case stag::MixPasses:
      if (session) {
        S.CheckObjectID(oid::MixPassList, "MixPassList");
        L.MixPasses = std::make_unique<tMixPassList>(S);
      }
      break;
    case stag::FaderBanks: {
      S.CheckObjectID(oid::ChannelBanks, "ChannelBanks");
      auto banks = std::make_unique<tChannelBanks>();
      banks->Load(S);
      L.Banks = std::move(banks);
      break;
    }
    case stag::Notes: {
      std::string text = ReadBlockText(S);
      if (!text.empty()) L.Notes = std::move(text);
      break;
    }
    case stag::Macros: {
      // Taken before the object ID is read, while the position is still the section's beginning,
      // so nothing has to be subtracted here.
      const int64_t end = S.Position() + C.Size(Index);
      S.CheckObjectID(oid::MacrosList, "MacrosList");
      L.Macros.emplace().Load(S, C.B(), end);
      break;
    }
    case stag::ChannelSets: L.ChannelSets = ReadBlock<640>(S); break;
    case stag::MidiDevices: L.MidiDevices = ReadBlock<912>(S); break;
    default:
      break;  // the console, racks, devices and the players list are not read here
  }
}

// Reads every section after the leading ones (those the filter takes
// during a partial load), moving the progress bar after each. The leading
// sections (the presets in the first entry, racks, devices, the console)
// have no case here; a file that holds them in another order, as earlier
// versions of this program wrote, still has every section read.
void ReadSections(tLoadContext& C, tLoadedSections& L) {
  // Each section is reached by its own offset, so one that is skipped, has no case or was not read
  // to its end does not disturb the next.
  for (int i = 1; i < tFileHeaderRec::kEntries && C.H.Tags[size_t(i)] != stag::None; ++i) {
    const uint8_t tag = C.H.Tags[size_t(i)];
    // ReadBody has already dealt with presets in the first entry. Presets that stand further back
    // are read here, through their own case.
    if (i == 1 && tag == stag::Presets) continue;
    if (C.Partial && !SaveLoadFilter.Has(tag)) continue;
    C.S.Seek(C.H.Offsets[size_t(i)], sys::TSeekOrigin::soBeginning);
    tSectionBounds bounds(C.S, C.H, i);
    ReadSection(C, i, L);
    if (SessionKitHooks.MoveProgress) SessionKitHooks.MoveProgress(C.H.Offsets[size_t(i + 1)]);
  }
}

// What was read goes in place; nothing here can fail.
void CommitSections(tLoadContext& C, tLoadedSections& L) {
  // Runs once ReadSections has got through the file. Most holders that are empty leave the running
  // value as it is; the bank layout and the mix passes treat a full load differently, as their
  // lines show.
  ApplyLoadedPresets(std::move(L.Presets), C.B());
  if (L.CueList) {
    // A caller that has set CueListReadAside gets the list for itself, and the session's own cues
    // are left untouched.
    if (CueListReadAside)
      *CueListReadAside = std::move(L.CueList);
    else
      SnapshotList().TakeLoaded(*L.CueList);
  }
  if (L.MixEditor) AutomationStore.MixEditor = *L.MixEditor;
  if (L.RecPlayScope) TakeScope(*L.RecPlayScope, AutoRecPlayScope);
  if (L.SafeScope) TakeScope(*L.SafeScope, AutoSafeScope);
  if (L.Banks) {
    // ChannelBanks is a plain owning pointer, so the old banks are deleted here and the new ones
    // released from their holder into it.
    delete ChannelBanks;
    ChannelBanks = L.Banks.release();
  }
  // A full load without a layout section falls back to the default layout. A partial load does so
  // only if the layout was among the chosen sections; otherwise the present one stays.
  if (L.Layout)
    ConsoleLayout = *L.Layout;
  else if (!C.Partial || SaveLoadFilter.Has(stag::BankLayout))
    ConsoleLayout = tConsoleLayoutRec();
  if (L.LayerNames) SurfaceStore.LayerNames = *L.LayerNames;
  if (L.Toggles) TogglesFromBlock(*L.Toggles);
  if (L.Sources) ReplaceListItems(SourcesList(), *L.Sources);
  if (L.Speakers) {
    // The loaded session goes on numbering after its own sets.
    SpeakersList().LastAssignedID = L.Speakers->LastAssignedID;
    ReplaceListItems(SpeakersList(), *L.Speakers);
  }
  if (L.UpMixPresets) ReplaceUpMixPresets(*L.UpMixPresets);
  if (L.SoloMixMatrix) ReplaceSoloMixMatrix(std::move(L.SoloMixMatrix));
  TakeLoadedLocates(std::move(L.Locates));
  if (L.HDSDI) IOStore.HDSDIList = std::move(L.HDSDI);
  if (L.AutoModes && TheConsole) {
    for (int32_t i = 0; i < L.AutoModes->Count(); ++i) {
      const auto* r = static_cast<const uint8_t*>(L.AutoModes->Items(i));
      // The record is read up to byte 7, so one of fewer than 8 bytes is passed over.
      if (tDataList::RecordSize(r) < kAutoModeRecordSize) continue;
      const tControlID id(r[2], r[3], r[4], r[5], r[6]);
      // The file may name controls that this console does not have; their modes are dropped.
      if (tController* ctl = TheConsole->FindControllerID(id)) ctl->ModeInput(r[7]);
    }
  }
  // In a full load a file without mix passes empties the list, since passes of the previous
  // session do not belong to the new one. A partial load replaces the list only if the section was
  // read.
  if (!C.Partial) MixPassList = std::move(L.MixPasses);
  else if (L.MixPasses) MixPassList = std::move(L.MixPasses);
  if (L.EventsRead) {
    EventsList.TakeEventsFrom(L.Events);
    SessionState.AutomationComplete = L.AutomationComplete;
  }
  if (L.Notes) SessionNotes = std::move(*L.Notes);
  if (L.ChannelSets) ChannelSetTableFromBytes(L.ChannelSets->Bytes);
  if (L.MidiDevices) ExtControlStore.MidiDevices = *L.MidiDevices;
  if (L.CustomNames) SetCustomNamesText(*L.CustomNames);
  if (L.LiveRestrictions) OperatorLock.LiveRestrictions = *L.LiveRestrictions;
  // Files before build 900 number the channel types the old way, and the flag asks for the
  // conversion.
  if (L.GangScope) GangScopeFromBytes(*L.GangScope, C.B() < kNewChannelTypesBuild);
  if (L.Options) ConsoleOptions = *L.Options;
  if (L.WavesRacks) {
    WavesRacks.RacksInfo = *L.WavesRacks;
    WavesRacks.SetFullCount();
  }
  if (L.Macros) ExtControlStore.Macros = std::move(*L.Macros);
  if (L.SoftCommands) ExtControlStore.SoftCommands = std::move(*L.SoftCommands);
  if (L.CopyAudioPresets) IOStore.CopyAudioPresets = std::move(*L.CopyAudioPresets);
  // A session always leaves an HD-SDI list behind.
  if (!IOStore.HDSDIList) IOStore.HDSDIList = NewHDSDIList();
}

// The console record's conversions for files of older builds, after the
// record has been taken from the header.
void ConvertConsoleRec(uint16_t B, uint8_t FileType) {
  // Works on ConsoleRec itself, after ReadBody has filled it from the header, and goes by the
  // build that wrote the file. The blocks are independent except that the sync source must be
  // taken before the last line clears its bytes.
  tConsoleRec& r = ConsoleRec;
  if (B < kExtraOptionsBuild) {
    r.ExtraOptions = 0;
    uint32_t detents = 0;
    // Two option bits chose between fixed sets of detents, and bit 8 goes first if both are set.
    // The set is then spread over four bytes, lowest first: 65536 becomes 0, 0, 1, 0. With neither
    // bit the detents keep what the header gave.
    if (r.ExternalOptions & (1u << 8))
      detents = kOldFaderDetentsA;
    else if (r.ExternalOptions & (1u << 9))
      detents = kOldFaderDetentsB;
    if (detents)
      for (int i = 0; i < 4; ++i) r.FaderDetents[size_t(i)] = uint8_t(detents >> (8 * i));
  } else if (B < kNewChannelTypesBuild) {
    uint32_t detents = 0;
    // Here bit n stands for the old channel type n. The bit moves to the new number of that type,
    // and a type whose new number is above 31 has no place in the four bytes and is left out.
    for (int n = 0; n < 16; ++n)
      if (r.ExternalOptions & (1u << n)) {
        const int bit = ConvertOldChannelType(uint8_t(n));
        if (bit <= 31) detents |= 1u << bit;
      }
    for (int i = 0; i < 4; ++i) r.FaderDetents[size_t(i)] = uint8_t(detents >> (8 * i));
    // These builds kept the disable options in MoreMiscOptions. They are moved before both old
    // fields are cleared, so that the old bits are not taken for options of today.
    r.DisableOptions = r.MoreMiscOptions;
    r.ExternalOptions = 0;
    r.MoreMiscOptions = 0;
  }
  if (B < kAutoNullBuild && B != kAutoNullExceptionBuild) {
    const tConsoleRec defaults;
    r.AutoNullPeriod = defaults.AutoNullPeriod;
    r.OscSurroundIDLevel = defaults.OscSurroundIDLevel;
    r.AutomationOptions = defaults.AutomationOptions;
  }
  if (B < kOffLineFiltersBuild) r.OffLineFilters = kDefaultOffLineFilters;
  // Groups of a socket type that came twice: only the first stays.
  if (TheConsole) {
    std::bitset<256> seen;
    for (int32_t g = 0; g < TheConsole->Count();) {
      tGroup* group = TheConsole->Group(g);
      if (group && group->ID > kLastFixedGroupType && seen[group->ID]) {
        // The next group moves into the freed place, so g is not advanced; advancing would skip
        // that group.
        TheConsole->FreeItem(group);
        continue;
      }
      if (group) seen[group->ID] = true;
      ++g;
    }
  }
  if (B < kSyncOptionsBuild) {
    // The sync source was kept in the record before the options had it.
    ConsoleOptions.PrimarySyncSource = uint16_t(r.SocketListenSoloChoice | r.Selected4AuxAssignment << 8);
    if ((FileType == kSyncTableType) != (ConsoleType == kSyncTableType)) {
      const bool into = ConsoleType == kSyncTableType;
      ConsoleOptions.PrimarySyncSource = TranslateSyncSource(ConsoleOptions.PrimarySyncSource, into);
      ConsoleOptions.BackupSyncSource = TranslateSyncSource(ConsoleOptions.BackupSyncSource, into);
    }
  }
  // Builds up to 711 may still hold remains of the sync source in these two fields. They are
  // cleared last, after the value above has been taken from them.
  if (B < kSyncOptionsClearedBuild) r.SocketListenSoloChoice = r.Selected4AuxAssignment = 0;
}

// Sessions of builds before the local IO's last two channels existed get
// them, with their modules.
void AddLaterSocketChannels(uint16_t B) {
  // The same builds as in ConvertConsoleRec's auto-null step, with build 493 again the exception.
  // A channel that is already there is not added twice, and without a local IO group nothing
  // happens.
  if (B >= kAutoNullBuild || B == kAutoNullExceptionBuild) return;
  tGroup* local = tConsole::FindGroup(kLocalIOGroupType);
  if (!local) return;
  for (uint16_t id : kLaterLocalIOChannels)
    if (local->FindChannelIndex(id) < 0) local->Add(tChannel::Create(local, id, 0, 1));
}

// The conversions that need the whole session read.
void ConvertLoadedSession(uint16_t B) {
  // A locked row is moved up by 4, so a stored 2 becomes 6. A 0 stays 0.
  if (B < kLockedBridgeRowBuild)
    for (uint8_t& row : ConsoleLayout.LockedMasterBridgeRow)
      if (row) row = uint8_t(row + kLockedBridgeRowShift);
  if (!TheConsole) return;
  if (B < kStereoDynamicsLinksBuild)
    for (uint8_t type : {uint8_t(6), uint8_t(5)})
      if (tGroup* g = tConsole::FindGroup(type)) g->SetStereoDynamicsLinks();
  // Racks of this type get a device only if the session's list has none on the same port, so a
  // device that was read from the file is not doubled. This needs the rack table and the device
  // list in place.
  if (B < kNeridaDevicesBuild)
    for (int r = 0; r < kRackCount; ++r)
      if (RackTable[r].RackType == kNeridaDevice &&
          !SessionDeviceList().IODeviceOnPort(RackTable[r].PortType, RackTable[r].PortNumber))
        IODeviceManager.CreateDevice(r);
  if (B < kCGAuxSendsBuild && (ConsoleRec.ExtraOptions & kExtraCGAuxSends))
    if (tGroup* g = tConsole::FindGroup(kControlGroupType)) g->SetCGAuxSends();
  if (B < kOldEffectsBuild && PresetsList)
    for (int32_t i = PresetsList->Count() - 1; i >= 0; --i)
      if (IsOldFXResource(PresetsList->Item(i)->FXResource)) PresetsList->FreeItem(PresetsList->Item(i));
}

// Looks for the I/O error's code first, then for the exception's HelpContext, and otherwise gives
// 1. A load that failed therefore never returns 0.
int LoadCode(const std::exception& e) {
  if (auto* io = dynamic_cast<const sys::EInOutError*>(&e); io && io->ErrorCode) return io->ErrorCode;
  if (auto* ex = dynamic_cast<const sys::Exception*>(&e); ex && ex->HelpContext) return ex->HelpContext;
  return 1;
}

// A private file for the running console while a load replaces it.
std::string RestoreFileName() {
  // The clock's value and a counter make the name differ from one load to the next, even if two
  // fall on the same tick.
  static int counter = 0;
  return std::filesystem::temp_directory_path().string() + "/tarsine-restore-" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" + std::to_string(++counter) + ".ses";
}

// The text of the progress box while a session is read.
std::string ProgressText(const std::string& FileName, const tFileHeaderRec& H, uint8_t FileType,
                         const std::string& Name, bool Partial) {
  // The first matching case gives the verb: a partial load goes before a recovery, and that before
  // the ordinary reading. A file of another console type is shown as an import, with four
  // signature bytes that include its console code.
  const bool startup = SameFileName(FileName, StartupSessionFile);
  std::string word;
  if (Partial)
    word = "Loading ";
  else if (SessionState.Recovering)
    word = "Recovering ";
  else if (FileType == ConsoleType)
    word = startup ? "Restoring " : "Reading ";
  else
    word = ("Importing " + std::string(reinterpret_cast<const char*>(&H.Signature[10]), 4)).substr(0, 31);
  if (word.back() != ' ') word += ' ';
  if (startup) return word + "last session";
  if (!Name.empty()) return word + "Session: " + Name;
  if (SessionState.Recovering || SameFileName(FileName, LastSessionFile)) return word + "Session";
  return word + "Session from file " + FileName;
}

// Reads a file whose header has been read; raises on any fault. A full
// load replaces the console tree; a partial one keeps it and takes only
// the filtered sections.
// A cue list of an older file, or of a console of another type, gains
// what this console's channels have since gained (module types, theatre
// faders, FennikRack channels), so that its cues recall onto them.
void BringCueListUpToDate(uint16_t Build, uint8_t FileType) {
  tSnapshotList& list = SnapshotList();
  if (TheatreMode && (Build < kTheatreFaderBuild || !(SessionState.HeaderFlags & kStoredInTheatreMode)))
    list.ConvertToTheatreFaderModules();
  if (list.Count() > 0) {
    if (Build < kAuxSendsOnGroupsBuild) list.ConvertAuxSendsOnGroups();
    // This limit includes the build itself, unlike the others here: cues of build 704 are still
    // synchronised, those of 705 are not. A true entry in the array excludes that channel type.
    if (Build <= kCueChannelsSyncedBuild) {
      std::array<bool, 256> exclude{};
      exclude[kFXChannelType] = true;
      for (int k = 0; k < list.Count(); ++k) list.Cue(k).SynchroniseChannels(false, exclude);
    }
    if (Build < kWavesNamesBuild)
      for (int k = 0; k < list.Count(); ++k) list.Cue(k).ReplaceWavesNames(*TheConsole);
    if (Build < kInputExternalBuild) list.AddChannelModules(1, kExternalModule);
    if (Build < kGroupExternalBuild) list.AddChannelModules(6, kExternalModule);
  }
  const bool pellarkConsole = ConsoleType == 21 || ConsoleType == 23 || ConsoleType == 24 || ConsoleType == 25;
  if (pellarkConsole && (Build < kPellarkModulesBuild || FileType != ConsoleType)) {
    for (uint8_t type : {uint8_t(1), uint8_t(5), uint8_t(6), uint8_t(7), uint8_t(16)}) list.AddPellarkModules(type);
    // Only the FennikRack channels come or go.
    std::array<bool, 256> exclude;
    exclude.fill(true);
    exclude[kFennikRackChannelType] = false;
    for (int k = 0; k < list.Count(); ++k) list.Cue(k).SynchroniseChannels(true, exclude);
  }
}

void ReadBody(const std::string& FileName, tKXStream& S, const tFileHeaderRec& H, uint8_t Kind, uint8_t FileType,
              bool Partial, bool ShowProgress) {
  // These globals change before anything has been read. If the reading fails, LoadSessionFile sets
  // them back from the copies it made.
  SessionFileVersion = H.BuildNumber;
  SessionFileConsoleType = FileType;
  SessionState.HeaderFlags = ConsoleRecFromBytes(H.ConsoleRecBytes).ExtensionsUsed;
  // The stream still stands right behind the header, so the texts have to be read before the first
  // seek. They go into SessionState only after the sections have been committed, and only in a
  // full load.
  std::string title = S.StrRead();
  std::string name = Kind == fkind::Session ? S.StrRead() : std::string();
  if (ShowProgress && Kind == fkind::Session && SessionKitHooks.ShowProgress)
    SessionKitHooks.ShowProgress(ProgressText(FileName, H, FileType, name, Partial), int(S.Size()));
  tLoadContext C{S, H, Kind, FileType, Partial};
  tLoadedSections L;
  int i = 1;
  // The first entry may be the presets, in which case the rack table is expected in the second. If
  // it is not there either, it is looked up by its tag.
  if (H.Tags[1] == stag::Presets) {
    if (!Partial || SaveLoadFilter.Has(stag::Presets)) {
      S.Seek(H.Offsets[1], sys::TSeekOrigin::soBeginning);
      tSectionBounds bounds(S, H, 1);
      L.Presets = ReadPresets(S);
    }
    i = 2;
  }
  if (!Partial) {
    // The rack table and the devices place the console's sockets: they go
    // in before the console is read.
    if (H.Tags[size_t(i)] == stag::RackTable) {
      S.Seek(H.Offsets[size_t(i)], sys::TSeekOrigin::soBeginning);
      tSectionBounds bounds(S, H, i);
      // The sample rate comes from the file's own record, because ConsoleRec still describes the
      // previous session at this point.
      const tConsoleRec fileRec = ConsoleRecFromBytes(H.ConsoleRecBytes);
      LoadRackTable(S, fileRec.SampleFrequency >= 96000.0f, H.BuildNumber);
    } else if (const int racks = SectionIndex(stag::RackTable, H)) {
      S.Seek(H.Offsets[size_t(racks)], sys::TSeekOrigin::soBeginning);
      tSectionBounds bounds(S, H, racks);
      LoadRackTable(S, ConsoleRecFromBytes(H.ConsoleRecBytes).SampleFrequency >= 96000.0f, H.BuildNumber);
    }
    if (const int devices = SectionIndex(stag::IODevices, H)) {
      S.Seek(H.Offsets[size_t(devices)], sys::TSeekOrigin::soBeginning);
      tSectionBounds bounds(S, H, devices);
      LoadIODeviceList(S);
    } else {
      // A file without a devices section has no devices; those of the previous session must not
      // stay in the list.
      SessionDeviceList().Clear();
    }
    const int consoleIndex = SectionIndex(stag::Console, H);
    if (consoleIndex == 0) throw sys::EInOutError("Invalid Console object: no console section", oid::Console + 1000);
    ConsoleRec = ConsoleRecFromBytes(H.ConsoleRecBytes);
    // Mode 0 is read as 1. Modes from 4 up are kept only on console types 14 and 19; on type 17
    // they become 8 and on the others 4, so a stored 8 turns into 4 on a console of type 21.
    if (ConsoleRec.BussingMode == 0) ConsoleRec.BussingMode = 1;
    if (ConsoleRec.BussingMode >= 4 && ConsoleType != 14 && ConsoleType != 19)
      ConsoleRec.BussingMode = ConsoleType == 17 ? 8 : 4;
    S.Seek(H.Offsets[size_t(consoleIndex)], sys::TSeekOrigin::soBeginning);
    tSectionBounds bounds(S, H, consoleIndex);
    S.CheckObjectID(oid::Console, "Console");
    // The old tree has to go before the new one is built. From here until the constructor below
    // has finished there is no usable console, and a fault is mended only by the image that
    // LoadSessionFile keeps.
    delete TheConsole;
    TheConsole = nullptr;
    // The result is not kept: the constructor enters the new console in TheConsole, which the next
    // steps use.
    new tConsole(S);
    if (SessionKitHooks.MoveProgress) SessionKitHooks.MoveProgress(int(S.Position()));
    // The duplicate groups are removed here, before CreateModules works through the console, and
    // the later socket channels are added after it with modules of their own.
    ConvertConsoleRec(H.BuildNumber, FileType);
    TheConsole->CreateModules();
    AddLaterSocketChannels(H.BuildNumber);
  }
  ReadSections(C, L);
  // Asked before the commit, which may move the list out of its holder. A list that was handed to
  // CueListReadAside did not become the session's, so the session's cues need no conversion then.
  const bool cueListTaken = L.CueList && !CueListReadAside;
  CommitSections(C, L);
  if (cueListTaken && TheConsole) BringCueListUpToDate(H.BuildNumber, FileType);
  if (!Partial) {
    SessionState.ConsoleTitle = title;
    SessionState.SessionName = name;
  }
  SessionState.IsSession = Kind == fkind::Session;
  // The whole file has been read: only now do the controls take the
  // session's values.
  if (!Partial && TheConsole && L.Snapshot && H.BuildNumber != 0) {
    // The older snapshot is first brought into line with the console's present channels and names,
    // since the recall goes by them. The recall itself comes after the commit, when the automation
    // modes and the other sections are in place.
    if (H.BuildNumber < kSnapshotChannelsBuild) L.Snapshot->SynchroniseChannels(false, {});
    if (H.BuildNumber < kWavesNamesBuild) L.Snapshot->ReplaceWavesNames(*TheConsole);
    // A session stored outside theatre mode held its levels in the faders
    // only: the theatre faders take them.
    if (TheatreMode && (H.BuildNumber < kTheatreFaderBuild || !(SessionState.HeaderFlags & kStoredInTheatreMode)))
      L.Snapshot->ConvertToTheatreFaderModules();
    L.Snapshot->Recall(*TheConsole);
    if (SessionState.Recovering && NVRManager.Recovery) {
      // The recovery compares with the values the session has just set:
      // the recall must have reached the controls first.
      ProcessQueuedInputs();
      NVRManager.RecoverControllers();
    }
  }
  if (!Partial) ConvertLoadedSession(H.BuildNumber);
}

void CloseProgress() {
  if (SessionKitHooks.CloseProgress) SessionKitHooks.CloseProgress();
}

}  // namespace

// Set by a caller that wants a file's cue list without replacing the session's. While it is null,
// a loaded list goes into the session as usual.
std::unique_ptr<tSnapshotList>* CueListReadAside = nullptr;

int LoadSessionFile(const std::string& FileName, uint8_t Kind, std::string* ErrorText, bool ShowProgress) {
  std::unique_ptr<tKXStream> S;
  tFileHeaderRec H;
  uint8_t fileType = 0;
  try {
    S = std::make_unique<tKXStream>(FileName, kxRead);
    // A file that fails here has changed nothing yet, so no image of the console is needed before
    // this point.
    const int r = ReadFileHeader(*S, Kind, fileType, H);
    if (r != sesres::Ok) {
      if (ErrorText) *ErrorText = "Not a readable session file: " + FileName;
      return r;
    }
  } catch (const std::exception& e) {
    if (ErrorText) *ErrorText = e.what();
    return ErrorCodeOf(e);
  }
  const bool partial = PartialLoadPending;

  // The running console goes aside as an image first, so that a file that
  // fails part way leaves the console as it was. Two console trees cannot
  // live side by side (each takes the engine's channels), so the old one
  // is rebuilt from its image when the new one fails. A partial load keeps
  // the console tree and changes nothing until the whole file was read.
  const tSessionState previousState = SessionState;
  // These copies serve twice: they undo the side effects of building the image, and after a failed
  // load they put the records back.
  const tConsoleRec previousRec = ConsoleRec;
  const tConsoleOptionsRec previousOptions = ConsoleOptions;
  const uint16_t previousVersion = SessionFileVersion;
  const uint8_t previousFileType = SessionFileConsoleType;
  std::unique_ptr<tSessionImage> restore;
  const std::string restoreName = RestoreFileName();
  // Without a console there is nothing to keep. If the image cannot be built, the load is given up
  // while the running console is still whole.
  if (TheConsole && !partial) {
    try {
      restore = BuildSessionImage(restoreName, fkind::Session);
    } catch (const std::exception& e) {
      if (ErrorText) *ErrorText = e.what();
      ConsoleRec = previousRec;
      SessionState = previousState;
      return ErrorCodeOf(e);
    }
    ConsoleRec = previousRec;
    SessionState = previousState;
  }

  try {
    ReadBody(FileName, *S, H, Kind, fileType, partial, ShowProgress);
    CloseProgress();
    return sesres::Ok;
  } catch (const std::exception& e) {
    CloseProgress();
    if (ErrorText) *ErrorText = e.what();
    const int code = LoadCode(e);
    // The failed file is closed before the old console is read back.
    S.reset();
    if (!partial) {
      // Whatever tree stands now goes, half built or still the old one, because the image brings
      // its own. Without an image the program is left with no console.
      delete TheConsole;
      TheConsole = nullptr;
    }
    if (restore) {
      try {
        // The image reaches the disk only now that it is needed; after a successful load it is
        // dropped unwritten. The stream is closed directly and not through WriteSessionImage, so a
        // copy of mix passes that was planned with the image is not carried out.
        restore->Stream->Close();
        restore.reset();
        tKXStream R(restoreName, kxRead);
        uint8_t kind = fkind::Session, type = 0;
        tFileHeaderRec RH;
        const bool presetsReplace = SessionState.LoadClearsPresets;
        // Off while the image is read back, so that it does not clear the preset library. The flag
        // is put back right after, and the assignment of previousState below covers the case that
        // the reading raised.
        SessionState.LoadClearsPresets = false;
        if (ReadFileHeader(R, kind, type, RH) == sesres::Ok) ReadBody(restoreName, R, RH, kind, type, false, false);
        SessionState.LoadClearsPresets = presetsReplace;
      } catch (const std::exception& re) {
        LogLine(std::string("The previous console could not be restored: ") + re.what());
      }
      sys::DeleteFile(restoreName);
    }
    // ReadBody has just set these from the image, whose record was altered when it was built. The
    // copies from before the load are therefore put back last, over those values.
    ConsoleRec = previousRec;
    ConsoleOptions = previousOptions;
    SessionState = previousState;
    SessionFileVersion = previousVersion;
    SessionFileConsoleType = previousFileType;
    return code;
  }
}

int ReadSessionTitle(const std::string& FileName, uint8_t& Kind, uint8_t& FileConsoleType, size_t MaxLength,
                     std::string& Text, tFileHeaderRec& Header) {
  // Reads only the header and the two texts, without touching the running session. Text stays
  // empty for library and mix files, which have no title but still return the header's result.
  Text.clear();
  std::unique_ptr<tKXStream> S;
  try {
    S = std::make_unique<tKXStream>(FileName, kxRead);
  } catch (const std::exception&) {
    return sesres::CannotOpen;
  }
  try {
    const int r = ReadFileHeader(*S, Kind, FileConsoleType, Header);
    if (r != sesres::Ok || (Kind != fkind::Console && Kind != fkind::Session)) return r;
    // The first section has to begin inside the file; at or beyond its end there is nothing behind
    // the texts.
    if (Header.Offsets[1] >= S->Size()) return sesres::TooShort;
    Text = S->StrRead();
    if (Kind == fkind::Session) {
      const std::string name = S->StrRead();
      // Title and name are joined by a blank only if both are there: "Tour" and "Night 2" give
      // "Tour Night 2", an empty title just "Night 2".
      if (!name.empty()) Text += (Text.empty() ? "" : " ") + name;
    }
    // The cut counts bytes, not characters.
    if (Text.size() > MaxLength) Text.resize(MaxLength);
    return sesres::Ok;
  } catch (const std::exception& e) {
    return ErrorCodeOf(e);
  }
}

bool IsCurrentSessionFile(const std::string& FileName, const std::string& CurrentFile) {
  return SameFileName(FileName, CurrentFile);
}

bool SameFileName(const std::string& A, const std::string& B) {
  // An empty name equals only another empty name. It must not reach the normalising below, which
  // would try to make a path out of it.
  if (A.empty() || B.empty()) return A == B;
  auto norm = [](const std::string& p) {
    // The names are compared as absolute paths with "." and ".." resolved in the text alone, so
    // "/a/../b/x.ses" equals "/b/x.ses". The files need not exist, and links are not followed, so
    // two routes to one file through a link count as different.
    std::string s = std::filesystem::absolute(p).lexically_normal().string();
    // Upper and lower case count as equal on every platform. The cast is needed because tolower is
    // undefined for negative char values, which bytes above 127 can be.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  return norm(A) == norm(B);
}
