/*
 * Implements the Pellark processing blocks of a channel and the pool numbers they run on.
 * Switching a block on makes CheckChannelAllocation obtain a run of Vorne channels, hand the
 * number to the blocks and resend their controllers; once no block sharing the run is active, the
 * run goes back. Values pass through ProcessOutput, which applies each block's rules, and
 * GetEngineHeader, which turns a control ID into an engine address. Without a number that address
 * is zero, so numbers must be set before a resend. The Resending flag keeps a replay from
 * resetting values as a type change would.
 */
#include "screens/processing/pellark/VorneModules.h"

#include <algorithm>
#include <cmath>

#include "core/model/ControllerLibrary.h"
#include "core/modules/FaderModule.h"
#include "core/modules/ModuleSupport.h"
#include "core/modules/SocketModules.h"
#include "screens/processing/pellark/VorneChannels.h"

using namespace vornec;
using modules::FromRecall;
using modules::IntOf;
using modules::IsOn;
using modules::SendHeaderAsData;
using modules::SetBand;
using modules::UpdateOption;

namespace {

// A recall or a copy of a module brings its controls along: a type change
// from either resets nothing.
constexpr uint16_t kModuleCopy = 1u << 6;

// Selects the controllers that a resend replays and a type change may reset. A null controller or
// one without a library entry is refused, so callers need no check of their own.
bool IsIntegerOrReal(const tController* c) {
  return c && c->Lib && (c->Lib->DataType == 0 || c->Lib->DataType == dtContinuous);
}

// The group code is the high byte of the channel ID: 0x1B05 gives 0x1B. A null channel gives 0.
uint8_t TypeOfChannel(const tChannel* ch) { return ch ? uint8_t(ch->ID() >> 8) : 0; }

bool IsBussKind(uint8_t Type) { return Type == cgAuxOutputs || Type == cgGroupOutputs || Type == cgBussLegs; }

// The aux or group whose buss leg this is, or the channel itself.
tChannel* MainOf(tChannel* ch) {
  if (!ch) return nullptr;
  // A leg without a main channel falls through and is returned itself, which is why callers test
  // main != ch before treating the two as partners.
  if (TypeOfChannel(ch) == cgBussLegs)
    if (tChannel* main = ch->MainChannel()) return main;
  return ch;
}

bool IsStereo(const tChannel* ch) { return ch && ch->StereoMode() == smStereo; }

tVorneModule* VorneAt(const tChannel* ch, int32_t Index) {
  return ch ? dynamic_cast<tVorneModule*>(ch->Module(Index)) : nullptr;
}

// Visits the blocks in module index order and skips modules of other kinds; a null channel visits
// none. GiveNumber depends on this order for its first block.
template <class F>
void ForEachVorne(const tChannel* ch, F&& f) {
  for (int32_t i = 0; ch && i < ch->Count(); ++i)
    if (tVorneModule* m = VorneAt(ch, i)) f(m);
}

bool AnyActive(const tChannel* ch) {
  bool active = false;
  // ProcessingActive is virtual, so the filters answer with their band switches where other blocks
  // answer with their On control.
  ForEachVorne(ch, [&](tVorneModule* m) { active = active || m->ProcessingActive(); });
  return active;
}

void ResendVorne(const tChannel* ch) {
  ForEachVorne(ch, [](tVorneModule* m) { m->ResendControllers(); });
}

// Gives every Pellark block of a channel one Vorne channel number; the
// first block unpatches the channel's run before it goes.
void GiveNumber(tChannel* ch, int Number) {
  if (!ch) return;
  bool disconnected = false;
  ForEachVorne(ch, [&](tVorneModule* m) {
    // The unpatching has to come before SetVorneChannel(-1): RouteVorneChannel returns early once
    // the number is negative, and the old patch would stay in the engine. Once per channel is
    // enough, as the blocks share one run.
    if (Number < 0 && !disconnected) {
      m->RouteVorneChannel(false);
      disconnected = true;
    }
    m->SetVorneChannel(Number);
  });
  // Kept in the channel record too, so that a block constructed later starts with the number its
  // neighbours already have.
  ch->DataRec.VorneChannel = int16_t(Number);
}

// The switch of a band filter goes to both bands of the engine's filter.
void SendFilterSwitch(const tVorneModule* m, const tController* Control) {
  // The engine's word is the inverse of the switch: output 0 sends 1, any other output sends 0.
  const uint32_t word = Control->OutputValue == 0 ? 1u : 0u;
  tEngineHeader h;
  for (int s = 0; s < m->nSignals; ++s) {
    m->GetEngineHeader(Control->ID, s, h);
    // A zero header means the block has no Vorne channel; the remaining signals would have none
    // either, so the loop ends.
    if (h.IsZero()) return;
    for (int band = 0; band < 2; ++band) {
      SetBand(h, band);
      Engine_SendIDValue(h, word);
    }
  }
}

void SendIntegerPerSignal(const tVorneModule* m, const tControlID& ID, int32_t Value) {
  tEngineHeader h;
  for (int s = 0; s < m->nSignals; ++s) {
    m->GetEngineHeader(ID, s, h);
    if (h.IsZero()) return;
    modules::SendInt(h, Value);
  }
}

// Falls back to 0 when the controller or its library entry is missing.
float LibraryDefault(const tController* c) { return c && c->Lib ? c->Lib->DefaultValue : 0.0f; }

}  // namespace

