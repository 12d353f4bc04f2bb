#include "console/sessions/SessionFile.h"

#include "console/sessions/EngineNVRAM.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <filesystem>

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
#include "links/io/IODevices.h"
#include "links/io/RackTable.h"
#include "platform/sys/Sys.h"
#include "snapshots/ConsoleSnapshot.h"

tSessionState SessionState;

namespace {

// ---- little-endian fields of the stored records ----
template <class T>
void Put(uint8_t* p, T v) {
  unsigned char b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));
  if constexpr (std::endian::native == std::endian::big) std::reverse(b, b + sizeof(T));
  std::memcpy(p, b, sizeof(T));
}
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
constexpr int kOffsetsAt = 256;
constexpr int kTagsAt = 416;
// The older 328-byte layout: its table sits lower and its record holds
// 8-bit channel counts (24 bytes less).
constexpr int kOldOffsetsAt = 128;
constexpr int kOldTableBytes = 200;
constexpr int kOldCountsAt = 38;
constexpr int kOldCountsBytes = 24;
constexpr int kOldRestAt = 62;
constexpr int kNewRestAt = 86;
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

const tFileSignature* SignatureOfKind(uint8_t Kind) {
  switch (Kind) {
    case fkind::Console: return &ConsoleFileSignature;
    case fkind::Session: return &SessionFileSignature;
    case fkind::Library: return &LibraryFileSignature;
    case fkind::Mix: return &MixFileSignature;
    default: return nullptr;
  }
}

int ErrorCodeOf(const std::exception& e) {
  if (auto* io = dynamic_cast<const sys::EInOutError*>(&e); io && io->ErrorCode) return io->ErrorCode;
  return sesres::NoSystemCode;
}

}  // namespace

// ---------------------------------------------------------------------------
// Records

