/*
 * Carries control values from input to output under the automation modes. An input only notes the
 * new value or mode and a change bit in its control and queues the control. ServiceRTControls
 * first lets the running ramps feed their steps in as inputs, then drains the queue through
 * ProcessInput, which applies a waiting mode change, works out the output from the mode, queues
 * the control as changed and may store an automation record. Queues, ramps and the flash list hold
 * plain control pointers, so a control has to be unlinked from them before it goes.
 */
#include "core/model/RTControl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/lib/Exceptions.h"
#include "core/lib/FiFo.h"
#include "core/lib/Globals.h"
#include "core/lib/ISAserial.h"
#include "core/lib/Log.h"
#include "core/lib/Utils.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/TallyObject.h"
#include "platform/sys/Messages.h"

namespace {

constexpr uint8_t kOverloadInput = 129;
constexpr uint8_t kOverloadChanged = 130;
constexpr uint8_t kOverloadAutomation = 131;

// The automation records carry a 64-bit control reference, so an element is
// 32 bytes; the queue still holds as many records as 262144 bytes of
// 16-byte records on a 32-bit build would.
constexpr int32_t kAutomationRecordSize = 32;
// 262144 / 16 gives 16384 records, which at 32 bytes each makes 524288 bytes.
constexpr int32_t kAutomationQueueBytes = 262144 / 16 * kAutomationRecordSize;
// StoreDBOutput copies a whole record into an element of this size; a larger record would overrun
// it.
static_assert(sizeof(tAutomationRecord) <= kAutomationRecordSize);

std::vector<tRTControl*>& FlashList() {
  static std::vector<tRTControl*> l = [] {
    std::vector<tRTControl*> v;
    v.reserve(256);
    return v;
  }();
  return l;
}

// Controls that found the input queue full. InputPending is set while a control waits here, which
// keeps it from being listed twice.
std::vector<tRTControl*>& Pending() {
  static std::vector<tRTControl*> p;
  return p;
}

uint32_t Ticks() { return TickCount.load(std::memory_order_relaxed); }

// A hook that is not set counts as false: clock stopped, running forward, writing disabled.
bool AutomationRunning() { return ModelAutomationHooks.Running && ModelAutomationHooks.Running(); }
bool TransportReversing() { return ModelAutomationHooks.Reversing && ModelAutomationHooks.Reversing(); }
bool AutomationWriteEnabled() { return ModelAutomationHooks.WriteEnabled && ModelAutomationHooks.WriteEnabled(); }
// Crossfade times are divided by this rate, so a missing hook or a rate of zero or less gives 25.
int FrameRate() {
  const int r = ModelAutomationHooks.FrameRate ? ModelAutomationHooks.FrameRate() : 25;
  return r > 0 ? r : 25;
}

uint32_t FloatBitsOf(float v) {
  uint32_t b;
  std::memcpy(&b, &v, 4);
  return b;
}

// Round half to even, as the stored ramps were timed.
int32_t RoundInt(double v) { return int32_t(std::nearbyint(v)); }

}  // namespace

// Each row is indexed by the control's current mode. ApplyAutomationOptions rewrites
// AfterRec[amPlay] and AfterPlay[amNulling], so these two entries hold their starting values only
// until it first runs.
tAutoModeTables AutoModeTables = {
    {0, 4, 3, 5, 1, 4, 5},  // after the rec key
    {0, 2, 1, 2, 2, 6, 3},  // after the play key
    {0, 0, 0, 3, 1, 1, 1},  // rec key display
    {0, 0, 1, 1, 0, 1, 3},  // play key display
};

tAutoNulls AutoNulls;
tAutomationSwitches AutomationSwitches;
// As the automation module's mode tables start: nulling ends in trim.
uint8_t DefaultEndNullingMode = amTrim;

int32_t CurrentAutomationTime() {
  return ModelAutomationHooks.CurrentTime ? ModelAutomationHooks.CurrentTime() : 0;
}

// Relative trim without touch record ends nulling in trim; the other combinations end it in play.
// Controls copy DefaultEndNullingMode when they are constructed, so existing ones keep their own
// end mode until they next change to play or trim.
void ApplyAutomationOptions(const tAutomationSwitches& Options) {
  AutomationSwitches = Options;
  if (Options.RelativeTrim) {
    AutoModeTables.AfterRec[amPlay] = amTrim;
    DefaultEndNullingMode = Options.TouchRecord ? amPlay : amTrim;
  } else {
    AutoModeTables.AfterRec[amPlay] = amUpdate;
    DefaultEndNullingMode = amPlay;
  }
  AutoModeTables.AfterPlay[amNulling] = DefaultEndNullingMode;
}

