// pluginserver: plays the plug-in server against the bridge library's TCP
// port. Each line of standard input is a command (PluginServerSim.h); each
// gets one answer line. Frames the library sends are printed as they come
// ("recv ..."). Ends with "quit" or the end of standard input.
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

#include "tools/sim/pluginserver/PluginServerSim.h"

int main(int argc, char**) {
  if (argc > 1) {
    std::fprintf(stderr, "usage: pluginserver < commands\n%s", pluginsim::kCommandHelp);
    return 2;
  }
  pluginsim::tPluginServerSim sim;
  std::mutex out;
  sim.OnFrame = [&](const pluginsim::tFrame& f) {
    std::lock_guard<std::mutex> g(out);
    std::printf("recv %s\n", pluginsim::DescribeFrame(f).c_str());
    std::fflush(stdout);
  };
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line == "quit") break;
    if (line.empty()) continue;
    const std::string answer = pluginsim::RunCommand(sim, line);
    std::lock_guard<std::mutex> g(out);
    std::printf("%s\n", answer.c_str());
    std::fflush(stdout);
  }
  sim.Close();
  return 0;
}
