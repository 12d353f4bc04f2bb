// The Console Network panel and the commands of group 660: the operator's
// view of this console, its partner (A and B of one system) and up to three
// further consoles or remotes; the audio master switch; sending and
// receiving sessions; mirroring to and from a selected peer; the console's
// network id. The commands are the panel's actions, so that macros, remote
// screens and peers can run them too.
//
// GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "ui/kit/TouchForms.h"

class tIndicator32;
class tKXButton32;
class tKXLabel32;
class tVScroller32;
class TButtonListFrame;
struct tNetConnection;

class TConsoleNetworkForm : public TTouchForm {
public:
  static constexpr int kRows = 5;
  // Its place on the screen and the places of its rows and keys (a
  // program test presses them where the screen shows them).
  static constexpr int kWidth = 800, kHeight = 548;
  static constexpr int kLeft = (1024 - kWidth) / 2, kTop = (768 - kHeight) / 2;
  static constexpr int kRowPitch = 72;
  static constexpr int kRowTops[kRows] = {44, 44 + kRowPitch, 210, 210 + kRowPitch, 210 + 2 * kRowPitch};
  static constexpr int kSelectLeft = 680, kSelectTop = 2, kSelectWidth = 100, kSelectHeight = 26;
  static constexpr int kButtonsTop = kRowTops[4] + kRowPitch + 2, kButtonHeight = 44;
  static constexpr int kStatusTop = kButtonsTop + 52;
  static constexpr int kSendLeft = 36, kSendWidth = 118, kMirrorToLeft = 300, kMirrorWidth = 110;
  explicit TConsoleNetworkForm(ui::TComponent* Owner);
  ~TConsoleNetworkForm() override;

  struct tRow {
    tKXLabel32* ConsoleLabel = nullptr;
    tKXLabel32* SessionLabel = nullptr;
    tKXLabel32* FilenameLabel = nullptr;
    tKXLabel32* FileDateLabel = nullptr;
    tKXLabel32* StatusLabel = nullptr;
    tIndicator32* StatusIndicator = nullptr;
    tKXLabel32* NetIndicator = nullptr;  // "off-line|on-line|mirrored"
    tKXButton32* NetSelectButton = nullptr;
    tKXButton32* AudioMasterButton = nullptr;  // rows 0 and 1
    std::array<tKXLabel32*, 5> Captions{};
  };
  std::array<tRow, kRows> Rows;
  std::array<tIndicator32*, 3> SelfIndicators{};
  std::array<tKXLabel32*, 2> NotFoundLabels{};
  tVScroller32* Scroller = nullptr;
  tKXLabel32* NetworkStatusLabel = nullptr;
  tIndicator32* NetworkStatusIndicator = nullptr;
  tKXLabel32* NetworkIDLabel = nullptr;
  tKXLabel32* NetworkIDReadout = nullptr;
  tKXButton32* NetworkIDButton = nullptr;
  TButtonListFrame* ButtonListFrame = nullptr;
  tKXButton32* SendButton = nullptr;
  tKXButton32* ReceiveButton = nullptr;
  tKXButton32* MirrorToButton = nullptr;
  tKXButton32* MirrorFromButton = nullptr;
  tKXButton32* UnmirrorButton = nullptr;
  tKXButton32* UnmirrorSelfButton = nullptr;
  tKXLabel32* WavesLabel = nullptr;
  tIndicator32* WavesMirroredIndicator = nullptr;
  tKXLabel32* WavesMirroredLabel = nullptr;

  int SelfIndex = 0;
  std::array<int, kRows> NetConIndexes{-1, -1, -1, -1, -1};
  bool ChangeNetworkIDConfirmed = false;

  void FormCreate() override;
  void GetValues() override;
  void CheckSendReceiveButtons();
  // The selected peer's connection index, -1 for none.
  int SelectedPeer() const;
  const tNetConnection* PickedConnection(int Peer, const std::string& Action);

  void AudioMasterButtonChange(ui::TObject* Sender);
  void NetSelectButtonChange(ui::TObject* Sender);
  void SendButtonChange(ui::TObject* Sender);
  void ReceiveButtonChange(ui::TObject* Sender);
  void MirrorButtonChange(ui::TObject* Sender);
  void UnmirrorButtonChange(ui::TObject* Sender);
  void NetworkIDButtonChange(ui::TObject* Sender);
  void ButtonListFrameSelectButtonChange(ui::TObject* Sender);
  // The choice of the list, once confirmed.
  void ApplyNetworkID(int Choice);

  static void MirroringSwitchCommand(int32_t anIndex, int32_t aValue, bool ToNetwork);

private:
  void FillPeerRow(int Row, int anIndex);
  void EmptyRow(int Row);
  void ShowRow(int Row, bool Shown);
  std::vector<int> ListedPeers() const;
};

// The panel while it is open; null otherwise.
extern TConsoleNetworkForm* ConsoleNetworkForm;

// Group 660 in the command registry (once per registry).
void RegisterConsoleNetworkCommands();
// 660/0: -1 toggles, 0 closes, 1 opens, 2 closes when on top else brings
// to the front.
void ConsoleNetworkPanelCommand(int32_t anIndex, int32_t aValue, bool ToNetwork);
// 660/2: this console becomes audio master (1) or standby (0); -1 toggles.
// Bit 0 of anIndex tells the surface's audio switch, bit 1 the Optocore
// pairs.
void AudioMasterSwitchCommand(int32_t anIndex, int32_t aValue, bool ToNetwork);
// 660/4: the console's Optocore id.
void OptocoreIDCommand(int32_t anIndex, int32_t aValue, bool ToNetwork);
void SwitchAudioMaster(bool Master, bool Surface, bool Optocore, bool ToNetwork, const std::string& Reason);
// Stops mirroring before an operation the peers cannot copy, and says so.
void CancelMirroring();
void RefreshNetworkPanel();
