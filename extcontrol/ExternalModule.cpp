/*
 * Carries out the reactions of a channel's external-control module and keeps the map from outside
 * object numbers to console channels. CreateControllers looks the controllers up once, and
 * ProcessOutput then picks a reaction by the changed parameter. The modules share ExtChannelList,
 * which ProcessExternalChannelNumber updates and the destructor clears of the module's own
 * records. The partner and view choice is also noted as bits in the channel's data record.
 * ConsoleRec.ExternalOptions decides which partners count, so the same parameter can mean
 * different things under different options.
 */
#include "extcontrol/ExternalModule.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/ControllerTexts.h"
#include "core/model/Controller.h"
#include "core/model/ModelHooks.h"
#include "extcontrol/frames/ExternalFrames.h"
#include "screens/strips/InputChannelForm.h"

namespace {

// Parameters of the external library.
namespace ext {
constexpr uint8_t Solo = 3, ChannelNumber = 5, LISAStereo = 6, LISAEnabled = 7, View = 8, Type = 9;
constexpr uint8_t Fader = 33, Mute = 34;
}  // namespace ext

// A change flag the console sets on a value it copied or derived itself
// (channel copy, crossfade cancel, linked updates): no partner defaults
// then.
constexpr uint16_t kDerivedChange = 1u << 9;
// The change came from the command relay.
constexpr uint16_t kRelaySource = 1u << 3;
// The L-ISA link of a stereo source: unlinked 1, linked 3.
constexpr float kStereoUnlinked = 1, kStereoLinked = 3;
constexpr int kLastExternalType = 15;
// ExternalControllers is one byte, so types 8 to 15 can be chosen but leave no bit there.
constexpr int kLastChannelBit = 7;
// The d&b mapping area and the AFM mapping ("space") of an object.
constexpr uint8_t kDnBMapping = 11, kAFMMapping = 17;

// Type is the bit number itself: type 4 tests mask 16. A computed type needs its upper bound
// checked before the call, as the shift is not guarded here.
bool PartnerEnabled(int Type) { return (ConsoleRec.ExternalOptions >> Type) & 1; }

// AFM stereo legs that follow each other (both ways unless noted).
struct tLegPair {
  uint8_t From, To;
};
// Parameter 21 copies to 11 here, but the way back from 11 to 21 is in ProcessOutput's own case
// for 11, which returns before this table is read. 14 to 29 goes one way only.
constexpr tLegPair kAFMLegs[] = {{13, 23}, {23, 13}, {15, 25}, {25, 15}, {16, 26}, {26, 16}, {18, 28},
                                 {28, 18}, {21, 11}, {14, 29}, {17, 27}, {27, 17}};

}  // namespace

tExternalChannelList ExtChannelList;

namespace {
// Records hold the channel's group and logical number, not a pointer, so a record is found only
// while the channel keeps the numbers it was added with. A null channel matches nothing.
bool SameChannel(const tExternalChannelRec& r, const tChannel* Channel) {
  return Channel && r.ChannelType == Channel->ChannelGroup() && r.ChannelNumber == Channel->DataRec.nLogicalChannel;
}
// A missing controller reads as 0, which the callers take as no object number or no area.
uint16_t Rounded16(const tController* c) { return c ? uint16_t(std::lround(c->OutputValue)) : 0; }
}  // namespace

int tExternalChannelList::FindChannelIndex(uint16_t Number, const tChannel* Channel) const {
  for (size_t i = 0; i < Records_.size(); ++i)
    if (Records_[i].ExtChannelNumber == Number && SameChannel(Records_[i], Channel)) return int(i);
  return -1;
}

bool tExternalChannelList::ContainsChannel(uint16_t ChannelType, uint16_t ChannelNumber) const {
  for (const tExternalChannelRec& r : Records_)
    if (r.ChannelType == ChannelType && r.ChannelNumber == ChannelNumber) return true;
  return false;
}

bool tExternalChannelList::CheckForExtChannelInList(uint16_t Number) const {
  for (const tExternalChannelRec& r : Records_)
    if (r.ExtChannelNumber == Number) return true;
  return false;
}

