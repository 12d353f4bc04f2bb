/*
 * Fills a docked status bar by polling global console state, with no notification from the parts
 * it reports on. The constructor builds the labels, and FormCreate places the bar, fills it once,
 * hooks the drag handlers and starts the one-second timer. A tick writes the clock and, on
 * alternate ticks, runs GetValues, which fans out to the Update methods; their texts go through
 * Put. Mouse drags run through FormMouseDown, FormMouseMove and FormMouseUp, touch drags through
 * TouchForm, and both end in DropForm. DropForm turns the parent window back into IniParameter,
 * the dock number that FormCreate reads.
 */
#include "console/SessionStatus.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "automation/MixPasses.h"
#include "console/ConsoleBuilder.h"
#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "console/sessions/ConsoleOptions.h"
#include "console/sessions/SessionFile.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/modules/SocketModules.h"
#include "core/modules/SoloModule.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineHooks.h"
#include "links/io/Optocore.h"
#include "links/metering/LinkHooks.h"
#include "platform/gfx/Canvas.h"
#include "ui/kit/Indicators32.h"

TSessionStatusForm* SessionStatusForm = nullptr;

namespace {
// The lock's area of the session structure and the files.
constexpr int kSessionStructureClass = 1;

constexpr int kBarWidth = 617, kBarHeight = 78;
constexpr gfx::TColor kBarColour = 2631720;
constexpr gfx::TColor kLabelText = 12632256;
constexpr gfx::TColor kValueText = gfx::clWhite;
constexpr gfx::TColor kBackupSyncBack = 8117990, kBackupSyncText = 8413952;
constexpr gfx::TColor kOptocoreAlarmBack = 4227327, kOptocoreText = 16768906;
constexpr gfx::TColor kOptocoreIdleText = 16752207;
constexpr uint16_t kTitleCommand = 145;
// Where the bar sits on the master screen: below the top strip.
constexpr int kMasterTop = 33;

tKXLabel32* MakeLabel(TSessionStatusForm* bar, const char* name, const std::string& text, int l, int t, int w,
                      gfx::TColor colour = kLabelText, bool bold = false) {
  return NewPanelCaption(bar, name, text, l, t, w, colour, bold);
}

// The solo module of solo buss n (1 or 2); null without one.
tSoloModule* SoloBuss(int n) {
  // Null is an ordinary answer for the caller: UpdateSoloMode counts a missing solo buss as omni
  // solo off.
  if (!TheConsole) return nullptr;
  tChannel* ch = TheConsole->FindChannel(cgSolo, uint16_t(n));
  if (!ch) return nullptr;
  // The first module of the right type wins. dynamic_cast turns a null entry into null, so an
  // empty slot is passed over.
  for (int32_t i = 0; i < ch->Count(); ++i)
    if (auto* m = dynamic_cast<tSoloModule*>(ch->Module(i))) return m;
  return nullptr;
}

// Controller outputs are floats. Rounding to nearest reads 0.98 as 1 where a plain cast would give
// 0, and a missing controller counts as 0.
int Rounded(const tController* c) { return c ? int(std::lround(c->OutputValue)) : 0; }

// The sync source in force: the backup one while it is selected.
int CurrentSyncSource() {
  return ConsoleOptions.AudioSyncToBackup ? ConsoleOptions.BackupSyncSource : ConsoleOptions.PrimarySyncSource;
}

// The rate the console runs at: the engine's report, or off line the
// session's own.
float CurrentSampleRate() {
  // An engine rate of zero or less counts as no report, so the session's rate is used on line too
  // until the engine gives a real figure.
  if (OfflineMode != 0 || EngineOffline || EngineSampleRates[0] <= 0) return ConsoleRec.SampleFrequency;
  return EngineSampleRates[0];
}

}  // namespace

std::string AudioSyncDescription() {
  char rate[32];
  // One decimal in kHz: 44100 gives "44.1" and 48000 gives "48.0", so source code 12 at 48000
  // reads "48.0kHz WORD CLOCK".
  std::snprintf(rate, sizeof rate, "%.1f", double(CurrentSampleRate()) / 1000.0);
  return std::string(rate) + "kHz " + SyncSourceName(CurrentSyncSource());
}

