/*
 * Builds the narrow tile of one channel and binds it: number, inserts, dynamics meters, gate
 * lamps, mute, solo, fader, and a meter with an over lamp for each leg. SetChannel is the main
 * path: it sets visibility and message headers while nothing is bound, lets the base class do the
 * binding, then has SwitchMeterView rebuild the leg meters, now that the channel's type can be
 * looked up. Some controls outside the tile's width merely hold values; their change handlers
 * refresh the dynamics display and the over lamps. Background pictures are shared by the tiles
 * through one cache. For a multi, the tile also enters its route label in the tally lists of the
 * members' route controllers and must take it out again before it goes.
 */
#include "screens/strips/overview/OverviewChannel.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/model/Module.h"
#include "core/modules/DynamicsModules.h"
#include "screens/strips/Backgrounds.h"
#include "screens/strips/meters/BridgeChannelForm.h"
#include "ui/kit/BitmapsUnit.h"
#include "ui/kit/FaderFrame.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/MeterScales.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/Sliders32.h"

namespace {

// Module types of the headers the tile uses.
constexpr uint8_t kInputModule = 1, kDynamicsModule = 5, kInsertModule = 8, kOutputModule = 14;
constexpr uint32_t kInputPostLeft = StripHeader(48, kInputModule), kInputPostRight = StripHeader(52, kInputModule);
constexpr uint32_t kDynInLeft = StripHeader(48, kDynamicsModule), kDynInRight = StripHeader(52, kDynamicsModule);
// Parameter and module fill the low two bytes of a header, so GetMessageHeaderController
// recognises this one whatever the upper bytes name.
constexpr uint32_t kDynGR = StripHeader(12, kDynamicsModule);
// Over flags of the input (module 17) and output (18) socket, added to
// a socket route.
constexpr int32_t kInputSocketOver = 4424, kOutputSocketOver = 4680;
// Routes from these on are input and output sockets.
constexpr uint32_t kFirstInputSocketRoute = 0x1C000000, kFirstOutputSocketRoute = 0x4E000000;
// Bit of a multi's MultiModulesOnTop: its insert module is on top.
constexpr uint32_t kInsertOnTop = 0x100;
// Controls placed right of the tile's width hold values for its logic.
constexpr int kOutside = 40;

// The type is the high byte of the channel ID, with types 1 to 4 folded into 1: ID 0x0305 gives 1,
// ID 0x0005 gives 0. Null gives 0 too, so callers can test for "no channel" with it.
int TypeOf(const tChannel* c) {
  if (!c) return 0;
  const int t = c->ID() >> 8;
  return t >= 1 && t <= 4 ? 1 : t;
}

tKXLabel32* NewLabel(ui::TForm* f, const char* name, const std::string& caption, int l, int t, int w, int h) {
  auto* c = new tKXLabel32(f);
  c->Name = name;
  c->SetBorderSize(0);
  c->SetCaption(caption);
  c->Font.Color = gfx::clSilver;
  c->Font.SetHeight(-7);
  c->SetBounds(l, t, w, h);
  c->SetParent(f);
  return c;
}

tKXButton32* NewButton(ui::TForm* f, const char* name, uint32_t header, int l, int t, int w, int h) {
  auto* b = new tKXButton32(f);
  b->Name = name;
  b->SetLatching(true);
  b->SetCurveMax(1);
  b->SetBorderSize(1);
  b->SetMessageHeader(header);
  b->SetBounds(l, t, w, h);
  b->SetParent(f);
  return b;
}

tVMeter32* NewMeter(ui::TForm* f, const char* name, uint32_t header, int l, int t, int w, int h) {
  auto* m = new tVMeter32(f);
  m->Name = name;
  m->ControlType = ctMeter;
  // A border would take up most of a bar this narrow.
  if (w <= 3) m->SetBorderSize(0);
  m->SetMessageHeader(header);
  m->SetBounds(l, t, w, h);
  m->SetVisible(false);
  m->SetParent(f);
  return m;
}

// glyphs is the number of pictures the lamp's value chooses from; the yellow gate lamp needs
// eight, to match the 0 to 7 of GateYellowGlyph.
tIndicator32* NewLamp(ui::TForm* f, const char* name, uint32_t header, int l, int t, int w, int h, gfx::TColor c,
                      int glyphs = 2) {
  auto* i = new tIndicator32(f);
  i->Name = name;
  i->SetNumGlyphs(uint16_t(glyphs));
  i->SetActiveColour(c);
  i->SetMessageHeader(header);
  i->SetBounds(l, t, w, h);
  i->SetVisible(false);
  i->SetParent(f);
  return i;
}

tVSlider32* NewFader(ui::TForm* f, const char* name, int l, int t, int w, int h, int mark1, int mark2) {
  auto* s = new tVSlider32(f);
  s->Name = name;
  s->ControlType = ctVSlider;
  s->SetCurveType(cv_Custom);
  s->SetBounds(l, t, w, h);
  // Without a seed the fader keeps whatever curve it was created with.
  if (const tResponseSeed* seed = NormalFaderSeed()) s->SetResponseCurve(*seed);
  s->Mark1Pos = mark1;
  s->Mark2Pos = mark2;
  s->SetParent(f);
  return s;
}

// The background pictures of the tiles, by type index and size, shared by
// every tile.
std::map<std::pair<int, bool>, std::unique_ptr<gfx::TBitmap32>>& TileBackgrounds() {
  // Keyed by type index and tile size. An entry may hold null, meaning that the picture was looked
  // for and not found.
  static std::map<std::pair<int, bool>, std::unique_ptr<gfx::TBitmap32>> cache;
  return cache;
}

}  // namespace

// --- set-up ------------------------------------------------------------------------------