// ---- tVorneModule ----

tVorneModule::tVorneModule(tConsoleList* aParent, const tControlID& anID) : tModule(aParent, anID) {
  if (const tChannel* ch = AsChannel(aParent)) VorneChannelNumber = ch->DataRec.VorneChannel;
}

tVorneModule::~tVorneModule() {
  if (VorneChannelNumber >= 0) VorneChannelAllocator().UnAssignChannels(VorneChannelNumber, nSignals);
}

void tVorneModule::CreateControllers() {
  tModule::CreateControllers();
  for (int32_t i = 0; i < Count(); ++i) {
    tController* c = Controller(i);
    // The first match is kept for both. OnControl stays null in a block that has no On parameter,
    // and the methods using it check for that.
    if (c->ID.Parameter == On && !OnControl) OnControl = c;
    if (c->ID.Parameter >= 240 && c->ID.Parameter <= 250 && !SafeControl) SafeControl = c;
  }
}

tChannel* tVorneModule::OwnChannel() const { return AsChannel(Parent); }

void tVorneModule::ResendControllers() {
  tModule::ResendControllers();
  for (int32_t i = 0; i < Count(); ++i) {
    tController* c = Controller(i);
    // Replaying through the virtual ProcessOutput repeats the side effects as well, including the
    // allocation check. That cannot loop after an allocation, because the numbers are already in
    // place and the check finds nothing to change.
    if (IsIntegerOrReal(c)) ProcessOutput(c);
  }
}

void tVorneModule::GetEngineHeader(const tControlID& anID, int nSignal, tEngineHeader& Header) const {
  Header = tEngineHeader();
  // The zero header is the signal to the senders that there is nowhere to send; overrides must
  // test for it before they alter the parameter or band, or it would no longer read as zero.
  if (VorneChannelNumber < 0) return;
  tModule::GetEngineHeader(anID, nSignal, Header);
  if (Header.IsZero()) return;
  // Clears the top four bits, where RouteVorneChannel puts the engine section of an ordinary
  // channel. The channel becomes a Vorne one instead: number 6, signal 1 gives
  // kFirstVorneEngineChannel + 7.
  Header.Band &= 0x0FFF;
  Header.Channel = uint16_t(kFirstVorneEngineChannel + VorneChannelNumber + nSignal);
}

bool tVorneModule::ProcessingActive() { return OnControl && OnControl->NextValue != 0; }

void tVorneModule::ClearProcessing() {
  if (OnControl) OnControl->SetOutputValue(true, false, 0);
}

// Takes over a new number and brings the block's meters in line: a negative number stops them, any
// other gives them new meter IDs and registers them. It sends no controller values; ResendVorne
// does that afterwards.
void tVorneModule::SetVorneChannel(int n) {
  VorneChannelNumber = n;
  const tChannel* ch = OwnChannel();
  for (int32_t i = 0; i < Count(); ++i) {
    tController* c = Controller(i);
    if (!c->Lib || c->Lib->DataType != dtMeter) continue;
    if (n < 0) {
      modules::StopMeter(c);
      continue;
    }
    const uint8_t p = c->ID.Parameter;
    // The right-hand meters are skipped on a channel that is mono or below, which has no second
    // signal to show.
    if ((p == InMeterRight || p == OutMeterRight) && modules::StereoModeOf(ch) <= smMono) continue;
    c->SetMeterID();
    if (!c->AudioID.IsZero()) DMAList.AddMeter(c);
  }
}

void tVorneModule::ProcessOutput(tController* Control) {
  switch (Control->ID.Parameter) {
    case On:
      // Allocation comes before the base call at the end, since the header of this very control is
      // zero until the block has a number.
      CheckChannelAllocation();
      if (tChannel* ch = OwnChannel()) ch->UpdateProcessingModulesActive();
      break;
    case Position: {
      // Read before the SetOutputValue calls below can change it; it is the value to return to
      // when the position is refused.
      const float previous = Control->PrevOutputValue;
      // Position 1 is not kept but moved on to 2. With an insert already at 2, a request for 1
      // becomes 2, is found taken and goes back to the previous position.
      if (Control->OutputValue == 1) Control->SetOutputValue(true, false, 2);
      const int position = IntOf(Control);
      bool taken = false;
      if (const tChannel* ch = OwnChannel())
        for (uint8_t band = 0; band < 2; ++band)
          if (const tModule* insert = ch->FindModule(mtInsert, band))
            if (const tController* c = insert->FindController(band, Position))
              taken = taken || IntOf(c) == position;
      if (taken)
        Control->SetOutputValue(true, false, previous);
      else if (VorneChannelNumber >= 0)
        RouteVorneChannel(true);
      // Leaves without the base call: a position reaches the engine as a patch made by
      // RouteVorneChannel, not as a parameter value.
      return;
    }
    case PreAmpSafe: ProcessSafe(IsOn(Control), 251); break;
    case EQSafe: ProcessSafe(IsOn(Control), 252); break;
    case DynamicsSafe: ProcessSafe(IsOn(Control), 253); break;
    default: break;
  }
  tModule::ProcessOutput(Control);
}

