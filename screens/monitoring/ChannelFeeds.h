// The feeds panel of a channel strip: the outputs panel with the direct
// output in place of the output route, and below it one key per buss of a
// chosen type and width that routes the channel to that buss. Input
// channels of one signal also pick their mix-minus buss here; groups open
// the group-to-group up/down mix beside it. The no-source set-up of the
// solo busses and the talk-to-buss set-up of talkback derive from it: they
// list other buss types and bind the buss keys elsewhere. Its maker is
// handed to the strips where the program starts. GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "screens/strips/OutputsPanel.h"

class TGroupToGroupForm;
class tChannel;
class tKXBevel32;
class tVScroller32;

class TChannelFeedsForm : public TChannelOutputsForm {
public:
  // The buss keys shown at once, and the pitch of every row of keys.
  static constexpr int kBussButtons = 12, kRowPitch = 24;
  // The buss section stands right of the outputs panel's controls, its
  // first row of keys level with the output frame; the panel is that much
  // wider.
  static constexpr int kBussLeft = TChannelOutputsForm::kWidth, kBussTop = 44, kBussWidth = 150;
  static constexpr int kFeedsWidth = kBussLeft + kBussWidth;
  explicit TChannelFeedsForm(ui::TComponent* Owner);
  ~TChannelFeedsForm() override;

  void SetChannel(tConsoleList* aChannel) override;
  void AssignRowControllers(int aWS, int nRow) override;
  // Keeps the panel where it stands when it moves to another screen form.
  void SetParent(ui::TWinControl* aParent) override;
  void FormClose();

  // ---- Buss types and busses.
  // The slot of a buss type in BussTypeButtons (7 for the matrix).
  static int BussTypeSlot(int aBussType) { return aBussType == 16 ? 7 : aBussType; }
  int BussTypeButtonCount() const;
  // Adds the type keys of one buss type (5 aux, 6 group, 16 matrix) below
  // those made so far and enough buss keys for the longest list.
  void CreateBussButtons(int acType);
  virtual void AssignBussButtons();
  void SetBussTypeButtons();
  tKXButton32* GetBussTypeButton(int aBussType, int aBussMode) const;
  // The channel's controller that routes it to a buss, as a message header.
  virtual uint32_t GetButtonMessage(const tChannel& Buss) const;
  // The busses of a type and width in console order.
  static std::vector<tChannel*> ListBusses(int aBussType, int aBussMode);
  // A buss key's caption follows the buss's name.
  void ConnectBussLabel(tKXButton32* aButton, bool Connect);
  void SwitchSendGain(int aRouteView);
  void RefreshExternalControlButtons();

  // ---- Mix-minus.
  void AssignMixMinusButtons();
  void ScrollMixMinusIntoView();
  // The mono groups the channel is routed to, in console order.
  std::vector<tChannel*> MixMinusGroups() const;

  // ---- Handlers.
  void BussTypeButtonChange(ui::TObject* Sender);
  void ScrollerChange(ui::TObject* Sender);
  virtual void BussButtonChange(ui::TObject* Sender);
  void BussButtonValueChange(ui::TObject* Sender);
  void MixMinusScrollerChange(ui::TObject* Sender);
  void BussRouteTallyLabelValueChange(ui::TObject* Sender);
  // Opens the group-to-group panel beside this one, or closes the open one.
  void GroupToGroupMixButtonChange();
  void MixMinusButtonChange(ui::TObject* Sender);
  void OutputFrameExternalControlButtonChange(ui::TObject* Sender);
  void OutputFrameExternalViewButtonChange(ui::TObject* Sender);
  // The outputs panel's handling of the view keys and the routing keys,
  // then the feeds panel's own sections follow.
  void OutputFrameSelectButtonChange(ui::TObject* Sender);
  void RoutingButtonChange(ui::TObject* Sender);
  void ExternalControlTallyButtonValueChange(ui::TObject* Sender);

  // ---- Controls.
  tKXLabel32* StereoGroupsLabel = nullptr;  // "groups"
  tKXButton32* BussTypeButton = nullptr;    // template of the type keys
  tKXButton32* BussButton = nullptr;        // template of the buss keys
  tKXBevel32* GroupsBevel = nullptr;
  tKXBevel32* GroupsDivider = nullptr;
  tVScroller32* Scroller = nullptr;
  tKXLabel32* MixMinusBussTallyLabel = nullptr;  // 14/63, hidden
  tKXLabel32* BussRouteTallyLabel = nullptr;     // 3/10, hidden
  tKXButton32* ExternalControlTallyButton = nullptr;  // 19/9, hidden
  tKXBevel32* MixMinusImage = nullptr;
  tKXLabel32* MixMinusLabel = nullptr;  // "mix minus"
  tVScroller32* MixMinusScroller = nullptr;
  std::array<tKXButton32*, 4> MixMinusButtons{};  // MixMinusButton1..4
  tKXBevel32* MixMatrixImage = nullptr;
  tKXButton32* GroupToGroupMixButton = nullptr;  // "up/down mix", groups only

  // ---- Fields.
  int OrigHeight = 0;
  uint8_t BussType = 0;  // 5 aux, 6 group, 16 matrix; 0 not chosen yet
  uint8_t BussMode = 1;  // the width listed
  // By type slot (5, 6, 7) and width (1 to 8); null where there is none.
  std::array<std::array<tKXButton32*, 9>, 8> BussTypeButtons{};
  std::array<tKXButton32*, kBussButtons> BussButtons{};
  int nBussButtons = 0;
  TGroupToGroupForm* GroupToGroupForm = nullptr;  // the open panel; cleared when it closes
  // Where the subclasses' "auxes" and "matrix" headings sit (type rows
  // from the first; -1 while there is none).
  int AuxHeadingRow = -1, MatrixHeadingRow = -1;
  // The "Mix-Minus not available" box is open. Shared with the box's close,
  // which may come after this panel has gone.
  bool MixMinusWarningOpen() const { return *mixMinusWarning_; }

  // The width chosen last with a type key; new panels start on it.
  static uint8_t RememberedBussMode;

protected:
  std::shared_ptr<bool> mixMinusWarning_ = std::make_shared<bool>(false);
  int TypeRows = 0;  // rows taken by type keys and headings
  int TypeButtonsMade = 0;
  void PlaceBussSection(int n);
  // The heading of a list of busses after the groups, on the type row
  // CreateBussButtons kept for it (AuxHeadingRow, MatrixHeadingRow).
  tKXLabel32* CreateBussHeading(const std::string& aName, const std::string& aCaption, int aRow);
};

// The strips make these panels through the makers set here.
void InstallChannelFeeds();