TOverviewChannelForm::TOverviewChannelForm(ui::TComponent* Owner) : TChannelForm(Owner) {
  Name = "OverviewChannelForm";
  SetColor(gfx::clBlack);
  SetBounds(0, 0, kWidth, kHeight);
  BackgroundBevel = new tKXBevel32(this);
  BackgroundBevel->Name = "BackgroundBevel";
  BackgroundBevel->ControlType = ctBevel;
  BackgroundBevel->SetNumGlyphs(1);
  // The picture belongs to the cache of TileBackgrounds and is used by other tiles as well, so the
  // bevel must not treat it as its own.
  BackgroundBevel->SetGlyphShared(true);
  BackgroundBevel->SetBounds(0, 0, kWidth, kHeight);
  SetDarkFrame(BackgroundBevel);
  BackgroundBevel->SetParent(this);
  NumberLabel = NewLabel(this, "NumberLabel", "999", 0, 1, kWidth, 9);
  // The small and large meter and over lamp are templates without a header: BuildChannelMeters
  // copies their look, top and height into the leg meters and hides the templates.
  OvSmallMeter = NewMeter(this, "OvSmallMeter", 0, 5, 17, 5, 37);
  OvSmallOverIndicator = NewLamp(this, "OvSmallOverIndicator", 0, 5, 12, 5, 4, gfx::clRed);
  OvLargeMeter = NewMeter(this, "OvLargeMeter", 0, 35, 17, 8, 76);
  OvLargeOverIndicator = NewLamp(this, "OvLargeOverIndicator", 0, 35, 11, 8, 5, gfx::clRed);
  OvInsertAButton = NewButton(this, "OvInsertAButton", StripHeader(2, kInsertModule), 1, 60, 6, 6);
  InsertALabel = NewLabel(this, "InsertALabel", "A", 8, 59, 6, 8);
  // One meter four pixels wide and, on the same spot, two of two pixels each.
  // ReconnectDynamicsMeters binds the pair for a stereo channel and the single one otherwise.
  OvDynamicsInMeter = NewMeter(this, "OvDynamicsInMeter", kDynInLeft, 2, 72, 4, 22);
  OvLeftDynamicsInMeter = NewMeter(this, "OvLeftDynamicsInMeter", kDynInLeft, 2, 72, 2, 22);
  OvRightDynamicsInMeter = NewMeter(this, "OvRightDynamicsInMeter", kDynInRight, 4, 72, 2, 22);
  OvDynamicsGRMeter = NewMeter(this, "OvDynamicsGRMeter", kDynGR, 8, 72, 4, 22);
  OvGateRedInd = NewLamp(this, "OvGateRedInd", StripHeader(13, kDynamicsModule, 3), 1, 98, 4, 4, gfx::clRed);
  // The yellow and green lamps have no header; OvGateRedIndValueChange sets them from the red
  // lamp's value.
  OvGateYellowInd = NewLamp(this, "OvGateYellowInd", 0, 5, 98, 4, 4, gfx::clYellow, 8);
  OvGateGreenInd = NewLamp(this, "OvGateGreenInd", 0, 9, 98, 4, 4, gfx::clLime);
  DynamicsMeterLabel = NewLabel(this, "DynamicsMeterLabel", "In  GR", 0, 94, kWidth, 4);
  DynamicsMeterLabel->SetVisible(false);
  OvInsertBButton = NewButton(this, "OvInsertBButton", StripHeader(2, kInsertModule, 1), 1, 109, 6, 6);
  InsertBLabel = NewLabel(this, "InsertBLabel", "B", 8, 108, 6, 8);
  OvChannelLabel = NewLabel(this, "OvChannelLabel", "", 1, 123, 12, 7);
  OvChannelLabel->SetMessageHeader(StripHeader(255, 1));
  OvMuteButton = NewButton(this, "OvMuteButton", StripHeader(29, 12), 4, 137, 7, 7);
  OvSoloButton = NewButton(this, "OvSoloButton", StripHeader(3, 12), 3, 148, 9, 7);
  OvFader = NewFader(this, "OvFader", 2, 158, 10, 70, 3, 7);
  OvFader->SetMessageHeader(StripHeader(33, 12));
  // These two buttons are read through Output by ShowDynamics, which decides from them whether the
  // compressor meters and the gate lamps appear.
  OvCompInButton = NewButton(this, "OvCompInButton", StripHeader(2, kDynamicsModule), kOutside, 0, 6, 6);
  OvGateInButton = NewButton(this, "OvGateInButton", StripHeader(2, kDynamicsModule, 3), kOutside, 8, 6, 6);
  GateModeTallyButton = NewButton(this, "GateModeTallyButton", StripHeader(11, kDynamicsModule, 3), kOutside, 16, 6, 6);
  MultiModeTallyButton = NewButton(this, "MultiModeTallyButton", StripHeader(58, kDynamicsModule), kOutside, 24, 6, 6);
  for (tKXButton32* b : {GateModeTallyButton, MultiModeTallyButton}) {
    // The tallies carry a mode of up to 2, which the usual button range of 0 to 1 would not cover.
    b->SetCurveMax(2);
    b->SetVisible(false);
  }
  RouteLabel = NewLabel(this, "RouteLabel", "route", kOutside, 32, 6, 6);
  RouteLabel->SetMessageHeader(StripHeader(0, kInputModule));
  RouteLabel->SetVisible(false);

  // Wiring.
  ChannelLabel = OvChannelLabel;
  OvChannelLabel->OnValueChange = [this](ui::TObject* s) { ChannelLabelValueChange(s); };
  for (tKXButton32* b : {OvInsertAButton, OvInsertBButton, OvSoloButton})
    b->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
  OvMuteButton->OnChange = [this](ui::TObject* s) { DisplayMuteChange(s); };
  OvFader->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
  OvFader->OnTouch = [this](ui::TObject* s) { OvFaderTouch(s); };
  OvGateRedInd->OnValueChange = [this](ui::TObject* s) { OvGateRedIndValueChange(s); };
  for (tKXButton32* b : {OvCompInButton, OvGateInButton, GateModeTallyButton})
    b->OnValueChange = [this](ui::TObject* s) { DynamicsInButtonValueChange(s); };
  MultiModeTallyButton->OnValueChange = [this](ui::TObject* s) { MultiModeTallyButtonValueChange(s); };
  RouteLabel->OnValueChange = [this](ui::TObject* s) { RouteLabelValueChange(s); };

  // The split in-meters draw one pixel towards each other.
  OvLeftDynamicsInMeter->MeterRect.Right += 1;
  OvRightDynamicsInMeter->MeterRect.Left -= 1;
  CopyToFolded = true;
  AssignMouseHandlerAndVisualProperties(this);
}

