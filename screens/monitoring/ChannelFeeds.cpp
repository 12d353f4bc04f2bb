/*
 * Extends a strip's outputs panel with a section of buss keys, mix-minus keys for inputs and a way
 * into the group-to-group panel. CreateBussButtons makes the type keys and the buss keys;
 * SetChannel, the type keys and the scroller then bind the same buss keys anew to the busses of
 * the chosen type and width. A key's HelpContext and message header together tell which buss it
 * stands for, so both are set before its name tally is made. Hidden tally controls bring changes
 * made elsewhere back to the keys. FormClose undoes the bindings and name tallies before the keys
 * go.
 */
#include "screens/monitoring/ChannelFeeds.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleResources.h"
#include "core/model/ControlID.h"
#include "core/model/Controller.h"
#include "core/model/EngineAddressing.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/model/TallyObject.h"
#include "screens/monitoring/GroupToGroupForm.h"
#include "screens/monitoring/NoSoloSetup.h"
#include "screens/strips/OutputFrame.h"
#include "screens/strips/StripPanels.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/Scrollers32.h"
#include "ui/kit/TouchForms.h"

// Shared by every panel of this class: the width picked last with a type key is where the next
// panel starts. Its first value is 1, the first entry of kWidthNames.
uint8_t TChannelFeedsForm::RememberedBussMode = 1;

namespace {

constexpr uint8_t kGroupSendModule = 3, kGroupRoute = 9, kBussRouteTally = 10;
constexpr uint8_t kOutputModule = 14, kMixMinus = 63, kNameModule = 11, kName = 255;
constexpr uint8_t kExternalModule = 19, kExternalTally = 9;
constexpr uint16_t kExternalCommand = 550, kExternalControlSub = 8, kExternalViewSub = 9;
// Labels of an input name its controller in the input module, a group in
// its own name module.
constexpr uint32_t kInputNameHeader = 511, kGroupNameHeader = 3071;
// A type key that feeds one of its busses stands out in these colours.
constexpr gfx::TColor kFeedingColour = 96, kFeedingActiveColour = 160;
// The partners whose panels need the view key on a screen outside the
// work surface: L-ISA, d&b, AFM, SpaceMap.
constexpr uint16_t kSpatialKinds = (1u << 2) | (1u << 4) | (1u << 5) | (1u << 6);
constexpr uint16_t kGenericOSC = 1u << 1;

const char* const kWidthNames[] = {"mono", "stereo", "LCR", "LCRS", "5.0", "5.1", "6.1", "7.1"};

tKXButton32* FeedsKey(ui::TWinControl* Parent, const std::string& Name, const std::string& Caption, int L, int T,
                      int W, int H = 20) {
  auto* b = new tKXButton32(Parent);
  b->Name = Name;
  b->SetBounds(L, T, W, H);
  b->SetParent(Parent);
  b->SetLatching(true);
  b->SetCurveMax(1);
  b->SetAlignment(ui::TAlignment::taCenter);
  b->SetTextLeft(0);
  b->Font.Color = 0xFFFFFF;
  b->SetCaption(Caption);
  return b;
}

tKXLabel32* FeedsText(ui::TWinControl* Parent, const std::string& Name, const std::string& Caption, int L, int T,
                      int W) {
  auto* l = new tKXLabel32(Parent);
  l->Name = Name;
  l->SetBounds(L, T, W, 13);
  l->SetParent(Parent);
  l->Font.Color = 0xFFFFFF;
  l->SetCaption(Caption);
  return l;
}

tController* FeedsBussName(int BussType, int Number) {
  if (!TheConsole) return nullptr;
  // The id carries the buss type in its high byte and the number, counted from 0, in its low one,
  // as the splits of ChannelID() further down show.
  const uint16_t id = ChannelIDOf(uint8_t(BussType), uint8_t(Number));
  tChannel* buss = TheConsole->FindChannelID(id);
  if (!buss) return nullptr;
  tControlID cid(kName, kNameModule, 0, 0, 0);
  cid.SetIDhi(id);
  return buss->FindController(cid);
}

// Falls back to the short type name and a number counted from 1, so an unnamed buss with Number 3
// reads as 4. The same text results when the buss or its name controller is not found, so a key is
// not left blank.
std::string FeedsBussCaption(int BussType, int Number) {
  std::string text;
  if (tController* c = FeedsBussName(BussType, Number)) c->GetStringValue(false, text, c->Value);
  if (text.empty()) {
    text = ChannelShortName(uint8_t(BussType));
    text += ' ' + std::to_string(Number + 1);
  }
  // Buss keys show one line.
  std::replace(text.begin(), text.end(), '|', ' ');
  return text;
}

// A key's caption follows the name of the buss it stands for: the key sits
// among the name controller's tallies through this, since its own binding
// is the channel's route to the buss.
class tFeedsBussNameTally : public tTallyObject {
public:
  tFeedsBussNameTally(tKXButton32* aButton, int aType, int aNumber) : Button(aButton), Type(aType), Number(aNumber) {
    Name = FeedsBussName(Type, Number);
    if (Name) Name->Tallys.AddObject(this);
  }
  ~tFeedsBussNameTally() override {
    // The controller's tally list holds this object's address, so it has to come off before the
    // object dies.
    if (Name) Name->Tallys.RemoveObject(this);
  }
  tFeedsBussNameTally(const tFeedsBussNameTally&) = delete;
  tFeedsBussNameTally& operator=(const tFeedsBussNameTally&) = delete;
  // Forgets the controller, after which the destructor leaves it alone and takes nothing off its
  // tallies.
  void ClearTag() override { Name = nullptr; }
  void TallyChanged() override { Button->SetCaption(FeedsBussCaption(Type, Number)); }
  tKXButton32* Button;
  int Type, Number;
  tController* Name = nullptr;
};

// The name tallies of every key of every open panel: the keys are plain
// drawn controls and cannot hold them.
std::vector<std::unique_ptr<tFeedsBussNameTally>>& FeedsNameTallies() {
  // Holds pointers rather than objects, since growing or erasing moves the elements while the
  // controllers keep the addresses of the tallies.
  static std::vector<std::unique_ptr<tFeedsBussNameTally>> list;
  return list;
}

void FeedsDropNameTally(tKXButton32* Button) {
  auto& list = FeedsNameTallies();
  // Destroying the entry also takes it off its controller's tallies. A key with no entry is no
  // error, so this may be called before every binding.
  list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& t) { return t->Button == Button; }), list.end());
}