void SuspendTimerMessages(bool On) { TimerMessagesSuspended.store(On); }
bool TimerMessagesAreSuspended() { return TimerMessagesSuspended.load(); }

// ---------------------------------------------------------------------------
// Queues

tPointerFiFo& InputQueue() {
  static tPointerFiFo q(131072);
  return q;
}
tPointerFiFo& FaderQueue() {
  static tPointerFiFo q(1024);
  return q;
}
tPointerFiFo& ChangedQueue() {
  static tPointerFiFo q(65536);
  return q;
}
tFiFo& AutomationRecordQueue() {
  static tFiFo q(kAutomationRecordSize, kAutomationQueueBytes);
  return q;
}
const std::vector<tRTControl*>& FlashControlsList() { return FlashList(); }
const std::vector<tRTControl*>& PendingInputs() { return Pending(); }

void RemoveFromFlashList(tRTControl* Control) {
  auto& l = FlashList();
  l.erase(std::remove(l.begin(), l.end(), Control), l.end());
}

// Alternates between draining the queue and refilling it from the waiting controls until both are
// empty. ProcessInput may queue a control again, for instance to end nulling, and that input is
// handled in the same call.
void ProcessQueuedInputs() {
  tPointerFiFo& q = InputQueue();
  for (;;) {
    tRTControl* c = nullptr;
    while (q.Retrieve(c)) c->ProcessInput();
    // Inputs that found the queue full go in now that it has room; their
    // values must still reach the engine.
    auto& p = Pending();
    if (p.empty()) break;
    size_t moved = 0;
    while (moved < p.size() && q.Store(p[moved])) {
      // Cleared as the control leaves the waiting list, so that a later overflow can list it
      // again.
      p[moved]->InputPending = false;
      ++moved;
    }
    p.erase(p.begin(), p.begin() + long(moved));
    if (moved == 0) break;  // cannot happen with an empty queue; no spinning
  }
}

void ServiceRTControls() {
  // Ramps go first so that the inputs they produce are processed in this same pass.
  AutoNulls.Play();
  ProcessQueuedInputs();
}

void ClearRTControlQueues() {
  InputQueue().Clear();
  FaderQueue().Clear();
  ChangedQueue().Clear();
  AutomationRecordQueue().Clear();
  // The flags must be reset along with the list: a control still marked as pending would not be
  // listed at the next overflow, and its input would be lost.
  for (auto* c : Pending()) c->InputPending = false;
  Pending().clear();
  FlashList().clear();
}

// ---------------------------------------------------------------------------
// Tallies

void tTallyList::AddObject(tTallyObject* Object) {
  tTally t;
  t.Kind = 0;
  t.Object = Object;
  // The vector is made at the first tally, so a control without tallies carries no vector.
  if (!Items) Items = std::make_unique<std::vector<tTally>>();
  Items->push_back(t);
}

void tTallyList::AddHardware(uint8_t Port, uint8_t Type, uint8_t Element) {
  tTally t;
  t.Kind = 1;
  t.Element = Element;
  t.ElementType = Type;
  t.Port = Port;
  if (!Items) Items = std::make_unique<std::vector<tTally>>();
  Items->push_back(t);
}

void tTallyList::RemoveObject(tTallyObject* Object) {
  if (!Items) return;
  // Only the first match is removed, and adding does not check for duplicates: an object added
  // twice must be removed twice.
  auto it = std::find_if(Items->begin(), Items->end(),
                         [Object](const tTally& t) { return t.Kind == 0 && t.Object == Object; });
  if (it != Items->end()) Items->erase(it);
}

void tTallyList::RemoveHardware(uint8_t Port, uint8_t Type, uint8_t Element) {
  if (!Items) return;
  auto it = std::find_if(Items->begin(), Items->end(), [&](const tTally& t) {
    return t.Kind == 1 && t.Port == Port && t.ElementType == Type && t.Element == Element;
  });
  if (it != Items->end()) Items->erase(it);
}

bool tTallyList::HasHardwareType(uint8_t Type) const {
  if (!Items) return false;
  return std::any_of(Items->begin(), Items->end(), [Type](const tTally& t) { return t.Kind == 1 && t.ElementType == Type; });
}

