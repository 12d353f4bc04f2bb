// One control value of a module: the object that screens, the surface,
// snapshots, automation, macros and network peers change. A change enters
// through SetFromSurface (or its immediate and snapshot forms), waits on the
// input queue, and on the next tick goes through the automation mode to the
// module's ProcessOutput and on to the displays.
// GUI thread only.
#pragma once

#include <cstddef>
#include <bitset>
#include <cstdint>
#include <string>

#include "core/model/RTControl.h"
#include "core/engine/EngineHeader.h"

class tModule;
class tConsoleList;

class tController : public tRTControl {
public:
  tController(tModule* aParent, tControllerLibrary* aLib);
  ~tController() override;

  // A console holds millions of controllers: they come from a pool of
  // their own (FixedPool.h) rather than one heap block each.
  static void* operator new(std::size_t Size);
  static void operator delete(void* p, std::size_t Size) noexcept;

  // Overridden operations, in slot order.
  void StoreInput() override;
  void SurfaceInput(int32_t Time, float aValue) override;
  void ProcessInput() override;
  void ProcessOutput() override;
  void SetOutputValue(bool UpdateInput, bool LocalOnly, float aValue) override;
  void ChangeMode(uint8_t NewMode) override;
  void SetOutputValueBase(bool UpdateInput, bool LocalOnly, float aValue) {
    tRTControl::SetOutputValue(UpdateInput, LocalOnly, aValue);
  }

  void SetMeterID();
  void SetFromSurface(bool OptionActive, float aValue);
  void SetFromSurfaceNow(bool UpdateOptionActive, float aValue);
  void SetFromSnapshot(bool Immediately, float aValue);
  void NonSurfaceInputToAll(int32_t Time, float aValue);
  bool TouchRecordPermitted() const;
  void TouchModeChange();
  void RestoreDefault(bool NoToggling, bool NoGanging);
  void NVRstore();
  bool SecurityCheck(int nWS) const;
  void RangeCheck(float aMin, float aMax);
  bool RelativeOffsetValid() const;
  bool MaintainsRelativeOffset(int SnapshotGroup) const;
  float GetRelativeOffset() const;
  void StoreRelativeOffset(float aValue);
  static bool ControlIDInRange(const tControlID& Control, const tControlID& Lo, const tControlID& Hi);
  static uint8_t EventChannelLeftRight(const tController* Control);

  // The module's channel, or null.
  tConsoleList* Channel() const;

  // Frees the controller when nothing outside its module holds it: no list
  // of the unit (queued input, meter, flashing, nulling, shown anywhere;
  // the caller has emptied the changed queue). Such controllers may be
  // freed on several threads side by side, as a console that goes frees
  // its sends. False, and nothing done, for a controller still listed.
  bool FreeUnlisted();

  // What the controller shows (ControllerTexts.cpp): the text of a value
  // (not necessarily its current one), the steps a step control may take,
  // and the display name.
  void GetStringValue(bool WithUnits, std::string& Text, float aValue) const;
  void GetValidValues(std::bitset<256>& Values) const;
  void GetName(bool IncBussName, std::string& Text) const;

  tModule* Parent;
  tEngineHeader AudioID;
  float RestoreValue = 0;
  uint32_t NVRaddress = 0;
  // In the meter list; set and cleared by the meter list alone.
  bool MeterListed = false;

private:
  void SnapshotBookkeeping();
  // On the input queue (or waiting for room in it) and not yet processed.
  bool InputQueued = false;
};

// The engine leg + 1 of a meter column (0 to 10) in a stereo mode (1 to
// 11); 0 when the channel has no meter there.
uint8_t MeterLegOf(int StereoMode, int Column);