// A hidden label that tells of every change of its controller, text or
// not: the route readout is a text whose change says a route changed.
class tFeedsTallyLabel : public tKXLabel32 {
public:
  using tKXLabel32::tKXLabel32;
  void TallyChanged() override {
    tKXLabel32::TallyChanged();
    if (OnValueChange) OnValueChange(this);
  }
};

tKXLabel32* FeedsTallyLabel(ui::TWinControl* Parent, const std::string& Name, uint32_t Header) {
  auto* l = new tFeedsTallyLabel(Parent);
  l->Name = Name;
  l->SetBounds(0, 0, 1, 1);
  l->SetParent(Parent);
  l->SetVisible(false);
  l->SetMessageHeader(Header);
  return l;
}

// A missing channel and a mode of 0 both count as 1, so the result can serve as a width without a
// further test.
int FeedsStereoModeOf(const tChannel* Channel) { return Channel ? std::max<int>(1, Channel->ChannelStereoMode()) : 1; }

}  // namespace

TChannelFeedsForm::TChannelFeedsForm(ui::TComponent* Owner) : TChannelOutputsForm(Owner) {
  Name = "ChannelFeedsForm";
  TOutputFrame* f = OutputFrame;
  // The direct output in place of the output route.
  f->SelectDirectButton->SetCaption("direct");
  // Taken before the panel is ever resized, because PlaceBussSection treats it as the least height
  // and the bevels below are measured from it.
  OrigHeight = Height();
  SetBounds(Left(), Top(), kFeedsWidth, OrigHeight);

  // The buss section beside the outputs panel's controls.
  GroupsBevel = new tKXBevel32(this);
  GroupsBevel->Name = "GroupsBevel";
  GroupsBevel->SetBounds(kBussLeft, 22, kBussWidth - 2, OrigHeight - 24);
  GroupsBevel->SetParent(this);
  GroupsBevel->SetColor(0x303030);
  StereoGroupsLabel = FeedsText(this, "StereoGroupsLabel", "groups", kBussLeft + 4, kBussTop - 17, 56);
  GroupsDivider = new tKXBevel32(this);
  GroupsDivider->Name = "GroupsDivider";
  GroupsDivider->SetBounds(kBussLeft + 61, kBussTop - 2, 1, OrigHeight - kBussTop - 2);
  GroupsDivider->SetParent(this);
  GroupsDivider->SetColor(0x808080);
  // This key and BussButton are the first of their kinds. CreateBussButtons puts them to use and
  // lines up the others with them, so they stay hidden until then.
  BussTypeButton = FeedsKey(this, "BussTypeButton", "", kBussLeft + 2, kBussTop, 56);
  BussTypeButton->SetVisible(false);
  BussButton = FeedsKey(this, "BussButton", "", kBussLeft + 65, kBussTop, 66);
  BussButton->SetVisible(false);
  // 777 is 3 * 256 + 9, the numbers of kGroupSendModule and kGroupRoute. AssignBussButtons later
  // puts the number of the buss into bits 16 to 23 of each key's header.
  BussButton->SetMessageHeader(777);
  Scroller = new tVScroller32(this);
  Scroller->Name = "Scroller";
  Scroller->SetBounds(kBussLeft + 133, kBussTop, 12, kBussButtons * kRowPitch - 4);
  Scroller->SetParent(this);
  Scroller->SetCurveMin(0);
  Scroller->SetCurveMax(kBussButtons - 1);
  Scroller->SetPageSize(kBussButtons);
  Scroller->SetVisible(false);
  Scroller->OnChange = [this](ui::TObject* s) { ScrollerChange(s); };

  // Hidden tallies: a route or mix-minus changed elsewhere.
  MixMinusBussTallyLabel =
      FeedsTallyLabel(this, "MixMinusBussTallyLabel", StripHeader(kMixMinus, kOutputModule));
  BussRouteTallyLabel = FeedsTallyLabel(this, "BussRouteTallyLabel", StripHeader(kBussRouteTally, kGroupSendModule));
  for (tKXLabel32* l : {MixMinusBussTallyLabel, BussRouteTallyLabel}) {
    l->OnValueChange = [this](ui::TObject* s) { BussRouteTallyLabelValueChange(s); };
  }
  ExternalControlTallyButton = FeedsKey(this, "ExternalControlTallyButton", "", 0, 0, 1, 1);
  ExternalControlTallyButton->SetMessageHeader(StripHeader(kExternalTally, kExternalModule));
  ExternalControlTallyButton->SetVisible(false);
  ExternalControlTallyButton->OnValueChange = [this](ui::TObject* s) { ExternalControlTallyButtonValueChange(s); };

  // Mix-minus and up/down mix stand where the insert return's keys are in
  // the insert views: the direct view leaves that column empty.
  MixMinusImage = new tKXBevel32(f);
  MixMinusImage->Name = "MixMinusImage";
  MixMinusImage->SetBounds(82, 24, 79, 100);
  MixMinusImage->SetParent(f);
  MixMinusImage->SetColor(0x303030);
  MixMinusLabel = FeedsText(f, "MixMinusLabel", "mix minus", 85, 26, 60);
  for (size_t i = 0; i < MixMinusButtons.size(); ++i)
    MixMinusButtons[i] = FeedsKey(f, "MixMinusButton" + std::to_string(i + 1), "", 84, 42 + 20 * int(i), 62, 18);
  MixMinusScroller = new tVScroller32(f);
  MixMinusScroller->Name = "MixMinusScroller";
  MixMinusScroller->SetBounds(148, 42, 12, 78);
  MixMinusScroller->SetParent(f);
  MixMinusScroller->SetCurveMin(0);
  MixMinusScroller->SetCurveMax(3);
  MixMinusScroller->SetPageSize(4);
  MixMinusScroller->OnChange = [this](ui::TObject* s) { MixMinusScrollerChange(s); };
  MixMatrixImage = new tKXBevel32(f);
  MixMatrixImage->Name = "MixMatrixImage";
  MixMatrixImage->SetBounds(82, 24, 79, 30);
  MixMatrixImage->SetParent(f);
  MixMatrixImage->SetColor(0x303030);
  GroupToGroupMixButton = FeedsKey(f, "GroupToGroupMixButton", "up/down mix", 84, 28, 75, 22);
  for (tIndicator32* c : std::initializer_list<tIndicator32*>{MixMinusImage, MixMinusLabel, MixMinusScroller,
                                                              MixMatrixImage, GroupToGroupMixButton})
    c->SetVisible(false);
  for (tKXButton32* b : MixMinusButtons) {
    b->SetVisible(false);
    b->OnChange = [this](ui::TObject* s) { MixMinusButtonChange(s); };
  }
  GroupToGroupMixButton->OnChange = [this](ui::TObject*) { GroupToGroupMixButtonChange(); };

  // The feeds panel's own handling of the frame's keys.
  for (tKXButton32* b : {f->SelectDirectButton, f->SelectInsertAButton, f->SelectInsertBButton})
    b->OnChange = [this](ui::TObject* s) { OutputFrameSelectButtonChange(s); };
  for (tKXButton32* b : {f->SendRoutingButton, f->ReturnRoutingButton})
    b->OnChange = [this](ui::TObject* s) { RoutingButtonChange(s); };
  f->ExternalControlButton->OnChange = [this](ui::TObject* s) { OutputFrameExternalControlButtonChange(s); };
  f->ExternalViewButton->OnChange = [this](ui::TObject* s) { OutputFrameExternalViewButtonChange(s); };

  // Set before the keys are made, because CreateBussButtons looks for the type key of this width
  // and settles on another if there is none.
  BussMode = RememberedBussMode;
  if (BussType == 0) CreateBussButtons(cgGroupOutputs);
  // The base panel gave its controls the screen's touch before these were
  // made.
  AssignMouseHandlerAndVisualProperties(this);
}

