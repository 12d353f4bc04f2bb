// Tr7EHA: the engine host application. The endpoints are global objects made
// before main in a fixed order; main starts them and then carries out the
// supervisor's commands, once a second.
#include "host/Tr7EHA/KCIManager.h"
#include "host/Tr7EHA/Log.h"
#include "host/Tr7EHA/Nvram/Nvram.h"
#include "host/Tr7EHA/PipeManager.h"
#include "host/Tr7EHA/Queues.h"
#include "host/Tr7EHA/Settings.h"
#include "host/Tr7EHA/TCPSocketManager.h"
#include "host/Tr7EHA/TCPSocketManager_uint8_t.h"
#include "host/Tr7EHA/UDPSocketManager.h"
#include "host/Tr7EHA/XengManager.h"

#include <argh.h>

#include <csignal>
#include <cstdio>
#include <thread>

using namespace tr7;

namespace {

constexpr std::uint32_t kCommandDone = 172;
// Reply to a start command when the stream device cannot be opened.
constexpr std::uint32_t kStartFailed = 0;

WordQueue to_engine_queue;
WordQueue to_console_queue;
WordQueue nvram_queue;
ByteQueue slot1_to_uart_queue;
ByteQueue slot1_to_console_queue;
ByteQueue slot2_to_uart_queue;
ByteQueue slot2_to_console_queue;

TCPSocketManager_extended console_link(to_console_queue, to_engine_queue, nvram_queue,
                                       StoreQueueBound(), HostPort(52000));
std::uint8_t nvram_status_flags = 0;
Nvram nvram(nvram_queue, to_engine_queue, to_console_queue, nvram_status_flags);
UDPSocketManager console_link_udp(to_console_queue, to_engine_queue, HostPort(4444));
XengManager xeng(to_engine_queue, to_console_queue, HostPath("/dev/xengstream"),
                 ConsoleQueueBound());
TCPSocketManager_uint8_t slot1_link(slot1_to_console_queue, slot1_to_uart_queue, HostPort(52001));
TCPSocketManager_uint8_t slot2_link(slot2_to_console_queue, slot2_to_uart_queue, HostPort(52002));
KCIManager slot1_uart(slot1_to_uart_queue, slot1_to_console_queue, 1, HostPath("/dev/ttymxc0"));
KCIManager slot2_uart(slot2_to_uart_queue, slot2_to_console_queue, 2, HostPath("/dev/ttymxc1"));
PipeStatus pipe_status;
PipeManager pipes(pipe_status, HostPath("/tmp/Tr7_app_in"), HostPath("/tmp/Tr7_app_out"));

// True while the supervisor wants the engine stream to run; an unopenable
// device is then tried again once a second.
bool stream_wanted = true;

bool StartStream() { return xeng.Start(); }

void CarryOut(std::uint32_t code) {
  switch (code) {
    case 1:
      VLOG(1) << "Stopping XengManager";
      pipe_status.command = 0;
      stream_wanted = false;
      while (xeng.Stop() != 1) {
      }
      VLOG(1) << "Done";
      pipes.Post_reply(kCommandDone);
      break;
    case 2: {
      VLOG(1) << "Starting XengManager";
      pipe_status.command = 0;
      stream_wanted = true;
      bool started = StartStream();
      VLOG(1) << "Done";
      pipes.Post_reply(started ? kCommandDone : kStartFailed);
      break;
    }
    case 3:
      pipe_status.command = 0;
      console_link.Reset_connection();
      slot1_link.Reset_connection();
      slot2_link.Reset_connection();
      el::Helpers::setThreadName("Main");
      VLOG(1) << "NVRAM Status request , sending label : 0x" << Hex(pipe_status.label);
      pipes.Post_reply(pipe_status.label);
      break;
    default:
      break;  // unknown: no reply
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Ports moved somewhere other than asked for would be found by nobody.
  const std::string offsetProblem = PortOffsetProblem();
  if (!offsetProblem.empty()) {
    std::fprintf(stderr, "Tr7EHA: %s\n", offsetProblem.c_str());
    return 1;
  }

  // A client or supervisor that has gone must not end the process.
  std::signal(SIGPIPE, SIG_IGN);

  START_EASYLOGGINGPP(argc, argv);
  argh::parser cmdl(argc, argv);

  ConfigureLog(HostPath("/home/root/logs/Tr7.log"));
  el::Helpers::setThreadName("Main");

  const bool tcp = cmdl[{"-pT", "--protocol-TCP"}];
  const bool udp = cmdl[{"-pU", "--protocol-UDP"}];
  if (tcp) {
    VLOG(1) << "Starting in  TCP mode.\n";
    console_link.Start();
  } else if (udp) {
    VLOG(1) << "Starting in  UDP mode.\n";
    LOG(INFO) << "UDP mode: the console's messages are not stored for crash recovery in this mode";
    console_link_udp.Start();
  } else {
    VLOG(1) << "at least one protocol is needed:\n-pU for UDP\n-pT for TCP\nDefauling to TCP\n";
    console_link.Start();
  }

  LOG(INFO) << "Tr7EHA Started.";
  LOG(INFO) << " Start with : \n--v=1 for Info\n--v=2 for Verbose\n--v=3 for Debugging "
               "(performance may be impacted) ";
  VLOG(1) << "Info    log enabled.";
  VLOG(2) << "Verbose log enabled.";
  VLOG(3) << "Debug   log enabled.";

  StartStream();

  pipe_status.label = nvram.restore();
  el::Helpers::setThreadName("Main");

  slot1_link.Start();
  slot1_uart.Open();
  slot2_link.Start();
  slot2_uart.Open();

  pipes.Start();

  std::thread([] { nvram.store(); }).detach();

  for (;;) {
    el::Helpers::setThreadName("Main");
    std::uint32_t code;
    while (pipe_status.Take_command(code)) {
      CarryOut(code);
      el::Helpers::setThreadName("Main");
    }
    if (stream_wanted && !xeng.running()) StartStream();
    // A command wakes the loop early; otherwise one turn a second.
    pipe_status.Wait_command(std::chrono::seconds(1));
  }
}