std::string FrameRateName(int Index) {
  static const char* const names[] = {"", "24", "25", "29.97", "29.97 drop", "30", "30 drop"};
  // Index 0 is the empty entry, and an index outside 1 to 6 gives the same empty text instead of
  // reading past the table.
  return Index >= 1 && Index <= 6 ? names[Index] : "";
}

std::string TimecodeSourceName(int Source) {
  static const char* const names[] = {"", "MASTER", "SMPTE", "MIDI", "9pin D", "9pin E"};
  return Source >= 0 && Source <= 5 ? names[Source] : "";
}

std::string SyncSourceName(int Code) {
  // Codes below 256 are matched one by one, and 20, 32 and 33 are handed to the engine unchanged
  // as port numbers.
  switch (Code) {
    case 0: return "MASTER";
    case 10: return "AES-EBU";
    case 12: return "WORD CLOCK";
    case 13: return "VIDEO";
    case 14: return "OPTOCORE";
    case 15: return "WAVES";
    case 20:
    case 32:
    case 33: return Engine_PortName(Code, false, false);
    default: break;
  }
  // From 256 to 2048 the port number sits above the low byte: 768 / 256 asks for port 3, and 768
  // to 1023 all give that same name. 2048 is the last code accepted and asks for port 8.
  if (Code >= 256 && Code <= 2048) return Engine_PortName(Code / 256, false, false);
  return "unknown";
}

// Lays the labels out in four rows, at about 4, 22, 40 and 58 pixels from the top. Texts that
// depend on console state start empty and are filled by the first GetValues in FormCreate.
TSessionStatusForm::TSessionStatusForm(ui::TComponent* Owner)
    : TTouchForm(Owner, "SessionStatusForm", 0, 32, kBarWidth, kBarHeight) {
  SetColor(kBarColour);
  TitleLabel1->SetVisible(false);
  TitleLabel2->SetVisible(false);
  // The bar stays up for the whole run, so the close button that comes with the base form is both
  // hidden and disabled.
  CloseButton->SetVisible(false);
  CloseButton->SetEnabled(false);
  Sess = MakeLabel(this, "Sess", "Session:", 4, 4, 56);
  SessionTitleLabel = MakeLabel(this, "SessionTitleLabel", "", 62, 3, 392, kValueText, true);
  SessionTitleLabel->SetEditable(true);
  SessionTitleLabel->MaxLength = 255;
  SessionTitleLabel->OnChange = [this](ui::TObject* s) { SessionTitleLabelChange(s); };
  DateTimeLabel = MakeLabel(this, "DateTimeLabel", "", 460, 4, 152, kValueText);
  DateTimeLabel->SetAlignment(ui::TAlignment::taRightJustify);
  Label1 = MakeLabel(this, "Label1", "File:", 4, 22, 56);
  SessionFileLabel = MakeLabel(this, "SessionFileLabel", "", 62, 22, 220, kValueText);
  MixLoadedTextLabel = MakeLabel(this, "MixLoadedTextLabel", "Mix Loaded:", 290, 22, 70);
  MixLoadedLabel = MakeLabel(this, "MixLoadedLabel", "", 362, 22, 130, kValueText);
  // Shares its place at 290 with the "Mix Loaded:" caption, so it starts hidden and GetValues
  // shows it when there is no mix pass list.
  ListenToCopyLabel = MakeLabel(this, "ListenToCopyLabel", "LISTENING TO COPIED AUDIO", 290, 22, 200, gfx::clRed, true);
  ListenToCopyLabel->SetVisible(false);
  SecurityLabel = MakeLabel(this, "SecurityLabel", "", 500, 22, 112, gfx::clYellow, true);
  SecurityLabel->SetAlignment(ui::TAlignment::taRightJustify);
  Label2 = MakeLabel(this, "Label2", "Status:", 4, 40, 56);
  StatusLabel = MakeLabel(this, "StatusLabel", "", 62, 40, 226, kValueText);
  Label5 = MakeLabel(this, "Label5", "Solo Mode:", 290, 40, 70);
  SoloModeLabel = MakeLabel(this, "SoloModeLabel", "", 362, 40, 80, kValueText);
  OmniSoloLabel = MakeLabel(this, "OmniSoloLabel", " OMNI SOLO ", 446, 40, 90, gfx::clBlack, true);
  OmniSoloLabel->SetColor(gfx::clLime);
  OmniSoloLabel->SetVisible(false);
  Label6 = MakeLabel(this, "Label6", "Timecode:", 4, 58, 56);
  TimecodeLabel = MakeLabel(this, "TimecodeLabel", "", 62, 58, 140, kValueText);
  Label7 = MakeLabel(this, "Label7", "Audio Sync:", 206, 58, 70);
  AudioSyncLabel = MakeLabel(this, "AudioSyncLabel", "", 278, 58, 170, kValueText);
  // The label gets the bar's own colour as an explicit background, which UpdateAudioSync swaps for
  // the backup colour and back.
  AudioSyncLabel->SetColor(kBarColour);
  OptocoreIDLabel = MakeLabel(this, "OptocoreIDLabel", "Optocore ID:", 500, 58, 72);
  OptocoreIDLabel->SetVisible(false);
  OptocoreIDReadout = MakeLabel(this, "OptocoreIDReadout", "", 574, 58, 38, kOptocoreText, true);
  OptocoreIDReadout->SetAlignment(ui::TAlignment::taCenter);
  OptocoreIDReadout->SetColor(kBarColour);
  OptocoreIDReadout->SetVisible(false);
  ABIndicator = new tIndicator32(this);
  ABIndicator->Name = "ABIndicator";
  ABIndicator->SetBounds(540, 40, 20, 16);
  ABIndicator->SetNumGlyphs(2);
  ABIndicator->SetVisible(false);
  ABIndicator->SetParent(this);
  Timer.SetInterval(1000);
  Timer.SetOnTimer([this] { TimerTimer(); });
}