TChannelFeedsForm::~TChannelFeedsForm() { FormClose(); }

void TChannelFeedsForm::FormClose() {
  // The name tallies sit in a list that outlives the panel and hold plain pointers to the keys, so
  // one left behind would set the caption of a dead key at the next change of name. The destructor
  // calls this as well, for a panel that was not closed first.
  for (tKXButton32* b : BussButtons)
    if (b) {
      ConnectBussLabel(b, false);
      DisconnectControl(b);
    }
  for (tKXButton32* b : MixMinusButtons) ConnectBussLabel(b, false);
  if (TGroupToGroupForm* p = GroupToGroupForm) {
    // The pointer and the callback are cleared first, because OnClosed would otherwise call back
    // into this panel in the middle of its own close.
    GroupToGroupForm = nullptr;
    p->OnClosed = nullptr;
    p->ClosePanel();
  }
  TChannelOutputsForm::FormClose();
}

void TChannelFeedsForm::SetParent(ui::TWinControl* aParent) {
  // The bounds are read before the base call and put back after it, so the panel keeps its place
  // and size whatever the change of parent does to them.
  const gfx::TRect r = BoundsRect();
  TChannelOutputsForm::SetParent(aParent);
  SetBoundsRect(r);
}

// --- buss types and busses -------------------------------------------------------------

std::vector<tChannel*> TChannelFeedsForm::ListBusses(int aBussType, int aBussMode) {
  // Mode 0 lists every buss of the type, any other mode those of that width, in the order of the
  // group. An index into the result is thus a position in the filtered list and not a buss number,
  // which has to be taken from the channel's id.
  std::vector<tChannel*> list;
  tGroup* g = TheConsole ? TheConsole->FindGroup(uint8_t(aBussType)) : nullptr;
  if (!g) return list;
  for (int32_t i = 0; i < g->Count(); ++i)
    if (tChannel* ch = g->Channel(i); ch && (aBussMode == 0 || FeedsStereoModeOf(ch) == aBussMode)) list.push_back(ch);
  return list;
}

int TChannelFeedsForm::BussTypeButtonCount() const { return TypeButtonsMade; }

