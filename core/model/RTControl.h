// The real-time state of one control between its inputs (surface, screens,
// snapshots, automation playback, network) and its output (engine, surface
// tallies, screens). Inputs note the value and queue the control; once per
// tick the queued controls are processed in order, the automation mode
// decides the output, the owner sends it on (ProcessOutput) and the control
// is queued again for the displays.
//
// Everything here runs on the GUI thread; only the queues may be filled
// from other threads, through their own locks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/lib/KXList.h"
#include "core/model/ControlID.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/ModelHooks.h"

class tFiFo;
class tPointerFiFo;
class tTallyObject;
class tRTControl;

// Change flags (the Changes set).
enum : uint16_t {
  chValue = 1u << 0,          // value changed: input pending, output to show
  chAutoValue = 1u << 1,      // automation value changed
  chMode = 1u << 2,           // mode change pending
  chExternal = 1u << 3,       // came from external control (OSC)
  chDriven = 1u << 4,         // driven by another control (group, multi, link)
  chBindingEcho = 1u << 5,    // a screen control is being bound: its value change is no move
  chPeer = 1u << 8,           // from a network peer or recovery
  chRecall = 1u << 9,         // from a cue recall or a crossfade step
  chGangCopy = 1u << 10,      // a gang member's copy
  chLocalOnly = 1u << 11,     // not passed on to the network and remote screens
  chFromEngine = 1u << 12,    // the rack reported it through the engine
  chMultiCopy = 1u << 13,     // a copy for a multi's fader or a further buss leg
  chUpdateCues = 1u << 14,    // also updates the selected cues
  chNotGanged = 1u << 15,
};

// States bits.
enum : uint8_t {
  stTouched = 1u << 0,
  stAutoSafe = 1u << 1,
  stRelTrim = 1u << 2,
  stNullLeavingUpdate = 1u << 3,
};

// Automation modes.
enum : uint8_t {
  amNotAutomated = 0,
  amOff = 1,
  amPlay = 2,
  amTrim = 3,
  amRecord = 4,
  amUpdate = 5,
  amNulling = 6,
};

// The record and play key states that each mode stands for (0 off, 1 on,
// 3 flashing), and the mode each key leads to; index = mode 1 to 6. The
// automation module drives its keys from these; ApplyAutomationOptions
// changes two entries.
struct tAutoModeTables {
  uint8_t AfterRec[7];
  uint8_t AfterPlay[7];
  uint8_t RecDisplay[7];
  uint8_t PlayDisplay[7];
};
extern tAutoModeTables AutoModeTables;

// Where a control is shown: a screen object, or a surface element.
struct tTally {
  uint8_t Kind = 0;  // 0 screen object, 1 surface element
  tTallyObject* Object = nullptr;
  uint8_t Element = 0;
  uint8_t ElementType = 0;  // 0 meter, 50 motor fader, 53 switch, 54 LCD element
  uint8_t Port = 0;
};

constexpr uint8_t kTallyMotorFader = 50;

// Where one control is shown, in the order the places were added. Tallies
// are never stored. Most of a large console's controllers never get one,
// and controllers are made by the million: the list holds one pointer until
// its first entry, so that an empty list costs a console build nothing but
// that pointer.
class tTallyList {
public:
  int Count() const { return Items ? static_cast<int>(Items->size()) : 0; }
  void AddObject(tTallyObject* Object);
  void AddHardware(uint8_t Port, uint8_t Type, uint8_t Element);
  // Remove the first matching entry.
  void RemoveObject(tTallyObject* Object);
  void RemoveHardware(uint8_t Port, uint8_t Type, uint8_t Element);
  bool HasHardwareType(uint8_t Type) const;
  // Raises EListError when the index is out of range. The reference holds
  // until the list next changes.
  const tTally& operator[](int i) const {
    if (i < 0 || i >= Count()) IndexError(i);
    return (*Items)[static_cast<size_t>(i)];
  }

private:
  [[noreturn]] static void IndexError(int i);
  std::unique_ptr<std::vector<tTally>> Items;
};

// One running ramp: run-length steps of (count of 4-tick slices, level),
// the level an index into the control's response table. Counts are 16-bit
// so that a long fade over a few levels cannot wrap.
struct tAutoNullStep {
  uint16_t Count;
  uint8_t Level;
};
struct tAutoNullRec {
  tRTControl* Control = nullptr;
  int32_t NextStepTime = 0;
  bool CrossFading = false;
  uint8_t filler = 0;
  uint16_t nSteps = 0;
  uint16_t iStep = 0;
  tAutoNullStep Steps[257] = {};
};

class tAutoNulls : public tKXObjectList<tAutoNullRec> {
public:
  tAutoNulls() : tKXObjectList<tAutoNullRec>(16, "AutoNulls") {}
  ~tAutoNulls() override { Clear(); }
  void* LoadItem(tKXStream&) override { return nullptr; }
  void StoreItem(tKXStream&, void*) override {}
  void Generate_AutoNull(tRTControl* Control, int32_t t1, int32_t t2);
  void Generate_CrossFade(tRTControl* Control, int32_t WaitTime, float aValue2, int32_t FadeTime);
  tAutoNullRec* Generated(tRTControl* Control, int lev1, int xsteps, int lev2);
  void Play();
  void CancelCrossfade();
  // Frees the ramp and clears its control's reference to it.
  void FreeItem(void* Rec) override;
  tAutoNullRec* operator[](int i) const { return Item(i); }
};
extern tAutoNulls AutoNulls;