// Compares whether the channel holds a number with whether it needs one, and allocates or frees on
// a difference. A stereo aux or group shares its run with its leg, so the blocks of both count;
// otherwise switching off the last block of one would cut off the other.
void tVorneModule::CheckChannelAllocation() {
  tChannel* ch = OwnChannel();
  if (!ch) return;
  bool active = AnyActive(ch);
  const uint8_t type = TypeOfChannel(ch);
  if ((type == cgAuxOutputs || type == cgGroupOutputs) && IsStereo(ch))
    active = active || AnyActive(ch->GetMultiMember(1));
  else if (type == cgBussLegs)
    if (tChannel* main = MainOf(ch); main != ch && IsStereo(main)) active = active || AnyActive(main);
  // Number and need already agree, which is the usual case and also what ends the nested calls
  // made during a resend.
  if ((VorneChannelNumber >= 0) == active) return;
  if (active) {
    AllocateVorneChannel();
    return;
  }
  DeallocateVorneChannel();
  // Position 0 taps after the fader, so the channel's post-fade modes have to be sent again once
  // the run is gone.
  if (const tController* position = GetPositionControl(); position && IntOf(position) == 0)
    ch->ResendPostFadeModes();
}

// The size of the run. A stereo buss needs 2 whether the request comes from the main channel or
// its leg, since one run serves both; a mono buss needs 1, and other channels use the block's own
// signal count.
int tVorneModule::SignalsToAllocate() const {
  tChannel* ch = OwnChannel();
  if (IsBussKind(TypeOfChannel(ch))) return IsStereo(MainOf(ch)) ? 2 : 1;
  return nSignals;
}

void tVorneModule::AllocateVorneChannel() {
  tVorneChannelAllocator& pool = VorneChannelAllocator();
  const int count = SignalsToAllocate();
  const int n = pool.ObtainChannels(count);
  if (n < 0) {
    // A recall or a peer has no workstation: its warning goes to the first.
    const bool touched = OnControl && !(OnControl->Changes & (chRecall | chPeer));
    // No run was free: the block's switch is set back to 0 and the number stays negative, so the
    // block does not stand on without an engine channel.
    ClearProcessing();
    pool.VorneWarning(OwnChannel(), touched ? CurrentDelayScreen : 0);
    return;
  }
  pool.AssignChannels(n, count);
  SetVorneChannels(n);
}

void tVorneModule::DeallocateVorneChannel() {
  if (VorneChannelNumber < 0) return;
  tChannel* ch = OwnChannel();
  const int count = SignalsToAllocate();
  int start = VorneChannelNumber;
  // A leg holds the main channel's number plus one, so the run starts one lower. With the main at
  // 8 and the leg at 9, freeing from the leg gives start 8 and count 2.
  if (TypeOfChannel(ch) == cgBussLegs && MainOf(ch) != ch && IsStereo(MainOf(ch))) start -= 1;
  VorneChannelAllocator().UnAssignChannels(start, count);
  SetVorneChannels(-1);
}

// Hands a number to the blocks that share the run, or withdraws it when negative. Numbers are
// given to main and leg before either is resent, because a resend repeats the allocation check,
// which looks at both.
void tVorneModule::SetVorneChannels(int aChannelNumber) {
  tChannel* ch = OwnChannel();
  if (!ch) return;
  tChannel* resend = ch;
  if (!IsBussKind(TypeOfChannel(ch))) {
    GiveNumber(ch, aChannelNumber);
  } else {
    tChannel* main = MainOf(ch);
    if (IsStereo(main)) {
      GiveNumber(main, aChannelNumber);
      tChannel* leg = main->GetMultiMember(1);
      // The leg gets the second channel of the run. The test keeps a withdrawal at -1; adding one
      // blindly would turn it into 0, a valid number.
      GiveNumber(leg, aChannelNumber >= 0 ? aChannelNumber + 1 : -1);
      if (aChannelNumber >= 0) ResendVorne(leg);
      resend = main;
    } else {
      GiveNumber(ch, aChannelNumber);
    }
  }
  if (aChannelNumber >= 0) ResendVorne(resend);
}

// Patches the run into the channel's signal path or, with Connect false, takes it out. It needs a
// valid number and audio channel, so a disconnect must be called while the old number is still
// set.
void tVorneModule::RouteVorneChannel(bool Connect) {
  tChannel* ch = OwnChannel();
  if (!ch) return;
  ch->SetChannelPath(ID.Module);
  if (ch->nAudioChannel < 0 || VorneChannelNumber < 0) return;
  const tController* position = GetPositionControl();
  // Needed just when the move crosses position 0: from 0 to 2 the tap changes from post-fader to
  // the normal one, while from 2 to 3 it stays the same.
  if (position && ((position->PrevOutputValue == 0) != (position->OutputValue == 0))) ch->ResendPostFadeModes();
  const uint16_t section = uint16_t(EngineSectionOfGroup(TypeOfChannel(ch)) << 12);
  const uint8_t tap = position && IntOf(position) == 0 ? kPostFaderTap : kTapPoint;
  for (int i = 0; i < nSignals; ++i) {
    tEngineHeader vorne;
    vorne.Module = kPathModule;
    vorne.Band = kPathBand;
    vorne.Channel = uint16_t(kFirstVorneEngineChannel + VorneChannelNumber + i);
    tEngineHeader path;
    path.Module = kPathModule;
    path.Band = uint16_t(kPathBand | section);
    path.Channel = uint16_t(ch->nAudioChannel + i);
    // Both headers start as zero, and sending a zero header as the source is what breaks a
    // connection. Connected, the run is fed from the channel's path and the path takes the run's
    // output back.
    tEngineHeader feed, back;
    if (Connect) {
      feed = path;
      feed.Parameter = tap;
      back = vorne;
      back.Parameter = kTapPoint;
    }
    SendHeaderAsData(vorne, feed);
    SendHeaderAsData(path, back);
  }
}

