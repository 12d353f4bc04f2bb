// The code update every panel uses: a hex file from the current folder is
// sent line by line to the selected tab's board while the link runs in
// code-update mode (no handshaking, poll held, boards reset). One line is
// in flight at a time; a line whose answer does not come within 3 s is sent
// again, at most five times in all. A line longer than a message can carry
// is refused rather than cut.
#include <filesystem>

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
  Messages->Add("Please wait - updating code");
  AYTTimer.SetEnabled(false);
  CodeFile = std::make_unique<std::ifstream>(path);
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
  // The code byte and the line share one counted string of 255 bytes: a
  // longer line cannot go whole, and a cut one would load wrong code.
  if (line.size() > kMaxCodeLine) {
    Messages->Add("Hex line of " + std::to_string(line.size()) + " characters refused (at most " +
                  std::to_string(kMaxCodeLine) + ")");
    End_UpdateCode();
    return;
  }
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