tKXButton32* TChannelFeedsForm::GetBussTypeButton(int aBussType, int aBussMode) const {
  const int slot = BussTypeSlot(aBussType);
  // Widths run from 1 to 8, so element 0 of each inner array stays unused. A type without a slot
  // or a width out of range gives null, the same as a key that was not made.
  if (slot < 0 || slot > 7 || aBussMode < 1 || aBussMode > 8) return nullptr;
  return BussTypeButtons[size_t(slot)][size_t(aBussMode)];
}

tKXLabel32* TChannelFeedsForm::CreateBussHeading(const std::string& aName, const std::string& aCaption, int aRow) {
  return FeedsText(this, aName, aCaption, kBussLeft + 4, kBussTop + kRowPitch * aRow + 4, 56);
}

// Adds the type keys and rows for one buss type. It can be called for one type after another: keys
// already made are kept, TypeRows goes on from the last call and the number of buss keys only
// grows. acType must be a type that has a slot, as the slot is used as an index directly.
void TChannelFeedsForm::CreateBussButtons(int acType) {
  if (BussType == 0) BussType = uint8_t(acType);
  const int slot = BussTypeSlot(acType);
  // The headings of the lists after the groups take a row each.
  if (acType == cgAuxOutputs && AuxHeadingRow < 0) AuxHeadingRow = TypeRows++;
  if (acType == cgMatrixOutputs && MatrixHeadingRow < 0) {
    if (AuxHeadingRow < 0) ++TypeRows;
    MatrixHeadingRow = TypeRows++;
  }
  std::array<int, 9> perWidth{};
  for (tChannel* buss : ListBusses(acType, 0)) {
    const int w = std::clamp(FeedsStereoModeOf(buss), 1, 8);
    ++perWidth[size_t(w)];
    // The first buss of a width makes the key; later ones just add to perWidth, which sizes the
    // column of buss keys below.
    if (BussTypeButtons[size_t(slot)][size_t(w)]) continue;
    tKXButton32* b = BussTypeButton;
    if (TypeButtonsMade > 0)
      b = FeedsKey(this, "BussTypeButton" + std::to_string(TypeButtonsMade), "", BussTypeButton->Left(), 0,
                   BussTypeButton->Width());
    b->SetTop(kBussTop + kRowPitch * TypeRows);
    // Type and width in one number: a type of 5 with width 2 is 5 * 256 + 2 = 1282.
    // BussTypeButtonChange takes it apart again with / 256 and & 0xFF.
    b->HelpContext = acType * 256 + w;
    b->SetCaption(kWidthNames[w - 1]);
    b->SetVisible(true);
    b->OnChange = [this](ui::TObject* s) { BussTypeButtonChange(s); };
    BussTypeButtons[size_t(slot)][size_t(w)] = b;
    ++TypeButtonsMade;
    ++TypeRows;
  }
  // Enough keys for the rows beside them and for the fullest width: with 3 type rows, 10 mono and
  // 4 stereo busses it is 10, unless kBussButtons is less. Longer lists scroll.
  int n = std::max(nBussButtons, TypeRows);
  for (int c : perWidth) n = std::max(n, c);
  n = std::min(n, int(kBussButtons));
  PlaceBussSection(n);
  for (int i = nBussButtons; i < n; ++i) {
    tKXButton32* b = BussButton;
    if (i > 0)
      b = FeedsKey(this, "BussButton" + std::to_string(i), "", BussButton->Left(), kBussTop + kRowPitch * i,
                   BussButton->Width());
    b->SetMessageHeader(BussButton->MessageHeader());
    b->OnChange = [this](ui::TObject* s) { BussButtonChange(s); };
    b->OnValueChange = [this](ui::TObject* s) { BussButtonValueChange(s); };
    BussButtons[size_t(i)] = b;
  }
  nBussButtons = std::max(nBussButtons, n);
  if (BussButton) BussButton->SetVisible(nBussButtons > 0);
  if (!GetBussTypeButton(BussType, BussMode)) {
    // The width asked for has no busses of the type: the first type key's.
    for (size_t s = 0; s < BussTypeButtons.size(); ++s)
      for (size_t w = 1; w < BussTypeButtons[s].size(); ++w)
        if (BussTypeButtons[s][w] && BussTypeButtons[s][w] == BussTypeButton) {
          BussType = uint8_t(BussTypeButton->HelpContext / 256);
          BussMode = uint8_t(BussTypeButton->HelpContext & 0xFF);
        }
  }
  if (tKXButton32* b = GetBussTypeButton(BussType, BussMode)) b->SetValue(1);
  // Keys made by a later call than the constructor's get the screen's touch only through this, so
  // it follows every round of making them.
  AssignMouseHandlerAndVisualProperties(this);
}

void TChannelFeedsForm::PlaceBussSection(int n) {
  // The section holds more rows than the panel shows keys for: it grows
  // only when the rows would pass its foot, and then upwards, its bottom
  // above the screen's keys.
  const int height = std::max(OrigHeight, kBussTop + kRowPitch * std::max(3, n) + 4);
  const int delta = height - Height();
  if (delta == 0) return;
  // Growing by 40 with Top at 500 moves the panel up to 460 and its foot stays put; with Top at 30
  // it stops at 0 and the foot moves down by 10.
  SetBounds(Left(), std::max(0, Top() - delta), Width(), height);
  GroupsBevel->SetHeight(GroupsBevel->Height() + delta);
  GroupsDivider->SetHeight(GroupsDivider->Height() + delta);
}

