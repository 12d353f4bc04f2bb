#include "core/lib/ComPorts.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>

#include "core/lib/Exceptions.h"
#include "core/lib/FiFo.h"
#include "core/lib/Log.h"
#include "core/lib/Utils.h"
#include "platform/serial/Serial.h"
#include "platform/sys/Sys.h"
#include "platform/sys/Timing.h"

namespace {

// The message that carries an error text from a port thread to the thread
// that opened the port. The window is the port's own.
constexpr sys::UINT kComErrorMessage = sys::WM_USER + 1;

constexpr int kTransmitChunk = 4096;
constexpr int kReceiveChunk = 4096;
constexpr int kRxRetries = 10;
constexpr int kRxRetryMs = 10;
constexpr int kSendChecks = 10;
constexpr int kSendCheckMs = 10;
// A device that hung up (an unplugged USB port, the far end of a
// pseudo-terminal gone) keeps signalling, "readable" and "hung up" at once,
// with nothing to read; the thread then only looks again this often, or
// sooner for a Send or the close.
constexpr int kHangupBackoffMs = 50;
// RetrieveOutputQueue waits this long at most for the thread to suspend.
constexpr uint32_t kSuspendWaitMs = 2000;

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

void EnumerateComPortsFrom(const std::vector<serial::TPortListEntry>& entries,
                           std::vector<std::string>& list) {
  for (const serial::TPortListEntry& e : entries) {
    const std::string data = e.Data.substr(0, 31);
    if (Upper(data.substr(0, 3)) != "COM") continue;
    const std::string number = data.substr(3);
    std::string name = e.ValueName.substr(0, 31);
    if (LowerCase(name.substr(0, 8)) == "\\device\\") name = name.substr(8);
    list.push_back(number + " " + name);
  }
}

void EnumerateComPorts(std::vector<std::string>& list) { EnumerateComPortsFrom(serial::ListPorts(), list); }

std::string ComErrorText(int code) {
  switch (code) {
    case -1: return "Invalid Serial Port";
    case -2: return "Serial Port Already Open";
    case -3: return "Serial Port Not Open";
    case -4: return "Not Enough Memory for Serial Buffers";
    case -5: return "Invalid Parameters";
    case -10: return "Serial Port Not Available";
    case -11: return "Invalid Byte Size";
    case -12: return "Invalid Baud Rate";
    case -32768: return "Invalid Serial Port Mode";
    default: {
      std::string text(1, '(');
      text += std::to_string(code);
      text += ')';
      return text;
    }
  }
}

// ---------------------------------------------------------------------------

struct tComThread::tReport {
  std::mutex Lock;
  std::condition_variable Done;
  std::string Text;
  bool Waiting = false;  // a text waits to be handled
  bool Closed = false;   // the port closes: no more texts are handled
  tComErrorMessage ErrorMessageProc;  // read and written on the opening thread only
};

tComThread::tComThread(int32_t aCom, std::unique_ptr<serial::TSerialDevice> device)
    : nCom(aCom),
      InQueue(std::make_unique<tFiFo>(1, kQueueBytes)),
      OutQueue(std::make_unique<tFiFo>(1, kQueueBytes)),
      ComHandle(std::move(device)),
      report_(std::make_shared<tReport>()) {
  wnd_ = sys::AllocateHWnd([report = report_](sys::TMessage& m) {
    if (m.Msg != kComErrorMessage) return;
    std::string text;
    {
      std::lock_guard<std::mutex> g(report->Lock);
      if (!report->Waiting || report->Closed) return;
      text = report->Text;
    }
    if (report->ErrorMessageProc)
      report->ErrorMessageProc(text);
    else if (MessageProc)
      MessageProc(text);
    {
      std::lock_guard<std::mutex> g(report->Lock);
      report->Waiting = false;
    }
    report->Done.notify_all();
  });
}

tComThread::~tComThread() {
  Close();
  if (wnd_) sys::DeallocateHWnd(wnd_);
}

void tComThread::Start() {
  thread_ = std::thread([this] { Execute(); });
}

void tComThread::Close() {
  if (!thread_.joinable()) return;
  CloseEvent = true;
  {
    std::lock_guard<std::mutex> g(report_->Lock);
    report_->Closed = true;
  }
  report_->Done.notify_all();
  ComHandle->Wake();
  thread_.join();
}

void tComThread::SetTransmitReady() { ComHandle->Wake(); }

void tComThread::Report(const std::string& text) {
  MessageText = "COM" + std::to_string(nCom) + " " + text;
  std::unique_lock<std::mutex> g(report_->Lock);
  if (report_->Closed) return;
  report_->Text = MessageText;
  report_->Waiting = true;
  if (!sys::PostMessage(wnd_, kComErrorMessage, 0, 0)) {
    report_->Waiting = false;
    return;
  }
  report_->Done.wait(g, [this] { return !report_->Waiting || report_->Closed; });
}

void tComThread::Execute() {
  sys::SetThreadName("COM" + std::to_string(nCom));
  serial::LowerThreadPriority();
  while (!CloseEvent.load()) {
    CancelPendingIO();
    const bool writing = written_ < writing_.size();
    const unsigned events = ComHandle->Wait(writing, -1);
    if (CloseEvent.load()) break;
    const int received = ServicePass(events);
    if ((events & serial::TSerialDevice::kHangup) && received <= 0) ComHandle->WaitWake(kHangupBackoffMs);
  }
}

int tComThread::ServicePass(unsigned events) {
  int received = 0;
  if ((events & serial::TSerialDevice::kReadable) || ComHandle->BytesWaiting() > 0) received = Receive();
  TransmitSuspended = SuspendTransmit.load();
  // A clear that came in during the wait goes before the next write, so
  // that bytes queued after the clear are not lost with the old ones.
  CancelPendingIO();
  Transmit();
  return received;
}

// The write in progress is the port's pending output; what the driver has
// already taken is on its way.
void tComThread::CancelPendingIO() {
  if (!ClearIO.exchange(false)) return;
  std::lock_guard<std::mutex> g(clearLock_);
  if (writingClears_ == clears_) return;  // taken after the clear: it stays
  writingClears_ = clears_;
  writing_.clear();
  written_ = 0;
  WritePending.store(0);
}

int tComThread::Receive() {
  uint8_t buf[kReceiveChunk];
  const int n = ComHandle->Read(buf, kReceiveChunk);
  if (n > 0 && sys::TimingRecorded()) {
    // What arrived, its first bytes as the key: a benchmark finds its
    // frames in them and times them from here.
    uint64_t key = 0;
    for (int i = 0; i < n && i < 8; ++i) key |= uint64_t(buf[i]) << (8 * i);
    sys::MarkTiming("com-in", key);
  }
  for (int i = 0; i < n; ++i) {
    bool stored = InQueue->Store(&buf[i]);
    for (int attempt = 1; !stored && attempt < kRxRetries && !CloseEvent.load(); ++attempt) {
      sys::Sleep(kRxRetryMs);
      stored = InQueue->Store(&buf[i]);
    }
    if (!stored) {
      if (CloseEvent.load()) return n;
      Report("Rx error: input queue locked or overflowed");
    }
  }
  return n;
}

void tComThread::Transmit() {
  // The next write starts only when the previous one is complete.
  if (written_ >= writing_.size()) {
    writing_.clear();
    written_ = 0;
    if (TransmitSuspended.load() || OutQueue->Empty()) return;
    uint8_t b;
    // Counted before the queue lets go of the bytes, so that the queue and
    // this count together never read as all sent while some are not.
    WritePending.store(kTransmitChunk);
    {
      std::lock_guard<std::mutex> g(clearLock_);
      writingClears_ = clears_;
      while (writing_.size() < static_cast<size_t>(kTransmitChunk) && OutQueue->Retrieve(&b)) writing_.push_back(b);
    }
    WritePending.store(static_cast<int32_t>(writing_.size()));
    if (writing_.empty()) return;
  }
  const int n = ComHandle->Write(writing_.data() + written_, static_cast<int>(writing_.size() - written_));
  if (n < 0) {
    // The bytes of this write are lost; the thread goes on.
    writing_.clear();
    written_ = 0;
    WritePending.store(0);
    Report("Tx error: " + ComErrorText(-n));
    return;
  }
  written_ += static_cast<size_t>(n);
  WritePending.store(static_cast<int32_t>(writing_.size() - written_));
  // More queued meanwhile: another turn without waiting.
  if (written_ >= writing_.size() && !OutQueue->Empty()) ComHandle->Wake();
}

// ---------------------------------------------------------------------------

tComPort::tComPort(int32_t aCom, int32_t BaudRate, bool FlowControl) : nCom(aCom) {
  int error = 0;
  auto device = serial::TSerialDevice::Open(serial::ComDevicePath(aCom), BaudRate, FlowControl, &error);
  if (!device) throw Exception("Cannot open ComPort " + std::to_string(aCom));
  if (FlowControl) {
    device->SetRTS(true);
  } else {
    device->SetRTS(false);
  }
  device->SetDTR(false);
  device->ClearBreak();
  thread_.reset(new tComThread(aCom, std::move(device)));
  thread_->Start();
}

tComPort::~tComPort() { thread_.reset(); }

int32_t tComPort::Queue(const void* buffer, int32_t Count, int attempts) {
  if (Count <= 0) return 0;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    {
      std::lock_guard<std::mutex> g(sendLock_);
      if (thread_->OutQueue->SpaceFree() >= Count) {
        const int32_t stored = thread_->OutQueue->StoreBuffer(buffer, Count);
        thread_->SetTransmitReady();
        return stored;
      }
    }
    if (attempts > 1) sys::Sleep(kSendCheckMs);
  }
  return 0;
}

