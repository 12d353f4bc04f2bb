/*
 * Shows and edits the settings of one HD-SDI card: video and audio delays, embedder groups and the
 * routes between sockets and embedded channels. A touch on the panel changes no record itself; it
 * runs a command, whose handler updates the stored record, sends the result to the card, tells the
 * peers and copies the record into the open panel. Messages from the card update the same stored
 * record, and the panel follows at once or on its 100 ms check. InstallHDSDICardLink has to run
 * first, since it registers the commands and hooks, and a new panel needs SetRackSlot before it
 * has a card to show.
 */
#include "screens/io/HDSDIPanel.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/ModelHooks.h"
#include "core/model/Module.h"
#include "core/model/RackTable.h"
#include "links/metering/LinkHooks.h"
#include "links/metering/Metering.h"
#include "platform/gfx/Canvas.h"
#include "screens/io/AudioIOPanel.h"
#include "screens/io/model/IOStore.h"
#include "screens/strips/ChannelForm.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/NewControl.h"
#include "ui/kit/Rotary32.h"

// Null while no panel is open, which the command and card handlers test before they touch the
// form.
THDSDIForm* HDSDIForm = nullptr;

// Draws the routes between a column of channel buttons and a column of
// socket labels: one line a route with a short bar at each end.
class tHDSDIRouteBox : public ui::TControl {
public:
  using ui::TControl::TControl;
  // (channel 0 to 15, socket 0 to 7)
  std::vector<std::pair<int, int>> Routes;
  // The channels stand right of the box (the de-embedder), else left.
  bool ChannelsRight = true;
  // The middle of a channel's key, measured from the top of the box: 28 pixels a channel and 4
  // more after each group of four, so channel 5 lies at 140 + 4 + 10 = 154. The constructor places
  // the keys by the same formula, so lines and keys stay together.
  static int ChannelY(int c) { return 28 * c + 4 * (c / 4) + 10; }
  // The middle of a socket's label; socket 2 lies at 64 + 100 + 10 = 174. The offset sets the
  // shorter socket column about halfway down the channel column.
  static int SocketY(int k) { return 32 * k + kSocketOffset + 10; }
  static constexpr int kSocketOffset = 100;

  void PaintMessage(gfx::TCanvas& c) override {
    const int l = Left(), t = Top(), r = Left() + Width() - 1;
    // The whole box is filled in the parent's colour first, which wipes the lines of routes that
    // no longer exist.
    c.Brush.Color = Parent() ? Parent()->Color() : gfx::clBtnFace;
    c.Brush.Style = gfx::TBrushStyle::bsSolid;
    c.FillRect(BoundsRect());
    c.Pen.Color = gfx::clBlack;
    for (const auto& [channel, socket] : Routes) {
      const int yc = t + ChannelY(channel), ys = t + SocketY(socket);
      const int xc = ChannelsRight ? r - 4 : l + 4, xs = ChannelsRight ? l + 4 : r - 4;
      c.MoveTo(xs, ys);
      c.LineTo(xc, yc);
      // The end bars.
      for (const auto& [x, y] : {std::pair{xs, ys}, std::pair{xc, yc}}) {
        // The half of the box in which the point lies decides which edge its bar reaches. In a box
        // at 108 and 64 wide, the left point 112 gives a bar from 108 to 113 and the right point
        // 167 one from 167 to 172.
        const int from = x < l + Width() / 2 ? l : x, to = x < l + Width() / 2 ? x + 1 : r + 1;
        c.MoveTo(from, y);
        c.LineTo(to, y);
      }
    }
  }
};

