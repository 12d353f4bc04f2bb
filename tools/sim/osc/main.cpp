// oscpeer: an OSC device on loopback for the demo run and the black-box
// tests. Listens on a free port (printed first as "port N"), sends the
// scripted messages, then prints every message it receives, one a line
// ("path types args"), until it has Count of them or the time is up.
// --port: listen (and send) on that port instead, as a device set up with
// a fixed send port is.
//
//   oscpeer [--port N] [--count N] [--timeout MS] [--to HOST:PORT] [--send PATH [i:1 f:0.5 s:text T F]...]...
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/sim/osc/OSCPeer.h"

int main(int argc, char** argv) {
  size_t count = 0;
  int timeout = 5000;
  std::string host = "127.0.0.1";
  int port = 0, own = 0;
  struct tScripted {
    std::string Path;
    std::vector<oscsim::tPeerArg> Args;
  };
  std::vector<tScripted> script;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--port" && i + 1 < argc) {
      own = std::atoi(argv[++i]);
      if (own <= 0 || own > 65535) return 2;
    } else if (a == "--count" && i + 1 < argc) {
      count = size_t(std::atoi(argv[++i]));
    } else if (a == "--timeout" && i + 1 < argc) {
      timeout = std::atoi(argv[++i]);
    } else if (a == "--to" && i + 1 < argc) {
      const std::string to = argv[++i];
      const size_t colon = to.rfind(':');
      if (colon == std::string::npos) return 2;
      host = to.substr(0, colon);
      port = std::atoi(to.c_str() + colon + 1);
    } else if (a == "--send" && i + 1 < argc) {
      script.push_back({argv[++i], {}});
    } else if (!script.empty() && a.size() >= 1) {
      oscsim::tPeerArg arg;
      arg.Tag = a[0];
      const std::string v = a.size() > 2 ? a.substr(2) : "";
      if (arg.Tag == 'i') arg.Int = std::atoi(v.c_str());
      else if (arg.Tag == 'f') arg.Real = std::strtof(v.c_str(), nullptr);
      else if (arg.Tag == 's') arg.Text = v;
      else if (arg.Tag != 'T' && arg.Tag != 'F') return 2;
      script.back().Args.push_back(arg);
    } else {
      std::fprintf(stderr, "oscpeer: unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  oscsim::tOSCPeer peer(own);
  if (!peer.Started()) return 1;
  std::printf("port %d\n", peer.Port());
  std::fflush(stdout);
  for (const auto& s : script)
    if (port <= 0 || !peer.Send(host, port, s.Path, s.Args)) return 1;
  const bool all = count == 0 || peer.WaitFor(count, timeout);
  for (const auto& m : peer.Received()) std::printf("%s %s %s\n", m.Path.c_str(), m.Types.c_str(), m.ArgsText().c_str());
  std::fflush(stdout);
  peer.Stop();
  return all ? 0 : 3;
}