TSessionStatusForm::~TSessionStatusForm() {
  // Stopped first, so that no tick runs on a bar that is being taken apart.
  Timer.SetEnabled(false);
  if (SessionStatusForm == this) SessionStatusForm = nullptr;
}

// The order counts: the parent is settled before SetParentRect, which reads it, and the labels are
// filled before the bar is shown. The timer starts last, when handlers and stacking are in place.
void TSessionStatusForm::FormCreate() {
  TTouchForm::FormCreate();
  // The bar goes to the screen it was docked on; a screen this console
  // lacks gives it back to the master screen.
  if (IniParameter != 0) {
    // An unset hook is treated like a screen that does not exist: both give null and lead to the
    // master screen.
    ui::TCustomForm* dock = ScreenLayerHooks.DockScreen ? ScreenLayerHooks.DockScreen(IniParameter) : nullptr;
    if (dock) {
      SetParent(dock);
    } else {
      IniParameter = 0;
      SetBounds(0, 32, Width(), Height());
    }
    SetParentRect();
    RestrictPosition();
  }
  if (!IniSettings.DynAutoActive) {
    MixLoadedTextLabel->SetVisible(false);
    MixLoadedLabel->SetVisible(false);
    // With the mix pass labels hidden, the file name may use their room: it grows from 220 to 360
    // pixels and then ends at 62 + 360 = 422.
    SessionFileLabel->SetBounds(SessionFileLabel->Left(), SessionFileLabel->Top(), 360, SessionFileLabel->Height());
  }
  // -1 differs from the source codes SyncSourceName knows, so UpdateAudioSync does not take its
  // early return and the first GetValues writes text and colours.
  LastSyncSource = -1;
  GetValues();
  UpdateDateTime();
  SetVisible(true);
  ABIndicator->TouchRect = {};
  // Every label drags the bar; the bar itself takes a drag handed to it.
  OnMouseMove = [this](ui::TObject*, ui::TShiftState, int x, int y) { FormMouseMove(x, y); };
  OnMouseUp = [this](ui::TObject*, ui::TMouseButton, ui::TShiftState, int x, int y) { FormMouseUp(x, y); };
  for (int i = 0; i < ComponentCount(); ++i) {
    auto* l = dynamic_cast<tKXLabel32*>(Components(i));
    // The session title is left out because it is edited in place, so its mouse handlers must stay
    // its own.
    if (!l || l == SessionTitleLabel || l == TitleLabel1 || l == TitleLabel2) continue;
    l->OnMouseDown = [this, l](ui::TObject*, ui::TMouseButton, ui::TShiftState, int x, int y) {
      // Labels report positions relative to themselves. Adding the label's corner gives bar
      // coordinates: a press at (5, 3) on StatusLabel, which sits at (62, 40), arrives as (67,
      // 43).
      FormMouseDown(l->Left() + x, l->Top() + y);
    };
    l->OnMouseMove = [this, l](ui::TObject*, ui::TShiftState, int x, int y) { FormMouseMove(l->Left() + x, l->Top() + y); };
    l->OnMouseUp = [this, l](ui::TObject*, ui::TMouseButton, ui::TShiftState, int x, int y) {
      FormMouseUp(l->Left() + x, l->Top() + y);
    };
  }
  // Docked on another screen the bar stands in front; on the master screen
  // it lies under the other windows.
  if (IniParameter != 0)
    BringToFront();
  else if (auto* p = Parent())
    p->SendChildToBack(this);
  Timer.SetEnabled(true);
}

