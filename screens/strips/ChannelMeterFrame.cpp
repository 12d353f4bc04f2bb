/*
 * Builds the meter section of a channel strip and rearranges it for the channel the strip shows.
 * Layout does the main work: it places meters and leg labels from the shared slot table, binds the
 * meters through the owning form and leaves the over indicators hidden. ShowOverIndicators then
 * binds those to the sockets behind the legs; it reads DisplayMode, so a layout has to come first.
 * SetRouteTallies hangs InputRouteLabel on the route controllers of a multi's members, and the
 * destructor takes it off again. Slots and legs count from 1, members from 0.
 */
#include "screens/strips/ChannelMeterFrame.h"

#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "screens/strips/ChannelForm.h"
#include "screens/strips/MeterLayout.h"
#include "ui/kit/FaderFrame.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Meters32.h"

namespace {

// The leg a slot carries.
int LegOfSlot(int Mode, int Slot) { return MeterMemberIndex(Mode, Slot); }

// The row is the display mode, the column the leg less one: leg 6 is "LFE" in mode 6 but "Bl" in
// mode 7. The unfilled columns of a row are null pointers, so a lookup has to keep the leg within
// the mode.
const char* const kLegNames[9][8] = {
    {}, {}, {"L", "R"}, {"L", "C", "R"}, {"L", "C", "R", "S"}, {"L", "C", "R", "Sl", "Sr"},
    {"L", "C", "R", "Sl", "Sr", "LFE"}, {"L", "C", "R", "Sl", "Sr", "Bl", "Br"},
    {"L", "C", "R", "Sl", "Sr", "Bl", "Br", "LFE"},
};

template <class T>
T* Make(TChannelMeterFrame* f, const std::string& name, int slot) {
  auto* c = new T(f);
  c->Name = name;
  c->HelpContext = slot;
  c->SetParent(f);
  return c;
}

// The over controllers of sockets: the input socket module (17) and the
// output socket module (18), parameter 72, addressed console-wide by the
// socket's group and index that the route carries in its upper half.
constexpr int32_t kInputOverHeader = 17 << 8 | 72;
// Adding a route whose lower half is zero yields the full header: 18 << 8 | 72 is 0x1248, so route
// 0x14030000 gives 0x14031248.
constexpr int32_t kOutputOverHeader = 18 << 8 | 72;
// Routes to these groups and below come from the console itself.
constexpr int kLastInternalInputGroup = cgInternalSources;
constexpr int kLastInternalOutputGroup = cgInternalOutputs;
// The header of a member's input-route controller (M1 P0), console-wide by
// the member's ID.
constexpr uint32_t kInputRouteHeader = 256;

// The unsigned cast keeps a group of 128 or more from coming out negative and passing for an
// internal one.
int RouteGroup(int32_t Route) { return int(uint32_t(Route) >> 24); }

}  // namespace

// The frame does not own the tallied controllers, so the label is taken out of their lists while
// it still exists; otherwise they would keep a pointer to a deleted label.
TChannelMeterFrame::~TChannelMeterFrame() {
  for (tController* c : RouteTallies) c->Tallys.RemoveObject(InputRouteLabel);
}