void tTallyList::IndexError(int i) {
  std::string text = "List index out of bounds (";
  text += std::to_string(i);
  text += ") [tTallyList]";
  throw EListError(text);
}

// ---------------------------------------------------------------------------
// tRTControl

tRTControl::tRTControl(tControllerLibrary* aLib) : Lib(aLib) {
  float def = 0;
  uint8_t autoFlags = 0;
  if (Lib) {
    // The first control built on a library fetches the response table; later controls of that
    // library find it already there.
    if (Lib->ResponseSeed && !Lib->ResponseLUT)
      Lib->ResponseLUT = ResponseLUTManager.GetResponseLUT(*Lib->ResponseSeed);
    def = Lib->DefaultValue;
    autoFlags = Lib->AutoFlags;
  }
  // All values start equal, so an input that merely repeats the default is dropped as no change.
  Value = NextValue = DBValue = NextDBValue = PrevOutputValue = OutputValue = def;
  NullPoint = def;
  // Flag 0x01 is final: ChangeMode returns at once for a control in amNotAutomated.
  AutoMode = NextAutoMode = (autoFlags & 0x01) ? amNotAutomated : amOff;
  TouchedAutoMode = amOff;
  EndNullingMode = DefaultEndNullingMode;
  if (autoFlags & 0x20) States |= stRelTrim;
  if (autoFlags & 0x40) States |= stNullLeavingUpdate;
  if (RelTrim()) NullPoint = -10;
}

// While set on a thread, destructors there skip all unlinking. That holds only for controls which
// no ramp, list, queue or tally still refers to.
thread_local bool tRTControl::FreeingUnlisted = false;

tRTControl::~tRTControl() {
  if (FreeingUnlisted) return;
  if (AutoNullRec) AutoNulls.FreeItem(AutoNullRec);
  if (FlashLevel) RemoveFromFlashList(this);
  // Looked up once: a console frees its controllers by the million.
  static tPointerFiFo* const queues[] = {&InputQueue(), &FaderQueue(), &ChangedQueue()};
  for (tPointerFiFo* q : queues) q->FilterOut(this);
  if (InputPending) {
    auto& p = Pending();
    p.erase(std::remove(p.begin(), p.end(), this), p.end());
  }
  for (int i = 0; i < Tallys.Count(); ++i)
    if (Tallys[i].Kind == 0 && Tallys[i].Object) Tallys[i].Object->ClearTag();
}

void tRTControl::StoreInput() {
  // The time is taken when the input arrives, not when it is processed, so the automation record
  // carries the moment of the move. A second input before processing replaces it.
  InputTime = CurrentAutomationTime();
  if (InputQueue().Store(this)) return;
  PostOverload(kOverloadInput, int(ID.ID32()));
  // The input itself must not be lost: the control waits for room.
  if (!InputPending) {
    InputPending = true;
    Pending().push_back(this);
  }
}

// Only requests the mode; ChangeMode runs later from ProcessInput. Of two requests made before
// that, the last one wins.
void tRTControl::ModeInput(uint8_t NewMode) {
  NextAutoMode = NewMode;
  Changes |= chMode;
  StoreInput();
}

static bool DiffersOrNaN(float a, float b) { return std::isnan(a) || std::isnan(b) || a != b; }

// Compares with NextValue, the latest request, rather than with the processed Value. If Value is 0
// and a 5 is waiting, a new 0 still counts and replaces the 5.
void tRTControl::SurfaceInput(int32_t, float aValue) {
  if (!DiffersOrNaN(aValue, NextValue)) return;
  NextValue = aValue;
  Changes |= chValue;
  StoreInput();
}

void tRTControl::NonSurfaceInput(int32_t, float aValue) {
  if (!DiffersOrNaN(aValue, NextValue)) return;
  NextValue = aValue;
  Changes |= chValue;
  StoreInput();
}

// Skips the queue and processes in the caller, with the caller's time. A value equal to the
// current output only updates NextValue.
void tRTControl::DirectInput(int32_t Time, float aValue) {
  NextValue = aValue;
  if (aValue != OutputValue) {
    Changes |= chValue;
    InputTime = Time;
    ProcessInput();
  }
}

void tRTControl::DBInput(int32_t, uint32_t RawValue) {
  // RawValue holds the bits of a float, not a number to convert: 0x3F800000 arrives as 1.0.
  std::memcpy(&NextDBValue, &RawValue, 4);
  Changes |= chAutoValue;
  StoreInput();
}

