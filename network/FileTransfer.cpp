/*
 * Moves a file to a peer console block by block, has the peer load it, and checks that both
 * consoles hold the same session. NetReceiveFileMessage hands an incoming message to its handler;
 * a request leads to block 0, an acknowledgement leads to the next block, and the last
 * acknowledgement leads to a mix pass, a file command or a verify. Both directions share one
 * FileTransferring record per connection, and its presence, UniqueID and nBlock decide whether a
 * message still belongs to the running transfer. A loaded session is answered with a completion
 * message, upon which the sender has the peer save it under the session's own name. Verification
 * sends a fingerprint of the session and, on a match, one side then sends its full state.
 */
#include "network/FileTransfer.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <vector>

#include "automation/MixPasses.h"
#include "console/ConsoleBuilder.h"
#include "console/ConsoleSettings.h"
#include "console/commands/CommandManager.h"
#include "console/sessions/PartialLoad.h"
#include "console/sessions/SessionFile.h"
#include "console/sessions/SessionFolders.h"
#include "core/lib/Log.h"
#include "core/lib/Utils.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/MeterLists.h"
#include "core/model/ModelHooks.h"
#include "core/model/RackTable.h"
#include "network/ConsoleNetwork.h"
#include "platform/sys/Sys.h"
#include "snapshots/SnapshotList.h"
#include "ui/kit/ProgressForms.h"
#include "ui/kit/TouchForms.h"

namespace {

// Parameters of category 4.
enum : uint8_t {
  // These values travel in the byte at nhParameter, so both consoles must agree on them.
  fpRequest = 1,
  fpBlock = 2,
  fpAck = 3,
  fpCommand = 4,
  fpComplete = 5,
  fpVerify = 6,
  fpVerified = 7,
};
constexpr uint8_t kFileCategory = 4;
constexpr uint32_t kDeadlineMs = 10000;
// A local mark that the file could not be opened. NetXmtFileBlock sets it and clears it before a
// head goes out, so it does not travel in a block.
constexpr uint16_t kFileInUse = 32;
constexpr int kHeadAt = 16;  // the head follows the list index
// 16 bytes ahead of the head plus the 2 at the end of the message, which the string reads also
// stop short of. An acknowledgement carries no data and is exactly this long; whatever a block has
// beyond it is file data.
constexpr int kBlockOverhead = kNetFileHeadSize + 18;
// PutHead writes the text from byte 23, so a full name ends at byte 149 of the head.
constexpr size_t kMaxFilename = 127;
// The file commands a peer may ask for after a transfer.
enum : uint16_t { cmdLoadSession = 411, cmdSaveTemplate = 419, cmdSaveSessionAs = 421 };

const char* const kFailureText =
    "Console Network Error\r\nFile transfer failure.\r\nPlease check connections and try again";

// Per peer, the index in MixPassList of the last mix pass sent. It starts at -1, so that the first
// step reaches index 0.
std::map<int, int> MixPassCounters;
std::map<int, TProgressForm*> ProgressBoxes;

// Null when the network is not up, so callers test the result before they touch a record.
tNetConnection* PeerRecord(int anIndex) { return NetConnections ? NetConnections->Connection(anIndex) : nullptr; }

void LogTransfer(const tNetMessage* m, const std::string& caption) {
  if (Logging.Network) LogNetMessage(m, caption);
}
// With no hook installed the text is dropped, so nothing may depend on the user having seen it.
void ShowTransferWarning(const std::string& text) {
  if (ModelConsoleHooks.ShowWarning) ModelConsoleHooks.ShowWarning(text, 0, nullptr);
}
void ShowTransferInfo(const std::string& text) {
  if (ModelConsoleHooks.ShowInformation) ModelConsoleHooks.ShowInformation(text, 0, nullptr);
}

// The sum may wrap. At tick 4294959104 the deadline becomes 1808, which MonitorFileTransfer still
// compares correctly because it looks at the signed difference.
uint32_t Deadline() {
  const uint32_t t = sys::GetTickCount() + kDeadlineMs;
  return t == 0 ? 1 : t;  // 0 means no deadline
}

// Ties blocks and acknowledgements to one transfer: the receiver keeps the ID of block 0 and
// rejects later blocks that carry another. The generator is seeded once, on first use.
uint16_t NewUniqueID() {
  static std::mt19937 rng(std::random_device{}());
  return uint16_t(std::uniform_int_distribution<int>(0, 65534)(rng));
}

// ---- Progress boxes (only where there is a main screen to hold them) ----

void OpenProgress(int anIndex, const std::string& text, int range) {
  if (!ScreenForms[0]) return;
  // A reference into the map, so the form belongs to this peer's slot, where MoveProgress and
  // CloseProgress look for it. Without a main screen no slot is made and both do nothing.
  TProgressForm*& box = ProgressBoxes[anIndex];
  ShowProgressForm(box, text, range);
}
void MoveProgress(int anIndex, int position) {
  auto it = ProgressBoxes.find(anIndex);
  if (it != ProgressBoxes.end() && it->second) it->second->UpdatePosition(position);
}
void CloseProgress(int anIndex) {
  auto it = ProgressBoxes.find(anIndex);
  if (it != ProgressBoxes.end() && it->second) it->second->FormClose();
}

// ---- The head on the wire ----

void PutHead(uint8_t* p, const tNetFileRec& h) {
  // Fields are written byte by byte, low byte first, so the layout depends on neither the
  // processor nor struct padding: block 258 goes out as 2, 1, 0, 0. The offsets here and in
  // GetHead must change together.
  auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[at + i] = uint8_t(v >> (8 * i));
  };
  auto put16 = [&](int at, uint16_t v) {
    p[at] = uint8_t(v);
    p[at + 1] = uint8_t(v >> 8);
  };
  // Clears the bytes behind a short name, so that no old memory content travels.
  std::memset(p, 0, kNetFileHeadSize);
  put32(0, uint32_t(h.nBlock));
  put32(4, uint32_t(h.nBlocks));
  put16(8, h.BlockSize);
  put16(10, h.FileType);
  put16(12, h.CommandID);
  put16(14, h.UniqueID);
  put16(16, h.ErrorCode);
  put32(18, h.TimeoutCount);
  const std::string name = h.Filename.substr(0, kMaxFilename);
  p[22] = uint8_t(name.size());
  std::memcpy(p + 23, name.data(), name.size());
}