namespace {

constexpr int kFormLeft = 328, kFormTop = 95, kFormWidth = 690, kFormHeight = 656;
constexpr int kHDSDICardType = 11;
constexpr int kRouteTop = 172;
constexpr gfx::TColor kSelectedColour = 2139903;
constexpr gfx::TColor kEnabledColour = 3684408, kDisabledBevel = 5395064, kDisabledActive = 13783070;
constexpr gfx::TColor kSelectedSocketColour = 0x80FFFF;
constexpr uint8_t kVideoStatusParameter = 67, kVideoFormatParameter = 107;

const char* const kDeEmbedderPrompt = "\r\n\r\nSelect an\r\ninput socket\r\nto connect to";
const char* const kInputPrompt = "Select an unused\r\nde-embedder\r\nto connect to\r\nor touch again\r\nto edit ";
const char* const kEmbedderPrompt = "\r\n\r\nSelect an\r\noutput socket\r\nto connect to";
const char* const kOutputPrompt = "Select an\r\nembedder\r\nto connect to\r\nor touch again\r\nto edit name";

// Runs a command as a local one, so that its handler passes the change on to the peers. Without a
// command list nothing happens.
void RunLocal(uint16_t Sub, int32_t Index, int32_t Value) {
  if (CommandList) CommandList->Execute(kHDSDICommand, Sub, Index, tCommandValue(Value), true);
}

// The memo texts break their lines with "\r\n"; the drawn labels break at
// one character.
std::string MemoText(const std::string& Text) {
  std::string out;
  for (char ch : Text)
    if (ch != '\r') out.push_back(ch);
  return out;
}

// The index for settings of the whole card: rack 3, slot 2 gives 3 * 256 + 2 = 770. Settings with
// a channel or group add that number from bit 16 up, and HDSettingCommand takes the parts apart
// again.
int32_t RackSlotIndex(int Rack, int Slot) { return Rack << 8 | Slot; }

// Checks the list and both ranges before reading, so callers may pass a rack and slot straight
// from a command index or a card message. False leaves them nothing to work on.
bool FindRecord(int Rack, int Slot, tHDSDIrec& Record) {
  return IOStore.HDSDIList && Rack >= 0 && Rack < kRackCount && Slot >= 0 && Slot < 8 &&
         ReadHDSDIRecord(*IOStore.HDSDIList, Rack, Slot, Record);
}

void SendAll(int Rack, int Slot, const std::vector<tHDSDISend>& Sends) {
  for (const tHDSDISend& s : Sends) SendHDSDISetting(Rack, Slot, hdsdicode::Set, s.Value, s.Parameter);
}

// Builds the channel ID from the socket group in the high byte and the socket within the rack in
// the low byte: slot 2, index 3 is socket 19. Null when there is no console, so callers have to
// test the result.
tChannel* SocketChannel(int Rack, int Slot, bool Output, int Index) {
  if (!TheConsole) return nullptr;
  const int group = Output ? RackOutputSocketGroup(Rack) : RackInputSocketGroup(Rack);
  return TheConsole->FindChannelID(uint16_t(group << 8 | (Slot * 8 + Index)));
}

// A setting of group 2020 on the record that Index names; the open panel
// follows unless the change came from it (FromPanel) and the sub-ID is a
// delay's.
void HDSettingCommand(uint16_t Sub, int32_t Index, int32_t Value, bool Local) {
  // Two index layouts meet here. The general one has the item from bit 16 up, the rack in the next
  // byte and the slot in the lowest.
  int rack = (Index >> 8) & 0xFF, slot = Index & 0xFF, item = Index >> 16;
  // The route commands carry the socket within the rack in the low byte instead. Rack 3, slot 2,
  // socket 5 is 768 + 21 = 789: 789 / 8 = 98, and 98 % 32 = 2 is the slot, while 789 % 8 = 5 is
  // the socket. The remainder by 32 drops the rack, which is worth 32 slots a step.
  if (Sub == kHDDeEmbedRouteSub || Sub == kHDEmbedRouteSub) {
    slot = (Index / 8) % 32;
    item = Index % 8;
  }
  tHDSDIrec r;
  if (!FindRecord(rack, slot, r)) return;
  const auto sends = ApplyHDSDICommand(r, Sub, item, Value);
  // With nothing to send the command ends here: the record is not written, the peers hear nothing
  // and the panel is left as it is.
  if (sends.empty()) return;
  // The code above worked on a copy, so the store changes only with this write. It comes before
  // the sends and the panel's refresh, because GetValues reads the record from the store again.
  WriteHDSDIRecord(*IOStore.HDSDIList, r);
  SendAll(rack, slot, sends);
  // The peers hear the value as the record holds it.
  int32_t kept = Value;
  if (Sub == kHDVideoDelaySub)
    kept = r.VideoDelay;
  else if (Sub == kHDAudioDelayMSSub)
    kept = r.AudioDelayMS[size_t(item)];
  else if (Sub == kHDAudioDelaySamplesSub)
    kept = r.AudioDelaySamples[size_t(item)];
  if (Local && NetworkLayerHooks.SendCommand) NetworkLayerHooks.SendCommand(kHDSDICommand, Sub, Index, kept);
  THDSDIForm* f = HDSDIForm;
  if (!f || f->Rack != rack || f->Slot != slot) return;
  // The panel's copy is replaced before any refresh, since the refresh methods draw from HDdata.
  // The knob handlers also read it right after their command returns.
  f->HDdata = r;
  // A route change redraws just its own side. A local delay change skips GetValues so that the
  // knob being turned is not set back under the operator's hand; the knob's handler writes the
  // readout itself. The comparison relies on the delay sub-IDs standing at or below
  // kHDAudioDelaySamplesSub, so a new sub-ID has to be placed with that in mind.
  if (Sub == kHDDeEmbedRouteSub)
    f->RefreshDeEmbedder();
  else if (Sub == kHDEmbedRouteSub)
    f->RefreshEmbedder();
  else if (Sub > kHDAudioDelaySamplesSub || !Local)
    f->GetValues();
}

}  // namespace

// ---- Card traffic ----

void ReceiveHDSDIMessage(int Rack, int Slot, uint8_t Parameter, uint8_t Value) {
  tHDSDIrec record;
  if (!FindRecord(Rack, Slot, record)) return;
  // Kept for the comparison below, because the message is applied to the record in place.
  const tHDSDIrec before = record;
  const auto changes = ApplyHDSDICardMessage(record, Parameter, Value);
  WriteHDSDIRecord(*IOStore.HDSDIList, record);
  if (NetworkLayerHooks.SendCommand)
    for (const tHDSDIChange& c : changes) NetworkLayerHooks.SendCommand(kHDSDICommand, c.SubID, c.Index, c.Value);
  // Video status and format are compared on their own, so that a new value of either counts even
  // when the list of changes is empty.
  const bool changed = record.VideoStatus != before.VideoStatus || record.VideoFormat != before.VideoFormat ||
                       !changes.empty();
  THDSDIForm* f = HDSDIForm;
  if (!changed || !f || f->Rack != Rack || f->Slot != Slot) return;
  // Just the two video fields are copied here. The others reach the panel when GetValues reads the
  // stored record.
  f->HDdata.VideoStatus = record.VideoStatus;
  f->HDdata.VideoFormat = record.VideoFormat;
  // Video details are redrawn at once. Other changes merely set a flag, so a burst of messages
  // within one 100 ms tick costs a single refresh of the whole panel.
  if (Parameter == kVideoStatusParameter || Parameter == kVideoFormatParameter)
    f->RefreshVideoDetails();
  else
    f->RefreshRequired = true;
}

// Sends the stored record to the card in full; a rack and slot without a record send nothing.
void SendHDSDISettings(int Rack, int Slot) {
  tHDSDIrec r;
  if (FindRecord(Rack, Slot, r)) SendAll(Rack, Slot, HDSDIAllSettings(r));
}

// Asks the card for its values and changes nothing here. Replies count only where a record exists,
// since ReceiveHDSDIMessage drops messages for a slot without one.
void RequestHDSDISettings(int Rack, int Slot) {
  for (uint8_t p : HDSDIRequestedParameters()) SendHDSDISetting(Rack, Slot, hdsdicode::Request, 0, p);
}

// Opens the panel when it is closed and closes it when it is open; Value plays no part in that and
// is just passed on to the peers. Index has the rack from bit 16 up and the slot below, so rack 3,
// slot 2 is 196610, unlike the index of the setting commands. Closing ignores it.
void HDSDIPanelCommand(int32_t Index, int32_t Value, bool Local) {
  if (HDSDIForm) {
    CloseHDSDIPanel();
  } else {
    HDSDIForm = new THDSDIForm(ScreenForms[0]);
    HDSDIForm->SetVarPointer(&HDSDIForm);
    HDSDIForm->FormCreate();
    // The card is chosen before the form is shown, so the panel appears with its values already
    // filled in.
    HDSDIForm->SetRackSlot(Index >> 16, Index & 0xFFFF);
    HDSDIForm->Show();
    HDSDIForm->BringToFront();
  }
  // Keeps the setup key on the audio-IO panel in step with this panel, whichever console or macro
  // gave the command. That panel may be closed, hence the tests.
  if (AudioIOForm && AudioIOForm->HDSDISetupButton) AudioIOForm->HDSDISetupButton->SetValue(HDSDIForm ? 1 : 0);
  RefreshMenuRequired = true;
  if (Local && NetworkLayerHooks.SendPanelCommand)
    NetworkLayerHooks.SendPanelCommand(kHDSDICommand, kHDSDIPanelSub, Index, Value, false);
}