TOverviewChannelForm::~TOverviewChannelForm() {
  // Closing comes first. The route label must then leave the tally lists, or the controllers would
  // keep a pointer to a deleted control.
  Closing = true;
  SetRouteTallies(nullptr);
}

void TOverviewChannelForm::ChannelFreed() { SetChannel(nullptr); }

bool TOverviewChannelForm::DoubleSize() const { return doubleSize_; }

int TOverviewChannelForm::ChannelType() const { return TypeOf(dynamic_cast<const tChannel*>(Channel)); }

// On a small tile the choice hangs on the bound channel's type: bit 0 of its group's
// OverviewOptions. While Channel is null the answer is false, so leg meters built at that moment
// come out small and have to be rebuilt after binding.
bool TOverviewChannelForm::LargeMeters() const {
  if (doubleSize_) return true;
  const int t = ChannelType();
  const tGroup* g = t ? tConsole::FindGroup(uint8_t(t)) : nullptr;
  return g && (g->OverviewOptions & 1u);
}

// True when a single-width tile has the tall meters, which take the room of the dynamics meters
// and of insert A's usual place.
bool TOverviewChannelForm::LargeOnSmall() const { return !doubleSize_ && LargeMeters(); }

// A multi has one leg per member, other channels have as many as their stereo mode says; both stop
// at kMaxLegs, the size the leg arrays are indexed by. A control group has none.
int TOverviewChannelForm::LegCount(const tChannel* c) const {
  if (!c) return 0;
  const int t = TypeOf(c);
  if (t == cgControlGroups) return 0;
  if (t == cgMultis) return std::min(c->GetMultiCount(), kMaxLegs);
  return std::min<int>(c->StereoMode(), kMaxLegs);
}

// Reads the bound controller's output value rather than the control's own, and gives 0 when
// nothing is bound, so an unbound button counts as off.
float TOverviewChannelForm::Output(const tIndicator32* Control) {
  if (tController* c = BoundController(Control)) return c->OutputValue;
  return 0.0f;
}

// --- lookup ------------------------------------------------------------------------------

tController* TOverviewChannelForm::GetMessageHeaderController(uint32_t aMessageHeader) const {
  // Handles the gain reduction header apart from the rest. If the compressor's multiband control
  // is not 0, the controller is looked up directly by ID; in the other cases the base class's
  // lookup answers.
  auto* ch = dynamic_cast<tChannel*>(Channel);
  if (ch && (aMessageHeader & 0xFFFF) == kDynGR) {
    // In the multiband and de-esser modes the gain reduction is the
    // compressor's own, never a copy's.
    tChannel* source = ch;
    // The modules of a multi are those of its member on top; without such a member the multi
    // itself is asked.
    if ((ch->ID() >> 8) == cgMultis)
      if (tChannel* m = ch->GetMultiMember(ch->DataRec.OnTopIndex)) source = m;
    auto* comp = dynamic_cast<tCompressorModule*>(source->FindModule(kDynamicsModule, 0));
    if (comp && comp->MultibandControl && comp->MultibandControl->OutputValue != 0) {
      tControlID id(uint8_t(aMessageHeader), uint8_t(aMessageHeader >> 8), uint8_t(aMessageHeader >> 16), 0, 0);
      // A non-zero top byte means that the header names its own channel: the third byte is then
      // the channel number and not a band, so Band goes back to 0. For the channel ID 0x0105 the
      // third byte is 05 and the top byte 01.
      if (aMessageHeader >> 24) {
        id.Band = 0;
        id.Channel = uint8_t(aMessageHeader >> 16);
        id.ChannelType = uint8_t(aMessageHeader >> 24);
        return TheConsole ? TheConsole->FindControllerID(id) : nullptr;
      }
      id.SetIDhi(source->ID());
      return source->FindController(id);
    }
  }
  return TChannelForm::GetMessageHeaderController(aMessageHeader);
}

// --- binding -----------------------------------------------------------------------------