// The reverse of PutHead. Target and PartFile do not travel and stay empty here. The caller must
// first check that the message holds a whole head.
tNetFileRec GetHead(const uint8_t* p) {
  auto get32 = [&](int at) {
    // The casts come before the shifts because a plain byte would be promoted to a signed int, and
    // a high byte of 128 or more would not fit after a shift by 24.
    return uint32_t(p[at]) | uint32_t(p[at + 1]) << 8 | uint32_t(p[at + 2]) << 16 | uint32_t(p[at + 3]) << 24;
  };
  auto get16 = [&](int at) { return uint16_t(p[at] | p[at + 1] << 8); };
  tNetFileRec h;
  h.nBlock = int32_t(get32(0));
  h.nBlocks = int32_t(get32(4));
  h.BlockSize = get16(8);
  h.FileType = get16(10);
  h.CommandID = get16(12);
  h.UniqueID = get16(14);
  h.ErrorCode = get16(16);
  h.TimeoutCount = get32(18);
  // The length byte comes from the peer and can say up to 255; the clamp keeps the read within the
  // name field.
  const size_t n = std::min<size_t>(p[22], kMaxFilename);
  h.Filename.assign(reinterpret_cast<const char*>(p + 23), n);
  return h;
}

// Gives a message with category, parameter and connection set; payload counts the bytes the caller
// will still fill in, so it must cover everything written afterwards.
tNetMessagePtr FileMessage(int anIndex, uint8_t parameter, int32_t payload) {
  tNetMessagePtr m = NewNetMessage(kFileCategory, payload);
  m->Bytes()[nhParameter] = parameter;
  m->SetConnectionIndex(uint16_t(anIndex));
  return m;
}

// Gives -1 instead of throwing when the size cannot be read. The receiver takes that as a failed
// block, while FileBlockCount turns it into one block.
int64_t FileSizeOf(const std::string& path) {
  std::error_code ec;
  const auto n = std::filesystem::file_size(path, ec);
  return ec ? -1 : int64_t(n);
}

// Only the file's extension is lowered, so ext must be passed in lower case and with its dot.
bool HasExtension(const std::string& file, const char* ext) {
  std::string e = sys::ExtractFileExt(file);
  // The cast matters for bytes above 127: a negative char is not a valid argument for tolower.
  for (char& c : e) c = char(std::tolower(static_cast<unsigned char>(c)));
  return e == ext;
}

// Where a received file of this type goes; false (logged) when the peer's
// name is not one this console takes.
bool ReceiveTarget(const tNetFileRec& h, std::string& target) {
  switch (h.FileType) {
    case nftSession:
      // The peer's name does not choose the place of a session. At most it changes the extension,
      // so that a .mrdb or .mrxs file keeps its kind beside the working copy.
      target = LastSessionFile;
      if (HasExtension(h.Filename, ".mrdb") || HasExtension(h.Filename, ".mrxs"))
        target = sys::ChangeFileExt(LastSessionFile, sys::ExtractFileExt(h.Filename));
      return true;
    case nftPresets:
    case nftMixPass:
      if (MapPeerPath(h.Filename, target)) return true;
      break;
    case nftMonitor: {
      std::string name = h.Filename;
      for (char& c : name)
        if (c == '\\') c = '/';
      // Only the monitor file itself: a peer's name may not overwrite the
      // console's other files beside it (its ini file, recovery files).
      name = sys::ExtractFileName(name);
      if (IsPlainFileName(name) && LowerCase(name) == LowerCase(sys::ExtractFileName(MonFile))) {
        // The comparison ignores case, but the path is built from this console's own spelling, so
        // the existing file is replaced rather than a second one made where file names are case
        // sensitive.
        target = ConsoleFolder + "/" + sys::ExtractFileName(MonFile);
        return true;
      }
      break;
    }
    // nftSessionName ends here too, since it names no file to receive.
    default:
      break;
  }
  LogLine("Console network: refused a received file of type " + std::to_string(h.FileType) + ": " + h.Filename);
  return false;
}

void SendAck(int anIndex, const tNetMessage& block, tNetFileRec head) {
  tNetMessagePtr a = FileMessage(anIndex, fpAck, kNetFileHeadSize);
  // Echoes five bytes of the block's header to its sender. They include the parameter, which is
  // fpBlock in the block, so it has to be set to fpAck again afterwards.
  std::memcpy(a->Bytes() + nhParameter, block.Bytes() + nhParameter, 5);
  a->Bytes()[nhParameter] = fpAck;
  head.BlockSize = 0;
  PutHead(a->Bytes() + kHeadAt, head);
  LogTransfer(a.get(), "NetXmt FileTransferAck " + head.Filename);
  QueueNetMessageIfRunning(std::move(a), 0);
}

