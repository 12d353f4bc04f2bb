/*
 * Holds the logic behind the automatic mic mixer panel: finding the rack, keeping the set of
 * strips assigned to the touch-turn knob, converting weights, and routing channels through the
 * mixer card. The panel edits take the strips from tAMMAssignments, reach each strip's controls
 * through AMMInputSocket and write them with SetFromSurface. Routing instead writes the insert B
 * controls of the channels directly, and pairs an AMM input socket with the output socket a fixed
 * distance above it. AMMChannelsFree and AMMInsertsFree tell whether routes would be overwritten,
 * FreeAMMChannels takes routes away and RouteAMMChannels lays them.
 */
#include "screens/io/AMMControl.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/EngineAddressing.h"
#include "core/model/Group.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RTControl.h"
#include "core/model/RackTable.h"
#include "core/modules/FaderModule.h"
#include "core/modules/InputModules.h"
#include "core/modules/InsertModule.h"
#include "core/modules/SocketModules.h"

namespace {

// The range test comes first, so any number may be passed, such as a remembered rack.
bool HoldsAMMCard(int Rack) { return Rack >= 0 && Rack < kRackCount && RackTable[Rack].RackType == kAMMCardRack; }

// Steps 0 to 212 cover -100 to 0 dB and steps 213 to 255 cover 0.001 to 20 dB, so 0 dB has a step
// of its own.
constexpr int kZeroStep = 212, kLastStep = 255;
constexpr double kMinWeight = -100.0, kMaxWeight = 20.0, kFirstPositive = 0.001;

}  // namespace

int AMMControlValue(int Value, bool PanelOpen) {
  // A negative value asks for a toggle: an open panel gives 0, a closed one 1.
  if (Value < 0) return PanelOpen ? 0 : 1;
  return Value;
}

int FindAMMRack(int Rack, int LastRack) {
  // Rack 0 means no particular rack: the last one used is tried, then the lowest with a card. A
  // rack asked for by number gets no such fallback and gives -1 when it has no card.
  if (Rack != 0) return HoldsAMMCard(Rack) ? Rack : -1;
  if (HoldsAMMCard(LastRack)) return LastRack;
  for (int r = 0; r < kRackCount; ++r)
    if (HoldsAMMCard(r)) return r;
  return -1;
}

void tAMMAssignments::AssignAll(int Strips) {
  bits_.reset();
  for (int i = 0; i < std::min(Strips, 256); ++i) bits_.set(size_t(i));
}

// Tells the caller what to do with the knob: Take when the set goes from empty to filled, Release
// when its last strip goes, Keep otherwise. With strips 3 and 5 assigned, touching 3 gives Keep
// and then 5 gives Release. Single empties the set before the test, so assigning a new strip that
// way gives Take even if others were held.
tAMMAssignments::tTouchTurn tAMMAssignments::Toggle(int Index, bool Single) {
  if (Index < 0 || Index >= 256) return tTouchTurn::Keep;
  if (Assigned(Index)) {
    bits_.reset(size_t(Index));
    return bits_.none() ? tTouchTurn::Release : tTouchTurn::Keep;
  }
  if (Single) bits_.reset();
  const bool take = bits_.none();
  bits_.set(size_t(Index));
  return take ? tTouchTurn::Take : tTouchTurn::Keep;
}

// The indices come out in ascending order; SetAssignedAMMGroups relies on it, as its first usable
// strip decides the group.
std::vector<int> tAMMAssignments::Indices(int Strips) const {
  std::vector<int> out;
  for (int i = 0; i < std::min(Strips, 256); ++i)
    if (bits_.test(size_t(i))) out.push_back(i);
  return out;
}

tAMMAssignments& AMMWeightAssignments() {
  static tAMMAssignments assignments;
  return assignments;
}

int& LastAMMRack() {
  static int rack = 0;
  return rack;
}

// Assignment hides the group: an assigned strip shows 2 or 3 whatever its group, and only an
// unassigned one tells group 1 or 2 from none.
int AMMWeightGlyph(bool Assigned, bool TouchTurnOnPanel, int Group) {
  if (Assigned) return TouchTurnOnPanel ? 2 : 3;
  return Group == 1 || Group == 2 ? 1 : 0;
}

double AMMWeightAtStep(int Step) {
  Step = std::clamp(Step, 0, kLastStep);
  // Step 106 gives -50 dB and step 212 exactly 0. Above that, step 213 gives 0.001 and each
  // further step adds 19.999 / 42, about 0.476 dB.
  if (Step <= kZeroStep) return kMinWeight + (0.0 - kMinWeight) * Step / kZeroStep;
  return kFirstPositive + (kMaxWeight - kFirstPositive) * (Step - kZeroStep - 1) / (kLastStep - kZeroStep - 1);
}