void TOverviewChannelForm::SetChannel(tConsoleList* aChannel) {
  // An object that is not a tChannel is treated as no channel for the tile's layout, though the
  // base class is still handed the object itself.
  auto* ch = dynamic_cast<tChannel*>(aChannel);
  const int t = TypeOf(ch);
  // 1. Shown with a channel, all hidden without one; the templates and the
  // value holders are never shown.
  if (!Closing)
    for (int i = 0; i < ComponentCount(); ++i) {
      auto* c = dynamic_cast<ui::TControl*>(Components(i));
      if (!c || c == BackgroundBevel) continue;
      const bool holder = c == OvSmallMeter || c == OvLargeMeter || c == OvSmallOverIndicator ||
                          c == OvLargeOverIndicator || c == RouteLabel || c == GateModeTallyButton ||
                          c == MultiModeTallyButton || (doubleSize_ && c == MeterTemplate());
      c->SetVisible(ch != nullptr && !holder);
    }
  // 2.
  if (ch) {
    // The tile's leg meters are made for the new channel before it is
    // bound; their binding follows with the rest.
    DisconnectComponents(this);
    tConsoleList* old = Channel;
    // With Channel null, ProgramChannelMeters stores headers instead of connecting at once. The
    // old value is put back before the base class's SetChannel runs, so that it finds the state it
    // left.
    Channel = nullptr;
    BuildChannelMeters(ch);
    CopyToFolded = t != 1;
    NumberLabel->SetCaption(std::to_string(ch->DataRec.nLogicalChannel));
    // Control groups and soft channels have no inserts, and a multi shows them when its insert
    // module is on top: MultiModulesOnTop 0x120 has the bit 0x100 set, 0x020 has not. A solo
    // channel gets insert A without insert B.
    const bool insertA = t != cgControlGroups && t != cgSoftChannels &&
                         (t != cgMultis || (ch->DataRec.MultiModulesOnTop & kInsertOnTop));
    const bool insertB = insertA && t != cgSolo;
    OvInsertAButton->SetVisible(insertA);
    InsertALabel->SetVisible(insertA);
    OvInsertBButton->SetVisible(insertB);
    InsertBLabel->SetVisible(insertB);
    // Parameter of the mute in the fader module: 29, or 34 for control groups, soft channels and
    // multis.
    uint8_t muteParameter = 29;
    if (t == cgControlGroups || t == cgSoftChannels || t == cgMultis) {
      for (ui::TControl* c : {static_cast<ui::TControl*>(OvDynamicsInMeter), static_cast<ui::TControl*>(OvLeftDynamicsInMeter),
                              static_cast<ui::TControl*>(OvRightDynamicsInMeter), static_cast<ui::TControl*>(OvDynamicsGRMeter),
                              static_cast<ui::TControl*>(DynamicsMeterLabel), static_cast<ui::TControl*>(OvGateRedInd),
                              static_cast<ui::TControl*>(OvGateYellowInd), static_cast<ui::TControl*>(OvGateGreenInd)})
        c->SetVisible(false);
      muteParameter = 34;
    } else {
      ProgramChannelMeters(ch);
      // The hidden label follows the route whose sockets the over lamps watch: the input route for
      // inputs and talkback, the output side for the others. A multi gets its members' routes from
      // SetRouteTallies instead.
      RouteLabel->SetMessageHeader(t == 1 || t == cgTalkbackInput ? StripHeader(0, kInputModule)
                                                                  : StripHeader(254, kOutputModule));
    }
    const uint8_t module = ch->FaderModule ? ch->FaderModule->ID.Module : 0;
    OvMuteButton->SetMessageHeader(StripHeader(muteParameter, module));
    // A channel without a label control gets header 0, which leaves the label unbound.
    OvChannelLabel->SetMessageHeader(
        ch->LabelControl ? StripHeader(ch->LabelControl->ID.Parameter, ch->LabelControl->ID.Module) : 0);
    OvMuteButton->SetVisible(t != cgSolo && t != cgTalkbackInput);
    OvSoloButton->SetVisible(t != cgTalkbackInput);
    OvFader->SetVisible(OvSoloButton->Visible());
    // Talkback shows no mute, solo or fader; the headers are cleared too, so that the hidden
    // controls are not bound to the channel by the base class.
    if (t == cgTalkbackInput) {
      for (tIndicator32* c : {static_cast<tIndicator32*>(OvMuteButton), static_cast<tIndicator32*>(OvSoloButton),
                              static_cast<tIndicator32*>(OvFader)})
        c->SetMessageHeader(0);
    } else {
      OvSoloButton->SetMessageHeader(StripHeader(3, module));
      OvFader->SetMessageHeader(StripHeader(33, module));
      // A soft channel's fader runs linearly from 0 to 1.
      if (t == cgSoftChannels) {
        OvFader->SetCurveType(cv_Lin);
        OvFader->SetCurveMin(0);
        OvFader->SetCurveMax(1);
      } else {
        // The tile is reused, so the fader curve has to be restored after a soft channel.
        OvFader->SetCurveType(cv_Custom);
        if (const tResponseSeed* seed = NormalFaderSeed()) OvFader->SetResponseCurve(*seed);
      }
    }
    Channel = old;
  }
  // 3.
  TChannelForm::SetChannel(aChannel);
  // 4. A control group has no meters to lay out.
  if (ch && t != cgControlGroups) SwitchMeterView();
  // A tile rebound from a multi leaves its members' routes.
  SetRouteTallies(ch);
  // A closing tile is about to go and needs no new background.
  if (!Closing) SwitchAssignHighlight(false);
  Invalidate();
}