// The acknowledgement of a received block with its result.
void NetXmtFileAck(int anIndex, const tNetMessage& block, tNetFileRec head, bool bad) {
  tNetConnection* r = PeerRecord(anIndex);
  tNetFileRec* rec = r ? r->FileTransferring.get() : nullptr;
  // Adds up the reasons for refusal, and any sum above 0 means failure. With a peer but no record,
  // a bad block gives 0 + 1 + 1 = 2.
  head.ErrorCode = uint16_t((r ? 0 : 1) + (bad ? 1 : 0) + (!rec || rec->UniqueID != head.UniqueID ? 1 : 0));
  if (head.ErrorCode == 0) {
    // The record moves on to the block expected next while the head still names the one received:
    // after block 3 the record says 4 and the acknowledgement says 3. It must therefore run once
    // per stored block, after the position check.
    ++rec->nBlock;
  } else {
    // With no record there is no position to report, and no acknowledgement goes out.
    if (!rec) return;
    head.nBlock = rec->nBlock;
  }
  SendAck(anIndex, block, head);
}

// Harmless on the sending side: its record has no PartFile, so the file being sent is not touched.
// The error code form keeps an already missing file from throwing.
void DropPartFile(tNetFileRec& rec) {
  if (rec.PartFile.empty()) return;
  std::error_code ec;
  std::filesystem::remove(rec.PartFile, ec);
  rec.PartFile.clear();
}

void NetRcvFileRequestMessage(const tNetMessage& m) {
  std::string name;
  int pos = nhData - 4;
  GetShortString(m, pos, m.Size() - 2, name);
  const uint16_t type = m.Module();
  std::string local;
  const bool typeKnown = type == nftSession || type == nftPresets || type == nftMixPass || type == nftMonitor;
  // An empty name is allowed through and leaves local empty, which asks NetRcvFileRequest for the
  // file that belongs to the type.
  if (!typeKnown || (!name.empty() && !MapPeerPath(name, local))) {
    LogLine("Console network: refused a file request of type " + std::to_string(type) + ": " + name);
    tNetFileRec h;
    h.FileType = type;
    h.CommandID = m.IDhi();
    h.Filename = name;
    // The asking console has no record yet, so this nonzero code is how its NetRcvFileAck learns
    // that the request failed.
    h.ErrorCode = 1;
    tNetMessagePtr a = FileMessage(m.ConnectionIndex(), fpAck, kNetFileHeadSize);
    a->Bytes()[nhModule] = uint8_t(type);
    a->SetIDhi(m.IDhi());
    PutHead(a->Bytes() + kHeadAt, h);
    QueueNetMessageIfRunning(std::move(a), 0);
    return;
  }
  // Passes on the mapped path, not the name as the peer wrote it.
  NetRcvFileRequest(m.ConnectionIndex(), type, m.IDhi(), local);
}

void NetRcvFileBlock(const tNetMessage& m) {
  const int i = m.ConnectionIndex();
  tNetConnection* r = PeerRecord(i);
  // Guarantees that the whole head lies inside the message before GetHead reads it, and that n
  // below is not negative.
  if (!r || m.Size() < kBlockOverhead) return;
  const int32_t n = m.Size() - kBlockOverhead;
  tNetFileRec head = GetHead(m.Bytes() + kHeadAt);
  LogTransfer(&m, "NetRcv FileTransfer " + head.Filename);
  std::string target;
  // The data length must agree with the head and fit one block, and the type and name must lead to
  // an accepted target, before any record or file is changed.
  if (n > kNetFileBlockSize || n != head.BlockSize || !ReceiveTarget(head, target)) {
    // Refused: the sender learns at once, nothing here is touched.
    head.ErrorCode = 1;
    SendAck(i, m, head);
    // A refused block of some other transfer leaves the running one alone; only a matching ID ends
    // it.
    if (r->FileTransferring && r->FileTransferring->UniqueID == head.UniqueID) FileTransferFailure(i);
    return;
  }
  bool bad = false;
  if (head.nBlock == 0) {
    // Block 0 starts over. The part file of an unfinished transfer goes first, because replacing
    // the record would lose its name.
    if (r->FileTransferring) DropPartFile(*r->FileTransferring);
    r->FileTransferring = std::make_unique<tNetFileRec>(head);
    tNetFileRec& rec = *r->FileTransferring;
    rec.nBlock = 0;
    rec.Target = target;
    // The part file lies in the target's own folder, so the final rename stays on one volume. For
    // a target named show.dat it is .show.dat.part.
    rec.PartFile = sys::ExtractFilePath(target) + "." + sys::ExtractFileName(target) + ".part";
    if (head.FileType == nftMixPass || head.FileType == nftPresets) sys::ForceDirectories(sys::ExtractFilePath(target));
    // Truncating leaves 0 bytes, which is what the position check below expects for block 0, and
    // shows early whether the folder can be written.
    std::ofstream create(rec.PartFile, std::ios::binary | std::ios::trunc);
    bad = !create;
    OpenProgress(i,
                 head.FileType != nftSession ? "Receiving session " + target + " from " + r->DeviceName
                                             : "Transferring session from " + r->DeviceName,
                 std::max(1, head.nBlocks));
  } else {
    MoveProgress(i, head.nBlock);
  }
  tNetFileRec* rec = r->FileTransferring.get();
  if (!bad) {
    const int64_t held = FileSizeOf(rec ? rec->PartFile : std::string());
    // The block must be the one expected, by the record and by the size of the part file. With
    // 49152 bytes held, (49152 + 16383) / 16384 gives 3, so block 3 fits, while a repeated block 2
    // is bad and is not appended twice.
    bad = !rec || held < 0 || rec->UniqueID != head.UniqueID || rec->nBlock != head.nBlock ||
          (held + kNetFileBlockSize - 1) / kNetFileBlockSize != head.nBlock;
  }
  if (!bad && n > 0) {
    std::ofstream out(rec->PartFile, std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(m.Bytes() + kHeadAt + kNetFileHeadSize), n);
    // Closed before the test, because buffered data may fail to reach the file only at this point.
    out.close();
    bad = !out;
  }
  // Sent after the write, so the sender goes on only once this block is in the part file. It also
  // advances rec->nBlock.
  NetXmtFileAck(i, m, head, bad);
  if (bad) {
    if (rec) FileTransferFailure(i);
    return;
  }
  // A peer that counts no blocks for an empty file ends with its first.
  if (head.nBlock + 1 >= head.nBlocks) {
    std::error_code ec;
    // Replaces an existing target in one step; until here the old file was intact.
    std::filesystem::rename(rec->PartFile, rec->Target, ec);
    if (ec) {
      LogLine("Console network: received file not kept: " + rec->Target + " (" + ec.message() + ")");
      FileTransferFailure(i);
      return;
    }
    rec->PartFile.clear();
    CloseProgress(i);
    r->FileTransferring.reset();
  } else {
    // The record was copied from the peer's head, including the peer's tick value. This puts a
    // deadline on this console's own clock in its place.
    rec->TimeoutCount = Deadline();
  }
}

