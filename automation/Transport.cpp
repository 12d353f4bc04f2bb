/*
 * Carries transport commands from the keys to the timecode section or the internal clock, and
 * turns the resulting state words into key indications and automation messages. With the section,
 * a command only sends bytes and the state follows later through HandleTimecodeMessage. With the
 * internal clock the same command runs SetTransportState before it returns, so the values of
 * PlayPending and LocatePending at the moment of the call matter. The clock step on the timer
 * thread works through atomics and reaches the GUI thread by a posted message.
 */
#include "automation/Transport.h"

#include <cmath>

#include "automation/AutomationState.h"
#include "automation/TimecodeSettings.h"
#include "core/lib/Globals.h"
#include "core/lib/ISAserial.h"
#include "core/lib/Utils.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/Controller.h"
#include "core/model/ModelHooks.h"
#include "core/model/ModuleTypes.h"

uint16_t TransportState = tsStop;
bool InternalTimecode = false;
std::atomic<int32_t> InternalSpeed{0};
uint8_t ReceivedFrameRate = 0;
tTransportModule* TransportModule = nullptr;

namespace {
constexpr uint8_t kTransportGroup = 255;
constexpr uint8_t kLocateMessage = 0x10, kShuttleMessage = 0x1F, kJogButtonMessage = 0x20;
constexpr uint8_t kRecordSwitchedMessage = 0x27, kRecordSwitchedData = 0x19;
// Mirrored consoles see the lit motion keys (the settings' "Mirrored_Consoles").
constexpr uint8_t kTransportSendMirrored = 1u << 6;
// A locate key lights within 10 frames either side of its slot.
constexpr int32_t kLocateWindow = 40;
constexpr int kQuarterFramesPerFrame = 4;
// Quarter frames in a day for each frame per second: 24 x 3600 x 4. At 25 frames a second the day
// is 8,640,000 counts long.
constexpr int32_t kDayFrames = 345600;

// The clock's speed by state bit, and the state bit of each command.
constexpr int32_t kSpeedOfBit[6] = {1, 1, 10, -10, 0, 0};
constexpr int kBitOfCommand[6] = {-1, 5, 0, 1, 2, 3};

// The timer thread's copy of the counting rate, refreshed whenever the GUI
// thread sets the clock's speed: FrameRate itself belongs to the GUI thread.
std::atomic<int> ClockFrameRate{25};
// A stop request posted and not yet carried out.
std::atomic<bool> ClockStopPosted{false};

bool Winding(uint16_t S) { return S & (tsFForward | tsRewind); }
bool TimeRunsAlone(uint16_t S) { return S & (tsRunningA | tsRunningB); }
int KeyID(const tController* C) { return C->ID.Parameter; }
bool IsLocateKey(int ID) { return ID >= tkRTZ && ID <= tkLastLocateSlot; }

void PostToMain(sys::UINT Msg, sys::WPARAM W, sys::LPARAM L) { sys::PostMessage(MainWindowHandle.load(), Msg, W, L); }
void SendToMain(sys::UINT Msg, sys::WPARAM W, sys::LPARAM L) { sys::SendMessage(MainWindowHandle.load(), Msg, W, L); }
}  // namespace

tTransportModule::tTransportModule() : tModule(nullptr, tControlID(0, mtTransport, 0, 0, kTransportGroup)) {
  TransportModule = this;
  TransportState = tsStop;
}

tTransportModule::~tTransportModule() {
  if (TransportModule == this) TransportModule = nullptr;
}

// Finds the keys among the controllers and puts the transport at rest, without the pass messages
// of SetTransportState. The locate times are kept. LocateControls has room for IDs 10 to 14, hence
// a narrower bound than that of IsLocateKey.
void tTransportModule::ResendControllers() {
  LocatePending = 0;
  TransportState = tsStop;
  LocateControls.fill(nullptr);
  for (int32_t i = 0; i < Count(); ++i) {
    tController* c = Controller(i);
    switch (const int id = KeyID(c)) {
      case tkStop: StopControl = c; break;
      case tkPlay: PlayControl = c; break;
      case tkRecord: RecordControl = c; break;
      case tkFForward: FForwardControl = c; break;
      case tkRewind: RewindControl = c; break;
      case tkJogButton: JogButton = c; break;
      case tkShuttleWheel: JogWheel = c; break;
      default:
        if (id >= tkRTZ && id <= tkLocate4) LocateControls[size_t(id - tkRTZ)] = c;
        break;
    }
  }
  if (StopControl) StopControl->SetOutputValue(true, true, kKeyLit);
  if (JogButton) ProcessOutput(JogButton);
  Looping = PlayPending = false;
  LoopHeldStatus = 0;
  LocateAssignment = -1;
  PendingAutoStopTime = AutomaticStopTime = AutoStopLocateTime = -1;
  LocatedTime = -1;
}