int32_t tComPort::Send(const void* buffer, int32_t Count) { return Queue(buffer, Count, kSendChecks); }

int32_t tComPort::TrySend(const void* buffer, int32_t Count) { return Queue(buffer, Count, 1); }

int32_t tComPort::SendString(const std::string& s) {
  const std::string bytes = s.substr(0, 255);
  return Send(bytes.data(), static_cast<int32_t>(bytes.size()));
}

int32_t tComPort::Receive(void* buffer, int32_t Count) {
  auto* p = static_cast<uint8_t*>(buffer);
  int32_t n = 0;
  while (n < Count && thread_->InQueue->Retrieve(p + n)) ++n;
  return n;
}

int32_t tComPort::SendingCount() const { return thread_->OutQueue->Count(); }
bool tComPort::AllSent() const { return thread_->OutQueue->Count() == 0 && thread_->WritePending.load() == 0; }
int32_t tComPort::ReceivingCount() const { return thread_->InQueue->Count(); }
uint8_t tComPort::SendSpaceUsed() const { return thread_->OutQueue->SpaceUsed(); }
uint8_t tComPort::ReceiveSpaceUsed() const { return thread_->InQueue->SpaceUsed(); }

bool tComPort::PeekNextByte(uint8_t& Data) { return thread_->InQueue->Peek(&Data); }