// Called when a file has been fully acknowledged. It sends at most one further mix pass and is
// called again when that one is done, so the passes follow one another and the command comes last.
void SendMixPassOrCommand(int anIndex, const tNetFileRec& done) {
  int& counter = MixPassCounters[anIndex];
  if (IniSettings.DynAutoActive && MixPassList && counter < MixPassList->Count() - 1) {
    const int last = MixPassList->Count() - 1;
    // Steps over passes that have no file. With three passes and a counter of -1, a missing file
    // for index 0 leads on to index 1, and the next call continues from there.
    do {
      ++counter;
    } while (counter < last &&
             !sys::FileExists(MixPassFileName(SessionFileName, MixPassList->MixPass(counter)->Number)));
    if (counter <= last) {
      NetXmtFileBlock(anIndex, nftMixPass, done.CommandID,
                      MixPassFileName(SessionFileName, MixPassList->MixPass(counter)->Number), 0);
      // The load command has to wait until the mix passes have arrived.
      return;
    }
  }
  const uint16_t t = done.FileType;
  // After a mix pass the finished type is nftMixPass, not nftSession, yet the peer still has to
  // load the session that came before it.
  if (t == nftSession || t == nftMixPass || t == nftMonitor) {
    NetXmtFileCommand(anIndex, nftSession, cmdLoadSession, LastSessionFile);
  } else {
    if (done.CommandID != 0) NetXmtFileCommand(anIndex, t, done.CommandID, done.Filename);
    // No session load follows here, so the check is started directly. Variant 1 makes this console
    // send its full state if the peer agrees.
    NetXmtSessionVerify(anIndex, 1);
  }
}

void NetRcvFileAck(const tNetMessage& m) {
  const int i = m.ConnectionIndex();
  tNetConnection* r = PeerRecord(i);
  if (!r || m.Size() < kBlockOverhead) return;
  const tNetFileRec head = GetHead(m.Bytes() + kHeadAt);
  tNetFileRec* rec = r->FileTransferring.get();
  if (!rec) {
    // A refused request: this console asked and holds nothing yet.
    if (head.ErrorCode != 0) FileTransferFailure(i);
    return;
  }
  if (head.ErrorCode != 0) {
    FileTransferFailure(i);
    return;
  }
  const int32_t next = head.nBlock + 1;
  // With three blocks, the acknowledgement of block 1 gives 2 and sends block 2; that of block 2
  // gives 3 and ends the file.
  if (next < rec->nBlocks) {
    NetXmtFileBlock(i, rec->FileType, rec->CommandID, rec->Filename, next);
    return;
  }
  // Copied because the reset destroys the record. The reset has to come before the follow-up,
  // since NetXmtFileBlock makes a record with a new ID only where none exists.
  const tNetFileRec done = *rec;
  r->FileTransferring.reset();
  CloseProgress(i);
  SendMixPassOrCommand(i, done);
}