void tTransportModule::SendToSection(const std::string& Payload) {
  if (const uint8_t port = TimecodePort.load()) SendSurfaceMessage(port, Payload);
}

// With the internal clock, commands outside 1 to 5 are dropped and the others change
// TransportState at once. With the section, TransportState waits for the answer, so a ShowKeys
// call right after a command still shows the old state.
void tTransportModule::SendMachineTransportCommand(uint8_t Command) {
  if (InternalTimecode) {
    if (Command >= tcStop && Command <= tcRewind) SetInternalTransportState(kBitOfCommand[Command]);
    return;
  }
  SendToSection(std::string{char(smTransport), char(Command)});
}

// Sets the clock's speed, then applies the matching state word: bit 2 gives speed 10 and 0x04,
// while bit 1 (record) brings tsPlay along, giving 0x03. StateBit has to be non-negative, since it
// is also a shift count.
void tTransportModule::SetInternalTransportState(int StateBit) {
  ClockFrameRate = FrameRate;
  InternalSpeed = StateBit >= 0 && StateBit < 6 ? kSpeedOfBit[StateBit] : 0;
  SetTransportState(StateBit == 1 ? uint16_t(tsPlay | tsRecord) : uint16_t(1u << StateBit));
}

void tTransportModule::LocateTimecode(int32_t Time) {
  LocatedTime = Time;
  if (InternalTimecode) {
    // An exchange: the clock's next step starts from here.
    CurrentTimecode.exchange(Time);
    // The clock is there at once: the locate is reached.
    SetTransportState(uint16_t(TransportState | tsLocateReached));
    return;
  }
  int h = 0, m = 0, s = 0, f = 0, q = 0;
  SplitTimecode(Time, h, m, s, f, false, q);
  SendToSection(std::string{char(kLocateMessage), char(h), char(m), char(s), char(f)});
}

// Moves only the target; the slot keeps its time. With 10 preroll frames a target of 1000 becomes
// 960, and one of 30 is held at 0.
void tTransportModule::LocateWithPreroll(int32_t Time) {
  if (ConsoleRec.PrerollFrames != 0) Time = std::max(0, Time - kQuarterFramesPerFrame * ConsoleRec.PrerollFrames);
  LocateTimecode(Time);
}

void tTransportModule::ReleasePendingPlay() {
  // Cleared before the command, since the internal clock comes back through SetTransportState,
  // which could otherwise release Play again.
  PlayPending = false;
  // Through the command routine, so that the internal clock starts too.
  SendMachineTransportCommand(tcPlay);
}

void tTransportModule::Show(tController* Control, float Value, bool Mirrored) {
  if (!Control) return;
  const bool local = !(Mirrored && Value != kKeyOff && (ConsoleRec.TransportSend & kTransportSendMirrored));
  Control->SetOutputValue(true, local, Value);
}