int AMMStepOfWeight(double WeightDB) {
  if (std::isnan(WeightDB) || WeightDB <= kMinWeight) return 0;
  if (WeightDB >= kMaxWeight) return kLastStep;
  int best = 0;
  // Searches for the nearest step, the lower one winning a tie: 0.3 dB lies between 0.001 at step
  // 213 and about 0.477 at 214, and gives 214.
  for (int s = 1; s <= kLastStep; ++s)
    if (std::fabs(AMMWeightAtStep(s) - WeightDB) < std::fabs(AMMWeightAtStep(best) - WeightDB)) best = s;
  return best;
}

int AMMMovedStep(int Step, int Steps) { return std::clamp(Step + Steps, 0, kLastStep); }

int NextAMMGroup(double Pending) {
  const long next = std::lround(Pending) + 1;
  // Groups run 0, 1, 2 and back to 0. Adding 3 folds a negative remainder back into range: -2
  // gives -1, then 2.
  return int(((next % 3) + 3) % 3);
}

std::optional<double> ParseAMMWeightEntry(const std::string& Text) {
  const char* first = Text.data();
  const char* last = Text.data() + Text.size();
  while (first < last && *first == ' ') ++first;
  while (last > first && last[-1] == ' ') --last;
  // from_chars takes no leading '+', which an operator may type.
  if (first < last && *first == '+') ++first;
  double v = 0;
  // The fixed format takes no exponent, and the text must be used up to its end, so 1e3 and 3dB
  // are both refused. A plain number beyond the range is accepted and held to it: +35 becomes 20.
  const auto [end, ec] = std::from_chars(first, last, v, std::chars_format::fixed);
  if (first == last || end != last || (ec != std::errc() && ec != std::errc::result_out_of_range)) return std::nullopt;
  if (ec == std::errc::result_out_of_range) v = (*first == '-') ? kMinWeight : kMaxWeight;
  if (std::isnan(v)) return kMinWeight;
  return std::clamp(v, kMinWeight, kMaxWeight);
}

// Gives the first AMM channel of each entry, a stereo one taking two: from 4 with counts 1, 2, 1
// the result is 4, 5, 7. RouteAMMChannels advances in the same way, so the two must stay in step.
std::vector<int> AMMChannelsForRun(int Start, const std::vector<int>& SignalCounts) {
  std::vector<int> firsts;
  int amm = Start;
  for (int signals : SignalCounts) {
    if (amm >= kAMMChannels || signals <= 0) break;
    firsts.push_back(amm);
    amm += signals;
  }
  return firsts;
}

int AMMSocketCountMax(int Index) { return kAMMChannels - Index; }

int AMMChannelCountMax(int Index, int ListEntries) { return std::min(kAMMChannels - Index, ListEntries); }

// Names one conflict, the AMM channels before the inserts. A false first argument always blames
// insert B, so call it only once a conflict is known.
std::string AMMRoutingConflictText(bool AMMChannelsInUse, bool SeveralChannels) {
  std::string text;
  if (AMMChannelsInUse)
    text = SeveralChannels ? "Some AMM channels in this range are already in use" : "This AMM channel is already in use";
  else
    text = SeveralChannels ? "Insert B is already in use on some channels in this range"
                           : "Insert B on this channel is already in use";
  return text + ".\r\nContinue and overwrite existing routes?";
}

std::string AMMResetWeightsText(char Group) {
  std::string text = "All channels in Group ";
  text += Group;
  return text + " will have Weight set to 0dB.  Continue?";
}

std::string AMMCaption(const std::string& PortName, const std::string& GroupName, bool Connected) {
  std::string caption = "Automatic Mic Mixer - " + PortName;
  if (!GroupName.empty()) caption += " (" + GroupName + ")";
  if (!Connected) caption += " - not connected";
  return caption;
}

// Null stands for no console, a rack or index out of range, or a socket of another type; callers
// must test for it.
tAMMInputSocketModule* AMMInputSocket(int Rack, int Index) {
  if (!TheConsole || Rack < 0 || Rack >= kRackCount || Index < 0) return nullptr;
  const tGroup* g = TheConsole->FindGroup(uint8_t(RackInputSocketGroup(Rack)));
  if (!g || Index >= g->Count() || Index >= kAMMChannels) return nullptr;
  return dynamic_cast<tAMMInputSocketModule*>(InputSocketOf(g->Channel(Index)));
}

void ResetAMMGroupWeights(int Rack, int Group) {
  for (int i = 0; i < kAMMChannels; ++i) {
    tAMMInputSocketModule* s = AMMInputSocket(Rack, i);
    // The group control holds a float, so it is rounded before being compared with the group
    // number.
    if (s && s->ABGroupControl && s->WeightControl && std::lround(s->ABGroupControl->OutputValue) == Group)
      s->WeightControl->SetFromSurface(false, 0.0f);
  }
}