uint32_t TChannelFeedsForm::GetButtonMessage(const tChannel& Buss) const {
  // The number of the buss goes into bits 16 to 23, so number 5 adds 5 * 65536 = 327680. The buss
  // type is not in the header, which is why a key needs its HelpContext as well.
  return uint32_t(Buss.ChannelID() & 0xFF) * 65536u + StripHeader(kGroupRoute, kGroupSendModule);
}

void TChannelFeedsForm::ConnectBussLabel(tKXButton32* aButton, bool Connect) {
  if (!aButton) return;
  // Dropping comes first in both cases, so a key has at most one name tally however often it is
  // bound.
  FeedsDropNameTally(aButton);
  if (!Connect) return;
  // HelpContext and the header must be those of the new buss by now; a header of 0x00050309 gives
  // number 5, the sixth buss of its type.
  const int type = aButton->HelpContext;
  const int number = int((aButton->MessageHeader() >> 16) & 0xFF);
  FeedsNameTallies().push_back(std::make_unique<tFeedsBussNameTally>(aButton, type, number));
  aButton->SetCaption(FeedsBussCaption(type, number));
}

void TChannelFeedsForm::AssignBussButtons() {
  // The keys are all released before one is bound again, and also when no channel is left, so that
  // none goes on working on the route of the old channel.
  for (int i = 0; i < nBussButtons; ++i) {
    tKXButton32* b = BussButtons[size_t(i)];
    ConnectBussLabel(b, false);
    DisconnectControl(b);
  }
  if (!Channel) return;
  const std::vector<tChannel*> list = ListBusses(BussType, BussMode);
  const int count = int(list.size());
  const int v = std::max(0, Scroller->Value());
  for (int k = 0; k < nBussButtons; ++k) {
    tKXButton32* b = BussButtons[size_t(k)];
    // With the scroller at 8, key 2 shows entry 10 of the list.
    const int i = v + k;
    if (i >= count) {
      b->SetVisible(false);
      b->SetValue(0);
      continue;
    }
    tChannel* buss = list[size_t(i)];
    b->SetVisible(true);
    // A buss is not to be fed from itself, so its own key is shown but takes no touch.
    b->SetEnabled(buss->ChannelID() != Channel->ChannelID());
    b->HelpContext = BussType;
    b->SetValue(0);
    ReconnectControl(b, GetButtonMessage(*buss));
    // A key bound elsewhere (the set-ups) still names its buss.
    b->SetMessageHeader((b->MessageHeader() & 0xFF00FFFFu) | uint32_t(buss->ChannelID() & 0xFF) << 16);
    ConnectBussLabel(b, true);
  }
  if (count >= kBussButtons) {
    Scroller->SetCurveMax(float(count - 1));
    Scroller->SetVisible(true);
  } else {
    Scroller->SetVisible(false);
  }
}

void TChannelFeedsForm::SetBussTypeButtons() {
  if (!Channel) return;
  tKXButton32* direct = OutputFrame->SelectDirectButton;
  for (int type : {int(cgAuxOutputs), int(cgGroupOutputs), int(cgMatrixOutputs)})
    for (int w = 1; w <= 8; ++w) {
      tKXButton32* b = GetBussTypeButton(type, w);
      if (!b) continue;
      bool feeding = false;
      // One routed buss is enough to colour the key, and the search stops there. The route
      // controllers are looked up for the current channel, so SetChannel calls this after the base
      // class has taken the new one.
      for (tChannel* buss : ListBusses(type, w))
        if (tController* c = GetMessageHeaderController(GetButtonMessage(*buss)); c && c->OutputValue != 0) {
          feeding = true;
          break;
        }
      b->SetColor(feeding ? kFeedingColour : direct->Color());
      b->SetActiveColour(feeding ? kFeedingActiveColour : direct->ActiveColour());
      // Set for every type key on each call, which also lights the chosen key again when a touch
      // on it turned it off.
      b->SetValue(type == BussType && w == BussMode ? 1 : 0);
    }
}

void TChannelFeedsForm::BussTypeButtonChange(ui::TObject* Sender) {
  auto* b = dynamic_cast<tKXButton32*>(Sender);
  if (!b) return;
  BussType = uint8_t(b->HelpContext / 256);
  BussMode = uint8_t(b->HelpContext & 0xFF);
  RememberedBussMode = BussMode;
  // The new list may be shorter than the old, so an old scroll position could lie past its end.
  Scroller->SetValue(0);
  SetBussTypeButtons();
  AssignBussButtons();
}

void TChannelFeedsForm::ScrollerChange(ui::TObject*) { AssignBussButtons(); }

void TChannelFeedsForm::BussButtonChange(ui::TObject* Sender) {
  auto* b = dynamic_cast<tKXButton32*>(Sender);
  if (!b) return;
  if (b->Value() == 2) b->SetValue(0);
  ControllerChange(Sender);
}

void TChannelFeedsForm::BussButtonValueChange(ui::TObject* Sender) {
  auto* b = dynamic_cast<tKXButton32*>(Sender);
  if (!b || !b->Visible()) return;
  b->SetCaption(FeedsBussCaption(b->HelpContext, int((b->MessageHeader() >> 16) & 0xFF)));
}

// --- the channel -----------------------------------------------------------------------

void TChannelFeedsForm::SwitchSendGain(int aRouteView) {
  TOutputFrame* f = OutputFrame;
  tRotary32* shown = aRouteView == 0 ? f->SendGainBroadcast : f->SendGainTrim;
  tRotary32* hidden = aRouteView == 0 ? f->SendGainTrim : f->SendGainBroadcast;
  if (f->SendGain == shown) return;
  DisconnectControl(hidden);
  hidden->SetVisible(false);
  shown->SetVisible(hidden->Visible() || f->SendGain->Visible());
  f->SendGain = shown;
}

