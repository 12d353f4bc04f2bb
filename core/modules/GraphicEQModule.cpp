/*
 * Turns a graphic EQ's control changes into engine messages. ProcessOutput sorts them by
 * parameter: source route and "in" go on to the generic input module, band gains leave in dB, and
 * the trim leaves as a linear gain. ResendControllers replays the same controls through
 * ProcessOutput, so a resend is clamped just as a live change is. Gang and safe presses touch the
 * channel's record instead, and ganging shares GangBeingBuilt with the rest of the console.
 */
#include "core/modules/GraphicEQModule.h"

#include <algorithm>

#include "core/model/ConsoleTypes.h"
#include "core/modules/GangBuilding.h"
#include "core/modules/ModuleSupport.h"

namespace {

// The graphic EQ's own controls.
constexpr uint8_t kIn = 2, kTrim = 60, kSourceRoute = 0, kGang = 5, kSafe = 240, kBandGain = 7;
constexpr int kBands = 32;
// A gang number that asks for a new gang.
constexpr uint8_t kNewGang = 255;

}  // namespace

void tGraphicEQModule::ProcessOutput(tController* Control) {
  if (!Control) return;
  tChannel* ch = modules::ChannelOf(this);
  if (!ch || modsupport::TypeOf(ch) != cgGraphicEQs) {
    tGenericInputModule::ProcessOutput(Control);
    return;
  }
  tEngineHeader h;
  switch (Control->ID.Parameter) {
    case kSourceRoute:
    case kIn: tGenericInputModule::ProcessOutput(Control); return;
    case kGang: ProcessGang(Control); return;
    case kSafe: ProcessSafe(Control); return;
    case kBandGain:
      GetEngineHeader(Control->ID, 0, h);
      if (!h.IsZero()) modules::SendFloat(h, std::clamp(Control->OutputValue, -kMaxBandDB, kMaxBandDB));
      return;
    case kTrim:
      GetEngineHeader(Control->ID, 0, h);
      if (!h.IsZero()) modules::SendFloat(h, DBToGain(std::clamp(Control->OutputValue, -kMaxTrimDB, kMaxTrimDB)));
      return;
    default: return;
  }
}

void tGraphicEQModule::ResendControllers() {
  tGenericInputModule::ResendControllers();
  ProcessOutput(FindController(0, kSourceRoute));
  ProcessOutput(FindController(0, kIn));
  for (int b = 0; b < kBands; ++b) ProcessOutput(FindController(uint8_t(b), kBandGain));
  ProcessOutput(FindController(0, kTrim));
}

void tGraphicEQModule::ProcessSafe(tController* SafeControl) {
  if (tChannel* ch = modules::ChannelOf(this)) ch->DataRec.SnapshotSafe = modsupport::IsOn(SafeControl) ? 1 : 0;
}

void tGraphicEQModule::ProcessGang(tController* GangControl) {
  tChannel* ch = modules::ChannelOf(this);
  if (!ch || !GangControl) return;
  const bool wasMember = ch->DataRec.GangMember != 0;
  if (GangControl->Changes & (chRecall | chPeer)) {
    // A recall or a peer brings the gang to be in (0: none).
    ch->SetGangMember(uint8_t(std::clamp(modules::IntOf(GangControl), 0, 255)), false);
  } else {
    // The operator's press joins the gang being built (a new one when none
    // is), or leaves.
    if (!wasMember && GangBeingBuilt == 0) GangBeingBuilt = kNewGang;
    // Read before the join, because GangBeingBuilt is overwritten after it. With 255 going in and
    // the channel ending up in gang 7, GangBeingBuilt becomes 7 and the next channel pressed joins
    // 7 as well.
    const bool newGang = GangBeingBuilt == kNewGang;
    ch->SetGangMember(wasMember ? 0 : GangBeingBuilt, false);
    if (!wasMember && newGang && ch->DataRec.GangMember != 0) GangBeingBuilt = ch->DataRec.GangMember;
  }
  // The control takes the gang the channel really ended up in, not the value that was pressed.
  GangControl->SetOutputValue(true, false, float(ch->DataRec.GangMember));
  SetSessionChanged(true);
}