void tExternalChannelList::AddChannel(uint16_t Number, uint16_t Area, const tChannel* Channel, bool Stereo) {
  if (!Channel) return;
  if (int i = FindChannelIndex(Number, Channel); i >= 0) {
    Records_[size_t(i)].AreaNumber = Area;
    return;
  }
  tExternalChannelRec r;
  r.ExtChannelNumber = Number;
  r.AreaNumber = Area;
  r.ChannelType = Channel->ChannelGroup();
  r.ChannelNumber = Channel->DataRec.nLogicalChannel;
  r.Stereo = Stereo ? 1 : 0;
  // The list must stay ascending for this search to work. With numbers 3, 5, 5, 8 a new 5 goes in
  // before the first 5.
  auto at = std::lower_bound(Records_.begin(), Records_.end(), Number,
                             [](const tExternalChannelRec& e, uint16_t n) { return e.ExtChannelNumber < n; });
  Records_.insert(at, r);
}

void tExternalChannelList::RemoveChannel(uint16_t Number, const tChannel* Channel) {
  // One erase is enough, because AddChannel keeps at most one record for a number and channel.
  // Indexes found earlier are stale afterwards.
  if (int i = FindChannelIndex(Number, Channel); i >= 0) Records_.erase(Records_.begin() + i);
}

tExternalModule::tExternalModule(tConsoleList* aParent, const tControlID& anID) : tModule(aParent, anID) {}

// The records are found through the parent, so it must still be a tChannel at this point. A stereo
// AFM object holds two numbers, and both have to go.
tExternalModule::~tExternalModule() {
  const uint16_t number = Rounded16(ChannelNumberControl);
  if (number == 0) return;
  const tChannel* ch = OwnChannel();
  ExtChannelList.RemoveChannel(number, ch);
  if (PartnerEnabled(etAFM) && Stereo()) ExtChannelList.RemoveChannel(uint16_t(number + 1), ch);
}

bool tExternalModule::CheckIfExtChannelNumberInList(uint16_t Number) {
  return ExtChannelList.CheckForExtChannelInList(Number);
}

// Old records go before new ones are added: a stereo AFM object moving from 12 to 20 loses 12 and
// 13 and gains 21 and 20. When the number is unchanged, nothing is removed and AddChannel only
// refreshes the area, which is how a mapping change reaches the map.
void tExternalModule::ProcessExternalChannelNumber() {
  const tChannel* ch = OwnChannel();
  if (!ch || !ChannelNumberControl) return;
  const bool afmStereo = PartnerEnabled(etAFM) && Stereo();
  const uint16_t previous = uint16_t(std::lround(ChannelNumberControl->PrevOutputValue));
  const uint16_t number = Rounded16(ChannelNumberControl);
  if (previous != 0 && previous != number) {
    ExtChannelList.RemoveChannel(previous, ch);
    if (afmStereo) ExtChannelList.RemoveChannel(uint16_t(previous + 1), ch);
  }
  if (number == 0) return;
  uint16_t area = 0;
  if (PartnerEnabled(etDnB)) area = Rounded16(FindController(0, kDnBMapping));
  // With both partners enabled the AFM mapping wins, since it overwrites the d&b area.
  if (PartnerEnabled(etAFM)) area = Rounded16(FindController(0, kAFMMapping));
  if (afmStereo) ExtChannelList.AddChannel(uint16_t(number + 1), area, ch, true);
  ExtChannelList.AddChannel(number, area, ch, false);
}

void tExternalModule::CreateControllers() {
  // The base call comes first, because the lookups below find only controllers that already exist.
  // The ones the library lacks stay null, hence the tests before their use.
  tModule::CreateControllers();
  FaderControl = FindController(0, ext::Fader);
  MuteControl = FindController(0, ext::Mute);
  SoloControl = FindController(0, ext::Solo);
  ChannelNumberControl = FindController(0, ext::ChannelNumber);
  ExternalTypeControl = FindController(0, ext::Type);
  ExternalViewControl = FindController(0, ext::View);
  LISAEnabledControl = FindController(0, ext::LISAEnabled);
  LISAStereoControl = FindController(0, ext::LISAStereo);
}

tChannel* tExternalModule::OwnChannel() const { return dynamic_cast<tChannel*>(Parent); }

// Only mode 2 counts as stereo; higher modes are treated like mono here, and a parent that is no
// channel gives false.
bool tExternalModule::Stereo() const {
  const tChannel* ch = OwnChannel();
  return ch && ch->StereoMode() == 2;
}