void TChannelFeedsForm::SetChannel(tConsoleList* aChannel) {
  TOutputFrame* f = OutputFrame;
  // The high byte of the id is the channel type; types 1 to 4 count as inputs throughout this
  // panel.
  const int type = aChannel ? aChannel->ChannelID() >> 8 : 0;
  const bool input = type >= 1 && type <= 4;
  f->SelectDirectButton->SetCaption(type == cgGroupOutputs ? "output" : "direct");
  if (input) SwitchSendGain(RouteView);
  if (type == cgSolo) {
    auto* ch = dynamic_cast<tChannel*>(aChannel);
    tControlID id(0, 23, 0, 0, 0);
    if (ch) id.SetIDhi(ch->ChannelID());
    tController* source = ch ? ch->FindController(id) : nullptr;
    // The float's bits are an integer with the id of the source buss in the upper half: 0x05030000
    // is id 0x0503, of type 5 and number 3. Zero stands for no source.
    const int32_t route = source ? FloatBits(source->OutputValue) : 0;
    if (route != 0) {
      const int bussType = int(uint32_t(route) >> 24);
      tChannel* buss = TheConsole ? TheConsole->FindChannelID(uint16_t(uint32_t(route) >> 16)) : nullptr;
      // The source is followed only when a type key for it exists; otherwise the type and width
      // shown stay as they are.
      if (buss && GetBussTypeButton(bussType, FeedsStereoModeOf(buss))) {
        if (tKXButton32* old = GetBussTypeButton(BussType, BussMode)) old->SetValue(0);
        BussType = uint8_t(bussType);
        BussMode = uint8_t(FeedsStereoModeOf(buss));
      }
    }
  }
  TChannelOutputsForm::SetChannel(aChannel);
  if (input && Channel && FeedsChannelLabel->MessageHeader() != kInputNameHeader)
    ReconnectControl(FeedsChannelLabel, kInputNameHeader);
  if (type == cgGroupOutputs && Channel && FeedsChannelLabel->MessageHeader() != kGroupNameHeader)
    ReconnectControl(FeedsChannelLabel, kGroupNameHeader);
  if (type == cgGroupOutputs || type == cgSolo) f->PostFadeInsertButton->SetVisible(false);
  const bool direct = RouteView == 0;
  MixMinusImage->SetVisible(input && direct);
  MixMatrixImage->SetVisible(type == cgGroupOutputs && direct);
  MixMinusLabel->SetVisible(MixMinusImage->Visible());
  GroupToGroupMixButton->SetVisible(MixMatrixImage->Visible());
  if (GroupToGroupForm) {
    if (type == cgGroupOutputs && MixMatrixImage->Visible()) {
      int left = Left() + Width();
      // The group panel goes to the right if it fits. With this panel at left 700 and 200 wide,
      // one of 150 would end at 1050, past 1023, and so goes to 700 - 150 = 550 on the left.
      if (left + GroupToGroupForm->Width() > 1023) left = Left() - GroupToGroupForm->Width();
      GroupToGroupForm->SetLeft(std::max(0, left));
      GroupToGroupForm->nWS = Screen;
      GroupToGroupForm->nStrip = nStrip;
      GroupToGroupForm->SetChannel(dynamic_cast<tChannel*>(aChannel));
    } else {
      GroupToGroupForm->ClosePanel();
    }
  }
  SetBussTypeButtons();
  AssignBussButtons();
  // Comes before AssignMixMinusButtons, which fills the keys from the scroller's position.
  if (Channel) ScrollMixMinusIntoView();
  AssignMixMinusButtons();
  if (Channel && f->ExternalControlButton->Visible()) RefreshExternalControlButtons();
}

void TChannelFeedsForm::OutputFrameSelectButtonChange(ui::TObject* Sender) {
  TOutputFrame* f = OutputFrame;
  const int type = Channel ? Channel->ChannelID() >> 8 : 0;
  const bool input = type >= 1 && type <= 4;
  // The sender decides here, because RouteView is not read for the new view until the base handler
  // has run.
  if (input) SwitchSendGain(Sender == f->SelectDirectButton ? 0 : 1);
  TChannelOutputsForm::OutputFrameSelectButtonChange(Sender);
  const bool direct = RouteView == 0;
  MixMinusImage->SetVisible(input && direct);
  MixMatrixImage->SetVisible(type == cgGroupOutputs && direct);
  MixMinusLabel->SetVisible(MixMinusImage->Visible());
  GroupToGroupMixButton->SetVisible(MixMatrixImage->Visible());
  if (MixMinusImage->Visible())
    AssignMixMinusButtons();
  else
    for (tIndicator32* c : std::initializer_list<tIndicator32*>{
             MixMinusScroller, MixMinusButtons[0], MixMinusButtons[1], MixMinusButtons[2], MixMinusButtons[3]})
      c->SetVisible(false);
  if (!MixMatrixImage->Visible() && GroupToGroupForm) GroupToGroupForm->ClosePanel();
}

void TChannelFeedsForm::RoutingButtonChange(ui::TObject* Sender) {
  TChannelOutputsForm::RoutingButtonChange(Sender);
  // The routing panels and the group panel are not meant to be open together;
  // GroupToGroupMixButtonChange keeps the other half of the rule.
  if (GroupToGroupForm) GroupToGroupForm->ClosePanel();
}

