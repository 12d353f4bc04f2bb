// fakecopy: stands in for the outside copy program that the upgrade program
// starts. It appends its working folder and each argument, one a line, then
// an empty line, to the file that FAKECOPY_RECORD names, and exits with the
// code FAKECOPY_EXIT gives (0 when unset).
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (const char* record = std::getenv("FAKECOPY_RECORD"); record && *record) {
    std::ofstream out(record, std::ios::app | std::ios::binary);
    char folder[4096] = {};
    out << "cwd=" << (getcwd(folder, sizeof folder) ? folder : "") << "\n";
    for (int i = 1; i < argc; ++i) out << argv[i] << "\n";
    out << "\n";
  }
  const char* code = std::getenv("FAKECOPY_EXIT");
  return code && *code ? std::atoi(code) : 0;
}
