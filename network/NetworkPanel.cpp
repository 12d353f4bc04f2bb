/*
 * Shows this console, its partner and the other peers in rows, and carries out the panel, audio
 * master, mirroring and Optocore ID commands. GetValues rebuilds the view from the connection
 * table and fills NetConIndexes, the map from row to connection that SelectedPeer and the button
 * handlers read. The action buttons send a command to a peer or call the local command functions,
 * and changed state comes back to the view through RefreshNetworkPanel. ConsoleNetworkForm is null
 * while no panel is open, and a refresh then does nothing.
 */
#include "network/NetworkPanel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <vector>

#include "console/ConfirmForms.h"
#include "console/ConsoleBuilder.h"
#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/SystemStatusForm.h"
#include "console/commands/CommandManager.h"
#include "core/lib/ISAserial.h"
#include "core/lib/Log.h"
#include "core/model/Console.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/MeterLists.h"
#include "core/model/ModelHooks.h"
#include "core/model/RackTable.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineHooks.h"
#include "links/io/Optocore.h"
#include "links/io/SystemStatus.h"
#include "network/ConsoleNetwork.h"
#include "network/FileTransfer.h"
#include "ui/kit/ButtonList.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Scrollers32.h"

// Set by ConsoleNetworkPanelCommand when it opens the panel and cleared by the destructor. Code
// outside the form must test it before use.
TConsoleNetworkForm* ConsoleNetworkForm = nullptr;

namespace {

constexpr uint16_t kGroup = 660;
enum : uint16_t { subPanel = 0, subAudioMaster = 2, subMirroring = 3, subOptocoreID = 4 };
constexpr gfx::TColor kPanelColour = 5263440;
constexpr gfx::TColor kCaptionText = 12632256;
constexpr gfx::TColor kValueText = gfx::clWhite;
constexpr gfx::TColor kRowColour = 3947580;
constexpr gfx::TColor kDisabledCaption = 8421504;
// The texts follow the indicator value: 0, 1 and 2, which the row code forms by adding connected
// and mirrored.
const char* const kNetStates = "off-line|on-line|mirrored";

// Chooses between the two kinds of ID on the panel: Optocore numbers when this is true, otherwise
// the letters A and B.
bool OptocoreRing() { return OptocoreEnabled && IniSettings.OptocoreID != 0; }

tKXLabel32* PanelLabel(TConsoleNetworkForm* f, const std::string& name, const std::string& text, int l, int t, int w,
                       gfx::TColor colour = kCaptionText, bool bold = false) {
  return NewPanelCaption(f, name, text, l, t, w, colour, bold);
}

// A curve maximum of 1 leaves the button the values 0 and 1, which the handlers test. The form is
// both owner and parent.
tKXButton32* PanelButton(TConsoleNetworkForm* f, const std::string& name, const std::string& caption, int l, int t,
                         int w, int h, bool latching = true) {
  auto* b = new tKXButton32(f);
  b->Name = name;
  b->SetBounds(l, t, w, h);
  b->SetLatching(latching);
  b->SetCurveMax(1);
  b->SetCaption(caption);
  b->SetDisabledColour(kDisabledCaption);
  b->SetAlignment(ui::TAlignment::taCenter);
  b->SetParent(f);
  return b;
}

tIndicator32* StatusLamp(TConsoleNetworkForm* f, const std::string& name, int l, int t) {
  auto* i = new tIndicator32(f);
  i->Name = name;
  i->SetBounds(l, t, 16, 16);
  // The lamps use one common bitmap, and the cast is there because SetGlyphs wants a non-const
  // pointer. The shared mark on the next line tells the lamp that the bitmap is not its own. The
  // four glyphs are why callers limit the value to 3.
  i->SetGlyphs(const_cast<gfx::TBitmap32*>(&StatusGlyphs()));
  i->SetGlyphShared(true);
  i->SetNumGlyphs(4);
  i->TouchRect = {};
  i->SetParent(f);
  return i;
}

// Returns the name after the last slash of either kind, so a path from a peer using backslashes
// works too: C:\Shows\a.ses gives a.ses. A path that ends in a slash gives an empty string.
std::string FilePart(const std::string& f) {
  std::string s = f;
  for (char& c : s)
    if (c == '\\') c = '/';
  const size_t slash = s.find_last_of('/');
  return slash == std::string::npos ? s : s.substr(slash + 1);
}

bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The cast to unsigned char is needed because tolower is undefined for negative values,
           // which bytes above 127 can be. Bytes are compared singly, so only letters known to the
           // current C locale fold.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// "dd/mm/yy hh:nn" of a date in days since 30 December 1899; empty for none.
std::string DateText(double days) {
  if (days <= 0) return "";
  // Day 25569 is 1 January 1970. A date of 25570.5 is thus 1.5 days, or 129600 seconds, and stands
  // for 2 January 1970 12:00 UTC, shown in local time.
  const std::time_t t = std::time_t(std::llround((days - 25569.0) * 86400.0));
  std::tm tm{};
  localtime_r(&t, &tm);
  char s[32];
  std::strftime(s, sizeof s, "%d/%m/%y %H:%M", &tm);
  return s;
}

// Gives the session file's time in the form DateText expects, or 0 when there is no file. The
// error code overload keeps a missing file from throwing.
double OwnFileDate() {
  std::error_code ec;
  const auto t = std::filesystem::last_write_time(SessionFileName, ec);
  if (ec || SessionFileName.empty()) return 0;
  // The file clock may count from another epoch than the system clock, so the file's age is taken
  // on its own clock and added to the present system time.
  const auto sysTime = std::chrono::system_clock::now() + (t - std::filesystem::file_time_type::clock::now());
  return std::chrono::duration<double>(sysTime.time_since_epoch()).count() / 86400.0 + 25569.0;
}

void ShowPanelInfo(const std::string& text) {
  if (ModelConsoleHooks.ShowInformation) ModelConsoleHooks.ShowInformation(text, 0, nullptr);
}

// Sends a command of this panel's group to one connection instead of to everyone. The receiver
// runs it through ExecutePeerCommand.
void SendCommandTo(int anIndex, uint16_t sub, int32_t index, int32_t value) {
  SendNetValue(anIndex, 1, 0, kGroup, sub, index, value);
}

void AskMainFormForMenus() {
  // The main form refreshes its menu buttons when a panel opens or closes.
  RefreshMenuRequired = true;
}

}  // namespace