void TOverviewChannelForm::SwitchAssignHighlight(bool Assigned) {
  // Index 0 is the picture of an assigned tile and -1 that of a tile without a channel. Otherwise
  // it is the unfolded type, so types 1 to 4 each have their own entry here, unlike in TypeOf.
  const int index = Assigned ? 0 : (Channel ? int(Channel->ChannelID() >> 8) : -1);
  auto& cache = TileBackgrounds();
  const auto key = std::make_pair(index, doubleSize_);
  auto it = cache.find(key);
  if (it == cache.end()) {
    std::unique_ptr<gfx::TBitmap32> bitmap;
    const std::string name = MiniBackgroundOfType(index);
    if (ui::TImage32* image = name.empty() ? nullptr : FindBackground(name, 0); image && !image->Bitmap.Empty()) {
      bitmap = std::make_unique<gfx::TBitmap32>();
      if (!doubleSize_) {
        bitmap->Assign(image->Bitmap);
      } else {
        // The mini picture stretched over the large tile, less its edge
        // column, with a black line at the right edge.
        const gfx::TBitmap32& src = image->Bitmap;
        bitmap->SetSize(BackgroundBevel->Width(), BackgroundBevel->Height());
        bitmap->StretchDraw(gfx::Bounds(0, 0, bitmap->Width(), bitmap->Height()),
                            gfx::Bounds(0, 0, std::max(1, src.Width() - 1), src.Height()), src);
        bitmap->VertLine(bitmap->Width() - 1, 0, bitmap->Height() - 1, gfx::Color32(0, 0, 0));
      }
    }
    // Stored even when no picture was found, so the search is not repeated for each tile. The
    // bevel then keeps the glyph it had.
    it = cache.emplace(key, std::move(bitmap)).first;
  }
  if (it->second) BackgroundBevel->SetGlyphs(it->second.get());
  BackgroundBevel->Invalidate();
}

// --- leg meters ----------------------------------------------------------------------------

tVMeter32* TOverviewChannelForm::MeterTemplate() const { return LargeMeters() ? OvLargeMeter : OvSmallMeter; }

tIndicator32* TOverviewChannelForm::OverTemplate() const {
  return LargeMeters() ? OvLargeOverIndicator : OvSmallOverIndicator;
}

// Count and index both go into the name: the first leg of two gets "OverviewMeter_2_0" and
// "OverviewOver_2_0".
std::string TOverviewChannelForm::LegName(const char* Kind, int Count, int Index) const {
  return std::string("Overview") + Kind + "_" + std::to_string(Count) + "_" + std::to_string(Index);
}

// The control is disconnected before it is deleted, so that no controller goes on sending values
// to it; the caller's pointer is cleared as well.
void TOverviewChannelForm::FreeIndicator(tIndicator32*& anIndicator) {
  if (!anIndicator) return;
  DisconnectControl(anIndicator);
  delete anIndicator;
  anIndicator = nullptr;
}

// The picture stays with the holder on BitmapsForm and is just shared. Where the form, the name or
// the picture is lacking, the control keeps the look copied from its template.
void TOverviewChannelForm::UsePiece(tIndicator32* Control, const std::string& Piece) {
  if (!BitmapsForm || Piece.empty()) return;
  if (auto* holder = dynamic_cast<tIndicator32*>(BitmapsForm->FindComponent(Piece)); holder && holder->Glyphs()) {
    Control->SetGlyphShared(true);
    Control->SetGlyphs(holder->Glyphs());
  }
}

// Works out left edge, width and picture names of one leg. Mode chooses the pattern, Count matters
// to mode 1 alone, and Multi switches modes 4 and 6 from a fixed leg order to plain index order.
// On false, P is not to be used and the leg stays where its template stood.
bool TOverviewChannelForm::LegPlace(int Mode, int Count, int Index, bool Multi, tLegPlace& P) const {
  const bool large = LargeMeters();
  const std::string meter = large ? "Meter74x" : "Meter35x";
  const std::string over = large ? "LargeOver" : "SmallOver";
  const int tileWidth = BackgroundBevel->Width();
  auto piece = [&](int w, char p) {
    P.Piece = p;
    P.Meter = meter + std::to_string(w) + (p ? std::string(1, p) : "");
    P.Over = over + std::to_string(w) + (p ? std::string(1, p) : "");
  };
  switch (Mode) {
    case 1:
      if (Count <= 1) {
        P.Width = large ? 8 : 5;
        P.Left = large ? 3 : 5;
        P.Meter = large ? "Meter74x6" : "Meter35x3";
        P.Over = large ? "LargeOver6" : "SmallOver3";
      } else {
        // Several bars are centred as one block, narrowed to one pixel when there are more than
        // five; the first and last get an extra pixel for their outer edge. On a bevel 14 wide,
        // four bars give w = 2 and r = 3: the lefts are 2, 5, 7 and 9, and the widths 3, 2, 2 and
        // 3.
        const int w = Count > 5 ? 1 : 2;
        const int r = (tileWidth - w * Count) / 2;
        const bool first = Index == 0, last = Index == Count - 1;
        P.Width = first || last ? w + 1 : w;
        P.Left = first ? r - 1 : r + w * Index;
        piece(w, first ? 'L' : last ? 'R' : 'C');
      }
      return true;
    case 2:
      P.Width = large ? 6 : 5;
      // Large bars stand at 1 and 7, small ones at 2 and 7, so the pair touches in both sizes.
      P.Left = large ? 1 + 6 * Index : 2 + 5 * Index;
      P.Meter = large ? "Meter74x4" : "Meter35x3";
      P.Over = large ? "LargeOver4" : "SmallOver3";
      return true;
    case 3:
      P.Width = 4;
      P.Left = 1 + 4 * Index;
      piece(2, 0);
      return true;
    case 4: {
      // Left to right the legs stand in the order 0, 2, 1, 3, so that 0 and 2 form one joined pair
      // and 1 and 3 the other. That is why legs 0 and 1 take the left piece.
      static constexpr int kLefts[] = {1, 7, 4, 10};
      // The table has four entries; a multi does not use it and may have more legs.
      if (!Multi && Index >= 4) return false;
      P.Width = 3;
      P.Left = Multi ? 1 + 3 * Index : kLefts[Index];
      piece(2, Multi ? (Index % 2 == 0 ? 'L' : 'R') : (Index < 2 ? 'L' : 'R'));
      return true;
    }
    case 6: {
      // Gives the order 0, 2, 1, 5, 3, 4 from left to right. The joined pairs are 0 with 2, 1 with
      // 5 and 3 with 4, hence left pieces for legs 0, 1 and 3.
      static constexpr int kLefts[] = {1, 5, 3, 9, 11, 7};
      if (!Multi && Index >= 6) return false;
      P.Width = 2;
      P.Left = Multi ? 1 + 2 * Index : kLefts[Index];
      const bool left = Multi ? Index % 2 == 0 : (Index == 0 || Index == 1 || Index == 3);
      piece(1, left ? 'L' : 'R');
      return true;
    }
    default:
      return false;
  }
}

