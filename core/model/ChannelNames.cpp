// How a channel presents itself: status text, formatted number, default
// name, renaming with everything that follows the name, and the colour code
// of the name.
#include <cmath>

#include "core/model/Channel.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/Controller.h"
#include "core/model/ControllerIDs.h"
#include "core/model/EngineAddressing.h"
#include "core/model/ChannelTypes.h"
#include "core/model/FennikRackTypes.h"
#include "core/model/ModelHooks.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RackTable.h"
#include "core/model/Console.h"
#include "core/modules/DynamicsModules.h"
#include "core/modules/InsertModule.h"

namespace {

// Longest text, in characters, that the status, default name and renaming code here hands on.
// Names are cut to it before they are stored or passed to another channel.
constexpr size_t kNameMax = 31;
uint8_t TypeOf(uint16_t ID) { return ChannelTypeOf(ID); }
bool IsSocketType(uint8_t t) { return IsSocketGroup(t); }

// Local IO and the racks whose sockets come in pairs rename the odd socket
// with the even one.
bool PairedSocketType(uint8_t group, int rackDevice, int socketType) {
  auto in = [](int v, std::initializer_list<int> set) {
    for (int s : set)
      if (s == v) return true;
    return false;
  };
  if (group == cgRackInputs || group == cgRackOutputs)
    if ((socketType >= 3 && socketType <= 10) ||
        in(socketType, {12, 14, 23, 25, 26, 27, 28, 31, 32, 33, 36, 37, 38, 39, 82, 83}))
      return true;
  if (rackDevice == 3 || rackDevice == 5 || rackDevice == 6)
    if (in(socketType, {5, 6, 7, 9, 11, 12, 14, 25, 26, 27, 28, 33})) return true;
  return false;
}

// Looks at the parameter alone, whatever the band, and returns the first match or null. It suits a
// module that holds a single controller for that parameter.
tController* ControlOfParameter(const tModule* m, uint8_t parameter) {
  for (int32_t i = 0; i < m->Count(); ++i)
    if (m->Controller(i)->ID.Parameter == parameter) return m->Controller(i);
  return nullptr;
}

// A route is a 32-bit integer carried in the bits of the controller's float, so it must be read
// with FloatBits and not converted as a number. The high 16 bits are the ID of the source channel:
// 0x1C050000 names channel 0x1C05, number 5 of type 28.
int32_t RouteOf(const tController* c) { return FloatBits(c->OutputValue); }
bool RouteNames(const tController* c, uint16_t ID) { return c && uint16_t(uint32_t(RouteOf(c)) >> 16) == ID; }

}  // namespace

// The text is built up in t and assigned at the end, cut to the name limit, so the early returns
// after the clearing leave Text empty. Marks stand at the end and are the first to go when the
// text is too long.
void tChannel::GetStatus(std::string& Text) const {
  Text.clear();
  const uint8_t type = TypeOf(DataRec.ID);
  if (type == cgTalkbackOutputs || type == cgTalkbackInput) {
    Text = "TALKBACK";
    return;
  }
  if (type == cgSolo) {
    Text = "SOLO " + std::to_string(DataRec.nLogicalChannel);
    return;
  }
  if (IsInputSocketGroup(type)) {
    // The status of an input socket comes from its first module, so a socket without modules
    // reports an empty text.
    if (Count() > 0) Text = Module(0)->UsersStatus().substr(0, kNameMax);
    return;
  }
  // A buss leg shows the prefix, number, stereo mode and safe marks of its main channel, while the
  // gang mark further down is its own.
  const tChannel* main = type == cgBussLegs ? MainChannel() : this;
  if (!main) return;  // a leg whose main channel is gone has nothing to report
  const uint8_t mainType = TypeOf(main->DataRec.ID);
  std::string t = ChannelPrefix(mainType) + std::to_string(main->DataRec.nLogicalChannel);
  if ((mainType >= cgInputs1 && mainType <= cgGroupOutputs) ||
      (mainType == cgMultis && main->DataRec.StereoMode > smMono))
    t += "  " + StereoModeName(main->DataRec.StereoMode);
  if (type == cgBussLegs) {
    // BussID of the main channel is the ID of its first leg, and the main channel itself counts as
    // leg 0. With BussID 0x0704, the leg 0x0705 gives 0x0705 - 0x0704 + 1 = 2.
    const int leg = int(DataRec.ID) - int(main->DataRec.BussID) + 1;
    const std::string name = StereoLegName(main->DataRec.StereoMode, leg);
    if (name.empty()) return;
    t += " -- " + name;
  }
  // Bit 0 wins over the other bits: 0x0005 shows two marks, 0x0004 shows one.
  const uint16_t safe = main->DataRec.SnapshotSafe;
  if (safe & 1)
    t += " !!";
  else if (safe & 0xFFFE)
    t += " !";
  if (type == cgControlGroups) {
    const tModule* group = FindFirstModule(mtControlGroup);
    // The title of the source channel replaces what has been built so far, safe marks included.
    // The count of visible members is added in either case, and is 0 without a control group
    // module.
    if (const tChannel* source = group ? AsChannel(group->AuxSendSource()) : nullptr) t = source->DataRec.Title;
    const int visible = group ? group->VisibleMembers() : 0;
    t += "   [" + std::to_string(visible) + "]";
  } else {
    switch (GangEndFlag) {
      case 1: t += std::string(" ") + char(0x84); break;
      case 2: t += std::string(" ") + char(0x82) + char(0x84); break;
      case 3: t += std::string(" ") + char(0x82); break;
      default: break;
    }
  }
  Text = t.substr(0, kNameMax);
}