void CloseHDSDIPanel() {
  THDSDIForm* f = HDSDIForm;
  if (!f) return;
  // The pointer is cleared before the editor ends and the form closes, so whatever these steps set
  // off finds no open panel to refresh.
  HDSDIForm = nullptr;
  f->CancelEditor();
  f->FormClose();
  if (AudioIOForm && AudioIOForm->HDSDISetupButton) AudioIOForm->HDSDISetupButton->SetValue(0);
}

void InstallHDSDICardLink() {
  EnsureCommandList();
  using V = const tCommandValue&;
  CommandList->CreateItem(kHDSDICommand, kHDSDIPanelSub, "HD-SDI Setup panel", 0,
                          [](tCommandList*, uint16_t, int32_t Index, V Value, bool Local) {
                            HDSDIPanelCommand(Index, Value.Int, Local);
                          },
                          0, 1);
  // One handler serves the setting commands, because HDSettingCommand tells them apart by the
  // sub-ID.
  const auto setting = [](tCommandList*, uint16_t Sub, int32_t Index, V Value, bool Local) {
    HDSettingCommand(Sub, Index, Value.Int, Local);
  };
  CommandList->CreateItem(kHDSDICommand, kHDVideoDelaySub, "HD Video Delay frames", 0, setting, 0, 15);
  CommandList->CreateItem(kHDSDICommand, kHDVideoDelayOnSub, "HD Video Delay on/off", 0, setting, 0, 1);
  CommandList->CreateItem(kHDSDICommand, kHDAudioDelayOnSub, "HD Audio Delay on/off", 0, setting, 0, 1);
  CommandList->CreateItem(kHDSDICommand, kHDAudioDelayMSSub, "HD Audio Delay ms", 0, setting, 0, 339);
  CommandList->CreateItem(kHDSDICommand, kHDAudioDelaySamplesSub, "HD Audio Delay samples", 0, setting, 0, 47);
  CommandList->CreateItem(kHDSDICommand, kHDEmbedderEnableSub, "HD Embedder enable", 0, setting, 0, 1);
  CommandList->CreateItem(kHDSDICommand, kHDDeEmbedRouteSub, "HD De-Embed route", 0, setting, 0, 16);
  // The range reaches below zero because EmbedRouting asks for a removal with a negative channel
  // number: the fifth channel goes out as 5 to connect and as -5 to remove.
  CommandList->CreateItem(kHDSDICommand, kHDEmbedRouteSub, "HD Embed route", 0, setting, -16, 16);
  // Through these hooks the link and model code reach the card functions without depending on the
  // screens. The model's reset hook gets the request function, so a reset asks the card for its
  // settings rather than writing any.
  LinkScreenHooks.ReceiveHDSDIMessage = ReceiveHDSDIMessage;
  ModelScreenHooks.SendHDSDISettings = SendHDSDISettings;
  ModelScreenHooks.ResetHDSDISettings = RequestHDSDISettings;
}

// ---- The panel ----