// ---- The panel ----

TConsoleNetworkForm::TConsoleNetworkForm(ui::TComponent* Owner)
    : TTouchForm(Owner, "ConsoleNetworkForm", kLeft, kTop, kWidth, kHeight) {
  SetColor(kPanelColour);
  SetTitle("Console Network");
  // Rows 0 and 1 are the fixed places A and B; the rows from 2 on form the scrolled list.
  for (int k = 0; k < 2; ++k) {
    tKXLabel32* h = PanelLabel(this, k == 0 ? "HeadingA" : "HeadingB", k == 0 ? "A" : "B", 8, kRowTops[k] + 16, 24,
                               kValueText, true);
    h->Font.Size = 14;
    h->SetBounds(8, kRowTops[k] + 16, 24, 26);
  }
  PanelLabel(this, "HeadingRemotes", "REMOTES", 10, kRowTops[2] - 20, 100, kValueText, true);
  static const char* const captions[5] = {"Console:", "Session:", "File:", "File date:", "Status:"};
  for (int r = 0; r < kRows; ++r) {
    tRow& row = Rows[size_t(r)];
    const int top = kRowTops[r];
    const std::string n = std::to_string(r);
    auto* back = new tKXLabel32(this);
    back->Name = "RowBack" + n;
    back->SetBounds(36, top - 2, 752, kRowPitch - 8);
    back->SetColor(kRowColour);
    back->SetBorderSize(1);
    // An empty touch area leaves the backing as drawing only, under the controls of the row.
    back->TouchRect = {};
    back->SetParent(this);
    row.Captions[0] = PanelLabel(this, "ConsoleCaption" + n, captions[0], 46, top, 58);
    row.Captions[1] = PanelLabel(this, "SessionCaption" + n, captions[1], 44, top + 20, 60);
    row.Captions[2] = PanelLabel(this, "FileCaption" + n, captions[2], 320, top + 20, 34);
    row.Captions[3] = PanelLabel(this, "FileDateCaption" + n, captions[3], 44, top + 40, 60);
    row.Captions[4] = PanelLabel(this, "StatusCaption" + n, captions[4], 220, top + 40, 50);
    row.ConsoleLabel = PanelLabel(this, "ConsoleLabel" + n, "", 106, top, 480, kValueText, true);
    row.SessionLabel = PanelLabel(this, "SessionLabel" + n, "", 106, top + 20, 210, kValueText);
    row.FilenameLabel = PanelLabel(this, "FilenameLabel" + n, "", 356, top + 20, 230, kValueText);
    row.FileDateLabel = PanelLabel(this, "FileDateLabel" + n, "", 106, top + 40, 110, kValueText);
    row.StatusLabel = PanelLabel(this, "StatusLabel" + n, "", 272, top + 40, 230, kValueText, true);
    row.StatusIndicator = StatusLamp(this, "StatusIndicator" + n, 592, top + 2);
    row.NetIndicator = PanelLabel(this, "NetIndicator" + n, kNetStates, 592, top + 40, 78, kValueText);
    row.NetIndicator->SetBounds(592, top + 38, 78, 20);
    row.NetIndicator->SetAlignment(ui::TAlignment::taCenter);
    row.NetIndicator->SetBorderSize(1);
    row.NetIndicator->TouchRect = {};
    row.NetSelectButton = PanelButton(this, "NetSelectButton" + n, "Select", kSelectLeft, top + kSelectTop, kSelectWidth,
                                      kSelectHeight);
    // The tag is the row plus one. AudioMasterButtonChange subtracts one again, so an untagged
    // sender gives -1 and is rejected.
    row.NetSelectButton->Tag = r + 1;
    row.NetSelectButton->OnChange = [this](ui::TObject* s) { NetSelectButtonChange(s); };
    // Just A and B can be audio master, so the later rows have no such button and other code has
    // to test the pointer.
    if (r < 2) {
      row.AudioMasterButton = PanelButton(this, "AudioMasterButton" + n, "Audio_Master", 680, top + 32, 100, 28);
      row.AudioMasterButton->Tag = r + 1;
      row.AudioMasterButton->OnChange = [this](ui::TObject* s) { AudioMasterButtonChange(s); };
    }
    // This console's own row can be 0, 1 or, on a remote, 2, so three markers are enough.
    if (r < 3) {
      auto* self = new tKXLabel32(this);
      self->Name = "SelfIndicator" + n;
      self->SetBounds(38, top + 2, 4, kRowPitch - 14);
      self->SetColor(gfx::clLime);
      self->SetBorderSize(0);
      self->TouchRect = {};
      self->SetVisible(false);
      self->SetParent(this);
      SelfIndicators[size_t(r)] = self;
    }
    // A and B keep their place when nobody is there and show this label instead; an empty list row
    // simply disappears.
    if (r < 2) {
      NotFoundLabels[size_t(r)] =
          PanelLabel(this, "NotFoundLabel" + n, "NOT FOUND", 106, top + 20, 200, gfx::clYellow, true);
      NotFoundLabels[size_t(r)]->SetVisible(false);
    }
  }
  Scroller = new tVScroller32(this);
  Scroller->Name = "Scroller";
  Scroller->SetBounds(6, kRowTops[2], 24, 3 * kRowPitch - 8);
  // Scrolling moves no controls. The same rows are filled again from another start in the list.
  Scroller->OnChange = [this](ui::TObject*) { GetValues(); };
  Scroller->SetParent(this);

  const int buttonsTop = kButtonsTop;
  SendButton = PanelButton(this, "SendButton", "Send Session_to Selected", kSendLeft, buttonsTop, kSendWidth, kButtonHeight);
  ReceiveButton = PanelButton(this, "ReceiveButton", "Receive Session_from Selected", 162, buttonsTop, 118, 44);
  MirrorToButton = PanelButton(this, "MirrorToButton", "Mirror_to Selected", kMirrorToLeft, buttonsTop, kMirrorWidth,
                               kButtonHeight);
  MirrorFromButton = PanelButton(this, "MirrorFromButton", "Mirror_from Selected", 418, buttonsTop, 110, 44);
  UnmirrorButton = PanelButton(this, "UnmirrorButton", "Unmirror_Selected", 548, buttonsTop, 110, 44);
  // This lies exactly over UnmirrorButton. CheckSendReceiveButtons shows one of the two, depending
  // on whether a peer is selected.
  UnmirrorSelfButton = PanelButton(this, "UnmirrorSelfButton", "Unmirror_Self", 548, buttonsTop, 110, 44);
  SendButton->OnChange = [this](ui::TObject* s) { SendButtonChange(s); };
  ReceiveButton->OnChange = [this](ui::TObject* s) { ReceiveButtonChange(s); };
  MirrorToButton->OnChange = [this](ui::TObject* s) { MirrorButtonChange(s); };
  MirrorFromButton->OnChange = [this](ui::TObject* s) { MirrorButtonChange(s); };
  UnmirrorButton->OnChange = [this](ui::TObject* s) { UnmirrorButtonChange(s); };
  UnmirrorSelfButton->OnChange = [this](ui::TObject* s) { UnmirrorButtonChange(s); };

  const int statusTop = kStatusTop;
  PanelLabel(this, "NetworkCaption", "Network:", 36, statusTop + 4, 60);
  NetworkStatusIndicator = StatusLamp(this, "NetworkStatusIndicator", 98, statusTop + 4);
  NetworkStatusLabel = PanelLabel(this, "NetworkStatusLabel", "DISABLED", 120, statusTop + 4, 120, kValueText, true);
  NetworkIDLabel = PanelLabel(this, "NetworkIDLabel", "network ID:", 260, statusTop + 4, 80);
  NetworkIDReadout = PanelLabel(this, "NetworkIDReadout", "", 342, statusTop + 4, 40, kValueText, true);
  NetworkIDButton = PanelButton(this, "NetworkIDButton", "Change", 386, statusTop, 80, 26);
  NetworkIDButton->OnChange = [this](ui::TObject* s) { NetworkIDButtonChange(s); };
  WavesLabel = PanelLabel(this, "WavesLabel", "Waves", 500, statusTop + 4, 50);
  WavesMirroredIndicator = StatusLamp(this, "WavesMirroredIndicator", 552, statusTop + 4);
  WavesMirroredLabel = PanelLabel(this, "WavesMirroredLabel", "not mirrored", 574, statusTop + 4, 100);
  WavesLabel->SetVisible(false);
  WavesMirroredIndicator->SetVisible(false);
  WavesMirroredLabel->SetVisible(false);

  ButtonListFrame = new TButtonListFrame(this);
  ButtonListFrame->Name = "ButtonListFrame";
  ButtonListFrame->SetBounds(386, kRowTops[2], 120, statusTop - kRowTops[2] - 4);
  ButtonListFrame->SetVisible(false);
  ButtonListFrame->SetParent(this);
}

