/*
 * Hooks the solo mix matrix into the console model and runs the one panel that edits it. Node
 * changes come in through SoloNodesChanged, which updates the solo busses first and then redraws
 * the panel if it shows the changed width and leg. The panel keeps its chosen width in the low
 * byte of ChannelID, and SetSourceType is the one place here that sets it, fetching that width's
 * source from the current matrix. The file-wide LastWidth carries the choice from one opening of
 * the panel to the next.
 */
#include "screens/monitoring/SoloMatrix.h"

#include <algorithm>
#include <string>

#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ModelHooks.h"
#include "core/modules/FeedMatrix.h"
#include "core/modules/SoloMixMatrix.h"
#include "ui/kit/ButtonList.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/NewControl.h"

namespace {

constexpr gfx::TColor kWhite = 0xFFFFFF;
constexpr gfx::TColor kMarkerColour = 0x00C0FF;
constexpr uint8_t kStartWidth = 2;
// The width buttons stand in a column right of the feed grid, where a
// group's panel lists the groups to copy from.
constexpr int kTypeLeft = 560, kTypeTop = 96, kTypePitch = 40, kTypeWidth = 84, kTypeHeight = 32;

// Written by SetSourceType on each change of width, also when the matrix has no source of that
// width, and read back when a panel opens.
uint8_t LastWidth = kStartWidth;

class tSoloMixOpener : public ISoloMixPanelOpener {
public:
  void OpenSoloMixPanel(ui::TComponent* Owner, tKXButton32* Calling, int WS, int Strip, int Left, int Top) override {
    OpenSoloMatrixPanel(Owner, Calling, WS, Strip, Left, Top);
  }
};
// Lives as long as the program, because InstallSoloMixMatrix registers its address.
tSoloMixOpener Opener;

// Starts 14 left of the width buttons and is 28 wider, so the centred text sits over their middle:
// 546 to 658 has its centre at 602, as does a button from 560 to 644.
tKXLabel32* Heading(ui::TWinControl* Parent, const std::string& Name, const std::string& Text, int Top) {
  auto* l = NewControl<tKXLabel32>(Parent, Name, kTypeLeft - 14, Top, kTypeWidth + 28, 16);
  l->SetCaption(Text);
  l->Font.Color = kWhite;
  l->SetBorderSize(0);
  l->SetColor(gfx::clNone);
  l->SetAlignment(ui::TAlignment::taCenter);
  l->SetTextLeft(0);
  return l;
}

}  // namespace

void InstallSoloMixMatrix() {
  CurrentSoloMixMatrix();
  ModelScreenHooks.SoloMixNodeGain = SoloMixNodeGain;
  SetSoloMixAddressing([](int Width) { return CurrentSoloMixMatrix().GetMatrix(uint8_t(Width)); },
                       [](tAudioSource* Source, const tFeedMatrix* Leg) {
                         // The change is reported by the source's width, not by its pointer, as
                         // SoloNodesChanged compares widths.
                         if (Source) SoloNodesChanged(Source->StereoMode, Leg);
                       });
  // An open panel still points into the matrix that was replaced. Setting its present width again
  // fetches the source from the new matrix.
  SetSoloMixMatrixReplaced([] {
    if (auto* panel = dynamic_cast<TSoloMatrixForm*>(OpenPanels().Find<ISoloMixPanel>()))
      panel->SetSourceType(panel->CurrentSourceType());
  });
  OpenPanels().Opened<ISoloMixPanelOpener>(&Opener);
}

void SoloNodesChanged(uint8_t aStereoMode, const tFeedMatrix* Leg) {
  SoloMixNodesChanged(aStereoMode);
  auto* panel = dynamic_cast<TSoloMatrixForm*>(OpenPanels().Find<ISoloMixPanel>());
  // A change to width 6 leaves a panel showing width 2 alone, and a change to one leg leaves a
  // panel showing another leg alone. A null Leg matches whichever leg is shown.
  if (panel && panel->CurrentSourceType() == aStereoMode && (!Leg || Leg == panel->CurrentMatrix))
    panel->ChangeMatrix(panel->CurrentMatrix);
}

uint8_t LastSoloSourceType() { return LastWidth; }
void ResetLastSoloSourceType() { LastWidth = kStartWidth; }

// ---- The panel ----