void SetAllAMMSafes(int Rack, bool On) {
  for (int i = 0; i < kAMMChannels; ++i)
    if (tAMMInputSocketModule* s = AMMInputSocket(Rack, i); s && s->SafeControl) s->SafeControl->SetFromSurface(false, On ? 1.0f : 0.0f);
}

bool AllAMMSafesOn(int Rack) {
  for (int i = 0; i < kAMMChannels; ++i) {
    tAMMInputSocketModule* s = AMMInputSocket(Rack, i);
    // The first missing socket ends the walk, so a card with fewer channels is judged by those it
    // has. A socket without a safe control counts as off.
    if (!s) break;
    if (!s->SafeControl || s->SafeControl->OutputValue == 0) return false;
  }
  return true;
}

// Gives the assigned strips one common weight, wiping out their differences;
// MoveAssignedAMMWeights moves each from its own value instead.
void SetAssignedAMMWeights(int Rack, const tAMMAssignments& Assigned, double WeightDB) {
  for (int i : Assigned.Indices())
    if (tAMMInputSocketModule* s = AMMInputSocket(Rack, i); s && s->WeightControl)
      s->WeightControl->SetFromSurface(false, float(WeightDB));
}

void MoveAssignedAMMWeights(int Rack, const tAMMAssignments& Assigned, int Steps, bool Option, int Screen) {
  for (int i : Assigned.Indices()) {
    tAMMInputSocketModule* s = AMMInputSocket(Rack, i);
    tController* c = s ? s->WeightControl : nullptr;
    if (!c) continue;
    // A strip that fails the check gets no new value here and does not stop the strips after it.
    if (!c->SecurityCheck(Screen)) {
      c->StoreTallyOutput(true);
      continue;
    }
    if (!c->Lib || !c->Lib->ResponseLUT) continue;
    // The result is clamped to 0 to 255 and indexes the table directly, so the table needs 256
    // entries. Strips at steps 250 and 200 moved by 10 go to 255 and 210, and moving back does not
    // restore the lost distance.
    const int at = AMMMovedStep(c->ResponseLUTIndex(c->NextValue), Steps);
    c->SetFromSurface(Option, (*c->Lib->ResponseLUT)[size_t(at)]);
  }
}

void SetAssignedAMMGroups(int Rack, const tAMMAssignments& Assigned, int Group, bool Option, int Screen) {
  bool worked = Group >= 0;
  for (int i : Assigned.Indices()) {
    tAMMInputSocketModule* s = AMMInputSocket(Rack, i);
    tController* c = s ? s->ABGroupControl : nullptr;
    if (!c) continue;
    if (!c->SecurityCheck(Screen)) {
      c->StoreTallyOutput(true);
      continue;
    }
    // A negative Group asks for the next one, worked out once from the first strip that passes the
    // check and then given to the rest. Strips in groups 1 and 0 both end in 2, so a mixed
    // selection falls into line.
    if (!worked) {
      Group = NextAMMGroup(c->NextValue);
      worked = true;
    }
    c->SetFromSurface(Option, float(Group));
  }
}

// ---- Routing ----

namespace {

// Added to an input socket's ID to get the output socket of the same AMM channel. The high byte is
// the group and the low byte the channel, so 0x0A03 becomes 0x3C03.
constexpr uint16_t kAmmOutputDistance = 0x3200;
constexpr uint8_t kAmmPostFade = 0;

// A route carries the socket ID in its upper 16 bits: 0x3C03 becomes 0x3C030000.
int32_t AmmSocketRoute(uint16_t Socket) { return int32_t(uint32_t(Socket) << 16); }

// The route is the float's bit pattern, not its numeric value, so it must pass through FloatBits
// and BitsFloat. Zero means no route, as does a missing control.
int32_t AmmRouteIn(const tController* c) { return c ? FloatBits(c->OutputValue) : 0; }

tInsertModule* AmmInsertB(tChannel* Channel) {
  return Channel ? dynamic_cast<tInsertModule*>(Channel->FindModule(mtInsert, 1)) : nullptr;
}

void AmmDirect(tController* c, float Value) {
  if (c) c->DirectInput(CurrentAutomationTime(), Value);
}

// The AMM channels from Socket's, Count of them, held to the card's end.
int AmmChannelsFrom(uint16_t Socket, int Count) {
  const tGroup* out = tConsole::FindGroup(uint8_t((Socket + kAmmOutputDistance) >> 8));
  if (!out) return 0;
  // With 16 channels in the group, a start at 12 and a count of 8 leave 4; a start past the end
  // gives 0 and not a negative count.
  return std::clamp(std::min<int>(Count, out->Count() - (Socket & 0xFF)), 0, kAMMChannels);
}

tOutputSocketModule* AmmOutputOf(uint16_t Socket) {
  return TheConsole ? OutputSocketOf(TheConsole->FindChannelID(uint16_t(Socket + kAmmOutputDistance))) : nullptr;
}

int32_t AmmSourceRoute(uint16_t Socket) {
  tOutputSocketModule* out = AmmOutputOf(Socket);
  return out ? AmmRouteIn(out->SourceRouteControl) : 0;
}

// Every route into the AMM channel's output socket and out of its input
// socket goes.
void AmmUnroute(uint16_t Socket) {
  // TheConsole is not tested here; both callers do that first.
  TheConsole->UnrouteAllUsing(uint16_t(Socket + kAmmOutputDistance), false, true, false, false);
  TheConsole->UnrouteAllUsing(Socket, true, false, false, false);
}

}  // namespace