void tRTControl::TraceInput() const {
  char bits[17];
  // The highest bit comes first: character 0 shows bit 15 and character 15 shows bit 0.
  for (int i = 0; i < 16; ++i) bits[i] = (Changes >> (15 - i)) & 1 ? '1' : '0';
  bits[16] = 0;
  char buf[400];
  std::snprintf(buf, sizeof buf, "RT in: ID=%u %.8x  \"%s\"  Value=%.8x (%.4f)   Touch=%u Changes=%s",
                unsigned(ID.Group), unsigned(ID.ID32()), Lib ? Lib->Name.c_str() : "",
                unsigned(FloatBitsOf(NextValue)), double(NextValue), unsigned(Touched() ? 1 : 0),
                bits);
  SendLogText(buf);
}

void tRTControl::ProcessInput() {
  if (Logging.RTTrace.load(std::memory_order_relaxed)) TraceInput();
  // The mode change comes before the values because it picks the case used below and may itself
  // set NextValue, NextDBValue and change bits. If no bits are left afterwards, there is nothing
  // to output.
  if (Changes & chMode) {
    ChangeMode(NextAutoMode);
    Changes &= uint16_t(~chMode);
  }
  if (Changes == 0) return;
  Value = NextValue;
  PrevOutputValue = OutputValue;
  // A new automation value alone does not count as changed, so in record it neither moves the
  // output nor writes a record.
  const bool changed = Changes & (chValue | chDriven | chGangCopy);
  switch (AutoMode) {
    // The automation value overrides the input. NextValue follows too, so the next input is
    // compared with what is really being output.
    case amPlay:
      DBValue = NextDBValue;
      OutputValue = Value = NextValue = DBValue;
      break;
    case amTrim:
      DBValue = NextDBValue;
      OutputValue = DBValue;
      // Under relative trim Value keeps the control's own trim position instead of following the
      // automation.
      if (!(AutomationSwitches.RelativeTrim && RelTrim())) Value = DBValue;
      break;
    case amRecord:
      DBValue = Value;
      if (changed) OutputValue = Value;
      break;
    case amNotAutomated:
    case amOff:
      DBValue = NextDBValue;
      // The automation value is remembered but must not move the output. The test is for equality,
      // so any further change bit still leads to an output.
      if (Changes == chAutoValue) {
        Changes = 0;
        return;
      }
      OutputValue = Value;
      break;
    default:  // update, nulling
      DBValue = NextDBValue;
      OutputValue = Value;
      break;
  }
  ProcessOutput();
  StoreTallyOutput(false);
  if (AutoMode > amRecord || (AutoMode == amRecord && changed))
    StoreDBOutput(InputTime, rkValue, OutputValue);
  // Nulling ends when the output meets the automation value or has crossed it since the last pass.
  // With DBValue 0 and the output going from -5 to 1, 0 >= -5 is true and 0 >= 1 is false, so it
  // has crossed.
  if (AutoMode == amNulling &&
      (DBValue == OutputValue || (DBValue >= PrevOutputValue) != (DBValue >= OutputValue)))
    ModeInput(EndNullingMode);
}