// The pointer is cleared only if it still refers to this form, so destroying an older panel cannot
// hide a newer one.
TConsoleNetworkForm::~TConsoleNetworkForm() {
  if (ConsoleNetworkForm == this) ConsoleNetworkForm = nullptr;
}

void TConsoleNetworkForm::FormCreate() {
  // The six actions act on their press and are released by their handler.
  for (tKXButton32* b : {SendButton, ReceiveButton, MirrorToButton, MirrorFromButton, UnmirrorButton,
                         UnmirrorSelfButton})
    b->DownNotify = true;
  // GetValues writes the status label just while the network runs, so this text stays until then.
  if (!NetworkRunning) {
    NetworkStatusLabel->Font.Style = gfx::fsBold | gfx::fsItalic;
    NetworkStatusLabel->SetCaption("DISABLED");
  }
  if (OptocoreRing()) NetworkIDLabel->SetCaption("Optocore ID");
  TTouchForm::FormCreate();
}

// Builds the list that the rows from 2 on show. On a remote the result depends on NetConIndexes
// for A and B, so GetValues must fill those two rows before it calls this. Without a connection
// table a console gets an empty list and a remote gets just its own place.
std::vector<int> TConsoleNetworkForm::ListedPeers() const {
  // Every named record except the partner shown in A/B; on a remote an
  // empty place for itself first.
  std::vector<int> list;
  if (NoEngine) list.push_back(-1);
  if (!NetConnections) return list;
  const int partner = NoEngine ? -1 : FindPartnerConsole();
  for (int i = 0; i < NetConnections->Count(); ++i) {
    const tNetConnection* r = NetConnections->Connection(i);
    if (i == partner || r->DeviceName.empty()) continue;
    // On a remote the peers already shown in A and B are left out, or they would appear twice.
    if (NoEngine && (NetConIndexes[0] == i || NetConIndexes[1] == i)) continue;
    list.push_back(i);
  }
  return list;
}