void TSessionStatusForm::Put(tKXLabel32* Label, const std::string& Text) {
  if (Label->Caption() == Text) return;
  Label->SetCaption(Text);
  ++LabelWrites;
}

void TSessionStatusForm::TimerTimer() {
  // The overview makes its banks' windows in idle time after the start: a
  // bar docked there comes back in front of those made since.
  if (auto* p = Parent(); p && IniParameter != 0 && p->Controls(p->ControlCount() - 1) != this) BringToFront();
  UpdateDateTime();
  // The flag flips on each tick, so full refreshes come every second tick. Setting it from outside
  // brings the refresh forward to the next tick, and the tick after that writes just the clock.
  if (UpdateAll) GetValues();
  UpdateAll = !UpdateAll;
}

void TSessionStatusForm::UpdateDateTime() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%x %X", &tm);
  Put(DateTimeLabel, buf);
}

void TSessionStatusForm::GetValues() {
  // While the title is being edited the poll leaves it alone; otherwise it would write the stored
  // name over the text being typed.
  if (SessionTitleLabel->Editor == nullptr) Put(SessionTitleLabel, SessionState.SessionName);
  Put(SessionFileLabel, ::SessionFileName + (SessionChanged ? " *" : ""));
  if (MixPassList) {
    Put(MixLoadedLabel, MixPassList->GetMixPassLoadedName());
  } else if (ListenToCopyLabel->Visible() != ListenToCopiedAudio) {
    ListenToCopyLabel->SetVisible(ListenToCopiedAudio);
  }
  UpdateConsoleStatus();
  UpdateSoloMode();
  UpdateSecurityMode();
  UpdateTimecode();
  UpdateAudioSync();
  // The low bit alone picks the picture: a side value of 3 shows picture 1, and without the hook
  // it is 0.
  ABIndicator->SetValue(LinkNetworkHooks.ABSide ? (LinkNetworkHooks.ABSide() & 1) : 0);
  if (PhotonsEnabled != 0) {
    OptocoreIDLabel->SetVisible(true);
    OptocoreIDReadout->SetVisible(true);
    // The ID is stored counting from 0 and shown counting from 1, so a stored 0 reads "1".
    Put(OptocoreIDReadout, std::to_string(int(OwnOptocoreID[0]) + 1));
    const bool alarm = !OptocoreLoopAllOK(0);
    const gfx::TColor back = alarm ? kOptocoreAlarmBack : kBarColour;
    // The background doubles as the memory of the last alarm state, so colours change and the
    // readout repaints just when the alarm comes or goes.
    if (OptocoreIDReadout->Color() != back) {
      OptocoreIDReadout->SetColor(back);
      OptocoreIDReadout->Font.Color = alarm ? gfx::clWhite : kOptocoreText;
      OptocoreIDReadout->Invalidate();
    }
    // Off line or without polling the caption takes the bar's colour; on line with polling it is
    // white on red.
    const bool idle = OfflineMode != 0 || !OptocorePolling;
    OptocoreIDLabel->SetColor(idle ? kBarColour : gfx::clRed);
    OptocoreIDLabel->Font.Color = idle ? kOptocoreIdleText : gfx::clWhite;
  }
}

