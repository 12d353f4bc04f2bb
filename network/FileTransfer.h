// Session transfer between consoles and the check that two consoles run the
// same session before they mirror each other.
//
// A file goes in blocks of 16384 bytes, one in flight per peer: the
// receiver acknowledges each block, and the sender reads and sends the next
// only then. Every block and acknowledgement re-arms a ten-second deadline,
// which the once-a-second peer watch enforces. The receiver writes beside
// its target and renames over it only when the last block is in, so a
// failed transfer leaves the old file as it was.
//
// Names that a peer sends are requests to touch this console's disk: they
// are taken only under the project and template folders (MapPeerPath), and
// only for the file types a transfer knows; anything else is refused,
// logged and acknowledged as failed.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>

class tNetMessage;

// File types of a transfer.
enum : uint16_t {
  nftSession = 0,
  nftSessionName = 2,  // file command only
  nftPresets = 3,
  nftMixPass = 4,
  nftMonitor = 5,
};

void NetXmtFileRequest(int anIndex, uint16_t FileType, uint16_t CommandID, const std::string& Filename);
// Answers a request by sending the file; an empty name sends the file of
// the type (for a session, the working copy, saved first).
void NetRcvFileRequest(int anIndex, uint16_t FileType, uint16_t CommandID, const std::string& Filename);
void NetXmtFileBlock(int anIndex, uint16_t FileType, uint16_t CommandID, const std::string& Filename,
                     int32_t Position);
void NetXmtFileCommand(int anIndex, uint16_t FileType, uint16_t CommandID, const std::string& Filename);
void NetXmtFileTransferComplete(int anIndex);
void ResendFileBlock(int anIndex);
void FileTransferFailure(int anIndex);
// Some connected peer has a transfer with a deadline set.
bool FileTransferInProgress();
// The once-a-second share of the peer watch: a transfer past its deadline
// fails; a block whose file was in use is read again.
void MonitorFileTransfer(int anIndex);

void NetXmtSessionVerify(int anIndex, int Variant);
void NotMirroredReport(int anIndex, bool PluginFailed);

// Category 4 from a peer.
void NetReceiveFileMessage(const tNetMessage& m);

// What the verify message compares, in the form it travels.
std::string VerifySessionFileName(const std::string& SessionFile);
std::string RackSignature();
uint32_t SessionHashTotal();
// The number of 16384-byte blocks that hold Size bytes; a file of no bytes
// still goes as one (empty) block.
int32_t FileBlockCount(int64_t Size);