// Shows or hides the controls of a row together. In rows 0 and 1 the NOT FOUND label takes the
// opposite state, so a hidden row still says why it is empty.
void TConsoleNetworkForm::ShowRow(int Row, bool Shown) {
  tRow& row = Rows[size_t(Row)];
  for (tIndicator32* c : std::initializer_list<tIndicator32*>{
           row.ConsoleLabel, row.SessionLabel, row.FilenameLabel, row.FileDateLabel, row.StatusLabel,
           row.StatusIndicator, row.NetIndicator, row.NetSelectButton})
    c->SetVisible(Shown);
  for (tKXLabel32* c : row.Captions) c->SetVisible(Shown);
  if (row.AudioMasterButton) row.AudioMasterButton->SetVisible(Shown);
  if (Row < 2) NotFoundLabels[size_t(Row)]->SetVisible(!Shown);
}

// The index must go to -1 along with the display, or a button could still act on the connection
// that was shown here before.
void TConsoleNetworkForm::EmptyRow(int Row) {
  ShowRow(Row, false);
  NetConIndexes[size_t(Row)] = -1;
}

// Fills a row from a connection record; an index without a record empties the row. For rows 0 and
// 1 on a console the audio master buttons must already be set, because the status text is read
// from them.
void TConsoleNetworkForm::FillPeerRow(int Row, int anIndex) {
  const tNetConnection* r = NetConnections ? NetConnections->Connection(anIndex) : nullptr;
  if (!r) {
    EmptyRow(Row);
    return;
  }
  tRow& row = Rows[size_t(Row)];
  ShowRow(Row, true);
  std::string text = r->DeviceName;
  if (!r->HostName.empty()) text += " (" + r->HostName + ")";
  // The table stores the first octet in the lowest byte, so the address is turned round before it
  // is formatted.
  if (r->WinSocket) text += "  [" + net::FormatIPv4(HostIPFromStored(r->IPaddress)) + "]";
  row.ConsoleLabel->SetCaption(text);
  row.SessionLabel->SetCaption(r->Session);
  row.FilenameLabel->SetCaption(FilePart(r->Filename));
  row.FileDateLabel->SetCaption(DateText(r->FileDate));
  std::string status;
  if (Row < 2) {
    // On a remote the record says who is master. On a console GetValues has set both buttons from
    // IsAudioMaster.
    if (NoEngine) row.AudioMasterButton->SetValue(r->IsMaster ? 1 : 0);
    status = row.AudioMasterButton->Value() != 0 ? "MASTER " : "STANDBY ";
  }
  if (r->MirroredGroup)
    status += "MIRRORED";
  else if (r->Connected)
    status += "CONNECTED";
  row.StatusLabel->SetCaption(status);
  // One lamp stands for all status values of the peer and shows the highest, limited to 3 for its
  // last glyph.
  uint8_t worst = 0;
  for (uint8_t v : r->StatusValues) worst = std::max(worst, v);
  row.StatusIndicator->SetValue(std::min<int>(worst, 3));
  row.NetIndicator->SetValue((r->Connected ? 1 : 0) + (r->MirroredGroup ? 1 : 0));
  bool someMirroredList = false;
  for (int i = 0; NetConnections && i < NetConnections->Count(); ++i) {
    const tNetConnection* o = NetConnections->Connection(i);
    someMirroredList = someMirroredList || (o->MirroredList && !o->MirroredList->empty());
  }
  // Once some connection has a filled mirrored list and this console is not mirrored itself, just
  // the members of a mirrored group can be picked. Otherwise being connected is enough.
  const bool selectable = someMirroredList && !NetMirrored ? r->MirroredGroup != 0 : r->Connected;
  row.NetSelectButton->SetEnabled(selectable);
  // A selection must not survive on a disabled button, because SelectedPeer looks at the value and
  // not at whether the button is enabled.
  if (!selectable) row.NetSelectButton->SetValue(0);
  NetConIndexes[size_t(Row)] = anIndex;
}