// The position belongs to the pre-amp block but governs the patch of the whole run, so the other
// blocks look it up in their channel. Null when there is no pre-amp, which callers must allow for.
tController* tVorneModule::GetPositionControl() const {
  if (const auto* pre = dynamic_cast<const tVornePreAmpModule*>(this)) return pre->PositionControl;
  const tChannel* ch = OwnChannel();
  const auto* pre = ch ? dynamic_cast<const tVornePreAmpModule*>(ch->FindModule(mtVornePreAmp, 0)) : nullptr;
  return pre ? pre->PositionControl : nullptr;
}

// Keeps one bit per safe switch in the channel's snapshot mask: 251 gives bit 11, 252 bit 12, 253
// bit 13. Codes below 240 are ignored, as the shift would be negative. The fader check follows the
// update because it concerns the channel's full safe state.
void tVorneModule::ProcessSafe(bool IsSafed, uint8_t Safebit) {
  tChannel* ch = OwnChannel();
  if (!ch || Safebit < 240) return;
  const uint16_t bit = uint16_t(1u << (Safebit - 240));
  if (IsSafed)
    ch->DataRec.SnapshotSafe |= bit;
  else
    ch->DataRec.SnapshotSafe &= uint16_t(~bit);
  if (auto* fader = dynamic_cast<tFaderModule*>(ch->FaderModule)) fader->CheckFullSafe();
}

// Resets one control after a type change. TypeControl must not be null; Control may be. A recalled
// or copied type keeps the control's value, and so does a control already at the default; in both
// cases the value is just processed again so that it goes out under the new type.
void tVorneModule::ApplyTypeDefault(const tController* TypeControl, tController* Control, float Value) {
  if (!Control) return;
  const bool kept = TypeControl->Changes & (chRecall | kModuleCopy);
  if (!kept && Value != Control->NextValue) {
    Control->Changes |= chLocalOnly;
    Control->SetFromSurfaceNow(UpdateOption(TypeControl), Value);
  } else {
    ProcessOutput(Control);
  }
}

// ---- Pre-amp ----

void tVornePreAmpModule::CreateControllers() {
  tVorneModule::CreateControllers();
  PositionControl = FindController(0, Position);
}

int tVornePreAmpModule::VornePosition() const { return PositionControl ? IntOf(PositionControl) : -1; }

void tVornePreAmpModule::GetEngineHeader(const tControlID& anID, int nSignal, tEngineHeader& Header) const {
  tVorneModule::GetEngineHeader(anID, nSignal, Header);
  if (Header.IsZero()) return;
  // The pre-amp's switch and parameter 58 have other parameter numbers in the engine than in their
  // control IDs.
  if (anID.Parameter == On) Header.Parameter = 28;
  if (anID.Parameter == 58) Header.Parameter = 68;
}

void tVornePreAmpModule::ProcessOutput(tController* Control) {
  // A resend routes the run once, at its end.
  if (Resending && Control->ID.Parameter == Position) return;
  tVorneModule::ProcessOutput(Control);
  // The type itself goes out first, then the defaults that belong to it.
  if (Control->ID.Parameter == PreAmpType) ProcessPreAmpMode(Control);
}

void tVornePreAmpModule::ProcessPreAmpMode(const tController* TypeControl) {
  if (Resending) return;
  for (int32_t i = 0; i < Count(); ++i) {
    tController* c = Controller(i);
    const uint8_t p = c->ID.Parameter;
    // The switch, the type, the position and the safe switch are the user's choice whatever the
    // type, so a type change leaves them alone.
    if (p == On || p == PreAmpType || p == Position || p == PreAmpSafe || !IsIntegerOrReal(c)) continue;
    ApplyTypeDefault(TypeControl, c, LibraryDefault(c));
  }
}

void tVornePreAmpModule::ResendControllers() {
  // While the flag is set, Position is skipped and a replayed type resets nothing. It has to be
  // cleared at the end, or later type changes would be ignored.
  Resending = true;
  tVorneModule::ResendControllers();
  if (VorneChannelNumber >= 0) RouteVorneChannel(true);
  Resending = false;
}

// ---- Filters ----

void tVorneFiltersModule::GetEngineHeader(const tControlID& anID, int nSignal, tEngineHeader& Header) const {
  tVorneModule::GetEngineHeader(anID, nSignal, Header);
  // Swaps the two bands of a pair: control band 0 addresses engine band 1, and band 1 addresses 0.
  if (!Header.IsZero()) Header.Band ^= 1;
}