// An automation event's data, and the record that the automation record
// queue carries: the automation time, then the event data.
struct tEventData {
  tRTControl* Controller = nullptr;
  uint8_t Filler = 0;
  uint8_t Flags = 0;  // bit k: record kind k; bit 5 transport reversing
  float Value = 0;
};
struct tAutomationRecord {
  int32_t Timecode = 0;
  tEventData EventData;
};
// Record kinds.
enum : uint8_t { rkValue = 0, rkMode = 2, rkLeaveRecord = 3, rkOverwrite = 6 };
constexpr uint8_t kRecordReversing = 1u << 5;

// The automation option switches.
struct tAutomationSwitches {
  bool AutoNullEnabled = false;
  int32_t AutoNullTime = 300;
  bool RelativeTrim = false;
  bool TouchRecord = false;
  bool AutoNullOnRelease = false;
  bool ReverseRecording = false;
};
extern tAutomationSwitches AutomationSwitches;
extern uint8_t DefaultEndNullingMode;
void ApplyAutomationOptions(const tAutomationSwitches& Options);

class tRTControl {
public:
  explicit tRTControl(tControllerLibrary* aLib);
  virtual ~tRTControl();
  tRTControl(const tRTControl&) = delete;
  tRTControl& operator=(const tRTControl&) = delete;

  // Virtual operations, in slot order.
  virtual void StoreInput();
  virtual void ModeInput(uint8_t NewMode);
  virtual void SurfaceInput(int32_t Time, float aValue);
  virtual void NonSurfaceInput(int32_t Time, float aValue);
  virtual void DirectInput(int32_t Time, float aValue);
  virtual void DBInput(int32_t Time, uint32_t RawValue);
  virtual void ProcessInput();
  virtual void ChangeMode(uint8_t NewMode);
  virtual void ProcessOutput() {}
  virtual void StoreTallyOutput(bool LocalOnly);
  virtual void StoreDBOutput(int32_t Time, uint8_t Kind, float aValue);
  virtual void SetOutputValue(bool UpdateInput, bool LocalOnly, float aValue);

  int ResponseLUTIndex(float aValue) const;
  bool Touched() const { return States & stTouched; }
  bool AutoSafe() const { return States & stAutoSafe; }
  bool RelTrim() const { return States & stRelTrim; }
  void SwitchAutoSafe(bool On);
  void SetFlashLevel(uint8_t Level);
  void SetFlashing(bool On) { SetFlashLevel(On ? 16 : 0); }
  void QueueChanged();
  // Whether a list of the unit holds the control: the flash list, the
  // auto-null records, the pending inputs, or a screen or surface element
  // showing it.
  bool Listed() const { return FlashLevel || AutoNullRec || InputPending || Tallys.Count() > 0; }

  tControlID ID;
  tControllerLibrary* Lib;
  int16_t AutoChannel = -1;
  int16_t EventIndex = -1;
  uint8_t States = 0;
  uint16_t Changes = 0;
  tTallyList Tallys;
  float Value = 0;
  float NextValue = 0;
  float DBValue = 0;
  float NextDBValue = 0;
  float PrevOutputValue = 0;
  float OutputValue = 0;
  uint8_t AutoMode = amOff;
  uint8_t NextAutoMode = amOff;
  uint8_t PrevAutoMode = 0;
  uint8_t EndNullingMode = 0;
  uint8_t TouchedAutoMode = amOff;
  uint8_t DisplayStyle = 0;
  uint8_t FlashLevel = 0;
  float NullPoint = -10;
  int32_t InputTime = 0;
  tAutoNullRec* AutoNullRec = nullptr;

  // Waiting on the pending list for room in the input queue.
  bool InputPending = false;

protected:
  // Set on a thread while it frees a control that no list holds
  // (tController::FreeUnlisted): its destructor then leaves the unit's
  // queues alone, which other threads freeing controls read side by side.
  static thread_local bool FreeingUnlisted;

private:
  void TraceInput() const;
};

// The queues of the unit.
tPointerFiFo& InputQueue();    // 131072 entries
tPointerFiFo& FaderQueue();    // 1024
tPointerFiFo& ChangedQueue();  // 65536
tFiFo& AutomationRecordQueue();
const std::vector<tRTControl*>& FlashControlsList();
void RemoveFromFlashList(tRTControl* Control);
// Controls whose input found the input queue full, in order.
const std::vector<tRTControl*>& PendingInputs();

void ServiceRTControls();
void ProcessQueuedInputs();
// Empties every queue and list of the unit (a console being freed, tests).
void ClearRTControlQueues();

// While on, the 10 ms timer does not post the tick message.
void SuspendTimerMessages(bool On);
bool TimerMessagesAreSuspended();

// The current automation time, through the automation link.
int32_t CurrentAutomationTime();