void TOverviewChannelForm::BuildChannelMeters(tChannel* aChannel) {
  // 1.
  for (auto& m : ChannelMeters) {
    // FreeIndicator takes a reference to a tIndicator32 pointer, which a meter slot cannot bind
    // to, so a local copy is passed and the slot is cleared by hand.
    tIndicator32* i = m;
    FreeIndicator(i);
    m = nullptr;
  }
  for (auto& o : ChannelOvers) FreeIndicator(o);
  // 2.
  const int n = LegCount(aChannel);
  const int t = TypeOf(aChannel);
  // The templates are hidden before the early return, so that a channel without legs does not show
  // them either.
  for (tIndicator32* c : {static_cast<tIndicator32*>(OvSmallMeter), static_cast<tIndicator32*>(OvLargeMeter),
                          static_cast<tIndicator32*>(OvSmallOverIndicator), OvLargeOverIndicator})
    if (c) c->SetVisible(false);
  if (n == 0 || t == cgControlGroups) return;
  tVMeter32* meterTemplate = MeterTemplate();
  tIndicator32* overTemplate = OverTemplate();
  // 3, 4.
  const bool multi = t == cgMultis;
  // On a small tile, a multi of up to three members is laid out by its member count: three members
  // take mode 3 whatever their own width. Larger multis and large tiles go by the stereo mode.
  const int mode = multi && n <= 3 && !doubleSize_ ? n : aChannel->StereoMode();
  for (int i = 0; i < n; ++i) {
    auto* m = new tVMeter32(this);
    CopyIndicatorProperties(meterTemplate, m);
    m->Name = LegName("Meter", n, i);
    m->ControlType = ctMeter;
    m->SetColourPositions(meterTemplate->ColourPositions());
    m->HelpContext = 1;
    // Header and handler may have come along with the template's properties. ProgramChannelMeters
    // supplies the real header later.
    m->SetMessageHeader(0);
    m->OnValueChange = nullptr;
    m->SetParent(this);
    auto* o = new tIndicator32(this);
    CopyIndicatorProperties(overTemplate, o);
    o->Name = LegName("Over", n, i);
    o->SetMessageHeader(0);
    o->OnValueChange = nullptr;
    o->SetParent(this);
    o->SetVisible(false);
    tLegPlace p;
    if (LegPlace(mode, n, i, multi, p)) {
      // Only the left edge and the width come from LegPlace; top and height remain those of the
      // template, which is how the small and large sizes differ.
      m->SetBounds(p.Left, m->Top(), p.Width, m->Height());
      o->SetBounds(p.Left, o->Top(), p.Width, o->Height());
      UsePiece(m, p.Meter);
      UsePiece(o, p.Over);
      // A piece's bar reaches into its neighbour's pixel.
      if (p.Piece == 'L' || p.Piece == 'C') m->MeterRect.Right += 1;
      if (p.Piece == 'R' || p.Piece == 'C') m->MeterRect.Left -= 1;
    }
    m->SetVisible(true);
    // A meter and its over lamp share the same index in the two arrays; the binding functions rely
    // on that.
    ChannelMeters[size_t(i)] = m;
    ChannelOvers[size_t(i)] = o;
  }
}

// Gives each leg meter the header of its signal. Expects the meters to have been built for the
// same channel, since a slot without a meter is passed over.
void TOverviewChannelForm::ProgramChannelMeters(tChannel* aChannel) {
  if (!aChannel) return;
  const int n = LegCount(aChannel);
  const int t = TypeOf(aChannel);
  auto set = [this](int i, uint32_t header) {
    if (i < 0 || i >= kMaxLegs || !ChannelMeters[size_t(i)]) return;
    // Before binding, storing the header is enough, as the base class's SetChannel connects it
    // later. On a bound tile the meter has to be reconnected at once.
    if (Channel)
      ReconnectControl(ChannelMeters[size_t(i)], header);
    else
      ChannelMeters[size_t(i)]->SetMessageHeader(header);
  };
  // Puts a channel ID in the upper 16 bits, so the meter reads that channel instead of the tile's
  // own: ID 0x0105 gives 0x0105 followed by the 16 header bits.
  auto wide = [](uint32_t id, uint32_t header) { return id << 16 | header; };
  const uint32_t left = StripHeader(64, kOutputModule);
  if (t == 1 || t == cgTalkbackInput) {
    set(0, kInputPostLeft);
    set(1, kInputPostRight);
  } else if (t == cgMultis) {
    // Each member shows its left signal only, since a multi has one meter per member.
    for (int i = 0; i < n; ++i)
      if (tChannel* m = aChannel->GetMultiMember(i)) set(i, wide(m->ID(), kInputPostLeft));
  } else {
    set(0, left);
    if (t == cgAuxOutputs || t == cgGroupOutputs) {
      // Leg 0 is the tile's own channel; the further legs are channels of their own, numbered from
      // BussID. With BussID 40, legs 1 and 2 read channels 40 and 41.
      for (int i = 1; i < n; ++i) set(i, wide(uint32_t(aChannel->DataRec.BussID + i - 1), left));
    } else {
      // With two legs, parameter 68 belongs to leg 1; with more, 66 comes in between and 68 moves
      // to leg 2. Six legs thus read 64, 66, 68, 69, 70 and 71.
      if (n == 2) {
        set(1, StripHeader(68, kOutputModule));
      } else if (n > 2) {
        set(1, StripHeader(66, kOutputModule));
        set(2, StripHeader(68, kOutputModule));
      }
      if (n > 3) set(3, StripHeader(69, kOutputModule));
      // With five legs there is no slot 5, and set drops that header.
      if (n > 4) {
        set(4, StripHeader(70, kOutputModule));
        set(5, StripHeader(71, kOutputModule));
      }
    }
  }
}