// Either band's switch makes the block active, in place of the single On control the base class
// reads. ClearProcessing must therefore switch off both.
bool tVorneFiltersModule::ProcessingActive() {
  for (uint8_t band = 0; band < 2; ++band)
    if (const tController* c = FindController(band, FilterIn); c && c->NextValue != 0) return true;
  return false;
}

void tVorneFiltersModule::ClearProcessing() {
  for (uint8_t band = 0; band < 2; ++band)
    if (tController* c = FindController(band, FilterIn)) c->SetOutputValue(true, false, 0);
}

void tVorneFiltersModule::ProcessOutput(tController* Control) {
  if (Control->ID.Parameter == FilterIn) {
    // FilterIn does here what On does in the base class, which does not know this parameter as a
    // switch.
    CheckChannelAllocation();
    if (tChannel* ch = OwnChannel()) ch->UpdateProcessingModulesActive();
  }
  tVorneModule::ProcessOutput(Control);
}

// ---- EQ ----

namespace {
constexpr int kLoPass = 0, kBell = 1, kHiPass = 2, kLoShelf = 3, kHiShelf = 4, kAllPass = 9;
constexpr float kShelfQLimit = 0.85f, kPassQ = 0.7071f, kGainLimit = 18.0f;
bool IsShelf(int Curve) { return Curve == kLoShelf || Curve == kHiShelf; }
}  // namespace

// Each band offers the bell and one other curve: high shelf on band 0, low shelf on band 3,
// all-pass on the bands between.
int tVorneEQModule::SecondCurve(int Band) { return Band == 0 ? kHiShelf : Band == 3 ? kLoShelf : kAllPass; }

void tVorneEQModule::CreateControllers() {
  tVorneModule::CreateControllers();
  // Four consecutive parameters from Curve on, stored in that order: index 0 is the curve and
  // index 2 the Q. An entry is null if the control does not exist.
  for (int b = 0; b < kBands; ++b)
    for (int k = 0; k < 4; ++k) BandControls[size_t(b)][size_t(k)] = FindController(uint8_t(b), uint8_t(Curve + k));
}

void tVorneEQModule::ProcessOutput(tController* Control) {
  const int band = Control->ID.Band;
  // Controls beyond the curve bands have no entry in BandControls and take the ordinary way.
  if (band >= kBands) {
    tVorneModule::ProcessOutput(Control);
    return;
  }
  auto& bc = BandControls[size_t(band)];
  tController* q = bc[2];
  switch (Control->ID.Parameter) {
    case Curve: {
      const int second = SecondCurve(band);
      int curve = IntOf(Control);
      // A curve the band does not offer acts as a step to the other one. On band 0, a previous 4
      // (high shelf) gives 1 (bell), and a previous 1 gives 4.
      if (curve != kBell && curve != second) {
        curve = int(std::lround(Control->PrevOutputValue)) == second ? kBell : second;
        Control->SetOutputValue(true, false, float(curve));
      }
      const bool recall = FromRecall(Control);
      // Within a recall the companion control just has its output set; otherwise it is changed as
      // if from the surface.
      auto set = [&](tController* c, float v) {
        if (!c) return;
        if (recall)
          c->SetOutputValue(true, false, v);
        else
          c->SetFromSurfaceNow(UpdateOption(Control), v);
      };
      if (curve == kLoPass || curve == kHiPass || curve == kAllPass) {
        set(bc[3], 0.0f);
        if (curve != kAllPass) set(q, kPassQ);
      } else if (IsShelf(curve) && q && q->OutputValue > kShelfQLimit) {
        set(q, kShelfQLimit);
      }
      // The Q is processed again under the new curve, where the shelf limit may now apply, and the
      // curve is sent after it.
      if (q) ProcessOutput(q);
      tVorneModule::ProcessOutput(Control);
      return;
    }
    case Q:
      // The limit holds for later turns of the knob too: on a shelf, a Q of 2.0 is brought back to
      // 0.85, while a bell keeps it.
      if (bc[0] && IsShelf(IntOf(bc[0])) && Control->OutputValue > kShelfQLimit)
        Control->SetOutputValue(true, false, kShelfQLimit);
      tVorneModule::ProcessOutput(Control);
      return;
    case Gain: {
      // Limits what is sent, not what the control holds: at 20 the engine gets 18 and the control
      // still reads 20.
      const float v = std::clamp(Control->OutputValue, -kGainLimit, kGainLimit);
      tEngineHeader h;
      for (int s = 0; s < nSignals; ++s) {
        GetEngineHeader(Control->ID, s, h);
        if (!h.IsZero()) modules::SendFloat(h, v);
      }
      return;
    }
    default: tVorneModule::ProcessOutput(Control);
  }
}

// ---- Compressor ----

namespace {
constexpr float kOptoRatios[7] = {1.2f, 1.5f, 2, 3, 4, 6, 10};
constexpr float kFETAttack = 0.0008f;
}  // namespace