void TSessionStatusForm::UpdateConsoleStatus() {
  std::string s;
  // On line the role comes first, and an unset hook counts as master. Off line the text starts
  // empty, so no role is claimed.
  if (OfflineMode == 0) s = (!LinkNetworkHooks.AudioMaster || LinkNetworkHooks.AudioMaster()) ? "MASTER " : "STANDBY ";
  // The hook being set is the sign that the network layer is up; it also guards the PeerConnected
  // call below. A mirrored master with unsaved changes reads "MASTER MIRRORED *".
  const bool started = bool(NetworkLayerHooks.PeerConnected);
  if (IniSettings.Network && started) {
    if (MirrorConnected)
      s += "MIRRORED";
    else if (NetworkLayerHooks.PeerConnected())
      s += "CONNECTED";
    if (UnsavedMarker) s += " *";
  }
  Put(StatusLabel, s);
}

void TSessionStatusForm::UpdateSoloMode() {
  static const char* const modes[] = {"PFL", "AFL"};
  tSoloModule* s1 = SoloBuss(1);
  tSoloModule* s2 = SoloBuss(2);
  if (SoloInPlaceActive()) {
    Put(SoloModeLabel, "SIP");
  } else if (s1) {
    // The mask keeps the index inside the two names. With the first buss at 1 and the second at 0
    // the label reads "AFL, PFL".
    std::string text = modes[Rounded(s1->SoloAFLControl) & 1];
    if (s2) text += std::string(", ") + modes[Rounded(s2->SoloAFLControl) & 1];
    Put(SoloModeLabel, text);
  }
  // The first buss weighs 1 and the second 2, so the sum indexes the texts directly: 0 is off, 2
  // is the second alone, 3 is both. At 0 the label is hidden and its old text stays.
  const int n = (s1 ? Rounded(s1->OmniSoloOnControl) : 0) + 2 * (s2 ? Rounded(s2->OmniSoloOnControl) : 0);
  static const char* const omni[] = {"", " OMNI SOLO 1 ", " OMNI SOLO 2 ", " OMNI SOLO 1+2 "};
  if (n >= 1 && n <= 3) Put(OmniSoloLabel, omni[n]);
  if (OmniSoloLabel->Visible() != (n != 0)) OmniSoloLabel->SetVisible(n != 0);
}

void TSessionStatusForm::UpdateSecurityMode() {
  // Without a lock the mode counts as Setup, which leaves the label empty.
  const int mode = OperatorLockHooks.SecurityState ? OperatorLockHooks.SecurityState() : lsSetup;
  Put(SecurityLabel, mode == lsLive ? "SECURE LIVE" : mode == lsUnattended ? "LOCKED" : "");
}

void TSessionStatusForm::SecurityChanged() {
  // The editor is closed before the editable flag changes, so typing cannot go on in a title that
  // has just become read-only.
  if (SessionTitleLabel->Editor) SessionTitleLabel->EditorExit(SessionTitleLabel->Editor);
  const int mode = OperatorLockHooks.SecurityState ? OperatorLockHooks.SecurityState() : lsSetup;
  const uint32_t restricted = OperatorLockHooks.LiveRestrictions ? OperatorLockHooks.LiveRestrictions() : 0;
  // Area 1 is bit 1, mask 2: a restriction value of 2 or 3 locks the title, while 1 leaves it
  // editable. In Setup the restrictions are not consulted.
  SessionTitleLabel->SetEditable(mode == lsSetup || (restricted & (1u << kSessionStructureClass)) == 0);
  UpdateSecurityMode();
}

void TSessionStatusForm::UpdateTimecode() {
  Put(TimecodeLabel, FrameRateName(ConsoleRec.FrameRateIndex) + " fps " + TimecodeSourceName(ConsoleRec.TimecodeSource));
}

void TSessionStatusForm::UpdateAudioSync() {
  // Compared in steps of 100 Hz, the precision of the text: 48000 becomes 480 and 44100 becomes
  // 441. Smaller wobble in the reported rate causes no redraw.
  const int32_t rate = int32_t(std::lround(CurrentSampleRate() / 100.0f));
  const int32_t source = CurrentSyncSource();
  const bool backup = ConsoleOptions.AudioSyncToBackup;
  if (source == LastSyncSource && rate == LastSampleRate && backup == LastBackupSync) return;
  Put(AudioSyncLabel, AudioSyncDescription());
  AudioSyncLabel->SetColor(backup ? kBackupSyncBack : kBarColour);
  AudioSyncLabel->Font.Color = backup ? kBackupSyncText : TimecodeLabel->Font.Color;
  // Switching to a backup source of the same name leaves the text unchanged and Put does nothing,
  // so the new colours need a repaint of their own.
  AudioSyncLabel->Invalidate();
  LastSyncSource = source;
  LastSampleRate = rate;
  LastBackupSync = backup;
}

