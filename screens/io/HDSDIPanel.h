// The HD-SDI cards on the console side: the settings of each card kept in
// its record of the HD-SDI list, sent to the card and learnt back from it,
// changed through the commands of group 2020 (so that macros, peers and the
// panel act alike), and shown in the HD-SDI panel, one at a time, opened
// from the Audio I-O panel's "HD-SDI Setup". GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/sys/Messages.h"
#include "screens/io/model/HDSDIRecord.h"
#include "ui/kit/TouchForms.h"

class tKXButton32;
class tKXLabel32;
class tRotary32;
class tHDSDIRouteBox;

constexpr uint16_t kHDSDICommand = 2020;
enum : uint16_t {
  kHDSDIPanelSub = 0,
  kHDVideoDelaySub = 1,
  kHDVideoDelayOnSub = 2,
  kHDAudioDelayOnSub = 3,
  kHDAudioDelayMSSub = 4,
  kHDAudioDelaySamplesSub = 5,
  kHDEmbedderEnableSub = 10,
  kHDDeEmbedRouteSub = 11,
  kHDEmbedRouteSub = 12,
};

// A card message (parameter, value) from the HD-SDI card of the rack slot
// (0 to 7): applied to the slot's record, held to the record's ranges; the
// changes go to the peers as commands of group 2020, and an open panel
// showing the slot follows. A slot without a record ignores it.
void ReceiveHDSDIMessage(int Rack, int Slot, uint8_t Parameter, uint8_t Value);
// The whole record to the card, or every parameter asked of it.
void SendHDSDISettings(int Rack, int Slot);
void RequestHDSDISettings(int Rack, int Slot);
// Registers the commands of group 2020 and connects the engine link's
// HD-SDI card messages and the console model's card exchanges to the
// records; the program does this once at its start.
void InstallHDSDICardLink();

class THDSDIForm : public TTouchForm {
public:
  explicit THDSDIForm(ui::TComponent* Owner);
  ~THDSDIForm() override;

  tKXLabel32* VideoFormatLabel = nullptr;
  tKXLabel32* VideoFrameRateLabel = nullptr;
  tRotary32* VideoDelayKnob = nullptr;
  tKXLabel32* VideoDelayReadout = nullptr;
  tKXButton32* VideoDelayButton = nullptr;
  std::array<tKXButton32*, 4> GroupEnabledButtons{};
  std::array<tRotary32*, 16> AudioDelayRotaries{};
  std::array<tKXLabel32*, 16> AudioDelayReadouts{};
  tKXButton32* AudioDelayButton = nullptr;
  std::array<tKXButton32*, 16> DeEmbedButtons{};
  std::array<tKXButton32*, 4> DeEmbedGroupButtons{};
  std::array<tKXLabel32*, 8> InSocketLabels{};
  tKXLabel32* EmbedderLabel = nullptr;
  std::array<tKXButton32*, 16> EmbedButtons{};
  std::array<tKXButton32*, 4> EmbedGroupButtons{};
  std::array<tKXLabel32*, 8> OutSocketLabels{};
  tHDSDIRouteBox* DeEmbedRoutesBox = nullptr;
  tHDSDIRouteBox* EmbedRoutesBox = nullptr;
  tKXLabel32* SelectPromptMemo = nullptr;
  tKXLabel32* PortSharedIndicator = nullptr;
  tKXLabel32* PortSharedMemo = nullptr;
  tKXLabel32* OutputsDisabledMemo = nullptr;
  tKXLabel32* OutputsDisabledCrossImage = nullptr;

  bool GettingValues = false;
  bool RefreshRequired = false;
  bool SkipPollResults = false;
  bool OutputSlotValid = true;
  bool PortShared = false;
  int Rack = 0;
  int Slot = 0;
  tHDSDIrec HDdata;
  int CurrentInput = -1, CurrentOutput = -1, CurrentDeEmbedder = -1, CurrentEmbedder = -1;
  // The de-embedder or embedder selection names a whole group of four.
  bool DeEmbedGroupSelected = false, EmbedGroupSelected = false;

  void SetRackSlot(int aRack, int aSlot);
  void GetValues() override;
  // The repeat-timer work: a refill when asked for, then the card's video
  // details polled while the slot holds the card.
  void CheckRefresh();
  void RefreshVideoDetails();
  void FillSocketNames();
  void ChangeCurrentInput(int Index);
  void ChangeCurrentOutput(int Index);
  void ChangeCurrentDeEmbedder(int Index, bool Group = false);
  void ChangeCurrentEmbedder(int Index, bool Group = false);
  void RefreshDeEmbedder();
  void RefreshEmbedder();
  void RefreshDeEmbedButtons();
  void RefreshEmbedButtons();
  void DeEmbedRouting(int Input, int Channel, int Count);
  void EmbedRouting(int Output, int Channel, int Count);
  void RefreshSelectPrompt();
  bool ChangePermitted(bool DeEmbedderOnly);
  bool TouchTurnPermitted() const;
  void CancelEditor();

  void VideoDelayKnobChange();
  void VideoDelayButtonChange();
  void GroupEnabledButtonChange(int Group);
  void AudioDelayKnobChange(int Channel);
  void AudioDelayButtonChange();
  void InSocketLabelTouch(int Index);
  void OutSocketLabelTouch(int Index);
  void InSocketLabelChange(int Index);
  void OutSocketLabelChange(int Index);
  void DeembedChannelButtonChange(int Channel);
  void EmbedChannelButtonChange(int Channel);
  void DeembedGroupButtonChange(int Group);
  void EmbedGroupButtonChange(int Group);
  void KnobTouch(tRotary32* Knob, tKXButton32* Switch);

private:
  void RenameSocket(bool Output, int Index);
  sys::TTimer refreshTimer_;
};

// The panel while it is open; null otherwise.
extern THDSDIForm* HDSDIForm;
// 2020/0: closes the open panel, otherwise opens it on the rack slot
// (Index = rack x 65536 + slot; a slot above 7 names the output half).
void HDSDIPanelCommand(int32_t Index, int32_t Value, bool Local);
void CloseHDSDIPanel();