int AMMSignalsOf(const std::vector<tChannel*>& Channels) {
  int n = 0;
  for (const tChannel* c : Channels)
    if (c) n += StereoModeSignals(c->ChannelStereoMode());
  return n;
}

// Count is in AMM channels, as AMMSignalsOf gives it, not in strips.
bool AMMChannelsFree(uint16_t Socket, int Count) {
  const int n = AmmChannelsFrom(Socket, Count);
  for (int i = 0; i < n; ++i)
    if (AmmSourceRoute(uint16_t(Socket + i)) != 0) return false;
  return true;
}

bool AMMInsertsFree(const std::vector<tChannel*>& Channels) {
  // A send or a return alone makes the insert count as used; a channel without insert B holds
  // nothing up.
  for (tChannel* c : Channels)
    if (tInsertModule* b = AmmInsertB(c); b && (AmmRouteIn(b->SendRouteControl) != 0 || AmmRouteIn(b->ReturnRouteControl) != 0))
      return false;
  return true;
}

void FreeAMMChannels(uint16_t Socket, int Count) {
  if (!TheConsole) return;
  const int n = AmmChannelsFrom(Socket, Count);
  for (int i = 0; i < n; ++i) {
    const auto socket = uint16_t(Socket + i);
    // The source must be followed back before AmmUnroute removes the route that names it. Its
    // insert B is switched off only if its send really leads to this output socket, so an insert
    // used for something else stays on.
    if (const int32_t source = AmmSourceRoute(socket); source != 0) {
      tInsertModule* b = AmmInsertB(TheConsole->FindChannelID(uint16_t(uint32_t(source) >> 16)));
      if (b && uint16_t(uint32_t(AmmRouteIn(b->SendRouteControl)) >> 16) == uint16_t(socket + kAmmOutputDistance))
        AmmDirect(b->SwitchControl, 0);
    }
    AmmUnroute(socket);
  }
}

void RouteAMMChannels(uint16_t Socket, const std::vector<tChannel*>& Channels) {
  if (!TheConsole) return;
  const tGroup* out = tConsole::FindGroup(uint8_t((Socket + kAmmOutputDistance) >> 8));
  if (!out) return;
  int amm = Socket & 0xFF;
  for (tChannel* c : Channels) {
    tInsertModule* b = AmmInsertB(c);
    // Stops at the end of the card or at the first channel without insert B. A null channel has
    // none either, so c can be used below.
    if (amm >= std::min<int>(out->Count(), kAMMChannels) || !b) break;
    const auto socket = uint16_t((Socket & 0xFF00) | amm);
    // Old routes on both sides go first, so that neither the AMM channel nor the insert keeps a
    // link to its former partner.
    if (AmmSourceRoute(socket) != 0) AmmUnroute(socket);
    if (AmmRouteIn(b->SendRouteControl) != 0) AmmDirect(b->SendRouteControl, BitsFloat(0));
    if (AmmRouteIn(b->ReturnRouteControl) != 0) AmmDirect(b->ReturnRouteControl, BitsFloat(0));
    AmmDirect(b->MonoToStereoControl, 1);
    AmmDirect(b->PositionControl, kAmmPostFade);
    if (auto* fader = dynamic_cast<tFaderModule*>(c->FindModule(mtFader, 0)); fader && fader->FaderControl)
      fader->ProcessOutput(fader->FaderControl);
    // The send goes to the output socket and the return comes from the input socket of the same
    // AMM channel. The insert is switched in last, once both routes are set, so the channel's
    // signal is not sent through a half-made loop.
    AmmDirect(b->SendRouteControl, BitsFloat(AmmSocketRoute(uint16_t(socket + kAmmOutputDistance))));
    AmmDirect(b->ReturnRouteControl, BitsFloat(AmmSocketRoute(socket)));
    AmmDirect(b->SwitchControl, 1);
    // A stereo channel takes two AMM channels, so the next strip starts two further on.
    amm += StereoModeSignals(c->ChannelStereoMode());
  }
}