void tVorneCompressorModule::CreateControllers() {
  tVorneModule::CreateControllers();
  ModeControl = FindController(0, Mode);
  StereoLinkControl = FindController(0, StereoLink);
  ListenControl = FindController(0, Listen);
  RatioControl = FindController(0, 16);
  GRMeter = FindController(0, vornec::GRMeter);
  InMeter = {FindController(0, InMeterLeft), FindController(0, InMeterRight)};
  if (GRMeter) GRMeter->Value = GRMeter->NextValue = GRMeter->OutputValue = 255;
}

void tVorneCompressorModule::GetEngineHeader(const tControlID& anID, int nSignal, tEngineHeader& Header) const {
  tVorneModule::GetEngineHeader(anID, nSignal, Header);
  if (Header.IsZero()) return;
  switch (anID.Parameter) {
    case On: Header.Parameter = 24; break;
    case Freq: Header.Band ^= 1; break;
    case KeyOn: Header.Parameter = 22; break;
    // Parameter 77 goes to engine parameter 9. ParameterValid admits 77 for the FET limiter alone
    // and 9 for all other types, so the two do not compete.
    case 70: Header.Parameter = 11; break;
    case 77: Header.Parameter = 9; break;
    default: break;
  }
}

// Tells whether a parameter applies to a compressor type. ProcessOutput drops those that do not,
// so a control of another type cannot overwrite a setting in the engine.
bool tVorneCompressorModule::ParameterValid(uint8_t aParameterID, int tctMode) {
  switch (aParameterID) {
    case 9: return tctMode != kFETLimiter;
    case KeyOn: return tctMode == kClassic || tctMode == kVintageVCA || tctMode == kOptical;
    case 65: case 74: case 77: return tctMode == kFETLimiter;
    case 70: return tctMode == kClassic;
    case 72: case 73: return tctMode == kOptical;
    default: return true;
  }
}

// Maps the stored mode to a type the engine has: 1 and 2 count as optical, and anything above
// optical falls back to classic.
int tVorneCompressorModule::EngineType(float ModeValue) {
  int type = int(std::nearbyint(ModeValue));
  if (type == 1 || type == 2) type = kOptical;
  if (type > kOptical) type = kClassic;
  return type;
}

void tVorneCompressorModule::ProcessOutput(tController* Control) {
  switch (Control->ID.Parameter) {
    case FilterIn: SendFilterSwitch(this, Control); return;
    case Mode: ProcessCompressorMode(); return;
    case StereoLink: ProcessStereoLink(); return;
    case OptoRatio:
      // The stepped ratio is never sent itself; it moves the real ratio control, and does so just
      // for the optical type. Step 4, for example, sets a ratio of 4 and step 6 a ratio of 10.
      if (ModeControl && ModeControl->OutputValue == kOptical && RatioControl) {
        const int k = std::clamp(int(std::nearbyint(Control->OutputValue)), 0, 6);
        RatioControl->SetFromSurfaceNow(UpdateOption(Control), kOptoRatios[k]);
      }
      return;
    default:
      if (ParameterValid(Control->ID.Parameter, ModeControl ? int(std::nearbyint(ModeControl->NextValue)) : 0))
        tVorneModule::ProcessOutput(Control);
  }
}

void tVorneCompressorModule::ClearListens() {
  if (IsOn(ListenControl)) ListenControl->SetFromSurfaceNow(false, 0);
}

// Changes the type in a fixed order: listen off, type to the engine, defaults of the new type,
// then the link. During a resend the defaults are left out, as the replay sends each control's own
// value.
void tVorneCompressorModule::ProcessCompressorMode() {
  if (!ModeControl) return;
  const int type = EngineType(ModeControl->OutputValue);
  ClearListens();
  SendIntegerPerSignal(this, ModeControl->ID, type);
  if (!Resending)
    for (int32_t i = 0; i < Count(); ++i) {
      tController* c = Controller(i);
      const uint8_t p = c->ID.Parameter;
      if (p == On || p == Mode || p == StereoLink || p == 71 || p == DynamicsSafe || !IsIntegerOrReal(c)) continue;
      // Parameter 17 starts at 0.0008 on the FET limiter instead of its library default.
      const float value = p == 17 && type == kFETLimiter ? kFETAttack : LibraryDefault(c);
      ApplyTypeDefault(ModeControl, c, value);
    }
  ProcessStereoLink();
}