// Rebuilds the whole panel, and the order matters: first its own row and the master buttons, then
// the partner rows that read them, then the list that leaves out the partners, and last the action
// buttons, which need the finished row map.
void TConsoleNetworkForm::GetValues() {
  // The low bit of the network ID gives the row, 0 for A and 1 for B. An ID of 255 is odd and
  // lands in row 1, though its readout stays blank.
  SelfIndex = NoEngine ? 2 : (NetworkID & 1);
  for (int k = 0; k < 3; ++k) SelfIndicators[size_t(k)]->SetVisible(k == SelfIndex);
  // Every row starts without a connection, so one that is not filled below cannot be picked.
  NetConIndexes.fill(-1);
  if (OptocoreRing())
    NetworkIDReadout->SetCaption(std::to_string(OwnOptocoreID[0] + 1));
  else if (NetworkID == 255)
    NetworkIDReadout->SetCaption("");
  else
    NetworkIDReadout->SetCaption(std::string(1, char('A' + (NetworkID & 1))));
  // An error takes precedence over the connected state.
  NetworkStatusIndicator->SetValue(NetworkError ? 2 : (NetConnected ? 1 : 0));
  if (NetworkRunning) {
    NetworkStatusLabel->Font.Style = gfx::fsBold;
    NetworkStatusLabel->SetCaption(NetMirrored ? "MIRRORED" : NetConnected ? "CONNECTED" : "OPEN");
  }

  // This console's row.
  const int listStart = Scroller->Value();
  // On a console its own row is fixed. On a remote it is the first place in the list and goes out
  // of view once the list is scrolled past 2.
  if (!NoEngine || listStart <= 2) {
    tRow& row = Rows[size_t(SelfIndex)];
    ShowRow(SelfIndex, true);
    std::string text = ConsoleName + (NoEngine ? " remote" : "");
    if (!LocalIPAddress.empty()) text += "  [" + LocalIPAddress + "]";
    row.ConsoleLabel->SetCaption(text);
    row.SessionLabel->SetCaption(std::filesystem::path(SessionFileName).stem().string());
    row.FilenameLabel->SetCaption(FilePart(SessionFileName));
    row.FileDateLabel->SetCaption(DateText(OwnFileDate()));
    row.NetSelectButton->SetVisible(false);
    std::string status;
    if (!NoEngine) {
      status = IsAudioMaster ? "MASTER " : "STANDBY ";
      // Exactly one of the two sides is shown as master. Both buttons are set here because
      // FillPeerRow reads the partner's button for its status text.
      Rows[size_t(SelfIndex)].AudioMasterButton->SetValue(IsAudioMaster ? 1 : 0);
      Rows[size_t(1 - SelfIndex)].AudioMasterButton->SetValue(IsAudioMaster ? 0 : 1);
    }
    if (NetworkRunning) status += NetMirrored ? "MIRRORED" : NetConnected ? "CONNECTED" : "";
    if (UnmirroredChanges) status += " *";
    row.StatusLabel->SetCaption(status);
    row.StatusIndicator->SetValue(std::min<int>(WorstStatusLevel(), 3));
    row.NetIndicator->SetValue((NetConnected ? 1 : 0) + (NetMirrored ? 1 : 0));
  }

  if (NetConnections) {
    if (!NoEngine) {
      const int partner = FindPartnerConsole();
      if (partner >= 0)
        FillPeerRow(1 - SelfIndex, partner);
      else
        EmptyRow(1 - SelfIndex);
    } else {
      // A remote has no partner of its own, so it looks for a pair of consoles: the first
      // connected peer that is not a remote, then a second one that belongs to it.
      int first = -1;
      for (int i = 0; i < NetConnections->Count() && first < 0; ++i) {
        const tNetConnection* r = NetConnections->Connection(i);
        if (r->Connected && !(r->BroadcastSet & bsRemote)) first = i;
      }
      if (first >= 0) {
        const uint8_t id = NetConnections->Connection(first)->EngineNetworkID;
        // The low bit of the peer's ID decides between A and B, so a lone console B appears in the
        // second row and the first says NOT FOUND.
        FillPeerRow(id & 1, first);
        int second = -1;
        for (int i = 0; i < NetConnections->Count() && second < 0; ++i) {
          const tNetConnection* r = NetConnections->Connection(i);
          // Two consoles are a pair when their IDs differ at most in the lowest bit: 4 and 5
          // belong together, 5 and 6 do not.
          if (i != first && r->Connected && (r->EngineNetworkID & ~1) == (id & ~1)) second = i;
        }
        if (second >= 0)
          FillPeerRow(1 - (id & 1), second);
        else
          EmptyRow(1 - (id & 1));
      } else {
        EmptyRow(0);
        EmptyRow(1);
      }
    }
  } else if (NoEngine) {
    EmptyRow(0);
    EmptyRow(1);
  } else {
    EmptyRow(1 - SelfIndex);
  }

  const std::vector<int> list = ListedPeers();
  Scroller->SetCurveMin(2);
  // The scroller counts in row numbers and starts at 2. Five peers give a range of 2 to 6, and the
  // maximum does not fall below 2 when the list is short.
  Scroller->SetCurveMax(float(std::max<int>(2, int(list.size()) - 1 + 2)));
  Scroller->SetPageSize(3);
  Scroller->SetVisible(list.size() > 3);
  for (int row = 2; row < kRows; ++row) {
    // Turns a row into a list place: with the scroller at 4, row 3 shows place 3, the fourth peer.
    const size_t at = size_t(row - 2 + std::max(0, listStart - 2));
    if (at >= list.size()) {
      if (!(NoEngine && row == 2 && SelfIndex == 2 && listStart <= 2)) EmptyRow(row);
      continue;
    }
    if (list[at] < 0) continue;  // this remote's own place: filled above
    FillPeerRow(row, list[at]);
  }
  CheckSendReceiveButtons();
  WavesMirroredLabel->SetCaption("not mirrored");
}

// The connection of the row picked in the list; with none picked the
// operator is told what the key wants.
const tNetConnection* TConsoleNetworkForm::PickedConnection(int Peer, const std::string& Action) {
  const tNetConnection* p = Peer >= 0 && NetConnections ? NetConnections->Connection(Peer) : nullptr;
  if (!p) ShowPanelInfo("Please Select a Console or Remote to " + Action);
  return p;
}

// Gives the connection index that the action buttons work on, or -1. Just the rows now on the
// panel are looked at, so a peer scrolled out of view does not count.
int TConsoleNetworkForm::SelectedPeer() const {
  int connected = 0, only = -1;
  for (int r = 0; r < kRows; ++r) {
    const int i = NetConIndexes[size_t(r)];
    const tNetConnection* c = NetConnections && i >= 0 ? NetConnections->Connection(i) : nullptr;
    if (c && c->Connected) {
      ++connected;
      only = r;
    }
  }
  // A single connected peer is taken even if its button is not pressed.
  if (connected == 1) return NetConIndexes[size_t(only)];
  int selected = -1;
  for (int r = 0; r < kRows; ++r)
    if (NetConIndexes[size_t(r)] >= 0 && Rows[size_t(r)].NetSelectButton->Visible() &&
        Rows[size_t(r)].NetSelectButton->Value() != 0)
      selected = NetConIndexes[size_t(r)];
  return selected;
}