// Mono adds nothing to the number, stereo adds an "s", and any wider mode a "~".
void tChannel::GetFormattedNumber(std::string& Text) const {
  Text = ChannelPrefix(TypeOf(DataRec.ID)) + std::to_string(DataRec.nLogicalChannel);
  if (DataRec.StereoMode == smStereo)
    Text += "s";
  else if (DataRec.StereoMode > smStereo)
    Text += "~";
}

// Inputs, matrix inputs and the talkback input take the name of the socket they are routed from,
// with InputRoute 0 or below counting as not routed. Types without a rule of their own fall back
// to short name and number.
void tChannel::GetDefaultChannelName(std::string& Text) const {
  const uint8_t type = TypeOf(DataRec.ID);
  const std::string numbered = ChannelShortName(type) + " " + std::to_string(DataRec.nLogicalChannel);
  const bool routed = DataRec.InputRoute > 0;
  if (IsInputGroup(type) || type == cgMatrixInputs)
    Text = routed ? RouteSocketName(this, DataRec.InputRoute) : numbered;
  else if (type == cgMonitoring)
    Text = ChannelGroupName(cgMonitoring);
  else if (type == cgTalkbackOutputs)
    Text.clear();
  else if (type == cgTalkbackInput)
    Text = routed ? RouteSocketName(this, DataRec.InputRoute) : ChannelShortName(cgTalkbackInput);
  else if (type == cgVideoLinks) {
    static const char* const names[3] = {"cam", "ext 1", "ext 2"};
    const int n = ChannelNumber();
    Text = n >= 0 && n < 3 ? names[n] : numbered;
  } else if (type == cgFennikRack) {
    const tFennikRackTypeRec* rack = FindFennikRackType(DataRec.ModuleSubType & kRackTypeMask);
    Text = rack ? std::string(rack->Name) : numbered;
  }
  else if (IsSocketType(type))
    Text = SocketName(DataRec.ID);
  else
    Text = numbered;
  Text = Text.substr(0, kNameMax);
}