void NetRcvFileCommand(const tNetMessage& m) {
  const int i = m.ConnectionIndex();
  tNetConnection* r = PeerRecord(i);
  const int32_t n = m.IntValue();
  // The name length comes from the peer, so it is held against the message size before the name is
  // read.
  if (!r || n < 0 || n > m.Size() - 22) return;
  std::string name(reinterpret_cast<const char*>(m.Bytes()) + nhData, size_t(n));
  const uint16_t type = m.Module();
  const uint16_t command = m.IDhi();
  LogTransfer(&m, "NetRcv FileCommand " + name);
  const bool known = command == cmdLoadSession || command == cmdSaveTemplate || command == cmdSaveSessionAs;
  const bool typeKnown = type == nftSession || type == nftSessionName || type == nftPresets ||
                         type == nftMixPass || type == nftMonitor;
  std::string local;
  if (type == nftSession) {
    // The peer's name is ignored for a session: what gets loaded is the working copy that the
    // transfer has just replaced.
    local = LastSessionFile;
  } else if (typeKnown && known && MapPeerPath(name, local)) {
    // A save may name a folder that this console does not have yet.
    if (command == cmdSaveTemplate || command == cmdSaveSessionAs) sys::ForceDirectories(sys::ExtractFilePath(local));
  } else {
    LogLine("Console network: refused file command " + std::to_string(command) + " of type " + std::to_string(type) +
            ": " + name);
    return;
  }
  // The session branch above accepted the type without looking at the command, so this admits
  // loading alone for it.
  if (!known || (type == nftSession && command != cmdLoadSession)) {
    LogLine("Console network: refused file command " + std::to_string(command) + " of type 0");
    return;
  }
  const bool sessionLoad = command == cmdLoadSession && type == nftSession;
  if (sessionLoad) {
    PartialLoadPending = false;
    if (NetMirrored && !MirrorsThisConsole(i) && CommandList) CommandList->Execute(660, 3, i, 0, false);
  }
  if (!CommandList) return;
  // A load refused before it read anything (its own box said why) leaves
  // this mark: the peer is not told of a completed transfer.
  constexpr int kNotLoaded = -1;
  // Set before the command runs, so that a value still at -1 afterwards shows that the load did
  // not get as far as a result. Other commands start from 0.
  LastLoadResult = command == cmdLoadSession ? kNotLoaded : 0;
  if (sessionLoad) {
    // The transferred session brings its own presets: this console's go.
    const bool kept = SessionState.LoadClearsPresets;
    SessionState.LoadClearsPresets = true;
    CommandList->Execute(command, 0, 0, tCommandValue::OfText(local), false);
    // Put back so that loads made on this console later keep their own setting.
    SessionState.LoadClearsPresets = kept;
  } else {
    CommandList->Execute(command, 0, 0, tCommandValue::OfText(name), false, tCommandSource::Network);
  }
  if (command == cmdLoadSession && LastLoadResult == kNotLoaded) return;
  if (command == cmdLoadSession && LastLoadResult != 0) {
    std::string text = "File error " + std::to_string(LastLoadResult) + "\r\nThere was a problem with the file " + local;
    // Three characters cover a drive root such as C:/, so a different start means that the file
    // lies on another drive than the working copy.
    if (local.substr(0, 3) != LastSessionFile.substr(0, 3)) text += "\r\nA removeable drive may not be available";
    ShowTransferWarning(text);
    // After a failed load no session file stays recorded, neither in memory nor in the settings.
    SessionFileName.clear();
    IniSettings.SessionFileName.clear();
    IniSettings.SessionFileDate = 0;
    return;
  }
  if (type == nftSession) {
    UnmirroredChanges = false;
    // Sent for the session itself and not for the save command that follows from it, so the
    // exchange ends there.
    NetXmtFileTransferComplete(i);
  }
}

void NetRcvFileTransferComplete(const tNetMessage& m) {
  const int i = m.ConnectionIndex();
  LogTransfer(&m, "NetRcv FileTransferComplete");
  // The peer has loaded its working copy and does not know the session's real name yet. This has
  // it save under that name, as type nftSessionName so that the path is mapped to its own folders.
  NetXmtFileCommand(i, nftSessionName, cmdSaveSessionAs, SessionFileName);
  UnmirroredChanges = false;
}

// ---- Verification ----

struct tVerifyData {
  // Tells who sends the full state after a match: with 0 the console that received the verify,
  // with 1 the console that asked.
  int Variant = 0;
  std::array<uint8_t, tConsoleRec::kStoredSize> Rec{};
  uint32_t Hash = 0;
  std::string File, Session, Racks;
};

// Reads the layout that NetXmtSessionVerify writes: variant at 16, console record from 17, four
// hash bytes, then three strings. Any string that does not fit makes the result false, and the
// verify is then left unanswered.
bool ReadVerify(const tNetMessage& m, tVerifyData& d) {
  constexpr int kStrings = 17 + tConsoleRec::kStoredSize + 4;
  if (m.Size() < kStrings + 2) return false;
  d.Variant = m.Bytes()[16];
  std::memcpy(d.Rec.data(), m.Bytes() + 17, d.Rec.size());
  d.Hash = uint32_t(m.I32(17 + tConsoleRec::kStoredSize));
  int pos = kStrings;
  return GetShortString(m, pos, m.Size() - 2, d.File) && GetShortString(m, pos, m.Size() - 2, d.Session) &&
         GetShortString(m, pos, m.Size() - 2, d.Racks);
}

// Drops folder and extension: shows/Act1.dat gives Act1. The peer stores this name but does not
// compare it.
std::string SessionNameOfFile() { return std::filesystem::path(SessionFileName).stem().string(); }