void tTransportModule::ProcessOutput(tController* C) {
  if (!C) return;
  const int id = KeyID(C);
  // The motion and locate keys act on the press; a release puts the
  // indication back.
  const bool pressed = C->OutputValue != 0;
  if (!pressed && id >= tkStop && id <= tkRewind) {
    ShowKeys(TransportState, false);
    return;
  }
  switch (id) {
    case tkStop:
      SendMachineTransportCommand(tcStop);
      PlayPending = false;
      LocatePending = 0;
      PendingAutoStopTime = AutomaticStopTime = AutoStopLocateTime = -1;
      ShowKeys(TransportState, false);
      break;
    case tkPlay:
      if (PlayPending) {
        PlayPending = false;
        LocatePending = 0;
        SendMachineTransportCommand(tcPlay);
      } else if (LocatePending != 0 || ConsoleRec.PrerollFrames != 0) {
        // Set before the locate: the internal clock reaches it inside the call, and
        // SetTransportState then releases Play. With a locate already pending, Play just waits for
        // that one.
        PlayPending = true;
        if (LocatePending == 0 && !(TransportState & tsPlay)) LocateWithPreroll(CurrentTimecode.load());
      } else {
        SendMachineTransportCommand(tcPlay);
      }
      ShowKeys(TransportState, false);
      break;
    case tkRecord:
      SendMachineTransportCommand(tcRecord);
      ShowKeys(TransportState, false);
      break;
    case tkFForward:
    case tkRewind:
      SendMachineTransportCommand(id == tkFForward ? tcFForward : tcRewind);
      PendingAutoStopTime = AutomaticStopTime = AutoStopLocateTime = -1;
      ShowKeys(TransportState, false);
      break;
    case tkJogButton:
      SendToSection(std::string{char(kJogButtonMessage), char(std::lround(C->Value))});
      break;
    case tkShuttleWheel:
      if (JogMotionQFCount == 0) {
        C->Value = C->NextValue = 128;
        SendToSection(std::string{char(kShuttleMessage), char(std::lround(C->OutputValue))});
        C->OutputValue = 128;
      }
      break;
    case tkLoop: {
      if (C->OutputValue != 0) {
        const int32_t now = CurrentTimecode.load();
        // A point already chosen is kept; 0 means none, as slot IDs start at 10. The start is the
        // latest slot at or before now, the end the earliest after it: with slots at 0, 400 and
        // 1600 and the time at 1000, the loop runs from 400 to 1600. Without a later slot looping
        // stays off.
        if (LoopLocates[0] == 0) {
          for (int s = tkRTZ; s <= tkLastLocateSlot; ++s)
            if (Slot(s) <= now && (LoopLocates[0] == 0 || Slot(s) > Slot(LoopLocates[0]))) LoopLocates[0] = uint8_t(s);
        }
        if (LoopLocates[1] == 0) {
          for (int s = tkRTZ; s <= tkLastLocateSlot; ++s)
            if (Slot(s) > now && (LoopLocates[1] == 0 || Slot(s) < Slot(LoopLocates[1]))) LoopLocates[1] = uint8_t(s);
        }
        Looping = LoopLocates[0] != 0 && LoopLocates[1] != 0;
        if (!Looping) C->SetOutputValue(true, false, kKeyOff);
      } else {
        Looping = false;
        LoopLocates = {0, 0};
      }
      // The mix editor shows the loop once it is built.
      break;
    }
    default:
      if (!IsLocateKey(id) || !pressed) break;
      if (RecordControl && RecordControl->Touched()) {
        RecordLocate(C, CurrentTimecode.load());
        Show(C, AutomationRunning ? kKeyOff : kKeyLit);
        LocateHeld = nullptr;
      } else {
        FireLocate(C);
        Show(C, LocateLEDon(id) ? kKeyReached : kKeyFlashing);
      }
      C->NextValue = 0;
      break;
  }
}

void tTransportModule::RecordLocate(tController* C, int32_t Time) {
  Slot(KeyID(C)) = Time;
  if (LastRecordedLocate && LastRecordedLocate != C) Show(LastRecordedLocate, kKeyOff);
  LastRecordedLocate = C;
  // Posted: the point is made by its command, outside the key's own input
  // pass, so that peers and the panels learn of it as of any other point.
  PostToMain(kRecordLocateMessage, sys::WPARAM(KeyID(C)), Time);
}

// Without a controller the locate goes to slot 17, which LocateTo fills. LocatePending is set
// before LocateTimecode, because the internal clock reports the locate reached inside that call.
// The stop times are cleared, so one meant for this locate has to be set afterwards.
void tTransportModule::FireLocate(tController* C) {
  const int id = C ? KeyID(C) : tkLocateToTime;
  for (tController* k : LocateControls)
    if (k && k != C) Show(k, kKeyOff);
  LocatePending = uint8_t(id);
  PendingAutoStopTime = AutomaticStopTime = AutoStopLocateTime = -1;
  LocateTimecode(Slot(id));
}

void tTransportModule::LocateTo(int32_t Time) {
  Slot(tkLocateToTime) = Time;
  FireLocate(nullptr);
  if (InternalTimecode && !AutomationRunning) SetTransportState(uint16_t(TransportState | tsLocateReached));
}

// Slot times start at 0, so at time 0 unset slots would match as well, and tkRTZ alone may light
// there. A slot at 1000 lights its key from 960 to 1040.
bool tTransportModule::LocateLEDon(int ID) const {
  const int32_t now = CurrentTimecode.load();
  return (now > 0 || ID == tkRTZ) && std::abs(now - Slot(ID)) <= kLocateWindow;
}