void tRTControl::ChangeMode(uint8_t NewMode) {
  const uint8_t old = AutoMode;
  if (old == amNotAutomated) return;
  if (NewMode == amNulling) {
    // Nulling is a way out of the writing modes only; from a mode below amRecord the request is
    // ignored.
    if (old < amRecord) return;
    // With nothing to glide back to, or when leaving update without stNullLeavingUpdate, nulling
    // is skipped and its end mode is entered directly.
    if ((old == amUpdate && !(States & stNullLeavingUpdate)) || DBValue == OutputValue)
      NewMode = EndNullingMode;
  }
  const bool relTrim = AutomationSwitches.RelativeTrim && RelTrim();
  if (NewMode != amNulling && AutoNullRec) AutoNulls.FreeItem(AutoNullRec);
  if (NewMode == amOff || NewMode == amRecord) {
    if (old == amTrim || old == amUpdate || old == amNulling) {
      // The current output becomes the input, so the change of mode causes no jump.
      NextValue = OutputValue;
      Changes |= chAutoValue;
    } else if (NewMode == amRecord) {
      // Without a waiting input the current output is put in as one, so that ProcessInput writes a
      // first value record on entering record.
      if (!(Changes & chValue)) {
        NextValue = OutputValue;
        Changes |= chValue;
      }
      if (old == amOff) NextDBValue = OutputValue;
    }
  }
  if (NewMode == amPlay || NewMode == amTrim) {
    Changes |= chAutoValue;
    // Remembered so that the next nulling returns the control to the mode it last played in.
    EndNullingMode = NewMode;
    if (relTrim) {
      if (!Touched()) NullPoint = -10;
      if (NewMode == amTrim) NextValue = NullPoint;
    }
    if (old >= amRecord) {
      // The value the control leaves writing with also becomes its next automation value, so the
      // output stays there until the automation sends another.
      NextDBValue = ((old == amUpdate || old == amNulling) && relTrim) ? OutputValue : Value;
      StoreDBOutput(InputTime, old == amNulling ? rkValue : rkLeaveRecord, NextDBValue);
    }
  }
  if (NewMode == amNulling) {
    if ((AutomationSwitches.AutoNullEnabled ||
         (AutomationSwitches.AutoNullOnRelease && TouchedAutoMode == amNulling)) &&
        !AutoNullRec) {
      const int32_t now = CurrentAutomationTime();
      int32_t t1 = now, t2 = now;
      // Equal times tell Generate_AutoNull that the clock stands still. Otherwise the ramp spans
      // AutoNullTime in the direction of travel.
      if (AutomationRunning())
        t2 = TransportReversing() ? t1 - AutomationSwitches.AutoNullTime : t1 + AutomationSwitches.AutoNullTime;
      AutoNulls.Generate_AutoNull(this, t1, t2);
    }
  }
  PrevAutoMode = old;
  AutoMode = NewMode;
  // New mode in the low byte, old mode above it: a change from 2 to 3 is stored as 3 + 2 * 256 =
  // 515, which a float holds exactly.
  StoreDBOutput(InputTime, rkMode, float(NewMode + old * 256));
}

void tRTControl::StoreTallyOutput(bool LocalOnly) {
  Changes |= chValue;
  if (LocalOnly) Changes |= chLocalOnly;
  QueueChanged();
}

void tRTControl::StoreDBOutput(int32_t Time, uint8_t Kind, float aValue) {
  const bool reversing = TransportReversing();
  // Mode records pass even when writing is disabled or the transport is reversing; the other kinds
  // do not.
  if (Kind != rkMode) {
    if (!AutomationWriteEnabled()) return;
    if (reversing && !AutomationSwitches.ReverseRecording) return;
  }
  unsigned char element[kAutomationRecordSize] = {};
  tAutomationRecord r;
  r.Timecode = Time;
  r.EventData.Controller = this;
  // One bit for each kind: kind 2 sets 4. The reversing flag is added on top.
  r.EventData.Flags = uint8_t((1u << Kind) | (reversing ? kRecordReversing : 0));
  r.EventData.Value = aValue;
  std::memcpy(element, &r, sizeof r);
  if (!AutomationRecordQueue().Store(element)) PostOverload(kOverloadAutomation, int(ID.ID32()));
}

// Sets the output without ProcessInput, so no mode rule applies and no automation record is
// written. Without UpdateInput, later inputs are still compared with the old NextValue.
void tRTControl::SetOutputValue(bool UpdateInput, bool LocalOnly, float aValue) {
  Value = OutputValue = aValue;
  if (UpdateInput) NextValue = aValue;
  StoreTallyOutput(LocalOnly);
  Changes &= uint16_t(~chExternal);
}

int tRTControl::ResponseLUTIndex(float aValue) const {
  if (!Lib || !Lib->ResponseLUT) return 0;
  return FindLUTIndex(Lib->ResponseLUT->data(), 255, aValue);
}

void tRTControl::SwitchAutoSafe(bool On) {
  if (On)
    States |= stAutoSafe;
  else
    States &= uint8_t(~stAutoSafe);
}

void tRTControl::SetFlashLevel(uint8_t Level) {
  FlashLevel = Level;
  if (Level) {
    auto& l = FlashList();
    if (std::find(l.begin(), l.end(), this) == l.end()) l.push_back(this);
  }
}