void MarkMirrored(tNetConnection& r) {
  r.BroadcastSet |= bsMirrored;
  // Meters are asked for only where this console has an engine and the peer carries the bsRemote
  // bit.
  if (!NoEngine && (r.BroadcastSet & bsRemote)) {
    r.BroadcastSet |= bsMeters;
    DMAList.RequestAllNetworkMeters();
  }
  // Comes last, so that it works from the bits just changed.
  UpdateNetworkFlags();
}

void NetRcvSessionVerify(const tNetMessage& m) {
  const int i = m.ConnectionIndex();
  tNetConnection* r = PeerRecord(i);
  tVerifyData d;
  if (!r || !ReadVerify(m, d)) return;
  LogTransfer(&m, "receive SessionVerify = " + std::to_string(d.Variant) + " " + d.File);
  // Withdrawn until the comparison succeeds, because NotMirroredReport decides by this flag.
  SessionVerified = false;
  const auto own = ConsoleRecToBytes(ConsoleRec);
  // From the console record only bytes 0 to 26 and 111 to 115 count; the rest may differ. File
  // place, hash and racks must match as well.
  const bool verified = std::equal(own.begin(), own.begin() + 27, d.Rec.begin()) &&
                        std::equal(own.begin() + 111, own.begin() + 116, d.Rec.begin() + 111) &&
                        d.File == VerifySessionFileName(SessionFileName) && d.Hash == SessionHashTotal() &&
                        d.Racks == RackSignature();
  if (verified) {
    SessionVerified = true;
    r->Session = d.Session.substr(0, 80);
    MarkMirrored(*r);
    SessionVerified = true;
    EnableTalliesWithMirrorGroup(i);
  } else {
    // Also ends a mirror that held before, since this verify shows that the sessions now differ.
    r->BroadcastSet &= uint8_t(~bsMirrored);
    UpdateNetworkFlags();
    UnmirroredChanges = !NetMirrored;
  }
  tNetMessagePtr a = FileMessage(i, fpVerified, 4);
  // Packs two bytes into one number: variant 1 with a match gives 257, which arrives as 1 at byte
  // 16 and 1 at byte 17, where NetRcvSessionVerified reads them.
  a->SetIntValue(d.Variant * 256 + (verified ? 1 : 0));
  QueueNetMessageIfRunning(std::move(a), 0);
  // Follows the answer into the queue, so the peer is told of the match before the state is sent.
  if (verified && d.Variant == 0) SendFullStateToPeer(i);
  NotMirroredReport(i, false);
}

void NetRcvSessionVerified(const tNetMessage& m) {
  const int i = m.ConnectionIndex();
  tNetConnection* r = PeerRecord(i);
  if (!r || m.Size() < 22) return;
  const bool verified = m.Bytes()[16] != 0;
  const int variant = m.Bytes()[17];
  LogTransfer(&m, "receive SessionVerified = " + std::to_string(int(verified)) + std::to_string(variant));
  if (verified) {
    SessionVerified = true;
    UnmirroredChanges = false;
    MarkMirrored(*r);
    SessionVerified = true;
    // The counterpart of the variant 0 case in NetRcvSessionVerify: for either variant one of the
    // two consoles sends its state, not both.
    if (variant == 1) SendFullStateToPeer(i);
    EnableTalliesWithMirrorGroup(i);
  } else {
    SessionVerified = false;
    NetXmtEnableTallies(i, 0);
    UnmirroredChanges = !NetMirrored;
  }
  NotMirroredReport(i, false);
}

}  // namespace

// Rounds up: 16384 bytes give 1 block, 16385 give 2 and 40000 give 3. A size of -1 from FileSizeOf
// also gives 1.
int32_t FileBlockCount(int64_t Size) {
  if (Size <= 0) return 1;
  return int32_t((Size + kNetFileBlockSize - 1) / kNetFileBlockSize);
}

// Makes names from two consoles comparable. With the program in /opt/desk, the file
// /opt/desk/Shows\Act1.dat becomes shows/act1.dat; a file outside that folder keeps its full path.
std::string VerifySessionFileName(const std::string& SessionFile) {
  std::string f = SessionFile;
  for (char& c : f)
    if (c == '\\') c = '/';
  const std::string folder = ConsoleFolder + "/";
  // Consoles may keep their program in different folders; what must match
  // is the session's place under it.
  if (f.size() > folder.size() && f.compare(0, folder.size(), folder) == 0) f = f.substr(folder.size());
  return LowerCase(f);
}

// Lists the used racks in table order: type 3 on port 1 and type 5 on port 2 give 3:1;5:2; as the
// text. Empty places are skipped, so their position does not show.
std::string RackSignature() {
  std::string s;
  for (int k = 0; k < kRackCount; ++k)
    if (RackTable[k].RackType != 0)
      s += std::to_string(RackTable[k].RackType) + ":" + std::to_string(RackTable[k].EnginePort) + ";";
  // Cut to what a one-byte length can count. Both consoles cut alike, so the comparison still
  // works.
  return s.substr(0, 255);
}

uint32_t SessionHashTotal() {
  // The macro list is not kept by this console yet: it adds nothing.
  return SnapshotList().GetHashTotal();
}

// Makes no record on this side. The peer's block 0 creates it, and a refusal comes back as an
// acknowledgement without one.
void NetXmtFileRequest(int anIndex, uint16_t FileType, uint16_t CommandID, const std::string& Filename) {
  std::vector<uint8_t> payload;
  PutShortString(payload, Filename);
  tNetMessagePtr m = FileMessage(anIndex, fpRequest, int32_t(4 + payload.size()));
  m->Bytes()[nhModule] = uint8_t(FileType);
  m->SetIDhi(CommandID);
  std::memcpy(m->Bytes() + nhData - 4, payload.data(), payload.size());
  LogTransfer(m.get(), "NetXmt FileRequest " + Filename);
  QueueNetMessageIfRunning(std::move(m), 0);
}