// Fast forward and rewind flash while a locate is pending. Once it is reached, each locate key is
// judged by its distance from the time, and the pending ID is cleared when its key is found. Slot
// 17 is not a locate key here, so it stays pending for SetTransportState to finish.
bool tTransportModule::ShowKeys(uint16_t S, bool Reached) {
  auto motion = [&](tController* c, uint16_t bit, bool flashing) {
    Show(c, (S & bit) ? (flashing ? kKeyFlashing : kKeyLit) : kKeyOff, true);
  };
  motion(StopControl, tsStop, !(S & tsStopSteady));
  if (PlayControl)
    Show(PlayControl, (S & tsPlay) ? ((S & tsPlaySteady) ? kKeyLit : kKeyFlashing) : (PlayPending ? kKeyFlashing : kKeyOff),
         true);
  motion(RecordControl, tsRecord, false);
  motion(FForwardControl, tsFForward, LocatePending != 0);
  motion(RewindControl, tsRewind, LocatePending != 0);
  NotWinding = !Winding(S);
  for (int32_t i = 0; i < Count(); ++i) {
    tController* c = Controller(i);
    const int id = KeyID(c);
    if (!IsLocateKey(id)) continue;
    if (Reached) {
      Show(c, LocateLEDon(id) ? kKeyLit : kKeyOff);
      if (LocatePending == id) LocatePending = 0;
    } else if (LocatePending == id) {
      Show(c, kKeyFlashing);
    } else if (c->Value != 0) {
      Show(c, kKeyOff);
    }
  }
  return Reached && PlayPending;
}

void tTransportModule::SetTransportState(uint16_t S) {
  const uint16_t O = TransportState;
  const int32_t now = CurrentTimecode.load();
  // Either the state word says so or the time has come to the slot's frame. Masking drops the
  // quarter frame: slot 1003 and time 1001 both give 1000 and count as reached.
  const bool reached = (S & tsLocateReached) ||
                       (LocatePending != 0 && (Slot(LocatePending) & ~3) == (now & ~3));
  const bool recordOn = (S & tsRecord) && !(O & tsRecord);
  const bool recordOff = (O & tsRecord) && !(S & tsRecord);
  const bool directionChanged = (S ^ O) & tsReverse;
  const bool n12 = TimeRunsAlone(S), o12 = TimeRunsAlone(O);
  // Play waiting for this locate goes once the new state stands (with the
  // internal clock it changes the state itself).
  bool releasePlay = ShowKeys(S, reached);
  if (Winding(O) && !Winding(S)) PostToMain(kTimeAlignControlsMessage, 0, now);
  if (reached && LocatePending == tkLocateToTime) {
    LocatePending = 0;
    if (AutomationRunning) PostToMain(kTimeAlignControlsMessage, 0, Slot(tkLocateToTime));
    releasePlay = releasePlay || PlayPending;
    // A waiting stop time becomes active only now, so that times passed on the way to the locate
    // do not trigger it.
    if (PendingAutoStopTime != -1) {
      AutomaticStopTime = PendingAutoStopTime;
      PendingAutoStopTime = -1;
    }
  }
  TransportState = S;
  TransportReversing = S & tsReverse;
  if (recordOn || recordOff) SendToSection(std::string{char(kRecordSwitchedMessage), char(kRecordSwitchedData)});
  Check_Running(S & (tsPlay | tsRecord));
  const bool turned = directionChanged && (AutomationRunning || n12);
  // Keep goes before start: when the direction turns during a pass, the old pass is closed before
  // the new one opens. AutomationRunning already has its new value here, from Check_Running.
  if (reached || (o12 && !n12) || turned) SendToMain(kKeepAutomationMessage, 1, CurrentTimecode.load());
  if ((n12 && !o12) || turned) SendToMain(kStartAutomationMessage, 1, CurrentTimecode.load());
  // Comes last, because with the internal clock it runs SetTransportState again from the top.
  if (releasePlay && PlayPending) ReleasePendingPlay();
}

void tTransportModule::Check_Running(bool Running) {
  if (Running == AutomationRunning) return;
  AutomationRunning = Running;
  PostToMain(Running ? kStartAutomationMessage : kKeepAutomationMessage, 0, CurrentTimecode.load());
}