TChannelMeterFrame::TChannelMeterFrame(ui::TComponent* Owner) : ui::TFrame(Owner) {
  SetBounds(0, 0, 85, 137);
  BackgroundBevel = new tKXBevel32(this);
  BackgroundBevel->Name = "BackgroundBevel";
  BackgroundBevel->SetBounds(0, 0, 85, 137);
  BackgroundBevel->SetParent(this);
  for (int s = 1; s <= kSlots; ++s) {
    const size_t i = size_t(s - 1);
    const bool wide = s == 1 || s == 3 || s == 5 || s == 6;
    Meters[i] = Make<tVMeter32>(this, "ChanMeter" + std::to_string(s), s);
    Meters[i]->ControlType = ctMeter;
    Meters[i]->SetBounds(0, kMeterTop, wide ? kWideMeter : kNarrowMeter, kMeterHeight);
    Overs[i] = Make<tKXButton32>(this, "OverIndicator" + std::to_string(s), s);
    Overs[i]->ControlType = ctIndicator;
    Overs[i]->SetBounds(0, kOverTop, wide ? kWideMeter : kNarrowMeter, kOverHeight);
    Labels[i] = Make<tKXLabel32>(this, "MeterLabel" + std::to_string(s), s);
    Labels[i]->SetBounds(0, kLabelTop, kLabelWidth, kLabelHeight);
    Labels[i]->SetBorderSize(0);
    Labels[i]->SetCaption(std::to_string(s));
  }
  SubMeterSymbol = Make<tIndicator32>(this, "SubMeterSymbol", 8);
  SubMeterSymbol->SetBounds(0, kLabelTop, 7, kLabelHeight);
  InputRouteLabel = Make<tKXLabel32>(this, "InputRouteLabel", 0);
  InputRouteLabel->SetBounds(2, 0, 58, 10);
  InputRouteLabel->SetBorderSize(0);
  InputRouteLabel->SetMessageHeader(StripHeader(0, 1));
  NumberLabel = Make<tKXLabel32>(this, "NumberLabel", 0);
  NumberLabel->SetBounds(62, 0, 21, 10);
  NumberLabel->SetBorderSize(0);
  InputGainReadout = Make<tKXLabel32>(this, "InputGainReadout", 0);
  InputGainReadout->SetBounds(60, 60, 24, 10);
  InputGainReadout->SetBorderSize(0);
  InputGainReadout->SetMessageHeader(StripHeader(1, 1));
  TrimdBLabel = Make<tKXLabel32>(this, "TrimdBLabel", 0);
  TrimdBLabel->SetBounds(60, 72, 24, 10);
  TrimdBLabel->SetBorderSize(0);
  TrimdBLabel->SetCaption("dB");
  Phantom48Button = Make<tKXButton32>(this, "Phantom48Button", 0);
  Phantom48Button->SetBounds(60, 84, 24, 14);
  Phantom48Button->SetLatching(true);
  Phantom48Button->SetCurveMax(1);
  Phantom48Button->SetCaption("48V");
  Phantom48Button->SetMessageHeader(StripHeader(131, 1));
  Phantom48Button->SetVisible(false);
  FitCaptions(this);
}

int TChannelMeterFrame::SlotX(int Mode, int Slot) { return MeterPositionOf(kFullMeters, Mode, Slot); }

int TChannelMeterFrame::GetMeterPosition(int Mode, int Slot, bool Remap, bool Adjust) {
  return ::GetMeterPosition(kFullMeters, Mode, Slot, Remap, Adjust);
}

std::string TChannelMeterFrame::LegName(int Mode, int Leg) {
  // Mono and modes above 8 have no leg names and give an empty text. The bound on Leg also keeps
  // the null entries of a short row away from the std::string constructor, which must not be given
  // one.
  if (Mode < 2 || Mode > 8 || Leg < 1 || Leg > Mode) return "";
  return kLegNames[Mode][Leg - 1];
}

int TChannelMeterFrame::GetDisplayMode(const tConsoleList* Channel) {
  if (!Channel) return 0;
  if (auto* ch = dynamic_cast<const tChannel*>(Channel); ch && (ch->ID() >> 8) == cgMultis) return ch->GetMultiCount();
  return Channel->ChannelStereoMode();
}

void TChannelMeterFrame::PositionMeters(TChannelForm* Form, tConsoleList* Channel) {
  const int mode = GetDisplayMode(Channel);
  auto* ch = dynamic_cast<tChannel*>(Channel);
  const int type = Channel ? Channel->ChannelID() >> 8 : 0;
  const int stereo = ch ? ch->StereoMode() : Channel ? Channel->ChannelStereoMode() : 0;
  uint32_t meters = ch && ch->DataRec.BridgeMeterID ? ch->DataRec.BridgeMeterID : StripHeader(48, 1);
  Layout(Form, mode, stereo, meters, IsInputGroup(type), type == cgMultis ? ch : nullptr);
}

void TChannelMeterFrame::PositionMeters(TChannelForm* Form, int Mode, int StereoMode, uint32_t BridgeMeterID,
                                        bool InputChannel) {
  Layout(Form, Mode, StereoMode, BridgeMeterID, InputChannel, nullptr);
}