void TConsoleNetworkForm::CheckSendReceiveButtons() {
  // With exactly one connected peer, it is the selection.
  int connected = 0, only = -1;
  for (int r = 0; r < kRows; ++r) {
    const int i = NetConIndexes[size_t(r)];
    const tNetConnection* c = NetConnections && i >= 0 ? NetConnections->Connection(i) : nullptr;
    if (c && c->Connected) {
      ++connected;
      only = r;
    }
  }
  // Makes the automatic choice visible; SelectedPeer reaches the same result without it.
  if (connected == 1) Rows[size_t(only)].NetSelectButton->SetValue(1);
  const int peer = SelectedPeer();
  const tNetConnection* p = peer >= 0 && NetConnections ? NetConnections->Connection(peer) : nullptr;
  // With nobody selected both buttons stay enabled, so that a press can bring up the request to
  // select a console.
  if (!p) {
    SendButton->SetEnabled(true);
    ReceiveButton->SetEnabled(true);
  } else {
    // With a peer selected, sending needs a session file here and receiving needs one there.
    SendButton->SetEnabled(!FilePart(SessionFileName).empty());
    ReceiveButton->SetEnabled(!FilePart(p->Filename).empty());
  }
  // Mirroring is offered only when both sides have a session file of the same name, upper and
  // lower case being equal, and the peer is not yet mirrored. Folder and date are not compared.
  const bool mirrorable = p && !(p->BroadcastSet & bsMirrored) && !FilePart(SessionFileName).empty() &&
                          SameText(FilePart(SessionFileName), FilePart(p->Filename));
  MirrorToButton->SetEnabled(mirrorable);
  MirrorFromButton->SetEnabled(mirrorable);
  // The two unmirror buttons share one place, so exactly one of them is visible.
  UnmirrorButton->SetVisible(p != nullptr);
  UnmirrorSelfButton->SetVisible(p == nullptr);
  UnmirrorButton->SetEnabled(p && p->MirroredGroup);
  UnmirrorSelfButton->SetEnabled(NetMirrored);
}

void TConsoleNetworkForm::AudioMasterButtonChange(ui::TObject* Sender) {
  auto* b = dynamic_cast<tKXButton32*>(Sender);
  if (!b) return;
  const int row = int(b->Tag) - 1;
  if (row < 0 || row > 1) return;
  // A remote switches nothing itself. It tells the console of this row the new state and the other
  // one the opposite, so that one of them is master. The index 3 sets both option bits, surface
  // and Optocore.
  if (NoEngine) {
    const int here = NetConIndexes[size_t(row)], other = NetConIndexes[size_t(1 - row)];
    if (here >= 0) SendCommandTo(here, subAudioMaster, 3, b->Value());
    if (other >= 0) SendCommandTo(other, subAudioMaster, 3, b->Value() != 0 ? 0 : 1);
    return;
  }
  // Pressing either side decides for this console: on its own row a value of 1 makes it master, on
  // the partner's row a value of 0 does.
  const bool wanted = row == SelfIndex ? b->Value() != 0 : b->Value() == 0;
  SwitchAudioMaster(wanted, true, true, true, "manual");
}

// Makes the select buttons exclusive by releasing the others. The action buttons are then set
// again, since they depend on the picked peer.
void TConsoleNetworkForm::NetSelectButtonChange(ui::TObject* Sender) {
  for (tRow& r : Rows)
    if (r.NetSelectButton != Sender) r.NetSelectButton->SetValue(0);
  CheckSendReceiveButtons();
}

void TConsoleNetworkForm::SendButtonChange(ui::TObject* Sender) {
  (void)Sender;
  // A release arrives here as 0 and is ignored. The handler releases the button itself below, so
  // this test also ends the call that such a change may cause.
  if (SendButton->Value() == 0) return;
  ReceiveButton->SetValue(0);
  SendButton->SetValue(0);
  const int peer = SelectedPeer();
  const tNetConnection* p = PickedConnection(peer, "Send to");
  // The peer was looked up for its record, but it may have dropped off since, so the connection is
  // tested again before the transfer starts.
  if (p && p->Connected) NetRcvFileRequest(peer, nftSession, 0, "");
}

void TConsoleNetworkForm::ReceiveButtonChange(ui::TObject* Sender) {
  (void)Sender;
  if (ReceiveButton->Value() == 0) return;
  SendButton->SetValue(0);
  ReceiveButton->SetValue(0);
  const int peer = SelectedPeer();
  const tNetConnection* p = PickedConnection(peer, "Receive from");
  if (p && p->Connected) NetXmtFileRequest(peer, nftSession, 0, "");
}

void TConsoleNetworkForm::MirrorButtonChange(ui::TObject* Sender) {
  auto* b = dynamic_cast<tKXButton32*>(Sender);
  if (!b || b->Value() == 0) return;
  b->SetValue(0);
  const int peer = SelectedPeer();
  const tNetConnection* p = PickedConnection(peer, "Mirror with");
  if (!p) return;
  // The values match the command's choices: 2 mirrors to the peer, 1 mirrors from it. A peer that
  // is already mirrored is left alone.
  if (!(p->BroadcastSet & bsMirrored)) MirroringSwitchCommand(peer, b == MirrorToButton ? 2 : 1, true);
}

void TConsoleNetworkForm::UnmirrorButtonChange(ui::TObject* Sender) {
  auto* b = dynamic_cast<tKXButton32*>(Sender);
  if (!b || b->Value() == 0) return;
  b->SetValue(0);
  const int peer = SelectedPeer();
  // With no peer selected this console leaves the mirroring itself. With one, the peer is sent the
  // off command and carries it out on its own side.
  if (peer < 0)
    MirroringSwitchCommand(0, 0, true);
  else
    SendCommandTo(peer, subMirroring, 0, 0);
}