void tVorneCompressorModule::ProcessStereoLink() {
  if (!StereoLinkControl) return;
  tChannel* ch = OwnChannel();
  const uint8_t type = TypeOfChannel(ch);
  const bool inputOrBuss = IsInputGroup(type) || type == cgAuxOutputs || type == cgGroupOutputs;
  auto copyTo = [&](tChannel* other) {
    auto* comp = other ? dynamic_cast<tVorneCompressorModule*>(other->FindModule(mtVorneCompressor, 0)) : nullptr;
    // The comparison ends the exchange between partners: the partner's change comes back here
    // through its own ProcessStereoLink, finds equal values and stops.
    if (comp && comp->StereoLinkControl && comp->StereoLinkControl->NextValue != StereoLinkControl->OutputValue) {
      // The partner follows a recalled link as part of that recall.
      if (FromRecall(StereoLinkControl)) comp->StereoLinkControl->Changes |= chRecall;
      comp->StereoLinkControl->SetFromSurfaceNow(false, StereoLinkControl->OutputValue);
    }
  };
  // The channel's width decides first: an input, aux or group that is not stereo cannot be linked,
  // and a stereo input is always linked. On stereo busses the user's choice stands and is copied
  // to the partner.
  if (inputOrBuss && !IsStereo(ch)) {
    if (IsOn(StereoLinkControl)) StereoLinkControl->SetOutputValue(true, false, 0);
  } else if (IsInputGroup(type)) {
    if (!IsOn(StereoLinkControl)) StereoLinkControl->SetOutputValue(true, false, 1);
  } else if (type == cgAuxOutputs || type == cgGroupOutputs) {
    copyTo(ch->FindChannel(ch->DataRec.BussID));
  } else if (type == cgBussLegs) {
    if (tChannel* main = MainOf(ch); main != ch && IsStereo(main)) copyTo(main);
  }
  // The rules above hold without a Vorne channel as well; just the sending needs one.
  if (VorneChannelNumber < 0) return;
  const int32_t link = int32_t(std::nearbyint(StereoLinkControl->OutputValue));
  tEngineHeader h;
  for (int s = 0; s < nSignals; ++s) {
    GetEngineHeader(StereoLinkControl->ID, s, h);
    if (h.IsZero()) return;
    modules::SendInt(h, link);
    // The next engine module receives the same link value. The header is built anew for each
    // signal, so the step does not add up.
    h.Module = uint8_t(h.Module + 1);
    modules::SendInt(h, link);
  }
}

void tVorneCompressorModule::SetVorneChannel(int n) {
  const tChannel* ch = OwnChannel();
  const uint8_t type = TypeOfChannel(ch);
  // A channel that has become mono drops its link before the base class takes over the new number.
  if (IsOn(StereoLinkControl) && (IsInputGroup(type) || type == cgAuxOutputs || type == cgGroupOutputs) &&
      modules::StereoModeOf(ch) == smMono)
    StereoLinkControl->SetFromSurfaceNow(false, 0);
  tVorneModule::SetVorneChannel(n);
}

void tVorneCompressorModule::ResendControllers() {
  Resending = true;
  tVorneModule::ResendControllers();
  Resending = false;
}

// ---- Gate ----

void tVorneGateModule::CreateControllers() {
  tVorneModule::CreateControllers();
  KeyRouteControl = FindController(0, KeyRoute);
  KeyOnControl = FindController(0, KeyOn);
  ThresholdControl = FindController(0, 14);
  AttackControl = FindController(0, 17);
  ReleaseControl = FindController(0, 18);
  HoldControl = FindController(0, 19);
  RangeControl = FindController(0, 10);
  KeyListenControl = FindController(0, Listen);
  GateModeControl = FindController(0, Mode);
  // Found just if the compressor already exists when the gate creates its controllers; otherwise
  // the pointer stays null.
  if (const tChannel* ch = OwnChannel())
    if (const tModule* comp = ch->FindModule(mtVorneCompressor, 0)) CompressorKeyOnControl = comp->FindController(0, KeyOn);
}

void tVorneGateModule::GetEngineHeader(const tControlID& anID, int nSignal, tEngineHeader& Header) const {
  tVorneModule::GetEngineHeader(anID, nSignal, Header);
  if (Header.IsZero()) return;
  switch (anID.Parameter) {
    case On: Header.Parameter = 24; break;
    case Freq: Header.Band ^= 1; break;
    case KeyOn: Header.Parameter = 22; break;
    case KeyRoute: Header.Parameter = 0; break;
    default: break;
  }
}

void tVorneGateModule::ProcessOutput(tController* Control) {
  switch (Control->ID.Parameter) {
    case FilterIn: SendFilterSwitch(this, Control); return;
    case Mode: ProcessGateMode(); return;
    case KeyRoute:
      // The old source is released before the new one is claimed, using the previous output value,
      // so a socket does not stay marked as used by this gate.
      DisconnectKey(modsupport::RouteOf(Control->PrevOutputValue));
      // A route that cannot be connected, including the empty route 0, ends as 0, and the
      // compressor's key switch goes off with it since its key source is gone.
      if (!ConnectKey(modsupport::RouteOf(Control->OutputValue), FromRecall(Control))) {
        Control->SetOutputValue(true, false, 0);
        if (IsOn(CompressorKeyOnControl)) CompressorKeyOnControl->SetFromSurfaceNow(false, 0);
      }
      return;
    default: tVorneModule::ProcessOutput(Control);
  }
}

void tVorneGateModule::ClearListens() {
  if (IsOn(KeyListenControl)) KeyListenControl->SetFromSurfaceNow(false, 0);
}

void tVorneGateModule::ProcessGateMode() {
  if (!GateModeControl) return;
  ClearListens();
  const int mode = IntOf(GateModeControl);
  // The engine counts modes from 1: mode 0 is sent as 1, mode 1 as 2.
  SendIntegerPerSignal(this, GateModeControl->ID, mode + 1);
  if (Resending) return;
  // Mode 1 has its own starting values and mode 0 returns to the library defaults; any other mode
  // leaves these four controls alone. The threshold is reset in all modes.
  if (mode == 1) {
    ApplyTypeDefault(GateModeControl, AttackControl, 0.005f);
    ApplyTypeDefault(GateModeControl, ReleaseControl, 0.4f);
    ApplyTypeDefault(GateModeControl, HoldControl, 0.08f);
    ApplyTypeDefault(GateModeControl, RangeControl, 15.0f);
  } else if (mode == 0) {
    for (tController* c : {AttackControl, ReleaseControl, HoldControl, RangeControl})
      ApplyTypeDefault(GateModeControl, c, LibraryDefault(c));
  }
  ApplyTypeDefault(GateModeControl, ThresholdControl, LibraryDefault(ThresholdControl));
}