std::array<uint8_t, tConsoleRec::kStoredSize> ConsoleRecToBytes(const tConsoleRec& r) {
  std::array<uint8_t, tConsoleRec::kStoredSize> b{};
  uint8_t* p = b.data();
  p[0] = r.StereoMode;
  p[1] = r.ExtensionsUsed;
  for (int i = 0; i < 8; ++i) {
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
  std::array<uint8_t, tFileHeaderRec::kStoredSize> b{};
  const int64_t fileSize = S.Size();
  // A file too short for the header it announces is not readable.
  if (S.Read(b.data(), tFileHeaderRec::kOldestSize) != tFileHeaderRec::kOldestSize) return sesres::Unreadable;
  const uint16_t size = Get<uint16_t>(&b[kHeaderSizeAt]);
  if (size != tFileHeaderRec::kStoredSize && size != tFileHeaderRec::kOldSize &&
      size != tFileHeaderRec::kOldestSize)
    return sesres::Unreadable;
  const int more = std::min<int>(tFileHeaderRec::kStoredSize, size) - tFileHeaderRec::kOldestSize;
  if (more > 0 && S.Read(&b[tFileHeaderRec::kOldestSize], more) != more) return sesres::Unreadable;

  if (size == tFileHeaderRec::kOldSize) {
    std::memmove(&b[kOffsetsAt], &b[kOldOffsetsAt], kOldTableBytes);
    std::array<uint8_t, kOldCountsBytes> counts{};
    std::copy(b.begin() + kOldCountsAt, b.begin() + kOldCountsAt + kOldCountsBytes, counts.begin());
    std::memmove(&b[kNewRestAt], &b[kOldRestAt], kOldRestBytes);
    // What the move carried beyond the old record is table and padding of
    // the old layout, never console settings.
    std::fill(b.begin() + kOldRecEndMoved, b.begin() + kOffsetsAt, 0);
    for (int i = 1; i <= 8; ++i) {
      Put<uint16_t>(&b[size_t(kRecAt + 2 + 2 * (i - 1))], counts[size_t(i - 1)]);
      Put<uint16_t>(&b[size_t(kRecAt + 18 + 2 * (i - 1))], counts[size_t(7 + i)]);
      Put<uint16_t>(&b[size_t(kRecAt + 34 + 2 * (i - 1))], counts[size_t(15 + i)]);
    }
  } else if (size == tFileHeaderRec::kOldestSize) {
    std::array<uint8_t, 4 * kOldestEntries> words{};
    if (S.Read(words.data(), int64_t(words.size())) != int64_t(words.size())) return sesres::Unreadable;
    std::fill(b.begin() + kOffsetsAt, b.end(), 0);
    for (int i = 0; i < kOldestEntries; ++i) {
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
  int i = 1;
  while (i < tFileHeaderRec::kEntries && Header.Tags[size_t(i)] != stag::None) {
    if (Header.Offsets[size_t(i)] < largest) return sesres::Unreadable;
    largest = Header.Offsets[size_t(i)];
    ++i;
  }
  if (i >= tFileHeaderRec::kEntries) return sesres::Unreadable;
  if (Header.Offsets[size_t(i)] < largest || Header.Offsets[size_t(i)] != fileSize) return sesres::Unreadable;

  if (Kind == fkind::Detect) {
    if (std::memcmp(&Header.Signature[14], " .CON ", 6) == 0)
      Kind = fkind::Console;
    else if (std::memcmp(&Header.Signature[14], " .SES ", 6) == 0)
      Kind = fkind::Session;
  }
  const tFileSignature* tmpl = SignatureOfKind(Kind);
  if (!tmpl) return sesres::Unreadable;
  if (std::memcmp(Header.Signature.data(), tmpl->data(), 10) != 0) return sesres::Unreadable;

  const uint8_t letter = Header.Signature[21];
  bool formatOk = std::memcmp(&Header.Signature[14], tmpl->data() + 14, 8) == 0 ||
                  (std::memcmp(&Header.Signature[14], tmpl->data() + 14, 7) == 0 && letter < (*tmpl)[21]);
  const bool extensionsEarly =
      Header.BuildNumber < kFirstExtensionsBuild && (Header.ConsoleRecBytes[1] & kExtensionLaterBuild);
  if (!formatOk || letter < '4' || Header.BuildNumber < kFirstReadableBuild || extensionsEarly ||
      Header.BuildNumber == kRefusedBuild)
    return sesres::NotTaken;
  if (Header.Offsets[1] == 0) return sesres::Unreadable;
  if (Kind == fkind::Library || Kind == fkind::Mix) return sesres::Ok;

  const std::string code(reinterpret_cast<const char*>(&Header.Signature[11]), 3);
  const uint8_t fileType = ConsoleTypeOfCode(code);
  if (fileType == 0) return sesres::Unreadable;
  int result = sesres::Ok;
  if (code != ConsoleCodeOfType(ConsoleType)) {
    const bool taken = (ConsoleType == 21 && fileType == 14) || (ConsoleType == 24 && fileType == 19);
    if (!taken) result = sesres::NotTaken;
    FileConsoleType = fileType;
  } else {
    FileConsoleType = ConsoleType;
  }
  if (Header.BuildNumber == kBrokenBuild) return sesres::Unreadable;
  return result;
}

int SectionIndex(uint8_t Tag, const tFileHeaderRec& Header) {
  for (int i = 1; i < tFileHeaderRec::kEntries; ++i)
    if (Header.Tags[size_t(i)] == Tag) return i;
  return 0;
}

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

std::string tSessionImage::Bytes() const {
  const int64_t end = Stream->Seek(0, sys::TSeekOrigin::soEnd);
  return std::string(static_cast<const char*>(Stream->Memory()), size_t(end));
}

namespace {

class tSectionTable {
public:
  tSectionTable(tKXStream& S, tFileHeaderRec& H) : S_(S), H_(H) {
    H_.Offsets[0] = tFileHeaderRec::kStoredSize;
  }
  // Records where the next section begins; tag 0 is the end entry.
  void AddSection(uint8_t Tag) {
    if (used_ >= tFileHeaderRec::kEntries) throw sys::EInOutError("Too many sections in the session file");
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

std::unique_ptr<tSessionImage> BuildSessionImage(const std::string& FileName, uint8_t Kind) {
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
  WriteHeader(S, H);
  S.StrWrite(SessionState.ConsoleTitle);
  if (Kind == fkind::Session) S.StrWrite(SessionState.SessionName);

  tSectionTable table(S, H);
  if (TheConsole) {
    table.AddSection(stag::Console);
    S.WriteObjectID(oid::Console);
    TheConsole->Store(S);
    // The controls' values travel in a snapshot of the whole console.
    table.AddSection(stag::SessionSnapshot);
    S.WriteObjectID(oid::SessionSnapshot);
    tConsoleSnapshot::Create(*TheConsole).Store(S);
  }
  if (ChannelBanks) {
    table.AddSection(stag::FaderBanks);
    S.WriteObjectID(oid::ChannelBanks);
    ChannelBanks->Store(S);
  }
  {
    tConsoleLayoutRec layout = ConsoleLayout;
    UpdateBankLayoutTypes(layout);
    const auto bytes = ConsoleLayoutToBytes(layout);
    table.AddSection(stag::BankLayout);
    S.WriteLen(bytes.data(), uint16_t(bytes.size()));
  }
  // The loader reads these two before the console, whose sockets they place.
  table.AddSection(stag::RackTable);
  StoreRackTable(S);
  table.AddSection(stag::IODevices);
  StoreIODeviceList(S);
  table.AddSection(stag::None);
  const int64_t end = S.Position();
  S.Seek(0, sys::TSeekOrigin::soBeginning);
  WriteHeader(S, H);
  S.Seek(end, sys::TSeekOrigin::soBeginning);
  return image;
}

int WriteSessionImage(tSessionImage& Image, std::string* ErrorText) {
  try {
    Image.Stream->Close();
    return sesres::Ok;
  } catch (const std::exception& e) {
    if (ErrorText) *ErrorText = e.what();
    return ErrorCodeOf(e);
  }
}

int SaveSessionFile(const std::string& FileName, uint8_t Kind, std::string* ErrorText) {
  std::unique_ptr<tSessionImage> image;
  try {
    image = BuildSessionImage(FileName, Kind);
  } catch (const std::exception& e) {
    if (ErrorText) *ErrorText = e.what();
    return ErrorCodeOf(e);
  }
  return WriteSessionImage(*image, ErrorText);
}

// ---------------------------------------------------------------------------
// Loader

namespace {

// Reads the console tree and the sections after it. The running console
// must be gone: the new one registers itself as the console.
void ReadConsoleSections(tKXStream& S, const tFileHeaderRec& H) {
  const int consoleIndex = SectionIndex(stag::Console, H);
  if (consoleIndex == 0) throw sys::EInOutError("Invalid Console object: no console section", oid::Console + 1000);
  ConsoleRec = ConsoleRecFromBytes(H.ConsoleRecBytes);
  if (ConsoleRec.BussingMode == 0) ConsoleRec.BussingMode = 1;
  if (ConsoleRec.BussingMode >= 4 && ConsoleType != 14 && ConsoleType != 19)
    ConsoleRec.BussingMode = ConsoleType == 17 ? 8 : 4;
  ConsoleLayout = tConsoleLayoutRec();
  if (const int racks = SectionIndex(stag::RackTable, H)) {
    S.Seek(H.Offsets[size_t(racks)], sys::TSeekOrigin::soBeginning);
    LoadRackTable(S, ConsoleRec.SampleFrequency >= 96000.0f, H.BuildNumber);
  }
  if (const int devices = SectionIndex(stag::IODevices, H)) {
    S.Seek(H.Offsets[size_t(devices)], sys::TSeekOrigin::soBeginning);
    LoadIODeviceList(S);
  } else {
    SessionDeviceList().Clear();
  }
  S.Seek(H.Offsets[size_t(consoleIndex)], sys::TSeekOrigin::soBeginning);
  S.CheckObjectID(oid::Console, "Console");
  new tConsole(S);
  TheConsole->CreateModules();
  std::unique_ptr<tConsoleSnapshot> snapshot;
  for (int i = consoleIndex + 1; i < tFileHeaderRec::kEntries && H.Tags[size_t(i)] != stag::None; ++i) {
    S.Seek(H.Offsets[size_t(i)], sys::TSeekOrigin::soBeginning);
    switch (H.Tags[size_t(i)]) {
      case stag::FaderBanks: {
        S.CheckObjectID(oid::ChannelBanks, "ChannelBanks");
        auto banks = std::make_unique<tChannelBanks>();
        banks->Load(S);
        delete ChannelBanks;
        ChannelBanks = banks.release();
        break;
      }
      case stag::SessionSnapshot:
        S.CheckObjectID(oid::SessionSnapshot, "SessionSnapshot");
        snapshot = std::make_unique<tConsoleSnapshot>(S);
        break;
      case stag::BankLayout: {
        std::array<uint8_t, tConsoleLayoutRec::kStoredSize> bytes{};
        S.ReadLen(bytes.data(), uint16_t(bytes.size()));
        ConsoleLayout = ConsoleLayoutFromBytes(bytes);
        break;
      }
      default:
        break;  // sections this console does not hold are passed over
    }
  }
  // The whole file has been read: only now do the controls take the
  // session's values.
  if (snapshot && H.BuildNumber != 0) {
    snapshot->Recall(*TheConsole);
    if (SessionState.Recovering && NVRManager.Recovery) {
      // The recovery compares with the values the session has just set:
      // the recall must have reached the controls first.
      ProcessQueuedInputs();
      NVRManager.RecoverControllers();
    }
  }
}

int LoadCode(const std::exception& e) {
  if (auto* io = dynamic_cast<const sys::EInOutError*>(&e); io && io->ErrorCode) return io->ErrorCode;
  if (auto* ex = dynamic_cast<const sys::Exception*>(&e); ex && ex->HelpContext) return ex->HelpContext;
  return 1;
}

// A private file for the running console while a load replaces it.
std::string RestoreFileName() {
  static int counter = 0;
  return std::filesystem::temp_directory_path().string() + "/tarsine-restore-" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" + std::to_string(++counter) + ".ses";
}

// Reads a file whose header has been read; raises on any fault.
void ReadBody(tKXStream& S, const tFileHeaderRec& H, uint8_t Kind, uint8_t FileType) {
  SessionFileVersion = H.BuildNumber;
  SessionFileConsoleType = FileType;
  std::string title = S.StrRead();
  std::string name = Kind == fkind::Session ? S.StrRead() : std::string();
  delete TheConsole;
  TheConsole = nullptr;
  ReadConsoleSections(S, H);
  SessionState.ConsoleTitle = title;
  SessionState.SessionName = name;
  SessionState.IsSession = Kind == fkind::Session;
}

}  // namespace

int LoadSessionFile(const std::string& FileName, uint8_t Kind, std::string* ErrorText) {
  std::unique_ptr<tKXStream> S;
  tFileHeaderRec H;
  uint8_t fileType = 0;
  try {
    S = std::make_unique<tKXStream>(FileName, kxRead);
    const int r = ReadFileHeader(*S, Kind, fileType, H);
    if (r != sesres::Ok) {
      if (ErrorText) *ErrorText = "Not a readable session file: " + FileName;
      return r;
    }
  } catch (const std::exception& e) {
    if (ErrorText) *ErrorText = e.what();
    return ErrorCodeOf(e);
  }

  // The running console goes aside as an image first, so that a file that
  // fails part way leaves the console as it was. Two console trees cannot
  // live side by side (each takes the engine's channels), so the old one
  // is rebuilt from its image when the new one fails.
  const tSessionState previousState = SessionState;
  const tConsoleRec previousRec = ConsoleRec;
  const uint16_t previousVersion = SessionFileVersion;
  const uint8_t previousFileType = SessionFileConsoleType;
  std::unique_ptr<tSessionImage> restore;
  const std::string restoreName = RestoreFileName();
  if (TheConsole) {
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
    ReadBody(*S, H, Kind, fileType);
    return sesres::Ok;
  } catch (const std::exception& e) {
    if (ErrorText) *ErrorText = e.what();
    const int code = LoadCode(e);
    S.reset();
    delete TheConsole;
    TheConsole = nullptr;
    if (restore) {
      try {
        restore->Stream->Close();
        restore.reset();
        tKXStream R(restoreName, kxRead);
        uint8_t kind = fkind::Session, type = 0;
        tFileHeaderRec RH;
        if (ReadFileHeader(R, kind, type, RH) == sesres::Ok) ReadBody(R, RH, kind, type);
      } catch (const std::exception& re) {
        LogLine(std::string("The previous console could not be restored: ") + re.what());
      }
      sys::DeleteFile(restoreName);
    }
    ConsoleRec = previousRec;
    SessionState = previousState;
    SessionFileVersion = previousVersion;
    SessionFileConsoleType = previousFileType;
    return code;
  }
}

int ReadSessionTitle(const std::string& FileName, uint8_t& Kind, uint8_t& FileConsoleType, size_t MaxLength,
                     std::string& Text, tFileHeaderRec& Header) {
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
    if (Header.Offsets[1] >= S->Size()) return sesres::TooShort;
    Text = S->StrRead();
    if (Kind == fkind::Session) {
      const std::string name = S->StrRead();
      if (!name.empty()) Text += (Text.empty() ? "" : " ") + name;
    }
    if (Text.size() > MaxLength) Text.resize(MaxLength);
    return sesres::Ok;
  } catch (const std::exception& e) {
    return ErrorCodeOf(e);
  }
}