// Binds each over lamp to the over flag of the socket its leg is routed to, and hides lamps whose
// leg has no socket. It does not create lamps, so BuildChannelMeters must have run before.
void TOverviewChannelForm::ShowOverIndicators(tChannel* aChannel) {
  if (!aChannel) return;
  const int t = TypeOf(aChannel);
  auto bind = [this](int i, bool shown, int32_t header) {
    if (i >= kMaxLegs || !ChannelOvers[size_t(i)]) return;
    // A hidden lamp gets header 0 rather than the flag of an unrelated route.
    ReconnectControl(ChannelOvers[size_t(i)], shown ? uint32_t(header) : 0);
    ChannelOvers[size_t(i)]->SetVisible(shown);
  };
  if (t == cgMultis) {
    for (int i = 0; i < kMaxLegs; ++i) {
      if (!ChannelOvers[size_t(i)]) continue;
      const tChannel* m = aChannel->GetMultiMember(i);
      const int32_t route = m ? m->DataRec.InputRoute : 0;
      // Routes below the first socket route have no over flag. The flag's header is the route plus
      // an offset: 0x1C000010 plus 4424 (0x1148) gives 0x1C001158.
      bind(i, uint32_t(route) >= kFirstInputSocketRoute, route + kInputSocketOver);
    }
  } else if (t == 1 || t == cgTalkbackInput) {
    const int32_t route = aChannel->DataRec.InputRoute;
    const bool socket = uint32_t(route) >= kFirstInputSocketRoute;
    bind(0, socket, route + kInputSocketOver);
    // The second leg takes the socket following the first one's. Without a socket the sum is
    // meaningless, but bind then uses 0 in its place.
    bind(1, socket, (socket && TheConsole ? TheConsole->FindNextSocketRoute(route) : 0) + kInputSocketOver);
  } else {
    // Kept outside the loop because a solo channel steps from one leg's route to the next socket;
    // other outputs ask each leg's own channel for its first output route.
    int32_t route = 0;
    for (int i = 0; i < 6; ++i) {
      if (!ChannelOvers[size_t(i)]) continue;
      const tChannel* leg = aChannel;
      if (i >= 1 && t != cgSolo)
        leg = TheConsole ? TheConsole->FindChannelID(uint16_t(aChannel->DataRec.BussID + i - 1)) : nullptr;
      if (t == cgSolo && i >= 1)
        route = TheConsole ? TheConsole->FindNextSocketRoute(route) : 0;
      else
        route = leg ? leg->FindFirstOutputRoute() : 0;
      // Legs beyond the stereo mode, or whose channel was not found, keep their lamp dark.
      const bool counts = i < aChannel->StereoMode() && leg;
      bind(i, counts && uint32_t(route) >= kFirstOutputSocketRoute, route + kOutputSocketOver);
    }
  }
}

// --- dynamics ------------------------------------------------------------------------------

void TOverviewChannelForm::ReconnectDynamicsMeters() {
  auto* ch = dynamic_cast<tChannel*>(Channel);
  if (!ch) return;
  // Tall leg meters on a single tile run from 17 down to 93 and so cover the dynamics meters,
  // which start at 72. Those are then disconnected, not just hidden.
  const bool used = doubleSize_ || !LargeOnSmall();
  if (ch->StereoMode() == 2) {
    ReconnectControl(OvDynamicsInMeter, 0);
    ReconnectControl(OvLeftDynamicsInMeter, used ? kDynInLeft : 0);
    ReconnectControl(OvRightDynamicsInMeter, used ? kDynInRight : 0);
  } else {
    ReconnectControl(OvDynamicsInMeter, used ? kDynInLeft : 0);
    ReconnectControl(OvLeftDynamicsInMeter, 0);
    ReconnectControl(OvRightDynamicsInMeter, 0);
  }
  // The binding above may have changed which meters are in use, so visibility is worked out
  // afresh.
  ShowDynamics();
}

// Sets visibility alone and can be called at any time, as the value handlers do. Compressor meters
// and gate lamps are judged separately, each by its own in-button.
void TOverviewChannelForm::ShowDynamics() {
  auto* ch = dynamic_cast<tChannel*>(Channel);
  if (!ch || Closing) return;
  const int t = ChannelType();
  const bool noDynamics = t == cgControlGroups || t == cgMultis || t == cgSoftChannels;
  const int mode = ch->StereoMode();
  const bool largeOnSmall = LargeOnSmall();
  // A wide channel on a large tile shows the same meters; a group buss's
  // per-leg meters are the large tile's to show.
  const bool compOn = !noDynamics && Output(OvCompInButton) != 0 && !largeOnSmall;
  OvDynamicsInMeter->SetVisible(compOn && mode != 2);
  OvLeftDynamicsInMeter->SetVisible(compOn && mode == 2);
  OvRightDynamicsInMeter->SetVisible(compOn && mode == 2);
  OvDynamicsGRMeter->SetVisible(compOn);
  if (DynamicsMeterLabel) DynamicsMeterLabel->SetVisible(compOn);
  // The lamps belong to gate modes 0 and 1; a mode of 2 hides them even with the gate switched in.
  const bool gate = !noDynamics && Output(OvGateInButton) != 0 && Output(GateModeTallyButton) <= 1 && !largeOnSmall;
  for (tIndicator32* g : {OvGateRedInd, OvGateYellowInd, OvGateGreenInd}) g->SetVisible(gate);
}