void TConsoleNetworkForm::NetworkIDButtonChange(ui::TObject* Sender) {
  (void)Sender;
  // The button latches, so the second press arrives as 0 and closes the list.
  if (NetworkIDButton->Value() == 0) {
    ButtonListFrame->SetVisible(false);
    return;
  }
  // The list is built anew at each opening, because its choices depend on the Optocore state at
  // that moment.
  ButtonListFrame->ClearList();
  int current = NetworkID & 1;
  if (OptocoreRing()) {
    // A version above kOptocoreOldVersion offers ten IDs, others four. The text is one higher than
    // the ID behind it: choosing 5 gives ID 4.
    const int top = OptocoreVersion > kOptocoreOldVersion ? 10 : 4;
    current = OwnOptocoreID[0];
    for (int id = 0; id < top; ++id) ButtonListFrame->AddToList(std::to_string(id + 1), id, true);
  } else {
    ButtonListFrame->AddToList("A", 0, true);
    ButtonListFrame->AddToList("B", 1, true);
  }
  ButtonListFrame->OptimiseHeight(1, 10);
  ButtonListFrame->SetList(current, [this](ui::TObject* s) { ButtonListFrameSelectButtonChange(s); });
  ButtonListFrame->SetVisible(true);
}

// Puts the choice into effect. The network ID keeps just its low bit, so Optocore ID 4 makes this
// console A and ID 5 makes it B. Without the ring the letter is also written to IniSettings. In
// both cases the panel is refreshed and the list closed.
void TConsoleNetworkForm::ApplyNetworkID(int Choice) {
  if (OptocoreRing()) {
    NetworkID = uint8_t(Choice & 1);
    OptocoreIDCommand(0, Choice, true);
  } else {
    NetworkID = uint8_t(Choice & 1);
    IniSettings.NetworkID = NetworkID;
    GetValues();
  }
  NetworkIDButton->SetValue(0);
  ButtonListFrame->SetVisible(false);
}

void TConsoleNetworkForm::ButtonListFrameSelectButtonChange(ui::TObject* Sender) {
  const int choice = ButtonListFrame->SelectedID();
  // After one yes the question is not asked again while this flag stays set.
  if (ChangeNetworkIDConfirmed) {
    ApplyNetworkID(choice);
    return;
  }
  std::string text = std::string("Changing the ") + (OptocoreRing() ? "Optocore" : "Network") +
                     " ID may stop audio working on this or other consoles\r\n";
  if (OptocoreRing() && OptocoreVersion > kOptocoreOldVersion)
    text += "and will require Optocore to be remapped on the Audio I/O panel.\r\n";
  text += "Are you sure you want to change it?";
  auto* near = dynamic_cast<ui::TControl*>(Sender);
  // The box is placed by the pressed control, or by the whole panel if the sender is not a
  // control.
  gfx::TRect area = near ? near->BoundsRect() : BoundsRect();
  // The answer comes later through the callback, so the choice is captured by value; by then the
  // list may show another selection.
  ConfirmBox(this, area, text,
             [this, choice](tConfirmForm*, bool yes) {
               if (!yes) return;
               ChangeNetworkIDConfirmed = true;
               ApplyNetworkID(choice);
             },
             0);
}

// Starts or ends mirroring here. Values 1 and 2 do not mirror at once: they ask the peer anIndex
// to verify the session first, with the last argument 1 for the direction to it. Value 0 ignores
// the index and works only while mirrored, and without a connection nothing happens.
void TConsoleNetworkForm::MirroringSwitchCommand(int32_t anIndex, int32_t aValue, bool ToNetwork) {
  (void)ToNetwork;  // never passed on: each console decides its own mirroring
  if (!NetConnected) return;
  // A value of -1 toggles. Turned into 0 or 1 here, it means off or mirroring from the peer.
  if (aValue == -1) aValue = NetMirrored ? 0 : 1;
  if (aValue == 1 || aValue == 2) {
    NetXmtSessionVerify(anIndex, aValue == 2 ? 1 : 0);
  } else if (aValue == 0 && NetMirrored) {
    NetXmtEnableTallies(kBroadcastIndex, 0);
    RefreshNetworkPanel();
  }
}

// ---- Commands ----

void ConsoleNetworkPanelCommand(int32_t anIndex, int32_t aValue, bool ToNetwork) {
  TConsoleNetworkForm* open = ConsoleNetworkForm;
  // The values are 0 to close, 1 to open or bring to the front, and 2 to close the panel if it is
  // on top and raise it otherwise; 2 opens nothing. A toggle of -1 is resolved first.
  if (aValue == -1) aValue = open ? 0 : 1;
  if (aValue == 0) {
    if (open) open->FormClose();
  } else if (aValue == 1) {
    if (!open && ScreenForms[0]) {
      ConsoleNetworkForm = new TConsoleNetworkForm(ScreenForms[0]);
      // The form gets the address of the global pointer before FormCreate runs.
      ConsoleNetworkForm->SetVarPointer(&ConsoleNetworkForm);
      ConsoleNetworkForm->FormCreate();
      ConsoleNetworkForm->Show();
    }
    if (ConsoleNetworkForm) ConsoleNetworkForm->BringToFront();
  } else if (aValue == 2) {
    if (open && open->IsOnTop())
      open->FormClose();
    else if (open)
      open->BringToFront();
  }
  // The resolved value is passed on, so peers follow to the same state instead of toggling from
  // their own.
  if (ToNetwork) NetSendPanelCommand(kGroup, subPanel, anIndex, aValue, false);
  AskMainFormForMenus();
}