THDSDIForm::THDSDIForm(ui::TComponent* Owner)
    : TTouchForm(Owner, "HDSDIForm", kFormLeft, kFormTop, kFormWidth, kFormHeight) {
  SetTitle("HD-SDI Card Setup");
  auto label = [this](const std::string& Name, const std::string& Caption, int Left, int Top, int Width,
                      int Height = 18) {
    auto* l = NewControl<tKXLabel32>(this, Name, Left, Top, Width, Height);
    l->SetCaption(Caption);
    l->SetColor(gfx::clNone);
    l->SetBorderSize(0);
    l->Font.Color = gfx::clBlack;
    // Lines break at this one character, which is why MemoText drops the "\r" from the prompts.
    l->CRchar = '\n';
    return l;
  };
  auto key = [this](const std::string& Name, const std::string& Caption, int Left, int Top, int Width, int Height,
                    bool Latching) { return NewKey(this, Name, Caption, Left, Top, Width, Height, Latching); };
  auto knob = [this](const std::string& Name, int Left, int Top, float Max) {
    auto* k = NewControl<tRotary32>(this, Name, Left, Top, 34, 34);
    k->SetCurveMax(Max);
    return k;
  };
  // The video row.
  label("VideoCaption", "video:", 10, 30, 50);
  VideoFormatLabel = label("VideoFormatLabel", "", 60, 30, 260);
  VideoFrameRateLabel = label("VideoFrameRateLabel", "", 330, 30, 100);
  VideoDelayKnob = knob("VideoDelayKnob", 10, 54, tHDSDIrec::kMaxVideoDelay);
  VideoDelayReadout = label("VideoDelayReadout", "0", 48, 62, 24);
  VideoDelayReadout->SetAlignment(ui::TAlignment::taRightJustify);
  label("FramesCaption", "frames", 76, 62, 50);
  VideoDelayButton = key("VideoDelayButton", "video delay", 130, 59, 90, 26, true);
  label("EmbedEnabledCaption", "embed enabled:", 250, 62, 110);
  for (int g = 0; g < 4; ++g) {
    GroupEnabledButtons[size_t(g)] =
        key("Group" + std::to_string(g + 1) + "EnabledButton", std::to_string(g + 1), 360 + 52 * g, 59, 48, 26, true);
    GroupEnabledButtons[size_t(g)]->HelpContext = g;
    GroupEnabledButtons[size_t(g)]->OnChange = [this, g](ui::TObject*) { GroupEnabledButtonChange(g); };
  }
  // The audio delays, one knob a channel.
  for (int c = 0; c < 16; ++c) {
    // Sixteen columns 42 pixels apart; the last starts at 640 and ends at 674, inside the form's
    // 690.
    const int x = 10 + 42 * c;
    label("AudioDelayChannel" + std::to_string(c + 1), std::to_string(c + 1), x, 96, 34)
        ->SetAlignment(ui::TAlignment::taCenter);
    tRotary32* k = knob("AudioDelay" + std::to_string(c + 1) + "Knob", x, 114, tHDSDIrec::kMaxAudioDelayMS);
    k->HelpContext = c;
    AudioDelayRotaries[size_t(c)] = k;
    tKXLabel32* r = label("AudioDelay" + std::to_string(c + 1) + "Readout", "0", x, 150, 34, 16);
    r->SetAlignment(ui::TAlignment::taCenter);
    AudioDelayReadouts[size_t(c)] = r;
    k->OnChange = [this, c](ui::TObject*) { AudioDelayKnobChange(c); };
  }
  // The delays' switch stands above the middle of the routes, where no
  // socket or channel is.
  AudioDelayButton = key("AudioDelayButton", "audio delay", 282, 168, 90, 24, true);
  label("MSCaption", "(ms)", 374, 171, 34);
  for (int c = 0; c < 16; ++c) {
    tRotary32* k = AudioDelayRotaries[size_t(c)];
    // A delay knob is touched over the width of its key row.
    k->TouchRect = gfx::TRect(k->Left() - 4, k->Top(), k->Left() + 38, k->Top() + 34 + 20);
    k->OnTouch = [this, k](ui::TObject*) { KnobTouch(k, AudioDelayButton); };
  }
  VideoDelayKnob->OnTouch = [this](ui::TObject*) { KnobTouch(VideoDelayKnob, VideoDelayButton); };
  VideoDelayKnob->OnChange = [this](ui::TObject*) { VideoDelayKnobChange(); };
  VideoDelayButton->OnChange = [this](ui::TObject*) { VideoDelayButtonChange(); };
  AudioDelayButton->OnChange = [this](ui::TObject*) { AudioDelayButtonChange(); };

  // The routes: input sockets, the de-embedder's routes and channels on the
  // left; the embedder's channels, routes and output sockets on the right.
  const int top = kRouteTop + 18;
  label("InputSocketCaption", "input socket", 10, kRouteTop, 96);
  label("DeEmbedderCaption", "de-embedder", 176, kRouteTop, 100);
  EmbedderLabel = label("EmbedderLabel", "embedder", 472, kRouteTop, 100);
  label("OutputSocketCaption", "output socket", 584, kRouteTop, 96);
  DeEmbedRoutesBox = NewControl<tHDSDIRouteBox>(this, "DeEmbedRoutesBox", 108, top, 64, 456);
  DeEmbedRoutesBox->ChannelsRight = true;
  EmbedRoutesBox = NewControl<tHDSDIRouteBox>(this, "EmbedRoutesBox", 516, top, 64, 456);
  EmbedRoutesBox->ChannelsRight = false;
  for (int k = 0; k < 8; ++k) {
    // SocketY gives the middle of the label, so half its height of 24 is taken off. The channel
    // keys further down take off 10 for their height of 20.
    const int y = top + tHDSDIRouteBox::SocketY(k) - 12;
    tKXLabel32* in = label("In" + std::to_string(k + 1) + "SocketLabel", "", 10, y, 96, 24);
    tKXLabel32* out = label("Out" + std::to_string(k + 1) + "SocketLabel", "", 584, y, 96, 24);
    for (tKXLabel32* l : {in, out}) {
      l->SetColor(gfx::clWhite);
      l->SetBorderSize(1);
      l->HelpContext = k;
      l->MaxLength = 31;
    }
    in->OnTouch = [this, k](ui::TObject*) { InSocketLabelTouch(k); };
    out->OnTouch = [this, k](ui::TObject*) { OutSocketLabelTouch(k); };
    // A finished name edit comes back through OnChange and ends in RenameSocket.
    in->OnChange = [this, k](ui::TObject*) { InSocketLabelChange(k); };
    out->OnChange = [this, k](ui::TObject*) { OutSocketLabelChange(k); };
    InSocketLabels[size_t(k)] = in;
    OutSocketLabels[size_t(k)] = out;
  }
  for (int c = 0; c < 16; ++c) {
    const int y = top + tHDSDIRouteBox::ChannelY(c) - 10;
    tKXButton32* d = key("DeembedChannel" + std::to_string(c + 1) + "Button", std::to_string(c + 1), 176, y, 40, 20, true);
    tKXButton32* e = key("EmbedChannel" + std::to_string(c + 1) + "Button", std::to_string(c + 1), 472, y, 40, 20, true);
    d->HelpContext = e->HelpContext = c;
    d->OnChange = [this, c](ui::TObject*) { DeembedChannelButtonChange(c); };
    e->OnChange = [this, c](ui::TObject*) { EmbedChannelButtonChange(c); };
    DeEmbedButtons[size_t(c)] = d;
    EmbedButtons[size_t(c)] = e;
  }
  for (int g = 0; g < 4; ++g) {
    const int y = top + tHDSDIRouteBox::ChannelY(4 * g) - 10;
    // A group key spans its four channel keys: 84 pixels from the first middle to the last, plus
    // one key height of 20, gives 104.
    const int h = tHDSDIRouteBox::ChannelY(4 * g + 3) - tHDSDIRouteBox::ChannelY(4 * g) + 20;
    const std::string caption = "group " + std::to_string(g + 1);
    tKXButton32* d = key("DeembedGroup" + std::to_string(g + 1) + "Button", caption, 220, y, 56, h, true);
    tKXButton32* e = key("EmbedGroup" + std::to_string(g + 1) + "Button", caption, 412, y, 56, h, true);
    d->HelpContext = e->HelpContext = g;
    d->OnChange = [this, g](ui::TObject*) { DeembedGroupButtonChange(g); };
    e->OnChange = [this, g](ui::TObject*) { EmbedGroupButtonChange(g); };
    DeEmbedGroupButtons[size_t(g)] = d;
    EmbedGroupButtons[size_t(g)] = e;
  }
  // Between the two sides: the prompt and the reasons changes are refused.
  SelectPromptMemo = label("SelectPromptMemo", "", 282, top + 60, 126, 110);
  SelectPromptMemo->SetVisible(false);
  PortSharedIndicator = label("PortSharedIndicator", "Receive Only", 282, top + 200, 126, 20);
  PortSharedIndicator->SetColor(0x0000C0);
  PortSharedIndicator->Font.Color = gfx::clWhite;
  PortSharedIndicator->SetAlignment(ui::TAlignment::taCenter);
  PortSharedMemo = label("PortSharedMemo", MemoText("rack is Receive Only so\nchanges cannot be made"), 282,
                         top + 222, 126, 40);
  OutputsDisabledMemo =
      label("OutputsDisabledMemo", MemoText("console does not\nown these outputs\nso embedder\ncannot be changed"),
            282, top + 280, 126, 70);
  OutputsDisabledCrossImage = label("OutputsDisabledCrossImage", "X", 282, top + 352, 126, 30);
  OutputsDisabledCrossImage->Font.Color = 0x0000C0;
  OutputsDisabledCrossImage->Font.Size = 16;
  OutputsDisabledCrossImage->SetAlignment(ui::TAlignment::taCenter);
  for (tKXLabel32* l : {PortSharedIndicator, PortSharedMemo, OutputsDisabledMemo, OutputsDisabledCrossImage})
    l->SetVisible(false);
  // Closing goes through the panel command like opening does, so the peers and the setup key on
  // the audio-IO panel follow.
  CloseButton->OnChange = [this](ui::TObject*) { RunLocal(kHDSDIPanelSub, Rack << 16 | Slot, 0); };
  refreshTimer_.SetInterval(100);
  refreshTimer_.SetOnTimer([this] { CheckRefresh(); });
  refreshTimer_.SetEnabled(true);
}