TSoloMatrixForm::TSoloMatrixForm(ui::TComponent* Owner) : TGroupToGroupForm(Owner) {
  Name = "SoloMatrixForm";
  SetTitle("Solo UpMix/DownMix");
  FeedsLabel->SetCaption("solo feeds");
  if (auto* l = dynamic_cast<tKXLabel32*>(FindComponent("DestSignalHeading"))) l->SetCaption("solo signal");
  if (auto* l = dynamic_cast<tKXLabel32*>(FindComponent("SignalHeading"))) l->SetCaption("solo");
  if (auto* l = dynamic_cast<tKXLabel32*>(FindComponent("DestHeading"))) l->SetVisible(false);
  // Copying between sources is for groups only.
  CopyFromGroupButton->SetVisible(false);
  CopyFromGroupButton->SetEnabled(false);

  SelectSourceTypeLabel = Heading(this, "SelectSourceTypeLabel", "select source type", 40);
  SourceLabel = Heading(this, "SourceLabel", "source", 58);
  // Begins under the Mono button and is moved by GetValues. Its 4 pixels, 130 to 134, fit the gap
  // between the first button's end at 128 and the second's top at 136, so a smaller kTypePitch
  // would need a thinner marker.
  SourceTypeBevel = NewControl<tKXBevel32>(this, "SourceTypeBevel", kTypeLeft + 2, kTypeTop + kTypeHeight + 2,
                                           kTypeWidth - 4, 4);
  SourceTypeBevel->SetColor(kMarkerColour);
  // Each row names the member to fill, so the loop can make all the buttons alike. 5.1 stays last:
  // GetValues takes a set Mix51Button as the sign that the whole column stands.
  const struct {
    tKXButton32** Button;
    const char* Name;
    const char* Caption;
    int Width;
  } types[] = {{&MixMonoButton, "MixMonoButton", "Mono", 1},
               {&MixStereoButton, "MixStereoButton", "Stereo", 2},
               {&MixLCRButton, "MixLCRButton", "LCR", 3},
               {&MixLCRSButton, "MixLCRSButton", "LCRS", 4},
               {&Mix51Button, "Mix51Button", "5.1", 6}};
  for (size_t i = 0; i < std::size(types); ++i) {
    auto* b = NewControl<tKXButton32>(this, types[i].Name, kTypeLeft, kTypeTop + int(i) * kTypePitch, kTypeWidth,
                                      kTypeHeight);
    b->SetLatching(true);
    b->SetCurveMax(1);
    b->SetCaption(types[i].Caption);
    b->Font.Color = kWhite;
    b->SetAlignment(ui::TAlignment::taCenter);
    b->SetTextLeft(0);
    // The tag is the width itself, 6 for 5.1, and not the row number. SourceTypeButtonChange and
    // GetValues both rely on that.
    b->Tag = types[i].Width;
    b->OnChange = [this, b](ui::TObject*) { SourceTypeButtonChange(b); };
    *types[i].Button = b;
  }
}

// Covers a panel deleted without ClosePanel, so that the register keeps no pointer to it.
TSoloMatrixForm::~TSoloMatrixForm() { entry_.Close(); }

// Registered after the base's create, so a lookup finds the panel only once it is built.
void TSoloMatrixForm::FormCreate() {
  TGroupToGroupForm::FormCreate();
  entry_.Open();
}

// The base must run first: SetSourceType then replaces the channel ID with one that carries the
// width in its low byte.
void TSoloMatrixForm::SetChannel(tChannel* aChannel) {
  TGroupToGroupForm::SetChannel(aChannel);
  SetSourceType(LastWidth);
}

void TSoloMatrixForm::SetSourceType(int aStereoMode) {
  const uint8_t width = uint8_t(aStereoMode);
  // Set before the source is looked up, so CurrentSourceType gives the new width even when the
  // matrix has no source for it.
  ChannelID = int(ChannelIDOf(cgSolo, width));
  LastWidth = width;
  tAudioSource* source = CurrentSoloMixMatrix().GetMatrix(width);
  if (source) {
    SetGroupSource(source);
  } else {
    // A session may keep no source of the width: no legs to show.
    GroupSource = nullptr;
    for (tKXButton32* b : SignalButtons) b->SetVisible(false);
    ChangeSignal(6);
  }
  ButtonListFrame->SetVisible(false);
  CopyFromGroupButton->SetValue(0);
  GetValues();
}

void TSoloMatrixForm::SourceTypeButtonChange(tKXButton32* Sender) { SetSourceType(int(Sender->Tag)); }

// The buttons latch one by one, so each is written here, on or off, to make them act as a single
// choice. The marker follows the one that matches the source.
void TSoloMatrixForm::GetValues() {
  TGroupToGroupForm::GetValues();
  // The base's create asks before the width buttons stand.
  if (!Mix51Button) return;
  if (GroupSource) {
    for (tKXButton32* b : {MixMonoButton, MixStereoButton, MixLCRButton, MixLCRSButton, Mix51Button}) {
      const bool on = b->Tag == GroupSource->StereoMode;
      b->SetValue(on ? 1 : 0);
      if (on)
        SourceTypeBevel->SetBounds(b->Left() + 2, b->Top() + b->Height() + 2, SourceTypeBevel->Width(),
                                   SourceTypeBevel->Height());
    }
  }
  if (ButtonListFrame->Visible()) UpdateGroupButtonList();
}

void TSoloMatrixForm::ClosePanel() {
  // Unregistered before the base closes, so a lookup during the closing cannot find this panel,
  // and entry_ is not used after the base's call.
  entry_.Close();
  TGroupToGroupForm::ClosePanel();
}

TSoloMatrixForm* OpenSoloMatrixPanel(ui::TComponent* Owner, tKXButton32* Calling, int WS, int Strip, int Left,
                                     int Top) {
  // The old panel must go before FormCreate registers the new one, since there is one entry for
  // the solo mix panel.
  if (ISoloMixPanel* open = OpenPanels().Find<ISoloMixPanel>()) open->CloseSoloMixPanel();
  auto* p = new TSoloMatrixForm(Owner);
  p->FormCreate();
  p->CallingButton = Calling;
  p->nWS = WS;
  p->nStrip = Strip;
  p->SetBounds(std::max(0, Left), Top, p->Width(), p->Height());
  p->RestrictPosition();
  // Without a console, or without a solo 1 channel, the panel still opens. Both branches end in
  // SetSourceType with the last width.
  tChannel* first = TheConsole ? TheConsole->FindChannelID(ChannelIDOf(cgSolo, 0)) : nullptr;
  if (first)
    p->SetChannel(first);
  else
    p->SetSourceType(LastWidth);
  p->Show();
  return p;
}