void tRTControl::QueueChanged() {
  if (Tallys.HasHardwareType(kTallyMotorFader) && !FaderQueue().Store(this))
    sys::SendMessage(MainWindowHandle.load(), sys::UM_OVERLOAD, kOverloadChanged, sys::LPARAM(ID.ID32()));
  tPointerFiFo& q = ChangedQueue();
  while (!q.Store(this)) {
    // The handler services eight changed controls; without a main window,
    // or when servicing frees nothing, the display entry is dropped rather
    // than the GUI thread hanging here.
    const int32_t before = q.Count();
    const sys::HWND wnd = MainWindowHandle.load();
    if (!sys::IsWindow(wnd)) return;
    sys::SendMessage(wnd, sys::UM_OVERLOAD, kOverloadChanged, sys::LPARAM(ID.ID32()));
    // SendMessage returns only after the handler has run, so a count that has not fallen means
    // that trying again would not help.
    if (q.Count() >= before) return;
  }
}

// ---------------------------------------------------------------------------
// Ramps

tAutoNullRec* tAutoNulls::Generated(tRTControl* Control, int lev1, int xsteps, int lev2) {
  auto* r = new (std::nothrow) tAutoNullRec;
  if (!r) return nullptr;
  lev1 = std::clamp(lev1, 0, 255);
  lev2 = std::clamp(lev2, 0, 255);
  r->Control = Control;
  int i = 0;
  r->Steps[0] = {0, uint8_t(lev1)};
  int level = lev1, lastX = 0;
  const int dl = lev2 - lev1;
  for (int x = 1; x <= xsteps; ++x) {
    // The line from (1, lev1) to (xsteps, lev2), each level taken when the
    // line has fully reached it, so that the last level falls on xsteps and
    // the ramp lasts its whole length.
    const int l = xsteps == 1 ? lev2 : lev1 + dl * (x - 1) / (xsteps - 1);
    if (l != level && i < 255) {
      r->Steps[i].Count = uint16_t(x - lastX);
      ++i;
      r->Steps[i] = {0, uint8_t(l)};
      level = l;
      lastX = x;
    }
  }
  // The target is stored twice because Play and CancelCrossfade may read the entry at nSteps + 1
  // once the ramp has run out.
  r->Steps[i] = {0, uint8_t(lev2)};
  r->Steps[i + 1] = {0, uint8_t(lev2)};
  r->nSteps = uint16_t(i);
  r->iStep = 0;
  Add(r);
  Control->AutoNullRec = r;
  return r;
}

void tAutoNulls::Generate_CrossFade(tRTControl* Control, int32_t WaitTime, float aValue2, int32_t FadeTime) {
  if (!Control || !Control->Lib || !Control->Lib->ResponseLUT) return;
  if (Control->AutoNullRec) FreeItem(Control->AutoNullRec);
  const int rate = FrameRate();
  // Converts to 10 ms ticks, then to steps of 4 ticks. A FadeTime of 100 gives 25 steps at rate
  // 25; at rate 30 it becomes 83 ticks and so 20 steps.
  const int xsteps = RoundInt(double(std::max(FadeTime, 4)) * 25 / rate) / 4;
  tAutoNullRec* r = Generated(Control, Control->ResponseLUTIndex(Control->Value), xsteps,
                              Control->ResponseLUTIndex(aValue2));
  if (!r) return;
  // The first level is where the control already stands, so the first event is the end of that
  // level, counted from after the wait.
  r->NextStepTime = RoundInt(double(WaitTime) * 25 / rate) + int32_t(Ticks()) + r->Steps[0].Count * 4;
  r->CrossFading = true;
}

void tAutoNulls::Generate_AutoNull(tRTControl* Control, int32_t t1, int32_t t2) {
  if (!Control || !Control->Lib || !Control->Lib->ResponseLUT) return;
  if (Control->AutoNullRec) FreeItem(Control->AutoNullRec);
  const int lev1 = Control->ResponseLUTIndex(Control->Value);
  // Under relative trim the ramp returns to the null point, otherwise to the automation value.
  // With the clock running, the recorded value from the hook takes precedence over both.
  float target = (AutomationSwitches.RelativeTrim && Control->RelTrim()) ? Control->NullPoint : Control->DBValue;
  float recorded;
  if (t1 != t2 && ModelAutomationHooks.RecordedValue && ModelAutomationHooks.RecordedValue(Control, t1, t2, recorded))
    target = recorded;
  const int xsteps = t1 == t2 ? AutomationSwitches.AutoNullTime / 4 : std::abs(t2 - t1) / 4;
  tAutoNullRec* r = Generated(Control, lev1, xsteps, Control->ResponseLUTIndex(target));
  if (!r) return;
  // With the clock stopped the ramp steps on the 10 ms tick count, so its
  // start is taken from the tick count as a crossfade's is.
  r->NextStepTime = t1 == t2 ? int32_t(Ticks()) + r->Steps[0].Count * 4 : t1;
}