namespace {
bool IsSocketChannelID(uint16_t ID) { return ID >= 0x1B00 && ID <= 0x4CFF; }
bool IsSocketType(int Type) { return Type >= cgInternalSources && Type <= cgLastInputSockets; }
}  // namespace

// Unpacks a route and sends the source's address to the key input of each signal. The source ID is
// in the upper 16 bits, the leg in the next 8 and the tap in the lowest 8: 0x1B050204 means
// channel 0x1B05, leg 2, tap 4. An unknown source leaves the address zero, which clears the key.
void tVorneGateModule::SendKeyRoute(int32_t aRoute) {
  const uint32_t route = uint32_t(aRoute);
  const uint16_t sourceID = uint16_t(route >> 16);
  const uint8_t sourceType = uint8_t(sourceID >> 8);
  uint8_t tap = uint8_t(route & 0xFF);
  if ((sourceType >= 1 && sourceType <= 6) || sourceType == cgTalkbackInput || sourceType == cgMatrixOutputs) tap = 4;
  const tChannel* source = sourceID ? modules::FindChannel(sourceID) : nullptr;
  const int leg = int((route >> 8) & 0xFF);
  // Legs count from 1 and have consecutive channel IDs from BussID: leg 2 is BussID + 1. Leg 0
  // stays with the buss itself.
  if (source && IsBussOutputGroup(sourceType) && source->StereoMode() > smMono && leg > 0)
    source = modules::FindChannel(uint16_t(source->DataRec.BussID + leg - 1));
  tEngineHeader from;
  if (source) {
    source->ResultSignalID(from);
    // Tap 0 takes the source's result signal as it is; any other tap moves the address to the
    // path's tap point.
    if (tap != 0 && !from.IsZero()) {
      from.Module = kPathModule;
      SetBand(from, kPathBand);
      from.Parameter = kTapPoint;
    }
  }
  if (!KeyRouteControl) return;
  tEngineHeader target;
  for (int s = 0; s < nSignals; ++s) {
    GetEngineHeader(KeyRouteControl->ID, s, target);
    if (target.IsZero()) return;
    SendHeaderAsData(target, from);
  }
}

// Claims the source and sends the route. A socket may refuse the claim, and then, as with an
// unknown source, 0 is sent so that the engine does not keep the old key.
bool tVorneGateModule::ConnectKey(int32_t aRoute, bool FromSnapshot) {
  const uint16_t sourceID = uint16_t(uint32_t(aRoute) >> 16);
  tChannel* source = sourceID ? modules::FindChannel(sourceID) : nullptr;
  bool result = source != nullptr;
  if (result && IsSocketChannelID(sourceID) && source->Count() > 0) {
    auto* socket = dynamic_cast<tInputSocketModule*>(source->Module(0));
    result = socket && socket->SetSocketUse(this, true, FromSnapshot);
  }
  SendKeyRoute(result ? aRoute : 0);
  return result;
}

// Gives up the claim on a socket and sends nothing; the ConnectKey that follows in ProcessOutput
// replaces the engine's route.
void tVorneGateModule::DisconnectKey(int32_t aRoute) {
  const uint16_t sourceID = uint16_t(uint32_t(aRoute) >> 16);
  if (!IsSocketType(sourceID >> 8)) return;
  if (tChannel* source = modules::FindChannel(sourceID); source && source->Count() > 0)
    if (auto* socket = dynamic_cast<tInputSocketModule*>(source->Module(0))) socket->SetSocketUse(this, false, false);
}

// Sends the present route again without touching the socket claims, for when the source's address
// may have changed.
void tVorneGateModule::RemakeKeyRoute() {
  if (KeyRouteControl) SendKeyRoute(modsupport::RouteOf(KeyRouteControl->NextValue));
}

void tVorneGateModule::ResendControllers() {
  Resending = true;
  if (KeyRouteControl) SendKeyRoute(modsupport::RouteOf(KeyRouteControl->OutputValue));
  tVorneModule::ResendControllers();
  Resending = false;
}

// ---- Factory ----

tModule* CreateVorneModule(tChannel* Channel, const tControlID& ID) {
  // A module code that is not one of the five gives null, which the caller must check.
  switch (ID.Module) {
    case mtVornePreAmp: return NewModule<tVornePreAmpModule>(Channel, ID);
    case mtVorneFilters: return NewModule<tVorneFiltersModule>(Channel, ID);
    case mtVorneEQ: return NewModule<tVorneEQModule>(Channel, ID);
    case mtVorneCompressor: return NewModule<tVorneCompressorModule>(Channel, ID);
    case mtVorneGate: return NewModule<tVorneGateModule>(Channel, ID);
    default: return nullptr;
  }
}
