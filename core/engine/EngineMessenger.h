// The engine link window "Ethernet engine communication": owns the client
// thread, restarts it whenever it ends unexpectedly, turns received bytes
// into words, cuts messages out of the word buffer for the message layer,
// and shows link events and, on request, raw traffic. GUI thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class tClientThread;

class TEngineMessengerForm {
public:
  TEngineMessengerForm(const std::string& address, uint16_t port);
  ~TEngineMessengerForm();
  TEngineMessengerForm(const TEngineMessengerForm&) = delete;
  TEngineMessengerForm& operator=(const TEngineMessengerForm&) = delete;

  // Shows the local address and starts the client thread.
  void FormCreate();
  // Stops the thread for good; no restart, nothing sent or received after.
  void FormClose();
  void CreateClientThread(uint32_t startDelayMs);

  void SendEthernetLong(uint32_t value);
  // One whole message: it is queued and, at the buffer limit, dropped whole.
  void SendEthernetWords(const uint32_t* words, int count);
  void ReceiveData();
  void GetEngineMessage(uint32_t* buffer, int position, int count);
  // Drops bytes from the front of the received stream, a count that need
  // not be whole words: the stream is read in its word step again from
  // there (a partial word at the end waits for its remaining bytes).
  void SkipBytes(size_t bytes);
  const uint32_t* InBufferWords() const { return InBuffer.data() + inHead_; }

  bool IsConnected() const;
  int InputQueued() const;
  int OutputQueued() const;
  uint8_t OutputQueueUsed() const;

  void MemoMessage(const std::string& text);
  void LogMessage(const std::string& text);
  void LogError(const std::string& text);

  // Link events, on the GUI thread.
  void ClientThreadConnect();
  void ClientThreadDisconnect();
  void ClientThreadError(int code);
  void ClientThreadTerminate();

  void ClearButtonClick() { MessageMemo.clear(); }

  std::unique_ptr<tClientThread> ClientThread;
  std::vector<uint32_t> InBuffer;
  int InBufferIndex = 0;  // words in use, from the read position on
  std::function<void()> fOnConnected;
  bool NormalClose = false;
  std::string IPAddress;
  uint16_t Port;
  std::string RemoteIPAddressLabel, LocalIPAddressLabel;
  bool LoggingCheckBox = false;  // "Log Raw"
  // The window's lines, the newest last. A console runs for weeks and its
  // link comes and goes: the oldest lines give way at MemoLines, which is
  // also where raw logging stops by itself.
  static constexpr size_t MemoLines = 30000;
  std::deque<std::string> MessageMemo;
  // Connection attempts since the link went down (0 while it is up).
  int RetryCount = 0;
  // While the link stays down, a reminder goes to the log this often.
  uint32_t ReminderIntervalMs = 60000;
  // Delay before the next connection attempt.
  uint32_t NextRetryDelayMs() const;

private:
  void Compact();

  uintptr_t window_ = 0;
  size_t inHead_ = 0;
  // Bytes of a partial word behind the word buffer, taken from the thread
  // when the stream was put back in its word step.
  uint8_t carry_[3] = {};
  size_t carryBytes_ = 0;
  bool everConnected_ = false;
  bool linkDown_ = false;
  bool downLogged_ = false;
  bool errorLogged_ = false;
  uint32_t downSince_ = 0;
  uint32_t lastReminder_ = 0;
  int suppressedErrors_ = 0;
};