void NetRcvFileRequest(int anIndex, uint16_t FileType, uint16_t CommandID, const std::string& Filename) {
  tNetConnection* r = PeerRecord(anIndex);
  if (Logging.Network)
    LogNetMessage(nullptr, std::to_string(FileType) + " NetRcv FileRequest " + Filename);
  if (!r) return;
  // A record with a deadline is still in use. Starting another file now would overwrite its name
  // and position.
  if (r->FileTransferring && r->FileTransferring->TimeoutCount != 0) {
    ShowTransferWarning("Console Network Error\r\nA file transfer is already in progress");
    return;
  }
  FinishFileSave(true);
  std::string file = Filename;
  if (file.empty()) {
    switch (FileType) {
      case nftPresets: file = PresetFile; break;
      case nftMonitor: file = MonFile; break;
      case nftSession: {
        std::string error;
        if (SaveSessionFile(LastSessionFile, fkind::Session, &error, SessionFileName) != 0) {
          LogLine("Console network: session not saved for the transfer: " + error);
          ShowTransferWarning(kFailureText);
          return;
        }
        file = LastSessionFile;
        break;
      }
      // A mix pass has no default file, so it must be asked for by name.
      default: return;
    }
  }
  // Makes the search for mix passes begin at the first one once this file is through.
  MixPassCounters[anIndex] = -1;
  NetXmtFileBlock(anIndex, FileType, CommandID, file, 0);
}

// Opens the file, reads one block and closes it again on each call, so no file stays open between
// acknowledgements and any block can be read again by its number.
void NetXmtFileBlock(int anIndex, uint16_t FileType, uint16_t CommandID, const std::string& Filename,
                     int32_t Position) {
  tNetConnection* r = PeerRecord(anIndex);
  if (!r) return;
  if (Position == 0 && !r->FileTransferring) {
    r->FileTransferring = std::make_unique<tNetFileRec>();
    tNetFileRec& n = *r->FileTransferring;
    n.FileType = FileType;
    n.CommandID = CommandID;
    n.Filename = Filename.substr(0, kMaxFilename);
    n.UniqueID = NewUniqueID();
    n.TimeoutCount = Deadline();
  }
  tNetFileRec* rec = r->FileTransferring.get();
  // A later block without a record means that the transfer has ended meanwhile, so nothing is
  // sent.
  if (!rec) return;
  // Another file of the same transfer (a mix pass after the session).
  if (Position == 0) {
    rec->FileType = FileType;
    rec->CommandID = CommandID;
    rec->Filename = Filename.substr(0, kMaxFilename);
  }
  std::ifstream in(rec->Filename, std::ios::binary);
  if (!in) {
    // In use or not there yet: the peer watch reads it again once a second
    // until the deadline, which stays where it was.
    rec->ErrorCode = kFileInUse;
    rec->nBlock = Position;
    return;
  }
  if (Position == 0) {
    // Counted once, at block 0; the following blocks carry the same number in their heads.
    rec->nBlocks = FileBlockCount(FileSizeOf(rec->Filename));
    std::string text;
    if (FileType != nftSession)
      text = "Transferring session " + rec->Filename + " to " + r->DeviceName;
    else if (HasExtension(rec->Filename, ".mrdb") || HasExtension(rec->Filename, ".mrxs"))
      text = "Transferring Waves session to " + r->DeviceName;
    else
      text = "Transferring session to " + r->DeviceName;
    OpenProgress(anIndex, text, rec->nBlocks);
  }
  std::vector<char> data(kNetFileBlockSize);
  // Block 2 starts at byte 32768.
  in.seekg(std::streamoff(Position) * kNetFileBlockSize);
  in.read(data.data(), kNetFileBlockSize);
  const std::streamsize got = in.gcount();
  // A short last block sets the fail state together with end of file, which is normal. Failing
  // without end of file is a real error.
  const bool readError = in.bad() || (!in && !in.eof());
  if (!readError) {
    // Clears a kFileInUse left by an earlier try before the record is copied into the head.
    rec->ErrorCode = 0;
    rec->nBlock = Position;
    rec->BlockSize = uint16_t(got);
    tNetMessagePtr m = FileMessage(anIndex, fpBlock, kNetFileHeadSize + int32_t(got));
    m->Bytes()[nhModule] = uint8_t(rec->FileType);
    m->SetIDhi(rec->CommandID);
    PutHead(m->Bytes() + kHeadAt, *rec);
    if (got > 0) std::memcpy(m->Bytes() + kHeadAt + kNetFileHeadSize, data.data(), size_t(got));
    LogTransfer(m.get(), "NetXmt FileTransfer " + rec->Filename);
    QueueNetMessageIfRunning(std::move(m), 0);
    MoveProgress(anIndex, Position);
  }
  // Armed after a read error too, although no block went out, so the peer watch can end the wait
  // for an acknowledgement.
  rec->TimeoutCount = Deadline();
}