THDSDIForm::~THDSDIForm() {
  // The timer stops first, so no check runs on a form that is being taken down. The pointer is
  // cleared only if it still names this form, which leaves a panel opened since then in place.
  refreshTimer_.SetEnabled(false);
  if (HDSDIForm == this) HDSDIForm = nullptr;
}

// Points the panel at a card. An output-half slot is folded onto its record, so slot 10 becomes 2,
// and the result is held to 0 to 7.
void THDSDIForm::SetRackSlot(int aRack, int aSlot) {
  CancelEditor();
  Rack = aRack;
  // The output half of the card names the same record.
  if (aSlot > 7) aSlot -= 8;
  Slot = std::clamp(aSlot, 0, 7);
  // Rack 0 means no card: GetValues and CheckRefresh return at once on it, and ChangePermitted
  // refuses changes.
  if (Rack <= 0 || Rack >= kRackCount) {
    Rack = 0;
    return;
  }
  // The list and the record have to exist before FindRecord can fill HDdata, so both are made here
  // when the panel is first pointed at a card.
  if (!IOStore.HDSDIList) IOStore.HDSDIList = NewHDSDIList();
  CreateHDSDIRecord(*IOStore.HDSDIList, Rack, Slot);
  FindRecord(Rack, Slot, HDdata);
  SetTitle("HD-SDI Card Setup - slot " + std::to_string(Slot + 1) + ": " + tConsole::GetRackNumberName(Rack));
  CurrentInput = CurrentOutput = CurrentDeEmbedder = CurrentEmbedder = -1;
  DeEmbedGroupSelected = EmbedGroupSelected = false;
  GetValues();
}

void THDSDIForm::FillSocketNames() {
  for (int k = 0; k < 8; ++k) {
    for (bool out : {false, true}) {
      tKXLabel32* l = (out ? OutSocketLabels : InSocketLabels)[size_t(k)];
      // A label being edited is left alone. The 100 ms check calls this method too and would
      // otherwise overwrite the name while it is typed.
      if (l->Editor) continue;
      const tChannel* ch = SocketChannel(Rack, Slot, out, k);
      const std::string name = ch ? ch->Title() : std::string();
      // Setting the caption only on a difference spares needless redraws on each tick.
      if (l->Caption() != name) l->SetCaption(name);
    }
  }
}

void THDSDIForm::GetValues() {
  if (Rack == 0) return;
  FindRecord(Rack, Slot, HDdata);
  // While this is set, the change handlers of keys and knobs return at once. Without it, filling
  // the controls from the record could be taken for the operator's touch and run commands.
  GettingValues = true;
  FillSocketNames();
  // One bit a group: a value of 5 lights the keys of groups 1 and 3.
  for (int g = 0; g < 4; ++g) GroupEnabledButtons[size_t(g)]->SetValue((HDdata.EmbedderEnabled >> g) & 1);
  VideoDelayButton->SetValue(HDdata.VideoDelayOn ? 1 : 0);
  VideoDelayKnob->SetCurveValue(HDdata.VideoDelay);
  VideoDelayReadout->SetCaption(std::to_string(HDdata.VideoDelay));
  RefreshVideoDetails();
  AudioDelayButton->SetValue(HDdata.AudioDelayOn ? 1 : 0);
  for (int c = 0; c < 16; ++c) {
    AudioDelayRotaries[size_t(c)]->SetCurveValue(HDdata.AudioDelayMS[size_t(c)]);
    AudioDelayReadouts[size_t(c)]->SetCaption(std::to_string(HDdata.AudioDelayMS[size_t(c)]));
  }
  RefreshDeEmbedder();
  RefreshEmbedder();
  GettingValues = false;
  const tRackRec& rec = RackTable[Rack];
  const bool shared = RackShared(Rack) && rec.ConnectState == RackConnect::ReceiveOnly;
  // Selections are dropped only when the state changes, not on every refresh, so a half-made route
  // survives ordinary updates but not a rack that turns Receive Only or back.
  if (shared != PortShared) {
    PortShared = shared;
    PortSharedIndicator->SetVisible(shared);
    PortSharedMemo->SetVisible(shared);
    ChangeCurrentInput(-1);
    ChangeCurrentOutput(-1);
    ChangeCurrentDeEmbedder(-1);
    ChangeCurrentEmbedder(-1);
  }
  // The embedder feeds on the card's output half, which a two-way card
  // fills beside its input half.
  const bool valid = rec.Slots[size_t(Slot + 9)][0] == kHDSDICardType;
  // A Receive Only rack already shows its own reason, so the second message stays hidden then.
  const bool showCross = !valid && !shared;
  OutputsDisabledMemo->SetVisible(showCross);
  OutputsDisabledCrossImage->SetVisible(showCross);
  EmbedderLabel->SetEnabled(!showCross);
  // Only the output side loses its selection, because the de-embedder works without the card's
  // output half.
  if (valid != OutputSlotValid) {
    OutputSlotValid = valid;
    ChangeCurrentOutput(-1);
    ChangeCurrentEmbedder(-1);
  }
  RefreshSelectPrompt();
}