void tExternalModule::Put(uint8_t Parameter, float Value) {
  // Parameters the library lacks are skipped, so the default and leg tables may name more than a
  // module has.
  if (tController* c = FindController(0, Parameter)) c->SetOutputValue(true, false, Value);
}

void tExternalModule::ShowView(bool On) {
  tChannel* ch = OwnChannel();
  if (!ch || !ch->ChannelForms) return;
  // The forms must be TChannelForm objects, as that cast is unchecked; the dynamic cast then
  // passes over the ones that are no input strips.
  for (int32_t i = 0; i < ch->ChannelForms->Count(); ++i)
    if (auto* strip = dynamic_cast<TInputChannelForm*>(static_cast<TChannelForm*>(ch->ChannelForms->Items(i))))
      strip->DisplayExternalFrame(On, true);
}

void tExternalModule::ResendControllers() {
  tModule::ResendControllers();
  tChannel* ch = OwnChannel();
  if (!ch || ch->ChannelGroup() == cgSoftChannels || !LISAStereoControl) return;
  const float link = LISAStereoControl->OutputValue;
  // Only a link of 0 is raised to 3 on a stereo channel; a stored 1 (unlinked) is kept.
  if (Stereo() && link == 0)
    LISAStereoControl->SetOutputValue(true, false, kStereoLinked);
  else if (!Stereo() && link != 0)
    LISAStereoControl->SetOutputValue(true, false, 0);
}

void tExternalModule::ProcessOutput(tController* Control) {
  tChannel* ch = OwnChannel();
  if (!ch || !Control) return;
  const uint8_t p = Control->ID.Parameter;
  const float v = Control->OutputValue;
  const bool afmStereo = PartnerEnabled(etAFM) && Stereo();
  // A reference, so the bit changes below go straight into the channel's data record.
  uint8_t& bits = ch->DataRec.ExternalControllers;
  switch (p) {
    case ext::ChannelNumber:
      ProcessExternalChannelNumber();
      return;
    case ext::LISAStereo:
      if (!PartnerEnabled(etLISA) || ch->ChannelGroup() == cgSoftChannels) return;
      // On a stereo channel the value snaps to one of the two link states: 0 or 1 gives 1, 2 or
      // more gives 3. Any other channel is forced to 0.
      Put(p, Stereo() ? (v >= 2 ? kStereoLinked : kStereoUnlinked) : 0);
      return;
    case ext::LISAEnabled: {
      const bool lisa = ExternalTypeControl && ExternalTypeControl->OutputValue == float(etLISA);
      // Ends here when the switch and the chosen partner already agree.
      if ((v == 1) == lisa) return;
      // The type has to be set before the view, because the View case refuses a view while the
      // type is 0. Switching off multiplies to type 0, no partner.
      if (ExternalTypeControl) ExternalTypeControl->SetFromSurfaceNow(false, v * float(etLISA));
      Control->Changes |= kRelaySource;
      if (ExternalViewControl) ExternalViewControl->SetFromSurfaceNow(false, v);
      return;
    }
    case ext::View: {
      bool on = v != 0;
      if (!on) {
        bits &= uint8_t(~kExternalViewShown);
      } else if (ExternalTypeControl && ExternalTypeControl->OutputValue != 0) {
        bits |= kExternalViewShown;
      } else {
        // No partner: no view.
        Control->SetOutputValue(true, false, 0);
        on = false;
      }
      ShowView(on);
      return;
    }
    case ext::Type: {
      if (v == 0) {
        // Clears the partner bits and the view bit together.
        bits = 0;
        if (ExternalViewControl && ExternalViewControl->OutputValue != 0) {
          // SetOutputValue runs no reaction, so the strips have to be told separately.
          ExternalViewControl->SetOutputValue(true, false, 0);
          ShowView(false);
        }
      } else {
        const int t = int(std::lround(v));
        if (t <= kLastExternalType && PartnerEnabled(t) && ch->StereoMode() <= 2) {
          // Bits add up: going from type 4 to type 5 leaves 16 and 32 both set until type 0 clears
          // the byte.
          if (t <= kLastChannelBit) bits |= uint8_t(1u << t);
        } else {
          // A partner the console has not enabled is refused.
          Control->SetOutputValue(true, false, 0);
        }
      }
      // Read again, since a refused partner has just been set back to 0 and the steps below must
      // follow that result, not the requested v.
      const float now = Control->OutputValue;
      if (LISAEnabledControl) LISAEnabledControl->SetOutputValue(true, false, now == float(etLISA) ? 1.0f : 0.0f);
      // A group output's view follows its partner: the type number serves as the view value, where
      // nonzero means shown.
      if (ch->ChannelGroup() == cgGroupOutputs && ExternalViewControl) ExternalViewControl->SetFromSurfaceNow(false, now);
      const int t = int(std::lround(now));
      if ((t == etOSC || t == etLISA || t == etDnB || t == etAFM || t == etMeyer) && !(Control->Changes & kDerivedChange))
        SetDefaults();
      return;
    }
    case kDnBMapping:
      // Parameter 11 is the mapping area under d&b, so the map record needs it; without d&b it is
      // one leg of a stereo AFM pair and is copied to 21.
      if (PartnerEnabled(etDnB))
        ProcessExternalChannelNumber();
      else if (afmStereo)
        Put(21, v);
      return;
    default:
      // The AFM mapping is part of the object's map record.
      if ((p == kAFMMapping || p == 27) && PartnerEnabled(etAFM)) ProcessExternalChannelNumber();
      if (!afmStereo) return;
      // Put runs no reaction, so 13 copied to 23 does not come back to 13.
      for (const tLegPair& l : kAFMLegs)
        if (l.From == p) Put(l.To, v);
      return;
  }
}