// Ramps of nulling controls follow the automation clock while it runs; crossfades on other
// controls, and ramps with the clock stopped, follow the tick count. Finished ramps are freed only
// after the pass.
void tAutoNulls::Play() {
  if (FList.empty()) return;
  const bool running = AutomationRunning();
  const bool reverse = TransportReversing();
  const int32_t now = CurrentAutomationTime();
  const int32_t tick = int32_t(Ticks());
  // Feeding inputs never touches this list; a copy keeps the pass safe
  // anyway should a control's processing free a ramp.
  const std::vector<void*> pass = FList;
  for (void* item : pass) {
    if (IndexOf(item) < 0) continue;
    auto* r = static_cast<tAutoNullRec*>(item);
    tRTControl* c = r->Control;
    const tResponseLUT& T = *c->Lib->ResponseLUT;
    if (!running || c->AutoMode != amNulling) {
      if (tick - r->NextStepTime < 0) continue;
      // After a late call this skips over all the steps already due, and only the level reached is
      // sent.
      do {
        ++r->iStep;
        if (r->iStep <= r->nSteps) r->NextStepTime += r->Steps[r->iStep].Count * 4;
      } while (r->iStep <= r->nSteps && tick - r->NextStepTime >= 0);
      c->Changes &= uint16_t(~chLocalOnly);
      // After the last step iStep is nSteps + 1, which is the second copy of the target.
      c->NonSurfaceInput(now, T[r->Steps[r->iStep].Level]);
      if (r->CrossFading) c->Changes |= chRecall;
    } else {
      // In reverse both the comparison and the step direction turn round. Counts 3, 2 and 0
      // started at 1000 send their levels at 1000, 1012 and 1020; the zero count makes the last
      // level end the ramp at once.
      while (r->iStep <= r->nSteps && (reverse ? now <= r->NextStepTime : now >= r->NextStepTime)) {
        c->NonSurfaceInput(r->NextStepTime, T[r->Steps[r->iStep].Level]);
        const int32_t d = r->Steps[r->iStep].Count * 4;
        r->NextStepTime += reverse ? -d : d;
        ++r->iStep;
      }
    }
  }
  // Collected first, because FreeItem takes entries out of FList and would upset a loop over it.
  std::vector<tAutoNullRec*> finished;
  for (void* item : FList)
    if (auto* r = static_cast<tAutoNullRec*>(item); r->iStep > r->nSteps) finished.push_back(r);
  for (tAutoNullRec* r : finished) {
    tRTControl* c = r->Control;
    if (c->AutoMode == amNulling) {
      c->ModeInput(c->EndNullingMode);
      // ChangeMode runs before ProcessInput takes over NextValue and may store Value as the value
      // left behind. Setting it here makes that the ramp's target rather than the step before it.
      c->Value = (*c->Lib->ResponseLUT)[r->Steps[r->nSteps].Level];
    }
    FreeItem(r);
  }
}

// Stops each crossfade at the level of its current step instead of jumping to its target. Nulling
// ramps go on.
void tAutoNulls::CancelCrossfade() {
  std::vector<tAutoNullRec*> fades;
  for (void* item : FList)
    if (auto* r = static_cast<tAutoNullRec*>(item); r->CrossFading) fades.push_back(r);
  for (tAutoNullRec* r : fades) {
    tRTControl* c = r->Control;
    const int step = std::min<int>(r->iStep, r->nSteps + 1);
    c->NonSurfaceInput(CurrentAutomationTime(), (*c->Lib->ResponseLUT)[r->Steps[step].Level]);
    c->Changes |= chRecall;
    FreeItem(r);
  }
}

void tAutoNulls::FreeItem(void* Item) {
  auto* rec = static_cast<tAutoNullRec*>(Item);
  if (!rec) return;
  Remove(rec);
  // The control's link is cleared only if it still points at this ramp, so a newer one is not cut
  // off.
  if (rec->Control && rec->Control->AutoNullRec == rec) rec->Control->AutoNullRec = nullptr;
  delete rec;
}