// Stores the title first and then tells whatever shows it. The method calls itself for the paired
// socket, for inputs that follow a socket's name and for the legs of a buss, so a change here runs
// in those nested calls as well.
void tChannel::SetChannelName(const std::string& aName, bool FromSnapshot, bool LocalOnly, bool OptionActive) {
  const std::string name = aName.substr(0, kNameMax);
  // Copied before the title is overwritten: followers and legs are recognised further down by
  // still carrying the old name.
  const std::string oldTitle = DataRec.Title;
  DataRec.Title = name;
  const uint16_t id = DataRec.ID;
  const uint8_t type = TypeOf(id);

  if (LabelControl) {
    // The label controller does not carry the name, only a signal that it changed. Flipping the
    // lowest bit (0 to 1, 1 to 0) gives a value that differs from the last one at each renaming.
    const float v = float(int(std::lround(LabelControl->NextValue)) ^ 1);
    if (FromSnapshot)
      LabelControl->SetFromSnapshot(false, v);
    else
      LabelControl->SetFromSurface(OptionActive, v);
    if (LocalOnly) LabelControl->Changes |= chLocalOnly;
  }

  // The pair is an even number and the ID after it, and the renaming runs from the even socket to
  // the odd one. The partner must exist and still be a socket, since ID + 1 may run past the
  // group.
  if (IsSocketType(type) && ChannelNumber() % 2 == 0) {
    const int socketType = SocketType(id);
    const int rack = SocketGroupRack(type);
    const int device = rack >= 0 ? RackDeviceType(rack) : -1;
    if (PairedSocketType(type, device, socketType))
      if (tChannel* partner = FindChannel(uint16_t(id + 1)); partner && IsSocketType(TypeOf(partner->ID())))
        partner->SetChannelName(name, FromSnapshot, LocalOnly, OptionActive);
  }

  const uint8_t cls = ChannelTypeClass(id);
  if (cls == cgInputs1 || type == cgTalkbackInput || type == cgMatrixInputs) {
    // The sockets this channel is fed from are told as well, by switching their status controller
    // between 0 and 1. Routes whose high byte is not an input socket group are passed over.
    for (const int32_t route : {DataRec.InputRoute, DataRec.AltInputRoute, DataRec.KeyRoute}) {
      if (!IsInputSocketGroup(uint32_t(route) >> 24)) continue;
      tChannel* socket = FindChannel(uint16_t(uint32_t(route) >> 16));
      if (socket && socket->StatusControl)
        socket->StatusControl->SetOutputValue(true, true, socket->StatusControl->OutputValue == 0 ? 1.0f : 0.0f);
    }
  }

  ChannelGlobals.NamesChanged = true;
  if (type == cgAuxOutputs && ModelScreenHooks.AuxNameChanged) ModelScreenHooks.AuxNameChanged(this);
  if ((cls == cgInputs1 || IsBussOutputGroup(type)) && ModelScreenHooks.PivexUpdateNameFromChannel)
    ModelScreenHooks.PivexUpdateNameFromChannel(this);

  {
    // For a change marked chPeer, and for sockets of type 34, the route tallies below are stored
    // with false instead of true.
    const bool peer = (LabelControl && (LabelControl->Changes & chPeer)) ||
                      (IsSocketType(type) && SocketType(id) == 34);
    // Renaming a channel runs this same walk again, so the followers are collected first and
    // renamed once the walk is over.
    std::vector<tChannel*> follow;
    ForEachConsoleChannel([&](tChannel* other) {
      const uint8_t otherType = TypeOf(other->ID());
      if (IsInputSocketGroup(otherType) || other->Count() == 0) return;
      const int number = ChannelNumber();
      // ControlGroups holds one bit for each control group, numbered from 0, and the bound of 47
      // keeps the shift within the 48 bits in use. Number 2 tests the bit with value 4.
      if (type == cgControlGroups && number <= 47 && ((other->DataRec.ControlGroups >> number) & 1)) {
        if (tController* c = other->FindController(tControlID(ci::fader::ControlGroups, mtFader, 0, 0, 0)))
          c->StoreTallyOutput(true);
        return;
      }
      tModule* first = other->Module(0);
      for (uint8_t band = 0; band <= 1; ++band) {
        tController* c = first->FindController(band, 0);
        if (!RouteNames(c, id)) continue;
        c->StoreTallyOutput(!peer);
        const uint8_t oc = ChannelTypeClass(other->ID());
        // Inputs routed from another input keep their own names.
        if (first->ID.Module == mtInput && (oc == cgInputs1 || oc == cgMatrixInputs) && cls != cgInputs1 &&
            other->DataRec.Title == oldTitle)
          follow.push_back(other);
      }
      // The gate's controllers carry their library bands; its key route is
      // the one key route controller it has.
      if (tModule* gate = other->FindModule(mtDynamics, 1))
        if (tController* c = ControlOfParameter(gate, ci::dynamics::KeyRoute); RouteNames(c, id))
          c->StoreTallyOutput(!peer);
      for (uint8_t band = 0; band <= 1; ++band)
        if (tModule* insert = other->FindModule(mtInsert, band))
          for (const uint8_t p : {ci::insert::ReturnRoute, ci::insert::SendRoute})
            if (tController* c = insert->FindController(band, p); RouteNames(c, id)) c->StoreTallyOutput(!peer);
      // The entries of OutputSockets are routes too, with the channel ID in the high 16 bits.
      // However many entries name this channel, the route controller is tallied once.
      if (other->OutputModule && other->DataRec.OutputSockets) {
        bool names = false;
        for (int32_t i = 0; i < other->DataRec.OutputSockets->Count(); ++i)
          if (uint16_t(uint32_t(other->DataRec.OutputSockets->Integers(i)) >> 16) == id) names = true;
        if (names)
          if (tController* c = other->OutputModule->FindController(0, ci::Route)) c->StoreTallyOutput(!peer);
      }
    });
    for (tChannel* other : follow)
      if (other != this) other->SetChannelName(name, false, true, false);
  }

  // Leg k has the ID BussID + k - 1, so 6 signals mean five legs, BussID to BussID + 4. A leg
  // follows only if its title begins with the old name, so a leg named by hand keeps its own; an
  // empty old name matches any title.
  if (IsBussOutputGroup(type) && DataRec.StereoMode > smMono && DataRec.BussID != 0) {
    const int W = StereoModeSignals(DataRec.StereoMode);
    for (int k = 1; k <= W - 1; ++k) {
      tChannel* leg = FindChannel(uint16_t(DataRec.BussID + k - 1));
      if (leg && leg->DataRec.Title.compare(0, oldTitle.size(), oldTitle) == 0)
        leg->SetChannelName(name + " " + StereoLegName(DataRec.StereoMode, k), FromSnapshot, LocalOnly, OptionActive);
    }
  }

  if (IsInputGroup(type) && ModelScreenHooks.RefreshChannelNamesPanel) ModelScreenHooks.RefreshChannelNamesPanel();
}