void TOverviewChannelForm::SwitchMeterView() {
  auto* ch = dynamic_cast<tChannel*>(Channel);
  // Rebuilds the leg meters with the channel bound. The new meters carry the template's colours,
  // which is why the meter standard is applied after this and not before.
  SetStereoMode();
  ShowOverIndicators(ch);
  SetMeterStandard(CurrentMeterStandard);
  if (doubleSize_) return;
  // Large meters on a single tile push insert A up beside insert B.
  if (LargeOnSmall()) {
    // Placed relative to insert B: 109 - 9 = 100, below the end of the tall meter at 93.
    OvInsertAButton->SetBounds(OvInsertAButton->Left(), OvInsertBButton->Top() - 9, OvInsertAButton->Width(),
                               OvInsertAButton->Height());
    InsertALabel->SetBounds(InsertALabel->Left(), InsertBLabel->Top() - 9, InsertALabel->Width(), InsertALabel->Height());
  } else {
    // Back to the usual place above the dynamics meters, 72 - 12 = 60. This has to be set each
    // time, as the tile may have shown large meters before.
    OvInsertAButton->SetBounds(OvInsertAButton->Left(), OvLeftDynamicsInMeter->Top() - 12, OvInsertAButton->Width(),
                               OvInsertAButton->Height());
    InsertALabel->SetBounds(InsertALabel->Left(), OvInsertAButton->Top() - 2, InsertALabel->Width(),
                            InsertALabel->Height());
  }
}

// The order matters: meters must exist before they get headers, and the over lamps are made
// together with them. The dynamics come last and are not rebuilt, just connected again.
void TOverviewChannelForm::SetStereoMode() {
  auto* ch = dynamic_cast<tChannel*>(Channel);
  if (!ch || ChannelType() == cgControlGroups) return;
  BuildChannelMeters(ch);
  ProgramChannelMeters(ch);
  ShowOverIndicators(ch);
  ReconnectDynamicsMeters();
}

void TOverviewChannelForm::SetMeterStandard(int Standard) {
  for (tVMeter32* m : ChannelMeters)
    if (m) SetMeterStandardColours(m, Standard);
  // The gain reduction meter is left out: the standard's colours go to the level meters.
  for (tVMeter32* m : {OvDynamicsInMeter, OvLeftDynamicsInMeter, OvRightDynamicsInMeter})
    if (m) SetMeterStandardColours(m, Standard);
  Invalidate();
}

// Maps a gate level of 0 to 255 to the pictures 0 to 7 in doubling steps of the distance from 255,
// so the picture changes fastest near full level. Level 253 has distance 2, two bits, and gives 6;
// level 191 has distance 64, seven bits, and gives 1; from 127 down it is 0.
int TOverviewChannelForm::GateYellowGlyph(int Level) {
  const int d = 255 - std::clamp(Level, 0, 255);
  // Distance 0 has no bits and would give 8, one past the last picture.
  if (d <= 1) return 7;
  int bits = 0;
  for (int v = d; v; v >>= 1) ++bits;
  return 8 - bits;
}

void TOverviewChannelForm::OvGateRedIndValueChange(ui::TObject*) {
  if (!BoundController(OvGateRedInd)) return;
  const int v = std::clamp(int(std::lround(OvGateRedInd->Value())), 0, 255);
  // Green lights at full level alone, after rounding; yellow shows the steps on the way there. An
  // unbound red lamp leaves both as they are.
  OvGateGreenInd->SetValue(v == 255 ? 1 : 0);
  OvGateYellowInd->SetValue(GateYellowGlyph(v));
}

void TOverviewChannelForm::DynamicsInButtonValueChange(ui::TObject*) { ShowDynamics(); }

// The header stays the same, but connecting again repeats the lookup, which may now find another
// controller.
void TOverviewChannelForm::MultiModeTallyButtonValueChange(ui::TObject*) {
  // The lookup of the gain reduction follows the mode.
  if (Channel && OvDynamicsGRMeter) ReconnectControl(OvDynamicsGRMeter, OvDynamicsGRMeter->MessageHeader());
}

// Called for a change of the tile's own route and, by way of SetRouteTallies, for a change of a
// multi member's route.
void TOverviewChannelForm::RouteLabelValueChange(ui::TObject*) {
  ShowOverIndicators(dynamic_cast<tChannel*>(Channel));
}

void TOverviewChannelForm::OvFaderTouch(ui::TObject*) {
  if (OvFader) OvFader->MarkKnob();
}

void TOverviewChannelForm::SetRouteTallies(tChannel* aChannel) {
  // The label leaves the old controllers before the list is cleared, as RouteTallies is the one
  // record of where it was entered. Calling this with null therefore just undoes the entries.
  for (tController* c : RouteTallies) c->Tallys.RemoveObject(RouteLabel);
  RouteTallies.clear();
  if (!aChannel || TypeOf(aChannel) != cgMultis) return;
  for (int i = 0; i < aChannel->GetMultiCount(); ++i) {
    tChannel* m = aChannel->GetMultiMember(i);
    if (!m) continue;
    // The member's ID in the upper half makes the lookup find that member's input route instead of
    // the multi's.
    const uint32_t header = uint32_t(m->ID()) << 16 | StripHeader(0, kInputModule);
    if (tController* c = TChannelForm::GetMessageHeaderController(header)) {
      // Recorded together with the entry in the tally list, so that the next call can take the
      // label out again.
      RouteTallies.push_back(c);
      c->Tallys.AddObject(RouteLabel);
    }
  }
}
