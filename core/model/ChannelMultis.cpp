// Copying a change to the other members of a multi-width buss or a multi.
#include <algorithm>
#include <cmath>

#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Controller.h"
#include "core/model/ControllerIDs.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/EngineAddressing.h"
#include "core/model/ModelHooks.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RTControl.h"
#include "core/modules/DynamicsModules.h"
#include "core/modules/SendModules.h"

namespace {

// The controller that says which kind of dynamics a dynamics control
// belongs to: members of another kind keep their own values.
tControlID DynamicsTypeControl(const tControlID& ID) {
  tControlID t = ID;
  using namespace ci::dynamics;
  // The gate side covers band 3, the Frequency parameter in band 2 and the key controls in any
  // band. These answer to GateMode in band 3, the rest to Mode in band 0.
  const bool gateSide = ID.Band == 3 || (ID.Band == 2 && ID.Parameter == Frequency) || ID.Parameter == KeyRoute ||
                        ID.Parameter == KeySolo || ID.Parameter == KeyActive;
  t.Parameter = gateSide ? GateMode : Mode;
  t.Band = gateSide ? 3 : 0;
  return t;
}

// Swaps only the channel part, so the same control can be looked up on another member.
tControlID OnChannel(const tControlID& ID, uint16_t ChannelID) {
  tControlID c = ID;
  c.SetIDhi(ChannelID);
  return c;
}

bool IsFader(const tControlID& ID, std::initializer_list<int> Parameters) {
  if (ID.Module != mtFader) return false;
  return std::find(Parameters.begin(), Parameters.end(), ID.Parameter) != Parameters.end();
}

}  // namespace

void tChannel::CopyControllerUpdate(tController* Control, float Value) {
  // Sent as a snapshot value: members take it as absolute, through DirectInput.
  if (Control) CopyControllerUpdate(Control->ID, Value, false, true, false, false, false, false);
}

// Works in three stages: controls that stay with each member return early, then the link rules are
// settled, then the value goes to each matching member. "forced" skips the link check, and
// "reference" is the channel whose link state counts.
void tChannel::CopyControllerUpdate(const tControlID& anID, float aValue, bool Difference, bool FromSnapshot,
                                    bool FromOSC, bool OptionActive, bool CopyingToBank, bool CopyToFolded) {
  const uint8_t m = anID.Module, p = anID.Parameter;
  // Pans, the aux-send pan and the source route stay each member's own.
  if (m == mtPanner || (m == mtAuxSend && p == ci::auxsend::SendPan)) return;
  if ((m == mtInput || m == mtBussTrim) && p == ci::input::Phase && !FromOSC) return;

  bool typeFilter = false;
  int typeValue = 0;
  tControlID typeID;
  // In and the two mode controls are exempt; filtering a mode change by the mode itself would stop
  // it from reaching members of another kind.
  if (m == mtDynamics && p != ci::dynamics::In && p != ci::dynamics::GateMode && p != ci::dynamics::Mode) {
    typeID = DynamicsTypeControl(anID);
    if (const tController* t = FindController(OnChannel(typeID, ID()))) {
      typeFilter = true;
      typeValue = int(std::lround(t->OutputValue));
    }
  }

  bool forced = false;
  const tChannel* reference = this;
  if (m == mtDynamics && p == ci::dynamics::Link) return;  // the stereo link stays each member's own
  if (IsBussGroup(ChannelTypeOf(ID())) && m == mtDynamics && (p == ci::dynamics::GateMode || p == ci::dynamics::Mode)) {
    forced = true;
  } else if (CopyToFolded) {
    using namespace ci::fader;
    if ((m == mtBussTrim && (p == ci::input::Trim || p == ci::input::SurroundIdent)) ||
        IsFader(anID, {HardMute, Solo, VCAMute, Fader, Mute, AlternateSolo}) ||
        (m == mtFader && p >= ci::FullSafe && p <= ci::OutputSafe)) {
      forced = true;
    } else if (!ControllerCopyAllowed(anID)) {
      forced = true;
    } else if (tChannel* main = GetMainChannel(); main && main->DataRec.OnTopIndex < main->GetMultiCount()) {
      // In a folded multi the member on top stands for the others, so its link state decides
      // instead of this channel's.
      if (tChannel* top = main->GetMultiMember(main->DataRec.OnTopIndex)) reference = top;
    }
  } else {
    // An unset hook counts as a refusal here.
    if (OptionActive && !(ModelSurfaceHooks.OptionCopies && ModelSurfaceHooks.OptionCopies())) return;
    if (IsFader(anID, {ci::fader::HardMute, ci::fader::Solo, ci::fader::AlternateSolo})) return;
  }

  tChannel* main = GetMainChannel();
  if (!main) return;
  if (reference->DataRec.MultiLinked == 0 && !forced) return;

  for (int k = 0; k < main->GetMultiCount(); ++k) {
    tChannel* member = main->GetMultiMember(k);
    if (!member || member == this) continue;
    // Only members with the same MultiLinked value follow, unless the copy is forced.
    if (member->DataRec.MultiLinked != reference->DataRec.MultiLinked && !forced) continue;
    if (typeFilter) {
      const tController* t = member->FindController(OnChannel(typeID, member->ID()));
      if (!t || int(std::lround(t->OutputValue)) != typeValue) continue;
    }
    tController* c = member->FindController(OnChannel(anID, member->ID()));
    if (!c) continue;
    if (c->AutoNullRec && c->Changes == 0) AutoNulls.FreeItem(c->AutoNullRec);
    if (CopyingToBank) c->Changes |= chNotGanged;
    if (FromOSC) c->Changes |= chExternal;
    if (IsFader(anID, {ci::fader::Solo, ci::fader::AlternateSolo}) &&
        (CopyToFolded || member->DataRec.MultiChannelID == ID()))
      c->Changes |= chMultiCopy;
    if (Difference) {
      float v = c->NextValue + aValue;
      if (const tResponseLUT* lut = c->Lib ? c->Lib->ResponseLUT : nullptr) {
        // The result may overshoot the table by one full span on either side: a table from 0 to 10
        // allows -10 to 20. Taking min and max gives the same limits for a falling table, where
        // span is negative.
        const float first = (*lut)[0], last = (*lut)[255], span = last - first;
        v = std::clamp(v, std::min(first - span, last + span), std::max(first - span, last + span));
      }
      c->SetFromSurface(OptionActive, v);
    } else if (FromSnapshot) {
      // The recall flag is set before the value is applied. A call with Difference set takes the
      // branch above, even if FromSnapshot is set too.
      c->Changes |= chRecall;
      c->DirectInput(CurrentAutomationTime(), aValue);
    } else {
      c->TouchModeChange();
      c->SetFromSurface(OptionActive, aValue);
    }
  }
}