// Makes this console audio master or not, where -1 toggles. IsAudioMaster is set before the racks,
// the partner and the panel are dealt with, because the later steps read it.
void AudioMasterSwitchCommand(int32_t anIndex, int32_t aValue, bool ToNetwork) {
  const bool master = aValue == -1 ? !IsAudioMaster : aValue != 0;
  const bool wasMaster = IsAudioMaster;
  // The side is that of the master, not of this console. With ID 1 it is 1 while this console is
  // master and becomes 0 when the partner takes over.
  uint8_t side = uint8_t((OptocoreRing() ? OwnOptocoreID[0] : NetworkID) & 1);
  if (!master) side ^= 1;
  (void)wasMaster;  // the macro trigger of the change comes with the macros
  IsAudioMaster = master;
  if (TheConsole)
    for (int rack = 1; rack < 50 && rack < kRackCount; ++rack) {
      const tRackRec& r = RackTable[rack];
      // Just stage racks of device type 57 with flag bit 0 set follow the change. State 1 goes to
      // 2 on becoming master and back to 1 on losing it; other states stay as they are.
      if (RackDeviceType(rack) != 57 || !StageRackOnPort(rack) || !(r.Flags & 1)) continue;
      if (master && r.ConnectState == 1) TheConsole->SwitchRackConnectState(rack, 2);
      if (!master && r.ConnectState == 2) TheConsole->SwitchRackConnectState(rack, 1);
    }
  // Bit 0 of the index is the surface option from SwitchAudioMaster. The switcher is told just
  // when its port is set.
  if ((anIndex & 1) && SwitcherPort.load() != 0)
    SendSurfaceMessage(SwitcherPort.load(), std::string{char(smSwitcher), char(side)});
  // The partner gets the opposite state. Commands from a peer run with the to-network flag off, so
  // it does not answer with another switch.
  if (ToNetwork && !NoEngine && NetConnections) {
    const int partner = FindPartnerConsole();
    if (partner >= 0) SendCommandTo(partner, subAudioMaster, anIndex, IsAudioMaster ? 0 : 1);
  }
  tEngineHeader h;
  h.Module = 11;
  h.Parameter = 12;
  h.Band = 13;
  Engine_SendIDValue(h, side);
  // A new master in a mirrored set with a remote connected asks for the network meters afresh,
  // since peers accept meters only from the master.
  if (master && NetMirrored && RemoteConnected) DMAList.RequestAllNetworkMeters();
  RefreshNetworkPanel();
  if (NetConnected && !NoEngine) NetXmtAudioMaster(IsAudioMaster ? 1 : 0);
  LogLine(IsAudioMaster ? "AudioMaster switched to MASTER" : "AudioMaster switched to SLAVE");
}

// Each ID is stored in one byte, so values outside 0 to 255 are refused before anything changes.
// All entries of OwnOptocoreID get the same ID.
void OptocoreIDCommand(int32_t anIndex, int32_t aValue, bool ToNetwork) {
  if (aValue < 0 || aValue > 255) return;
  for (uint8_t& id : OwnOptocoreID) id = uint8_t(aValue);
  Optocore_BroadcastIdentity(aValue);
  if (ToNetwork && !NoEngine) SendNetValue(kBroadcastIndex, 1, 2, kGroup, subOptocoreID, anIndex, aValue);
  RefreshNetworkPanel();
}

// The way in for code that wants to switch the master. The options are packed into the index,
// surface as 1 and Optocore as 2, so both give 3. The reason goes to the log only.
void SwitchAudioMaster(bool Master, bool Surface, bool Optocore, bool ToNetwork, const std::string& Reason) {
  if (Logging.Engine && MessageProc) MessageProc("SwitchAudioMaster " + std::to_string(int(Master)) + "  " + Reason);
  if (!Reason.empty()) LogLine("AudioMaster switching: " + Reason);
  // The command list is used when it exists; without it the function is called directly, so the
  // switch works before the commands are registered.
  if (CommandList)
    CommandList->Execute(kGroup, subAudioMaster, (Surface ? 1 : 0) + 2 * (Optocore ? 1 : 0), Master ? 1 : 0,
                         ToNetwork);
  else
    AudioMasterSwitchCommand((Surface ? 1 : 0) + 2 * (Optocore ? 1 : 0), Master ? 1 : 0, ToNetwork);
}

// Ends mirroring on this console alone and tells the operator that the session has to be
// transferred afterwards, because later changes no longer reach the others.
void CancelMirroring() {
  TConsoleNetworkForm::MirroringSwitchCommand(0, 0, true);
  ShowPanelInfo(
      "Mirroring Cancelled\r\nThis operation is not copied to other consoles.\r\nSession will need transferring "
      "when complete");
}

// May be called at any time: the network code calls it after each handshake message, whether or
// not the panel is open.
void RefreshNetworkPanel() {
  if (ConsoleNetworkForm) ConsoleNetworkForm->GetValues();
}

void RegisterConsoleNetworkCommands() {
  // The list must exist before items are added to it.
  EnsureCommandList();
  CommandList->CreateItem(kGroup, subPanel, "Console Network panel", kGroup,
                          [](tCommandList*, uint16_t, int32_t i, const tCommandValue& v, bool n) {
                            ConsoleNetworkPanelCommand(i, v.Int, n);
                          },
                          0, 1);
  CommandList->CreateItem(kGroup, subAudioMaster, "Audio Master Switch", kGroup,
                          [](tCommandList*, uint16_t, int32_t i, const tCommandValue& v, bool n) {
                            AudioMasterSwitchCommand(i, v.Int, n);
                          },
                          0, 1);
  // The names stand for the values in order, off 0, from 1 and to 2, as MirrorButtonChange uses
  // them.
  CommandList->CreateItem(kGroup, subMirroring, "Mirroring Switch", 0,
                          [](tCommandList*, uint16_t, int32_t i, const tCommandValue& v, bool n) {
                            TConsoleNetworkForm::MirroringSwitchCommand(i, v.Int, n);
                          },
                          0, 2, {"off", "from", "to"});
  CommandList->CreateItem(kGroup, subOptocoreID, "Optocore ID", 0,
                          [](tCommandList*, uint16_t, int32_t i, const tCommandValue& v, bool n) {
                            OptocoreIDCommand(i, v.Int, n);
                          },
                          0, 0);
}