void THDSDIForm::CheckRefresh() {
  if (Rack == 0) return;
  // Takes up the refresh that card messages asked for. ChangePermitted sets SkipPollResults, and a
  // refresh pending at the next tick is then dropped rather than put off, as both flags are
  // cleared either way.
  if (RefreshRequired && !SkipPollResults) GetValues();
  RefreshRequired = false;
  SkipPollResults = false;
  FillSocketNames();
  // The card is asked for its video format and status on every tick, but only while the rack table
  // shows one in the slot. The labels change when the replies arrive.
  if (RackTable[Rack].Slots[size_t(Slot + 1)][0] == kHDSDICardType) {
    SendHDSDISetting(Rack, Slot, hdsdicode::Request, 0, kVideoFormatParameter);
    SendHDSDISetting(Rack, Slot, hdsdicode::Request, 0, kVideoStatusParameter);
  }
}

void THDSDIForm::RefreshVideoDetails() {
  VideoFrameRateLabel->SetCaption(HDSDIFrameRateText(HDdata.VideoStatus));
  VideoFormatLabel->SetCaption(HDSDIFormatText(HDdata.VideoFormat));
}

// ---- Routes ----

void THDSDIForm::RefreshDeEmbedButtons() {
  // DeEmbedRoutes has one entry a socket, holding the channel counted from 1. Several sockets may
  // therefore name the same channel, and values outside 1 to 16 count as no route.
  std::array<bool, 16> taken{};
  for (uint8_t ch : HDdata.DeEmbedRoutes)
    if (ch >= 1 && ch <= 16) taken[size_t(ch - 1)] = true;
  // The channel feeding the selected input, to be marked in colour. Without a selection, or with a
  // route of 0, this is -1 and matches no key.
  const int selected = CurrentInput >= 0 ? HDdata.DeEmbedRoutes[size_t(CurrentInput)] - 1 : -1;
  for (int c = 0; c < 16; ++c) {
    tKXButton32* b = DeEmbedButtons[size_t(c)];
    b->SetValue(taken[size_t(c)] || c == CurrentDeEmbedder ? 1 : 0);
    b->Font.Color = c == selected ? kSelectedColour : gfx::clWhite;
    b->Invalidate();
  }
  // A group key lights only when all four of its channels are in use.
  for (int g = 0; g < 4; ++g)
    DeEmbedGroupButtons[size_t(g)]->SetValue(taken[size_t(4 * g)] && taken[size_t(4 * g + 1)] &&
                                             taken[size_t(4 * g + 2)] && taken[size_t(4 * g + 3)]);
}

void THDSDIForm::RefreshEmbedButtons() {
  const int selected = CurrentOutput;
  bool fed[16];
  // EmbedRoutes runs the other way round from DeEmbedRoutes: one entry a channel, holding the
  // socket counted from 1. A channel has one socket at most, but a socket may serve several
  // channels, so several keys can be marked for one output.
  for (int c = 0; c < 16; ++c) fed[c] = HDdata.EmbedRoutes[size_t(c)] != 0;
  for (int c = 0; c < 16; ++c) {
    tKXButton32* b = EmbedButtons[size_t(c)];
    // Channels 0 to 3 look at bit 0, 4 to 7 at bit 1 and so on; keys of a group that is not
    // enabled get other colours but still show their routes.
    const bool enabled = (HDdata.EmbedderEnabled >> (c / 4)) & 1;
    b->SetBorderColour1(enabled ? kEnabledColour : kDisabledBevel);
    b->SetActiveColour(enabled ? kEnabledColour : kDisabledActive);
    b->SetValue(fed[c] || c == CurrentEmbedder ? 1 : 0);
    b->Font.Color = selected >= 0 && HDdata.EmbedRoutes[size_t(c)] == selected + 1 ? kSelectedColour : gfx::clWhite;
    b->Invalidate();
  }
  for (int g = 0; g < 4; ++g)
    EmbedGroupButtons[size_t(g)]->SetValue(fed[4 * g] && fed[4 * g + 1] && fed[4 * g + 2] && fed[4 * g + 3]);
}

void THDSDIForm::RefreshDeEmbedder() {
  DeEmbedRoutesBox->Routes.clear();
  // Entries from 1 are turned into pairs from 0, channel first: a 5 stored for socket 2 is drawn
  // as {4, 2}. Values out of range are left out, as they would draw outside the box.
  for (int k = 0; k < 8; ++k)
    if (HDdata.DeEmbedRoutes[size_t(k)] >= 1 && HDdata.DeEmbedRoutes[size_t(k)] <= 16)
      DeEmbedRoutesBox->Routes.push_back({HDdata.DeEmbedRoutes[size_t(k)] - 1, k});
  DeEmbedRoutesBox->Invalidate();
  RefreshDeEmbedButtons();
}

void THDSDIForm::RefreshEmbedder() {
  EmbedRoutesBox->Routes.clear();
  for (int c = 0; c < 16; ++c)
    if (HDdata.EmbedRoutes[size_t(c)] >= 1 && HDdata.EmbedRoutes[size_t(c)] <= 8)
      EmbedRoutesBox->Routes.push_back({c, HDdata.EmbedRoutes[size_t(c)] - 1});
  EmbedRoutesBox->Invalidate();
  RefreshEmbedButtons();
}

void THDSDIForm::RefreshSelectPrompt() {
  // Each comparison adds 1 when that end is selected. A prompt makes sense only with exactly one
  // end chosen, when the other is still to be picked.
  const int count = (CurrentInput >= 0) + (CurrentOutput >= 0) + (CurrentDeEmbedder >= 0) + (CurrentEmbedder >= 0);
  std::string text;
  if (count == 1) {
    // The input prompt is exactly 70 characters long with its line breaks, so the cut at 70 keeps
    // it whole; a longer text would lose its end.
    if (CurrentDeEmbedder >= 0)
      text = kDeEmbedderPrompt;
    else if (CurrentInput >= 0)
      text = std::string(kInputPrompt).substr(0, 70);
    else if (CurrentEmbedder >= 0)
      text = kEmbedderPrompt;
    else
      text = kOutputPrompt;
  }
  SelectPromptMemo->SetCaption(MemoText(text));
  SelectPromptMemo->SetVisible(!text.empty());
}

