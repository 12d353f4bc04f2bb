// The code update every panel uses: a hex file from the current folder is
// sent line by line to the selected tab's board while the link runs in
// code-update mode (no handshaking, poll held, boards reset). One line is
// in flight at a time; a line whose answer does not come within 3 s is sent
// again, at most five times in all. The whole file is read and checked
// first: a board starts what it was given once the end record arrives, so a
// file cut short, damaged or no hex at all is refused before the board is
// reset, and a line longer than a message can carry is refused, not cut.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/lib/HexRecords.h"
#include "core/lib/ISAserial.h"
#include "core/lib/Utils.h"
#include "platform/sys/Sys.h"
#include "tools/surfacetest/MainUnit.h"
#include "ui/kit/Indicators32.h"

namespace {
constexpr uint8_t kCodeLineCode = 0x09;
constexpr uint8_t kNoAnswer = 255;
}  // namespace

void TZ6TestForm::UpdateCodeButtonChange(tKXButton32* button, const std::string& fileName) {
  if (button->Value() != 0) {
    Start_UpdateCode(button, fileName);
  } else if (Updating() && CurrentUpdateCodeButton == button) {
    Messages->Add("Update Code cancelled");
    End_UpdateCode();
  }
}

void TZ6TestForm::Start_UpdateCode(tKXButton32* button, const std::string& fileName) {
  CurrentUpdateCodeButton = button;
  if (Updating()) return;
  // The files were stored where case does not matter: the name given here
  // finds the file however its letters were written.
  const std::string path = FindFileNoCase(fileName);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    Messages->Add("Cannot find file " + fileName);
    button->SetValue(0);
    return;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Messages->Add("Cannot read file " + fileName);
    button->SetValue(0);
    return;
  }
  // What goes to the board is the text that was checked, not the file read
  // again later.
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const tHexFileCheck check = CheckHexText(text, kMaxCodeLine);
  if (!check.Good() || check.CodeBytes == 0) {
    Messages->Add("Error in " + fileName +
                  (check.Good() ? ": no code in file" : " line " + std::to_string(check.BadLine) + ": " + check.Fault) +
                  ", nothing sent");
    button->SetValue(0);
    return;
  }
  Messages->Add("Please wait - updating code");
  AYTTimer.SetEnabled(false);
  CodeFile = std::make_unique<std::istringstream>(std::move(text));
  StopSurfaceLink();
  Start_ISAS(false);
  Continue_UpdateCode();
}

void TZ6TestForm::Continue_UpdateCode() {
  if (!CodeFile) return;
  std::string line;
  if (!std::getline(*CodeFile, line)) {
    Messages->Add("Update Code successful");
    End_UpdateCode();
    return;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  Messages->Add(line);
  CodeLine = line;
  CodeLineSends = 0;
  CodeLineDueUs = 0;
  const int port = SelectedPort();
  CodeLineSends = 1;
  CodeLineDueUs = sys::MicroTicks() + uint64_t{CodeLineTimeoutMs} * 1000;
  SendSurfaceMessage(port, std::string(1, static_cast<char>(kCodeLineCode)) + CodeLine);
}

void TZ6TestForm::CodeLineAnswer(int port, uint8_t error) {
  if (!Updating() || CodeLineDueUs == 0) return;
  CodeLineDueUs = 0;
  if (error != 0) {
    Messages->Add(std::to_string(port) + ": Error " + std::to_string(error) + " received");
    End_UpdateCode();
    return;
  }
  Continue_UpdateCode();
}

void TZ6TestForm::CodeLineTimeoutCheck() {
  if (!Updating() || CodeLineDueUs == 0 || sys::MicroTicks() < CodeLineDueUs) return;
  const int port = SelectedPort();
  if (CodeLineSends >= kCodeLineSends) {
    CodeLineDueUs = 0;
    Messages->Add(std::to_string(port) + ": Error " + std::to_string(kNoAnswer) + " received");
    End_UpdateCode();
    return;
  }
  ++CodeLineSends;
  Messages->Add(std::to_string(port) + ": no answer, line sent again (" + std::to_string(CodeLineSends) + " of " +
                std::to_string(kCodeLineSends) + ")");
  CodeLineDueUs = sys::MicroTicks() + uint64_t{CodeLineTimeoutMs} * 1000;
  SendSurfaceMessage(port, std::string(1, static_cast<char>(kCodeLineCode)) + CodeLine);
}

void TZ6TestForm::End_UpdateCode() {
  CodeFile.reset();
  CodeLineDueUs = 0;
  if (CurrentUpdateCodeButton) CurrentUpdateCodeButton->SetValue(0);
  StopSurfaceLink();
  Start_ISAS(true);
  AYTTimer.SetEnabled(true);
}