void TChannelMeterFrame::Layout(TChannelForm* Form, int Mode, int StereoMode, uint32_t BridgeMeterID,
                                bool InputChannel, const tChannel* Multi) {
  SurroundOrder = StereoMode == 4 || StereoMode == 6;
  DisplayMode = Mode;
  // Besides shifting the labels by a pixel, a non-zero offset is what selects the wide meters
  // below.
  MeterLabelOffset = Mode <= 4 ? 1 : 0;
  // Mono members have no L or R to show, so their legs carry numbers and slot 8 gets a text label
  // instead of the sub symbol.
  const bool multiMono = Multi && StereoMode == 1;
  InputGainReadout->SetVisible(Mode <= 3 && InputChannel);
  TrimdBLabel->SetVisible(InputGainReadout->IsVisible());
  // Up to four legs the wide meters have room; from five on the meters of
  // slots 1, 3, 5 and 6 narrow to the others' width so that none touches
  // its neighbour.
  const int width = MeterLabelOffset ? kWideMeter : kNarrowMeter;
  for (int s : {1, 3, 5, 6}) {
    const size_t i = size_t(s - 1);
    if (tVMeter32* m = Meters[i]; m && m->Width() != width) m->SetBounds(m->Left(), m->Top(), width, m->Height());
    if (tKXButton32* o = Overs[i]; o && o->Width() != width) o->SetBounds(o->Left(), o->Top(), width, o->Height());
  }
  for (int s = 1; s <= kSlots; ++s) {
    const size_t i = size_t(s - 1);
    const bool used = Mode > 0 && SlotX(Mode, s) != 0;
    const int leg = used ? LegOfSlot(Mode, s) : 0;
    // Meters stand where their leg's label stands: in a surround order
    // both follow the remapped slot.
    const int x = used ? GetMeterPosition(Mode, s, SurroundOrder, SurroundOrder) : 0;
    if (tVMeter32* m = Meters[i]) {
      // Header 0 means there is nothing to show, as when the slot is unused or a multi has no
      // member for the leg; the meter is then hidden and unbound. A member with ID 0x0105 and no
      // bridge meter gets 0x01050000 | StripHeader(48, 1).
      uint32_t header = 0;
      if (used && Multi) {
        // A multi's meter shows the first meter of the member of its leg,
        // console-wide.
        if (const tChannel* member = Multi->GetMultiMember(leg - 1))
          header = uint32_t(member->ID()) << 16 |
                   (member->DataRec.BridgeMeterID ? member->DataRec.BridgeMeterID : StripHeader(48, 1));
      } else if (used) {
        // Counts by slot, not by leg: with BridgeMeterID 5000, slot 5 is bound to 5004 whichever
        // leg it carries.
        header = BridgeMeterID + uint32_t(s - 1);
      }
      m->SetVisible(header != 0);
      if (header != 0) {
        m->SetBounds(x, kMeterTop, m->Width(), kMeterHeight);
        // An unchanged header is bound again only when no controller is attached, which spares
        // needless rebinding and still picks up a controller that was missing before.
        if (m->MessageHeader() != header || !TChannelForm::BoundController(m)) Form->ReconnectControl(m, header);
      } else {
        Form->ReconnectControl(m, 0);
      }
    }
    if (tKXButton32* o = Overs[i]) {
      o->SetVisible(false);  // shown by the legs' sockets
      if (used) o->SetBounds(x, kOverTop, o->Width(), kOverHeight);
    }
    tKXLabel32* l = Labels[i];
    l->SetVisible(used && (s != 8 || multiMono));
    if (used && s <= 9) {
      // In mode 3 the L label lands at x + 2, one for the offset and one for its name, while C and
      // R get x + 1. In mode 5 the offset is 0 and L gets x + 1.
      int lx = x + MeterLabelOffset;
      const std::string name = multiMono ? std::to_string(leg) : LegName(Mode, leg);
      if (multiMono || name == "L" || name == "S") lx += 1;
      l->SetBounds(lx, kLabelTop, l->Width(), kLabelHeight);
      if (multiMono || s <= 7) {
        l->SetCaption(name);
        FitCaption(l);
      }
    } else if (used) {
      l->SetBounds(x + (s == 10 ? -1 : 1), kLabelTop, l->Width(), kLabelHeight);
    }
  }
  const bool lfe = (Mode == 6 || Mode == 8) && !multiMono;
  SubMeterSymbol->SetVisible(lfe);
  if (lfe) SubMeterSymbol->SetBounds(GetMeterPosition(Mode, 8, SurroundOrder, SurroundOrder) + MeterLabelOffset + 1,
                                     kLabelTop, SubMeterSymbol->Width(), kLabelHeight);
  if (InputChannel) {
    // An input strip keeps only its left and right meters.
    for (int s : {2, 3, 4, 6, 7, 8, 9, 10, 11}) {
      // A reference, so that the array entry itself becomes null; the checks above and a repeated
      // input layout depend on that. Disconnecting needs the control alive and so comes before the
      // delete. A later layout does not create these meters again.
      tVMeter32*& m = Meters[size_t(s - 1)];
      if (!m) continue;
      Form->DisconnectControl(m);
      delete m;
      m = nullptr;
    }
  }
}