void TSessionStatusForm::SessionTitleLabelChange(ui::TObject*) {
  // The label is not the store of the title. GetValues copies SessionState.SessionName back into
  // it, so the new title has to reach the session through the command or the next full poll
  // replaces it.
  if (CommandList)
    CommandList->Execute(kTitleCommand, 0, 0, tCommandValue::OfText(SessionTitleLabel->Caption()), true);
}

// ---- Docking ----

void TSessionStatusForm::FormMouseDown(int X, int Y) {
  MouseMoving = true;
  // The grab point in bar coordinates. Later moves are measured against it: grabbed at x 67 with
  // the pointer now at x 77, the bar moves 10 to the right and the grabbed spot stays under the
  // pointer.
  MouseX = X;
  MouseY = Y;
  BringToFront();
  Invalidate();
}

void TSessionStatusForm::FormMouseMove(int X, int Y) {
  // Hovering also sends moves, so nothing happens unless FormMouseDown has started a drag.
  if (!MouseMoving || !Parent()) return;
  if (!ScreenLayerHooks.DockScreen) {
    // No screen to dock on: the bar only follows the pointer.
    SetBounds(Left() + X - MouseX, Top() + Y - MouseY, Width(), Height());
    return;
  }
  DragFormAcrossScreens(this, X, Y, MouseX, MouseY,
                        {ScreenLayerHooks.DockScreen(2), ScreenLayerHooks.DockScreen(1)});
}

void TSessionStatusForm::FormMouseUp(int X, int Y) {
  if (MouseMoving) {
    // The release position is applied as a last move, and the bar is then brought back inside the
    // area of the parent it ended on.
    FormMouseMove(X, Y);
    SetParentRect();
    RestrictPosition();
  }
  // Cleared before DropForm, since PaintBackground draws the drag frame for as long as it is set.
  MouseMoving = false;
  DropForm();
}

void TSessionStatusForm::TouchForm(int touchState, int x, int y) {
  // The base class goes first, so that on release DropForm reads the parent as the base class left
  // it.
  TTouchForm::TouchForm(touchState, x, y);
  if (touchState == ui::tsRelease) {
    DropForm();
  } else if (touchState == ui::tsTouch) {
    TouchMoving = true;
    Invalidate();
  }
}

void TSessionStatusForm::DropForm() {
  // Docked on the overview or the first bridge the bar stays in front; on
  // the master screen it goes under the screen's windows.
  IniParameter = 0;
  // The parent is tested before the comparison because DockScreen may give null for a screen the
  // console lacks, and null would then match a missing parent.
  if (ScreenLayerHooks.DockScreen && Parent())
    for (int dock : {1, 2})
      if (Parent() == ScreenLayerHooks.DockScreen(dock)) IniParameter = dock;
  SettleDroppedForm(this, IniParameter == 0);
}

void TSessionStatusForm::SetParentRect() {
  TTouchForm::SetParentRect();
  // Only the master screen keeps its top strip clear.
  bool master = true;
  if (ScreenLayerHooks.DockScreen && Parent())
    for (int dock : {1, 2})
      if (Parent() == ScreenLayerHooks.DockScreen(dock)) master = false;
  // Runs after the base class has set the rectangle and moves just its top edge. An empty
  // rectangle is left as it is.
  if (master && !ParentRect.IsEmpty()) ParentRect.Top = kMasterTop;
}

void TSessionStatusForm::PaintBackground() {
  ui::TForm::PaintBackground();
  if (MouseMoving || TouchMoving) PaintDragFrame(this);
}

void CreateSessionStatusForm(ui::TCustomForm* MainForm) {
  // A second call does nothing, so the one bar and the global pointer to it stay in step.
  if (SessionStatusForm || !MainForm) return;
  SessionStatusForm = new TSessionStatusForm(MainForm);
  SessionStatusForm->FormCreate();
}