void tExternalModule::SetDefaults() {
  if (!ExternalTypeControl) return;
  struct tDefault {
    uint8_t Parameter;
    float Value;
  };
  auto put = [this](std::initializer_list<tDefault> values) {
    for (const tDefault& d : values) Put(d.Parameter, d.Value);
  };
  switch (int(std::lround(ExternalTypeControl->OutputValue))) {
    case etDnB: put({{10, 0.5f}, {12, 0.5f}, {14, 0.5f}, {16, 1.0f}}); break;
    case etAFM:
      // Put copies no legs, so both numbers of a pair such as 18 and 28 are listed.
      put({{6, 0}, {11, 0}, {13, 0}, {15, 0}, {17, 0}, {18, 0}, {27, 0}, {28, 0}, {10, 0.5f}, {12, 0.5f},
           {14, 0.5f}, {20, 0.5f}, {22, 0.5f}, {24, 0.5f}, {16, 0.875f}});
      break;
    case etMeyer: put({{10, 0.5f}, {12, 0.5f}, {14, 0}, {16, 0}, {18, 0}}); break;
    case etLISA: put({{10, 0.5f}, {12, 0.5f}, {14, 0.5f}, {16, 0.5f}, {18, 0.5f}}); break;
    default: break;  // generic OSC: the soft-command definitions give them
  }
}

bool tExternalModule::GetControllerString(const tController* Control, float Value, std::string& Text) const {
  if (!Control) return false;
  const uint8_t p = Control->ID.Parameter;
  if (PartnerEnabled(etLISA)) {
    // A stored 0 reads -1, 0.5 reads 0 and 1 reads 1.
    if (p == 10 || p == 20) {
      // Pan from the left edge (-1) to the right (1).
      ControllerValueToText(Control->Lib, Text, Value * 2 - 1);
      return true;
    }
    if (p == 18 || p == 28) {
      // Zero gain has no finite decibel value, so it is caught before the conversion.
      if (Value == 0) {
        Text = "OFF";
      } else {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%-2.1f", double(GainToDB(Value)));
        Text = buf;
      }
      return true;
    }
    // With L-ISA enabled the Meyer names below are not reached, even if that partner is enabled
    // too.
    return false;
  }
  if (PartnerEnabled(etMeyer)) {
    const tChannel* ch = OwnChannel();
    if (!ch) return false;
    const tMeyerExternalControlRec& r = ch->DataRec.MeyerExternalControlRec;
    // The text comes from the channel's record; Value plays no part.
    switch (p) {
      case 20: Text = r.Name; return true;
      case 22: Text = r.SpaceMapAName; return true;
      case 24: Text = r.SpaceMapBName; return true;
      case 26: Text = r.TrajectoryName; return true;
      default: return false;
    }
  }
  return false;
}

void InstallExternalModules() {
  // The model receives a plain tModule pointer and need not know this class. The entry must be
  // filled before the first channel that needs such a module is built.
  ModelExtControlHooks.CreateExternalModule = [](tChannel* Channel, const tControlID& ID) -> tModule* {
    return NewModule<tExternalModule>(Channel, ID);
  };
}