void TChannelFeedsForm::AssignRowControllers(int aWS, int nRow) {
  TChannelOutputsForm::AssignRowControllers(aWS, nRow);
  // The base class has just assigned row 1, so a group panel with its adjust key on takes the row
  // back afterwards.
  if (nRow == 1 && GroupToGroupForm && GroupToGroupForm->AdjustLevelsButton &&
      GroupToGroupForm->AdjustLevelsButton->Value() != 0)
    GroupToGroupForm->AssignAdjustGain(aWS, true);
}

// --- mix-minus ---------------------------------------------------------------------------

std::vector<tChannel*> TChannelFeedsForm::MixMinusGroups() const {
  std::vector<tChannel*> list;
  auto* ch = dynamic_cast<tChannel*>(Channel);
  // Mix-minus is offered to mono inputs, and for the mono groups the channel is routed to; in
  // other cases the list is empty.
  if (!ch || FeedsStereoModeOf(ch) != 1) return list;
  const int type = ch->ChannelID() >> 8;
  if (type < 1 || type > 4) return list;
  for (tChannel* g : ListBusses(cgGroupOutputs, 1))
    if (tController* c = GetMessageHeaderController(GetButtonMessage(*g)); c && c->OutputValue != 0) list.push_back(g);
  return list;
}

void TChannelFeedsForm::AssignMixMinusButtons() {
  // Their headers name groups, not controllers of this channel: the
  // channel's binding of every control must not take them.
  for (tKXButton32* b : MixMinusButtons) {
    ConnectBussLabel(b, false);
    DisconnectControl(b);
  }
  const std::vector<tChannel*> list = MixMinusImage->Visible() ? MixMinusGroups() : std::vector<tChannel*>{};
  const int count = int(list.size());
  MixMinusScroller->SetCurveMax(float(std::max(3, count - 1)));
  const int page = int(MixMinusButtons.size());
  // Six groups on a page of four allow 2 at most, so a position of 5 becomes 2. This can happen
  // when routes to groups are taken off while the last page is showing.
  if (MixMinusScroller->Value() > std::max(0, count - page)) {
    // The page scrolled past the last group: pulled back.
    MixMinusScroller->SetValue(std::max(0, count - page));
  }
  const int n = std::max(0, MixMinusScroller->Value());
  const tController* mm = GetMessageHeaderController(StripHeader(kMixMinus, kOutputModule));
  const int32_t chosen = mm ? FloatBits(mm->OutputValue) : 0;
  for (int k = 0; k < page; ++k) {
    tKXButton32* b = MixMinusButtons[size_t(k)];
    const int i = n + k;
    if (i >= count) {
      b->SetVisible(false);
      b->SetValue(0);
      continue;
    }
    // The whole 16-bit id goes into the upper half, unlike in the buss keys' headers, because this
    // number is also the value stored in the mix-minus controller and is compared with it below.
    const uint32_t header = uint32_t(list[size_t(i)]->ChannelID()) * 65536u;
    b->SetMessageHeader(header);
    b->HelpContext = cgGroupOutputs;
    b->SetVisible(true);
    b->SetEnabled(true);
    b->SetValue(uint32_t(chosen) == header ? 1 : 0);
    ConnectBussLabel(b, true);
  }
  MixMinusScroller->SetVisible(MixMinusImage->Visible() && count > page);
}

void TChannelFeedsForm::ScrollMixMinusIntoView() {
  const tController* mm = GetMessageHeaderController(StripHeader(kMixMinus, kOutputModule));
  const int32_t chosen = mm ? FloatBits(mm->OutputValue) : 0;
  if (chosen == 0) return;
  const std::vector<tChannel*> list = MixMinusGroups();
  const int page = int(MixMinusButtons.size());
  for (int i = 0; i < int(list.size()); ++i) {
    if (uint32_t(list[size_t(i)]->ChannelID()) * 65536u != uint32_t(chosen)) continue;
    // Moves the page no further than needed: on a page of four at 0, entry 5 brings it to 2 and
    // shows as the last key.
    int v = MixMinusScroller->Value();
    if (i < v)
      v = i;
    else if (i >= v + page)
      v = std::max(0, i - (page - 1));
    MixMinusScroller->SetCurveMax(float(std::max(3, int(list.size()) - 1)));
    MixMinusScroller->SetValue(v);
    return;
  }
}

void TChannelFeedsForm::MixMinusScrollerChange(ui::TObject*) { AssignMixMinusButtons(); }

void TChannelFeedsForm::MixMinusButtonChange(ui::TObject* Sender) {
  auto* b = dynamic_cast<tKXButton32*>(Sender);
  if (!b || !Channel) return;
  // Zero means no mix-minus, and is what a key turned off sends.
  int32_t value = 0;
  if (b->Value() != 0) {
    if (FindFreeMixMinusRun(FeedsStereoModeOf(dynamic_cast<tChannel*>(Channel))) < 0) {
      if (!MixMinusWarningOpen()) {
        std::string text = "Mix-Minus not available\r\nThe maximum of " + std::to_string(MixMinusNodes.Capacity) +
                           " mix-minus outputs are already in use";
        // With nodes still unused the count alone does not explain the refusal, so the text adds
        // the other reason, the lack of neighbouring ones.
        if (MixMinusNodes.InUse < MixMinusNodes.Capacity) text += "\r\nor there is no adjacent stereo pair";
        if (ModelConsoleHooks.ShowInformation) {
          *mixMinusWarning_ = true;
          // The callback captures its own copy of the flag's pointer and not this, so it does not
          // reach through a panel that may be gone when the message is closed.
          ModelConsoleHooks.ShowInformation(text, Screen, [open = mixMinusWarning_] { *open = false; });
        } else {
          ShowInformation(text, Screen);
        }
      }
      b->SetValue(0);
    } else {
      value = int32_t(b->MessageHeader());
    }
  }
  // One mix-minus at a time; the tally shows the controller once it took
  // the value.
  for (tKXButton32* other : MixMinusButtons)
    if (other != b) other->SetValue(0);
  // The float carries the integer's bits, the reverse of the FloatBits reading in
  // AssignMixMinusButtons.
  if (tController* mm = GetMessageHeaderController(StripHeader(kMixMinus, kOutputModule)))
    UpdateController(mm, BitsFloat(value));
}