void tTransportModule::CheckLooping(int32_t OldTime, int32_t NewTime) {
  if (AutomaticStopTime != -1 && NewTime >= AutomaticStopTime) {
    AutomaticStopTime = -1;
    // Read before Stop clears it.
    const int32_t then = AutoStopLocateTime;
    if (StopControl) {
      // Pressed and taken at once: a press left in the input queue would
      // lose its value to the locate's indications before its turn.
      StopControl->NextValue = 1.0f;
      StopControl->Changes |= chValue;
      StopControl->ProcessInput();
    }
    if (then != -1) LocateTo(then);
  }
  // The section reports the time a locate went to after the locate is
  // reached, when the loop's locate is no longer pending: a step that lands
  // there from afar is our own jump, else the loop would go back twice.
  bool ownJump = false;
  if (LocatedTime != -1 && std::abs(NewTime - LocatedTime) <= kLocateWindow) {
    // With LocatedTime 1000, a step from 5000 to 1010 is our own jump, while 990 to 1000 is
    // ordinary running. Either way the mark is then used up.
    ownJump = std::abs(OldTime - LocatedTime) > kLocateWindow;
    LocatedTime = -1;
  }
  if (Looping && LoopLocates[0] != 0 && LoopLocates[1] != 0) {
    const int32_t end = Slot(LoopLocates[1]);
    // A crossing counts in both directions: with the end at 1600, 1598 to 1601 and 1601 to 1598
    // qualify, 1601 to 1603 does not. The LocatePending test prevents a second locate while the
    // first is under way.
    if ((OldTime < end) != (NewTime < end) && !ownJump && LocatePending != LoopLocates[0]) {
      LocatePending = LoopLocates[0];
      PlayPending = true;
      LocateWithPreroll(Slot(LoopLocates[0]));
    }
  }
}

// Belongs after LocateTo, which clears the stop times. With the section, a waiting time is held
// until SetTransportState sees the locate reached. The internal clock has reached it by the time
// LocateTo returns, so the stop time is made active directly.
void tTransportModule::SetAutomaticStopTime(int32_t Time, bool WaitForLocate) {
  if (WaitForLocate && !InternalTimecode) {
    PendingAutoStopTime = Time;
    AutomaticStopTime = -1;
  } else {
    AutomaticStopTime = Time;
    PendingAutoStopTime = -1;
  }
}

void InstallTransport() {
  // TransportModule is read at each call, so the hook may be installed before the module exists
  // and gives null until then.
  ModelAutomationHooks.TransportController = [](uint8_t Band, uint8_t Parameter) -> tController* {
    return TransportModule ? TransportModule->FindController(Band, Parameter) : nullptr;
  };
}

void CreateTransport() {
  if (TransportModule) return;
  auto* m = new tTransportModule();
  m->CreateControllers();
  m->ResendControllers();
}

void InternalTimecodeTick() {
  const uint32_t count = TickCount.load() + 1;
  const int32_t speed = InternalSpeed.load();
  const int rate = ClockFrameRate.load();
  int32_t step = speed;
  // A 10 ms tick gives 100 steps a second, right for 25 frames of 4 quarters. At 24 every 25th
  // tick adds nothing, 100 - 4 = 96; at 30 every 5th adds 2, 100 + 20 = 120. Winding speeds are
  // not adjusted.
  if (speed == 1) {
    if (rate == 24) step = count % 25 != 0 ? 1 : 0;
    else if (rate == 30) step = count % 5 == 0 ? 2 : 1;
  }
  const int32_t day = rate * kDayFrames;
  bool below = false;
  int32_t old = CurrentTimecode.load();
  int32_t next;
  do {
    // A failed exchange reloads old with the present time, so the step and both limits are worked
    // out again from it.
    next = old + step;
    below = next < 0;
    if (below) next = 0;
    else if (next >= day) next = 0;
    // A locate exchanged in meanwhile wins over this step.
  } while (!CurrentTimecode.compare_exchange_weak(old, next));
  // Rewinding at 0 comes here on each tick; the flag lets one request through until the GUI thread
  // takes it up.
  if (below && !ClockStopPosted.exchange(true)) PostToMain(kInternalClockStopMessage, 0, 0);
  SurfaceTimerProc();
}

void InternalClockFrameRateChanged() { ClockFrameRate = FrameRate; }

void InternalClockStopRequested() {
  ClockStopPosted = false;
  if (TransportModule && InternalTimecode) TransportModule->SetInternalTransportState(5);
}

bool HandleTimecodeMessage(const std::string& m) {
  auto data = [&](size_t i) { return i < m.size() ? uint8_t(m[i]) : uint8_t(0); };
  switch (data(0)) {
    case smTimecode:
      CurrentTimecode = TimecodeToCount(data(1), data(2), data(3), false, data(4));
      return true;
    case smFrameRate:
      if (const uint8_t choice = ChoiceOfFrameRateCode(data(1))) ReceivedFrameRate = choice;
      // Other codes leave the rate as it was; the main form shows it.
      return true;
    case smTransport:
      // Low byte first: 0x20 then 0x01 make 0x0120, stop with the locate reached. A shorter
      // message is consumed without effect, since zeros read for its missing bytes would pass for
      // cleared state bits.
      if (TransportModule && m.size() >= 3) TransportModule->SetTransportState(uint16_t(data(1) | data(2) << 8));
      return true;
    default:
      return false;
  }
}