void tComPort::ClearInputQueue() { thread_->InQueue->Clear(); }

void tComPort::ClearOutputQueue() {
  {
    std::lock_guard<std::mutex> g(thread_->clearLock_);
    thread_->OutQueue->Clear();
    ++thread_->clears_;
  }
  thread_->ClearIO = true;
  thread_->SetTransmitReady();
}

int32_t tComPort::RetrieveOutputQueue(void* buffer, int32_t Count) {
  thread_->SuspendTransmit = true;
  thread_->SetTransmitReady();
  const uint32_t start = sys::GetTickCount();
  while (!thread_->TransmitSuspended.load() && sys::GetTickCount() - start < kSuspendWaitMs) sys::Sleep(1);
  auto* p = static_cast<uint8_t*>(buffer);
  int32_t n = 0;
  while (n < Count && thread_->OutQueue->Retrieve(p + n)) ++n;
  thread_->SuspendTransmit = false;
  thread_->SetTransmitReady();
  return n;
}

void tComPort::ToggleDTR() {
  thread_->ComHandle->SetDTR(true);
  sys::Sleep(1);
  thread_->ComHandle->SetDTR(false);
}

void tComPort::SetErrorMessage(tComErrorMessage proc) { thread_->report_->ErrorMessageProc = std::move(proc); }