void TChannelFeedsForm::BussRouteTallyLabelValueChange(ui::TObject*) {
  if (!Channel) return;
  // Both depend on the routes: the colours of the type keys, and the mix-minus list, which holds
  // routed groups only.
  SetBussTypeButtons();
  AssignMixMinusButtons();
}

// --- group-to-group --------------------------------------------------------------------

void TChannelFeedsForm::GroupToGroupMixButtonChange() {
  if (GroupToGroupForm) {
    GroupToGroupForm->ClosePanel();
    return;
  }
  auto* ch = dynamic_cast<tChannel*>(Channel);
  if (!ch || ChannelTypeOf(ch->ID()) != cgGroupOutputs) {
    // A latching key stays on after the touch, so a refusal has to turn it off again.
    GroupToGroupMixButton->SetValue(0);
    return;
  }
  for (tKXButton32* r : {OutputFrame->SendRoutingButton, OutputFrame->ReturnRoutingButton})
    if (r->Value() != 0) {
      // The key is off before the base handler runs, so the handler sees it as a key let go.
      r->SetValue(0);
      TChannelOutputsForm::RoutingButtonChange(r);
    }
  GroupToGroupForm = OpenGroupToGroupPanel(Owner(), ch, GroupToGroupMixButton, Screen, nStrip, Left(),
                                           Left() + Width(), Top());
  // Serves a close from either side; without it the pointer would outlive the group panel and the
  // key would stay lit.
  GroupToGroupForm->OnClosed = [this] {
    GroupToGroupForm = nullptr;
    GroupToGroupMixButton->SetValue(0);
  };
  GroupToGroupMixButton->SetValue(1);
}

// --- external control ------------------------------------------------------------------

void TChannelFeedsForm::OutputFrameExternalControlButtonChange(ui::TObject*) {
  auto* ch = dynamic_cast<tChannel*>(Channel);
  if (!ch) return;
  TOutputFrame* f = OutputFrame;
  const bool on = f->ExternalControlButton->Value() != 0;
  if (CommandList) CommandList->Execute(kExternalCommand, kExternalControlSub, ch->ChannelID(), on ? 1 : 0, true);
  tKXButton32* view = f->ExternalViewButton;
  if (on) {
    const bool spatial = (ConsoleRec.ExternalOptions & kSpatialKinds) != 0;
    if (Screen != 0 || !spatial) view->SetEnabled(true);
    if (!spatial && CommandList) CommandList->Execute(kExternalCommand, kExternalViewSub, ch->ChannelID(), 1, true);
    // The key shows bit 0 of the channel's record as it stands after the commands, not what was
    // touched.
    view->SetValue(ch->DataRec.ExternalControllers & 1);
  } else {
    view->SetValue(0);
    view->SetEnabled(false);
  }
}

void TChannelFeedsForm::OutputFrameExternalViewButtonChange(ui::TObject*) {
  auto* ch = dynamic_cast<tChannel*>(Channel);
  if (!ch) return;
  tKXButton32* view = OutputFrame->ExternalViewButton;
  const bool on = view->Value() != 0;
  if (CommandList) CommandList->Execute(kExternalCommand, kExternalViewSub, ch->ChannelID(), on ? 1 : 0, true);
  view->SetValue(ch->DataRec.ExternalControllers & 1);
  if (!on && (ConsoleRec.ExternalOptions & kGenericOSC) && MainChannelForm) MainChannelForm->DisplayExternalForm();
}

void TChannelFeedsForm::RefreshExternalControlButtons() {
  auto* ch = dynamic_cast<tChannel*>(Channel);
  if (!ch) return;
  TOutputFrame* f = OutputFrame;
  // A nonzero value means external control is on; bit 0 by itself is the state of the view key.
  const uint8_t ext = ch->DataRec.ExternalControllers;
  f->ExternalControlButton->SetValue(ext != 0 ? 1 : 0);
  const int type = ch->ChannelID() >> 8;
  if (type >= 1 && type <= 4) {
    f->ExternalViewButton->SetEnabled(ext != 0 && (Screen != 0 || (ext & kSpatialKinds) != 0));
    f->ExternalViewButton->SetValue(ext & 1);
  } else {
    f->ExternalViewButton->SetVisible(false);
  }
}

void TChannelFeedsForm::ExternalControlTallyButtonValueChange(ui::TObject*) {
  if (Channel && OutputFrame->ExternalControlButton->Visible()) RefreshExternalControlButtons();
}

void InstallChannelFeeds() {
  // Strips get these panels through the factories. The strip's owner is passed on as the owner of
  // the new panel, not the strip itself.
  StripPanelFactories.CreateChannelFeedsForm = [](TChannelForm& Strip) -> TChannelForm* {
    return new TChannelFeedsForm(Strip.Owner());
  };
  StripPanelFactories.CreateNoSoloSetupForm = [](TChannelForm& Strip) -> TChannelForm* {
    return new TNoSoloSetupForm(Strip.Owner());
  };
}
