// A cue's MIDI messages, sent when the cue is recalled. The messages lie
// one after another in one byte string, each as a length byte L and L
// bytes: the port as a letter (64 + port, "A" is port 1) with bit 7 as the
// message's disabled flag, then the message, status byte first. A length
// byte that runs past the end of the string ends every walk there, so a
// damaged list reads as its whole messages. GUI thread only.
#pragma once

#include <cstdint>
#include <string>

class tMIDIlist {
public:
  tMIDIlist() = default;
  explicit tMIDIlist(std::string Bytes) : MIDIstrings(std::move(Bytes)) {}

  int32_t Count() const;
  // The 1-based position of message Index's length byte; -1 when none.
  int32_t GetMessagePos(int32_t Index) const;
  // Port byte (disabled flag cleared) and message bytes; empty when none.
  std::string GetMessage(int32_t Index) const;
  // Before message Index, or at the end when there is no such message.
  void Insert(int32_t Index, const std::string& aMsg);
  // A disabled message stays disabled.
  void Replace(int32_t Index, const std::string& aMsg);
  void MoveMessage(int32_t Index, int32_t Direction);
  void Delete(int32_t Index);
  // The first message for the same port that matches by the length of
  // aMsg's status byte: the whole message for 0 and 1, the status byte
  // for 2, status and first data byte for 3; -1 when none.
  int32_t FindMessageIndex(const std::string& aMsg) const;
  // Sends an enabled message to its port through the external control's
  // MIDI ports.
  void SendMessage(int32_t Index) const;
  bool Disabled(int32_t Index) const;
  void Disable(int32_t Index, bool IsDisabled);
  // The wrapping sum of every byte.
  uint32_t GetHashTotal() const;

  std::string MIDIstrings;

private:
  // The 0-based offset of message Index's length byte and its whole size
  // (length byte included); false when there is no such whole message.
  bool Locate(int32_t Index, size_t& At, size_t& Size) const;
};