void NetXmtFileCommand(int anIndex, uint16_t FileType, uint16_t CommandID, const std::string& Filename) {
  tNetMessagePtr m = FileMessage(anIndex, fpCommand, int32_t(4 + Filename.size()));
  // Sets parameter and type in one value: type 2 gives 2 * 256 + 4 = 516, with fpCommand in the
  // low byte and the type in the high byte.
  m->SetIDlo(uint16_t(FileType * 256 + fpCommand));
  m->SetIDhi(CommandID);
  m->SetIntValue(int32_t(Filename.size()));
  std::memcpy(m->Bytes() + nhData, Filename.data(), Filename.size());
  LogTransfer(m.get(), "NetXmt FileCommand " + Filename);
  QueueNetMessageIfRunning(std::move(m), 0);
}

void NetXmtFileTransferComplete(int anIndex) {
  tNetMessagePtr m = FileMessage(anIndex, fpComplete, 0);
  LogTransfer(m.get(), "NetXmt FileTransferComplete");
  QueueNetMessageIfRunning(std::move(m), 0);
}

void ResendFileBlock(int anIndex) {
  tNetConnection* r = PeerRecord(anIndex);
  if (!r || !r->FileTransferring) return;
  CloseProgress(anIndex);
  // A copy, because NetXmtFileBlock writes to the record while it still uses the name passed by
  // reference.
  const tNetFileRec rec = *r->FileTransferring;
  NetXmtFileBlock(anIndex, rec.FileType, rec.CommandID, rec.Filename, rec.nBlock);
}

// Ends the transfer on this console alone, for sender and receiver alike; it sends no message.
// Safe to call without a record, as happens after a refused request.
void FileTransferFailure(int anIndex) {
  ShowTransferWarning(kFailureText);
  CloseProgress(anIndex);
  tNetConnection* r = PeerRecord(anIndex);
  if (r && r->FileTransferring) {
    DropPartFile(*r->FileTransferring);
    r->FileTransferring.reset();
  }
  MixPassCounters.erase(anIndex);
}

bool FileTransferInProgress() {
  if (!NetConnections) return false;
  for (int i = 0; i < NetConnections->Count(); ++i) {
    const tNetConnection* r = NetConnections->Connection(i);
    if (r->Connected && r->FileTransferring && r->FileTransferring->TimeoutCount != 0) return true;
  }
  return false;
}

void MonitorFileTransfer(int anIndex) {
  tNetConnection* r = PeerRecord(anIndex);
  if (!r || !r->FileTransferring) return;
  const tNetFileRec& rec = *r->FileTransferring;
  // The signed difference survives a wrap of the tick counter: with a deadline of 1808 and a tick
  // of 4294963200 it is -5904, so there is time left. The deadline is tested before the retry, so
  // a file that stays in use cannot be tried forever.
  if (rec.TimeoutCount != 0 && int32_t(sys::GetTickCount() - rec.TimeoutCount) > 0)
    FileTransferFailure(anIndex);
  else if (rec.ErrorCode == kFileInUse)
    ResendFileBlock(anIndex);
}

void NetXmtSessionVerify(int anIndex, int Variant) {
  std::vector<uint8_t> payload;
  // The order of the parts and their start at byte 16 must match ReadVerify on the other console.
  payload.push_back(uint8_t(Variant));
  const auto rec = ConsoleRecToBytes(ConsoleRec);
  payload.insert(payload.end(), rec.begin(), rec.end());
  const uint32_t hash = SessionHashTotal();
  for (int k = 0; k < 4; ++k) payload.push_back(uint8_t(hash >> (8 * k)));
  const std::string file = VerifySessionFileName(SessionFileName);
  PutShortString(payload, file);
  PutShortString(payload, SessionNameOfFile());
  PutShortString(payload, RackSignature());
  tNetMessagePtr m = NewNetMessage(kFileCategory, int32_t(payload.size()));
  m->Bytes()[nhParameter] = fpVerify;
  m->SetConnectionIndex(uint16_t(anIndex));
  std::memcpy(m->Bytes() + 16, payload.data(), payload.size());
  LogTransfer(m.get(), "NetXmt SessionVerify " + file);
  QueueNetMessageIfRunning(std::move(m), 0);
}

void NotMirroredReport(int anIndex, bool PluginFailed) {
  (void)PluginFailed;  // no plug-in mirror is added by this console yet
  // Judges by SessionVerified and not by the peer's own bits, so callers must set that flag first.
  if (!SessionVerified) {
    const tNetConnection* r = PeerRecord(anIndex);
    const std::string name = r && !r->DeviceName.empty() ? r->DeviceName : "Console";
    ShowTransferInfo("Console Not Mirrored\r\n" + name +
             " is connected but not mirrored because sessions do not match.\r\n"
             "Please press Send Session or Receive Session then try mirroring again");
  }
  // Sent in both cases, whether or not the user was told of a mismatch.
  NetXmtMirroredStatus();
}

void NetReceiveFileMessage(const tNetMessage& m) {
  switch (m.Parameter()) {
    case fpRequest: NetRcvFileRequestMessage(m); break;
    case fpBlock: NetRcvFileBlock(m); break;
    case fpAck: NetRcvFileAck(m); break;
    case fpCommand: NetRcvFileCommand(m); break;
    case fpComplete: NetRcvFileTransferComplete(m); break;
    case fpVerify: NetRcvSessionVerify(m); break;
    case fpVerified: NetRcvSessionVerified(m); break;
    // An unknown parameter is ignored and gets no answer.
    default: break;
  }
}