// Ends an open name edit and makes the labels read-only again. The ChangeCurrent methods call it
// first, so an editor does not stay open across a change of selection.
void THDSDIForm::CancelEditor() {
  for (auto* labels : {&InSocketLabels, &OutSocketLabels})
    for (tKXLabel32* l : *labels) {
      if (l && l->Editor) l->EditorExit(l->Editor);
      if (l) l->SetEditable(false);
    }
}

// Selects an input, or none with -1. Input and de-embedder form one side, output and embedder the
// other, and choosing on one side clears the other. The calls with -1 skip that block, so the
// methods do not call each other in a circle. The de-embedder selection is left alone, as it may
// be the other end of the route.
void THDSDIForm::ChangeCurrentInput(int Index) {
  CancelEditor();
  CurrentInput = Index;
  if (Index >= 0) {
    ChangeCurrentOutput(-1);
    ChangeCurrentEmbedder(-1);
  }
  for (int k = 0; k < 8; ++k) InSocketLabels[size_t(k)]->SetColor(k == Index ? kSelectedSocketColour : gfx::clWhite);
  RefreshDeEmbedButtons();
}

void THDSDIForm::ChangeCurrentOutput(int Index) {
  CancelEditor();
  CurrentOutput = Index;
  if (Index >= 0) {
    ChangeCurrentInput(-1);
    ChangeCurrentDeEmbedder(-1);
  }
  for (int k = 0; k < 8; ++k) OutSocketLabels[size_t(k)]->SetColor(k == Index ? kSelectedSocketColour : gfx::clWhite);
  RefreshEmbedButtons();
}

// For a group the index is its first channel, so the second group is 4, and the flag tells the
// routing to take four channels from there.
void THDSDIForm::ChangeCurrentDeEmbedder(int Index, bool Group) {
  CancelEditor();
  CurrentDeEmbedder = Index;
  DeEmbedGroupSelected = Index >= 0 && Group;
  if (Index >= 0) {
    ChangeCurrentOutput(-1);
    ChangeCurrentEmbedder(-1);
  }
  RefreshDeEmbedButtons();
}

void THDSDIForm::ChangeCurrentEmbedder(int Index, bool Group) {
  CancelEditor();
  CurrentEmbedder = Index;
  EmbedGroupSelected = Index >= 0 && Group;
  if (Index >= 0) {
    ChangeCurrentInput(-1);
    ChangeCurrentDeEmbedder(-1);
  }
  RefreshEmbedButtons();
}

// Has to be asked before each change. DeEmbedderOnly waives the need for the card's output half.
// On a refusal the control has already moved, so GetValues puts the panel back to the stored
// values.
bool THDSDIForm::ChangePermitted(bool DeEmbedderOnly) {
  const bool ok = CheckLiveSecurity(nullptr, kIOChangesClass, 0) && Rack != 0 &&
                  RackTable[Rack].ConnectState != RackConnect::ReceiveOnly && (DeEmbedderOnly || OutputSlotValid);
  if (ok)
    SkipPollResults = true;
  else
    GetValues();
  return ok;
}

// Asks without changing the panel, unlike ChangePermitted. It requires the output half, as the
// knobs' change handlers do, so a knob is not handed over for turning when its change would be
// refused.
bool THDSDIForm::TouchTurnPermitted() const {
  return SecurityAllows(kIOChangesClass) && Rack != 0 && RackTable[Rack].ConnectState != RackConnect::ReceiveOnly &&
         OutputSlotValid;
}

// Connects Count inputs to consecutive channels, one command each, and stops at the last socket or
// channel. A group from channel 4 put on input 6 gives 6 to 4 and 7 to 5, and the other two
// channels are dropped. Both selections end afterwards.
void THDSDIForm::DeEmbedRouting(int Input, int Channel, int Count) {
  for (;;) {
    RunLocal(kHDDeEmbedRouteSub, Rack << 8 | (Slot * 8 + Input), Channel + 1);
    if (Count <= 1 || Input >= 7) break;
    ++Input;
    --Count;
    if (Channel >= 15) break;
    ++Channel;
  }
  ChangeCurrentDeEmbedder(-1);
  ChangeCurrentInput(-1);
  RefreshSelectPrompt();
}

void THDSDIForm::EmbedRouting(int Output, int Channel, int Count) {
  // Decided once from the first pair, before the commands alter HDdata, so a whole group is either
  // connected or removed. With output 2, channel 4 and a stored route of 3, a group sends -5 for
  // socket 2, -6 for socket 3, and so on.
  const bool removing = HDdata.EmbedRoutes[size_t(Channel)] == Output + 1;
  for (;;) {
    RunLocal(kHDEmbedRouteSub, Rack << 8 | (Slot * 8 + Output), removing ? -(Channel + 1) : Channel + 1);
    if (Count <= 1 || Output >= 7) break;
    ++Output;
    --Count;
    if (Channel >= 15) break;
    ++Channel;
  }
  ChangeCurrentEmbedder(-1);
  ChangeCurrentOutput(-1);
  RefreshSelectPrompt();
}

void THDSDIForm::InSocketLabelTouch(int Index) {
  // With a de-embedder chosen, the touch completes a route instead, even on the selected input.
  // The edit starts without ChangePermitted, because RenameSocket checks the right to rename when
  // the edit ends.
  if (Index == CurrentInput && CurrentDeEmbedder < 0) {
    // Touched again: the name is edited in place.
    tKXLabel32* l = InSocketLabels[size_t(Index)];
    l->SetEditable(true);
    l->Edit();
    return;
  }
  if (!ChangePermitted(true)) return;
  if (CurrentDeEmbedder < 0)
    ChangeCurrentInput(Index);
  else
    DeEmbedRouting(Index, CurrentDeEmbedder, DeEmbedGroupSelected ? 4 : 1);
  RefreshSelectPrompt();
}

void THDSDIForm::OutSocketLabelTouch(int Index) {
  if (Index == CurrentOutput && CurrentEmbedder < 0) {
    tKXLabel32* l = OutSocketLabels[size_t(Index)];
    l->SetEditable(true);
    l->Edit();
    return;
  }
  // Unlike the input side, this needs the card's output half.
  if (!ChangePermitted(false)) return;
  if (CurrentEmbedder < 0)
    ChangeCurrentOutput(Index);
  else
    EmbedRouting(Index, CurrentEmbedder, EmbedGroupSelected ? 4 : 1);
  RefreshSelectPrompt();
}