// Twin sockets are 50 types apart (77 - 27), which is 0x3200 in an ID: input 0x1D03 pairs with
// output 0x4F03. A partner of 0 means the channel has no twin to rename.
void tChannel::ChangePlugInName(const std::string& NewName) {
  const std::string name = NewName.substr(0, kNameMax);
  SetChannelName(name, false, false, false);
  const uint16_t id = DataRec.ID;
  uint16_t partner = 0;
  // A plug-in's inputs and outputs are the twin sockets of its rack.
  constexpr uint16_t kTwinOffset = (cgInternalOutputs - cgInternalSources) << 8;
  if (IsInputSocketGroup(ChannelTypeOf(id)))
    partner = uint16_t(id + kTwinOffset);
  else if (ChannelTypeOf(id) >= cgRackOutputs && ChannelTypeOf(id) <= cgLastOutputSockets)
    partner = uint16_t(id - kTwinOffset);
  if (partner)
    if (tChannel* other = FindChannel(partner)) other->SetChannelName(name, false, false, false);
}

// A colour above 0 is a request that can raise the shown code but not lower it: with 4 showing, 3
// is ignored and 5 is taken. Colour 0 works the code out afresh from the channel's state, which is
// the way back down.
void tChannel::SetNameColour(uint8_t Colour) {
  if (!LabelColourControl) return;
  if (Colour > 0) {
    if (LabelColourControl->NextValue > Colour) return;
    LabelColourControl->SetFromSnapshot(false, float(Colour));
    return;
  }
  const bool anySafe = DataRec.SnapshotSafe != 0;
  uint8_t colour = 0;
  if (FaderModule && FaderModule->ID.Module == mtControlGroup) {
    colour = anySafe ? 1 : 0;
  } else {
    // The tests run from the strongest state to the weakest, and the first that holds decides. A
    // hard touch therefore hides a gang touch, which hides a group touch, and the snapshot marks
    // show when none of them is on.
    const tController* gang = FaderModule ? FaderModule->FindController(0, ci::fader::GangTouch) : nullptr;
    const tController* group = FaderModule ? FaderModule->FindController(0, ci::fader::GroupTouch) : nullptr;
    const uint8_t type = TypeOf(DataRec.ID);
    if (FaderModule && FaderModule->HardTouch)
      colour = 5;
    else if (gang && gang->NextValue != 0)
      colour = 4;
    else if (group && group->NextValue != 0)
      colour = 3;
    else if (type == cgMatrixInputs)
      colour = (DataRec.SnapshotSafe & (1u << 1)) ? 1 : 0;
    else if (anySafe || (ChannelTypeClass(DataRec.ID) == cgInputs1 && ListenSafeInput()))
      colour = 1;
    else if (type == cgAuxOutputs) {
      const tController* toFaders =
          FaderModule ? FaderModule->FindController(0, ci::fader::SendsToFaders) : nullptr;
      colour = (toFaders && toFaders->OutputValue != 0) ? 2 : 0;
    }
  }
  LabelColourControl->SetFromSnapshot(false, float(colour));
}