// Goes by the slots of the last layout, not by the channel's present mode. A slot without a usable
// socket route ends with header 0, which unbinds and hides its indicator; a null channel does the
// same to every slot.
void TChannelMeterFrame::ShowOverIndicators(TChannelForm* Form, tConsoleList* Channel) {
  auto* ch = dynamic_cast<tChannel*>(Channel);
  const int type = Channel ? Channel->ChannelID() >> 8 : 0;
  for (int s = 1; s <= kSlots; ++s) {
    tKXButton32* over = Overs[size_t(s - 1)];
    if (!over) continue;
    const bool used = DisplayMode > 0 && SlotX(DisplayMode, s) != 0;
    int32_t header = 0;
    if (used && ch) {
      const int leg = LegOfSlot(DisplayMode, s);
      if (IsInputGroup(type)) {
        int32_t route = ch->DataRec.InputRoute;
        // The legs of an input follow one another from socket to socket, so leg 3 is two steps on
        // from the channel's own route.
        for (int n = 1; n < leg && TheConsole; ++n) route = TheConsole->FindNextSocketRoute(route);
        if (RouteGroup(route) > kLastInternalInputGroup) header = route + kInputOverHeader;
      } else if (tChannel* member = ch->GetMultiMember(leg - 1)) {
        if (IsInputGroup(member->ID() >> 8)) {
          if (RouteGroup(member->DataRec.InputRoute) > kLastInternalInputGroup) header = member->DataRec.InputRoute + kInputOverHeader;
        } else {
          const int32_t route = member->FindFirstOutputRoute();
          if (RouteGroup(route) > kLastInternalOutputGroup) header = route + kOutputOverHeader;
        }
      }
    }
    if (over->MessageHeader() != uint32_t(header) || (header && !TChannelForm::BoundController(over)))
      Form->ReconnectControl(over, uint32_t(header));
    // Reconnecting may find no controller for the header, so the indicator also needs one attached
    // before it shows.
    over->SetVisible(header != 0 && TChannelForm::BoundController(over) != nullptr);
  }
}

void TChannelMeterFrame::SetRouteTallies(TChannelForm* Form, tConsoleList* Channel) {
  // The old tallies go first, so a repeated call neither adds the label twice nor leaves it
  // following a former channel's members. Anything but a multi then ends with an empty list.
  for (tController* c : RouteTallies) c->Tallys.RemoveObject(InputRouteLabel);
  RouteTallies.clear();
  auto* ch = dynamic_cast<tChannel*>(Channel);
  if (!ch || (ch->ID() >> 8) != cgMultis) return;
  for (int i = 0;; ++i) {
    tChannel* member = ch->GetMultiMember(i);
    if (!member) break;
    // Members without a controller are skipped, and those that got the label are remembered, since
    // removal goes by this list. Member ID 0x0105 asks for header 0x01050100.
    if (tController* c = Form->GetMessageHeaderController(uint32_t(member->ID()) << 16 | kInputRouteHeader)) {
      RouteTallies.push_back(c);
      c->Tallys.AddObject(InputRouteLabel);
    }
  }
}