void THDSDIForm::RenameSocket(bool Output, int Index) {
  tKXLabel32* l = (Output ? OutSocketLabels : InSocketLabels)[size_t(Index)];
  l->SetEditable(false);
  tChannel* ch = SocketChannel(Rack, Slot, Output, Index);
  if (!ch) return;
  tModule* m = ch->FindFirstModule(Output ? 18 : 17);
  const tController* name = m ? m->FindController(0, 255) : nullptr;
  // A name the operator may not change, or an empty one, is replaced by the channel's present
  // title. Where no controller for the name is found there is no check to fail, and the rename
  // goes ahead.
  if ((name && !name->SecurityCheck(0)) || l->Caption().empty()) {
    l->SetCaption(ch->Title());
    return;
  }
  ch->SetChannelName(l->Caption(), false, false, false);
  // Shows the names as the channels now hold them, which may differ from what was typed.
  FillSocketNames();
}

void THDSDIForm::InSocketLabelChange(int Index) { RenameSocket(false, Index); }
void THDSDIForm::OutSocketLabelChange(int Index) { RenameSocket(true, Index); }

void THDSDIForm::DeembedChannelButtonChange(int Channel) {
  if (GettingValues) return;
  if (!ChangePermitted(true)) return;
  // With no input chosen, a second touch on the same channel takes the selection back. If the
  // channel stands for its whole group, the touch narrows the selection to that channel alone.
  // With an input chosen, the route is made at once.
  if (CurrentInput < 0)
    ChangeCurrentDeEmbedder(Channel == CurrentDeEmbedder && !DeEmbedGroupSelected ? -1 : Channel);
  else
    DeEmbedRouting(CurrentInput, Channel, 1);
  RefreshSelectPrompt();
}

void THDSDIForm::DeembedGroupButtonChange(int Group) {
  if (GettingValues) return;
  if (!ChangePermitted(true)) return;
  // A group key always selects; touching it again keeps the group chosen rather than clearing it.
  if (CurrentInput < 0)
    ChangeCurrentDeEmbedder(4 * Group, true);
  else
    DeEmbedRouting(CurrentInput, 4 * Group, 4);
  RefreshSelectPrompt();
}

void THDSDIForm::EmbedChannelButtonChange(int Channel) {
  if (GettingValues) return;
  if (!ChangePermitted(false)) return;
  // The same choice as for the de-embedder, except that a touch on a channel already routed to the
  // chosen output removes that route, as EmbedRouting decides.
  if (CurrentOutput < 0)
    ChangeCurrentEmbedder(Channel == CurrentEmbedder && !EmbedGroupSelected ? -1 : Channel);
  else
    EmbedRouting(CurrentOutput, Channel, 1);
  RefreshSelectPrompt();
}

void THDSDIForm::EmbedGroupButtonChange(int Group) {
  if (GettingValues) return;
  if (!ChangePermitted(false)) return;
  if (CurrentOutput < 0)
    ChangeCurrentEmbedder(4 * Group, true);
  else
    EmbedRouting(CurrentOutput, 4 * Group, 4);
  RefreshSelectPrompt();
}

// ---- Delays and switches ----

void THDSDIForm::KnobTouch(tRotary32* Knob, tKXButton32* Switch) {
  // A refused touch does nothing, as no value has moved yet. Otherwise the knob is handed over
  // together with the on/off key of its delay.
  if (!TouchTurnPermitted() || !Knob->Enabled()) return;
  if (ChannelFormHooks.SetTouchTurnControl) ChannelFormHooks.SetTouchTurnControl(0, Knob, Switch);
}

void THDSDIForm::VideoDelayKnobChange() {
  if (GettingValues) return;
  const int frames = int(std::lround(VideoDelayKnob->CurveValue()));
  // Turns that round to the stored frame count send nothing: with 7 stored, 7.4 is still 7.
  if (frames == HDdata.VideoDelay) return;
  if (!ChangePermitted(false)) return;
  RunLocal(kHDVideoDelaySub, RackSlotIndex(Rack, Slot), frames);
  // HDSettingCommand leaves the controls alone on a local delay change but has already updated
  // HDdata, so the readout shows the value as stored, not as turned.
  VideoDelayReadout->SetCaption(std::to_string(HDdata.VideoDelay));
}

void THDSDIForm::VideoDelayButtonChange() {
  if (GettingValues) return;
  if (!ChangePermitted(false)) return;
  RunLocal(kHDVideoDelayOnSub, RackSlotIndex(Rack, Slot), VideoDelayButton->Value() != 0 ? 1 : 0);
}

void THDSDIForm::GroupEnabledButtonChange(int Group) {
  if (GettingValues) return;
  if (!ChangePermitted(false)) return;
  // The group goes above bit 16: the third group, counted as 2, on rack 3 and slot 2 gives 131072
  // + 770 = 131842.
  RunLocal(kHDEmbedderEnableSub, Group << 16 | RackSlotIndex(Rack, Slot),
           GroupEnabledButtons[size_t(Group)]->Value() != 0 ? 1 : 0);
}

void THDSDIForm::AudioDelayKnobChange(int Channel) {
  if (GettingValues) return;
  const int ms = int(std::lround(AudioDelayRotaries[size_t(Channel)]->CurveValue()));
  // Whole milliseconds are compared, so small turns that round to the stored delay run no command
  // and ask for no permission.
  if (ms == HDdata.AudioDelayMS[size_t(Channel)]) return;
  if (!ChangePermitted(false)) return;
  RunLocal(kHDAudioDelayMSSub, Channel << 16 | RackSlotIndex(Rack, Slot), ms);
  AudioDelayReadouts[size_t(Channel)]->SetCaption(std::to_string(HDdata.AudioDelayMS[size_t(Channel)]));
}

void THDSDIForm::AudioDelayButtonChange() {
  if (GettingValues) return;
  if (!ChangePermitted(false)) return;
  RunLocal(kHDAudioDelayOnSub, RackSlotIndex(Rack, Slot), AudioDelayButton->Value() != 0 ? 1 : 0);
}
