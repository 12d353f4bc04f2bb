// The dynamic-EQ band panels of the expanded EQ panel: opened and closed by
// the band keys and their own close key, placed beside the EQ panel by the
// strip that opened it, sharing two row sets of the work surface, and
// closed when the panel shows another channel or page; and the section's
// band encoders let go of a band whose type has no bandwidth or gain.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Controller.h"
#include "core/model/RTControl.h"
#include "platform/ui/Forms.h"
#include "screens/processing/DynamicEQForm.h"
#include "screens/strips/EQExpandedForm.h"
#include "screens/strips/InputChannelForm.h"
#include "screens/strips/StripPanels.h"
#include "support/ChannelWorld.h"
#include "support/ReferenceImage.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Rotary32.h"

namespace {

// Made-up surface numbers that say which row and strip they are.
int DynRowRotary(int Row, int Strip) { return Row * 100 + Strip; }
// The offset of 1000 keeps switches apart from rotaries: row 1, strip 4 is rotary 104 and switch
// 1104. Strip numbers up to 15, which a panel starting at strip 12 would reach, still do not run
// into the next row.
int DynRowSwitch(int Row, int Strip) { return 1000 + Row * 100 + Strip; }

// A strip screen that puts its own knob and key on the rows asked, and
// counts the rows it was asked for.
class TOwnRowStrip : public TChannelForm {
public:
  TOwnRowStrip(ui::TComponent* Owner, int Strip) : TChannelForm(Owner, nullptr, 1) {
    nStrip = uint8_t(Strip);
    Own = new tRotary32(this);
    Key = new tKXButton32(this);
  }
  // Puts the same knob and key on whichever row is asked, through the same hooks the panels use,
  // so the fixture's maps show when a strip has its row back. The mask keeps the index inside the
  // four counters; rows 1 to 3 map to themselves.
  void AssignRow(int nRow) override {
    ++Asked[size_t(nRow & 3)];
    ChannelFormHooks.AssignSurfaceRotary(Screen, DynRowRotary(nRow, nStrip), Own);
    ChannelFormHooks.AssignSurfaceSwitch(Screen, DynRowSwitch(nRow, nStrip), Key);
  }
  tRotary32* Own;
  tKXButton32* Key;
  std::array<int, 4> Asked{};
};

// Stands in for the work surface: the hooks write what is placed on a rotary or switch into two
// maps, and the tests read the maps to see who holds a control. The strips list tells the panels
// which strip screens lie beneath them, so that a row can be handed back.
class DynamicEQPanels : public channeltest::tChannelWorld {
protected:
  void SetUp() override {
    channeltest::tChannelWorld::SetUp();
    InstallDynamicEQForm();
    auto& h = ChannelFormHooks;
    // Answers for strips past 12 as well, so the limit at the twelfth strip has to come from the
    // panel and not from this hook.
    h.RowControlNumbers = [](int Row, int Strip, int& Rotary, int& Switch) {
      Rotary = DynRowRotary(Row, Strip);
      Switch = DynRowSwitch(Row, Strip);
      return true;
    };
    // A null control is stored too, so an emptied rotary has an entry holding null while one that
    // was not assigned has no entry. Other screens than 1 are ignored.
    h.AssignSurfaceRotary = [this](int Screen, int Rotary, tIndicator32* Control) {
      if (Screen == 1) rotaries[Rotary] = Control;
    };
    h.AssignSurfaceSwitch = [this](int Screen, int Switch, tIndicator32* Control) {
      if (Screen == 1) switches[Switch] = Control;
    };
    // Looks with count first, because indexing the map would create an entry and spoil the checks
    // for rotaries that must stay unassigned.
    h.SurfaceRotary = [this](int, int Rotary) { return rotaries.count(Rotary) ? rotaries[Rotary] : nullptr; };
    // Returns the list as it stands at the time of the call, so a test can exchange a strip
    // between two steps.
    h.SurfaceStripForms = [this](int) { return strips; };
    bay = std::make_unique<ui::TForm>(nullptr);
    bay->SetBounds(0, 0, kScreenWidth, 768);
    strips.assign(12, nullptr);
  }
  // The panels and the bay go while the hooks still work, because a freed panel hands its row back
  // through them. The hooks capture this fixture, so they are replaced before it ends.
  void TearDown() override {
    FreeScreenPanels();
    bay.reset();
    ChannelFormHooks = tChannelFormHooks();
    StripPanelFactories = tStripPanelFactories();
    channeltest::tChannelWorld::TearDown();
  }
  // Opens the EQ panel the way a strip does, from an input strip placed at its position: strip 2
  // stands at 62 + 80 = 142. Strip numbers start at 1, the strips list at 0. The result is the one
  // EQ panel of screen 1, which a later call can get again for another strip.
  TEQExpandedForm* OpenFrom(tChannel* Channel, int Strip) {
    auto* f = new TInputChannelForm(bay.get(), 1);
    f->nStrip = uint8_t(Strip);
    f->SetChannel(Channel);
    f->SetBounds(62 + (Strip - 1) * 80, 0, 85, 768);
    f->SetParent(bay.get());
    strips[size_t(Strip - 1)] = f;
    f->DisplayEQForm();
    return EQPanelOfScreen(1);
  }
  // Null when the band has no open panel, so it also serves to test for one.
  static TDynamicEQForm* Panel(TEQExpandedForm* Eq, int Band) {
    return dynamic_cast<TDynamicEQForm*>(Eq->DynamicEQForms[size_t(Band)]);
  }
  // The value flips before the handler runs, so a handler that reads it sees the new state.
  static void Press(tKXButton32* b) {
    b->SetValue(b->Value() ? 0 : 1);
    b->OnChange(b);
  }
  static tController* C(tChannel* c, uint8_t Parameter, uint8_t Module, uint8_t Band = 0) {
    return c->FindController(tControlID(Parameter, Module, Band, 0, 0));
  }
  // Strips 1 to 12 of screen 1 hold their own controls on rows 1 to 3.
  std::vector<TOwnRowStrip*> OwnRows() {
    std::vector<TOwnRowStrip*> own;
    strips.assign(12, nullptr);
    for (int s = 1; s <= 12; ++s) {
      own.push_back(new TOwnRowStrip(bay.get(), s));
      strips[size_t(s - 1)] = own.back();
      for (int row = 1; row <= 3; ++row) own.back()->AssignRow(row);
      // Clears what the setup itself counted, so that later counts come from a panel giving its
      // row back.
      own.back()->Asked = {};
    }
    return own;
  }
  // A panel of its own for the band, at a strip position, on screen 1.
  TDynamicEQForm* NewPanel(tChannel* Channel, int Band, int Strip) {
    // The panel stands without an EQ panel and holds no row until a test calls AssignRow. The
    // caller frees it, before the bay goes.
    auto* p = new TDynamicEQForm(bay.get());
    p->Screen = 1;
    p->nStrip = uint8_t(Strip);
    p->SetBand(Band);
    p->SetChannel(Channel);
    return p;
  }
  static void Touch(TChannelForm* f, const ui::TControl* c) {
    const ui::TPoint o = c->Parent()->FormOrigin(), self = f->FormOrigin();
    // Turns the control's centre into coordinates of the touched form: the origin of its parent
    // less the form's own origin, then its position in the parent and half its size. Without this
    // a control inside a nested container would be missed.
    const int x = o.X - self.X + c->Left() + c->Width() / 2, y = o.Y - self.Y + c->Top() + c->Height() / 2;
    // Touch and release go to the same point, which makes a complete tap.
    for (int state : {ui::tsTouch, ui::tsRelease}) {
      sys::TMessage m{ui::UM_TOUCHSCREEN, sys::WPARAM(state), ui::TouchPoint(x, y), 0};
      f->WndProc(m);
    }
  }
  std::map<int, tIndicator32*> rotaries, switches;
  std::vector<TChannelForm*> strips;
  std::unique_ptr<ui::TForm> bay;
};

TEST_F(DynamicEQPanels, TheBandKeysOpenAndCloseTheBandsPanelBoundToTheBand) {
  tChannel* in = Add(1, 0);
  TEQExpandedForm* eq = OpenFrom(in, 2);
  ASSERT_NE(eq, nullptr);
  Press(eq->Bands[2].DynamicEQButton);
  TDynamicEQForm* p = Panel(eq, 2);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->Visible());
  EXPECT_EQ(p->Band, 2);
  EXPECT_EQ(TChannelForm::BoundController(p->CompThreshold), C(in, 14, 4, 2));
  EXPECT_EQ(TChannelForm::BoundController(p->CompOnRoundButton), C(in, 125, 4, 2));
  EXPECT_EQ(TChannelForm::BoundController(p->CompRelease), C(in, 18, 4, 2));
  // Its top follows the band's key on the EQ panel.
  const int pitch = eq->Bands[1].DynamicEQButton->Top() - eq->Bands[0].DynamicEQButton->Top();
  // Taking the key spacing from bands 0 and 1 keeps the check free of fixed positions: band 2 lies
  // two spacings below band 0, and the panel's top is 64 above its key.
  EXPECT_EQ(p->Top(), eq->Top() + eq->Bands[0].DynamicEQButton->Top() + 2 * pitch - 64);
  // The single open panel takes row set 1: its knobs on row 1 of the four
  // strips from its strip position.
  EXPECT_EQ(p->AssignedRow, 1);
  // Opened from strip 2 the panel sits at strip 4, so the threshold is on rotary 104 and the
  // ratio, the fourth knob, on 107.
  EXPECT_EQ(rotaries[DynRowRotary(1, p->nStrip)], p->CompThreshold);
  EXPECT_EQ(rotaries[DynRowRotary(1, p->nStrip + 3)], p->CompRatio);
  EXPECT_EQ(switches[DynRowSwitch(1, p->nStrip)], p->OverUnderButton);
  EXPECT_EQ(switches[DynRowSwitch(1, p->nStrip + 1)], p->CompOnRoundButton);
  // The second press closes it and the row goes back.
  Press(eq->Bands[2].DynamicEQButton);
  EXPECT_EQ(eq->DynamicEQForms[2], nullptr);
  EXPECT_NE(rotaries[DynRowRotary(1, 4)], p->CompThreshold);
  // The panel's own close key.
  Press(eq->Bands[0].DynamicEQButton);
  ASSERT_NE(Panel(eq, 0), nullptr);
  Press(Panel(eq, 0)->CloseButton);
  EXPECT_EQ(eq->DynamicEQForms[0], nullptr);
}

TEST_F(DynamicEQPanels, SetBandRetargetsEveryBoundControlAndLeavesTheOthers) {
  tChannel* in = Add(1, 0);
  for (int band : {3, 0, 2, 1}) {
    SCOPED_TRACE("band " + std::to_string(band));
    // Bound to band 0 first, so that SetBand has to move the bindings of a panel that already has
    // its channel. For band 0 itself the call must leave them in place.
    std::unique_ptr<TDynamicEQForm> p(NewPanel(in, 0, 4));
    p->SetBand(band);
    EXPECT_EQ(p->Band, band);
    const struct {
      tIndicator32* Control;
      uint8_t Parameter;
    } bound[] = {
        {p->CompThreshold, 14},     {p->CompAttack, 17},        {p->CompRelease, 18},
        {p->CompRatio, 16},         {p->OverUnderButton, 11},   {p->CompOnRoundButton, 125},
        {p->BandOnButton, 3},       {p->ThreshOverLabel, 11},   {p->CompThreshReadout, 14},
        {p->CompAttackReadout, 17}, {p->CompReleaseReadout, 18}, {p->CompRatioReadout, 16},
    };
    for (const auto& b : bound) {
      // The header packs the parameter in the low byte, the module in the second and the band in
      // the third: the threshold of band 3 is 14 | 4 << 8 | 3 << 16 = 0x0003040E.
      EXPECT_EQ(b.Control->MessageHeader(), uint32_t(b.Parameter) | 4u << 8 | uint32_t(band) << 16) << b.Control->Name;
      EXPECT_EQ(TChannelForm::BoundController(b.Control), C(in, b.Parameter, 4, uint8_t(band))) << b.Control->Name;
    }
    // Of the over and under labels just the first is bound; the second must keep header 0.
    for (tIndicator32* unbound : {static_cast<tIndicator32*>(p->CloseButton), p->DynamicEQIndicator,
                                  static_cast<tIndicator32*>(p->ThreshUnderLabel),
                                  static_cast<tIndicator32*>(p->DynamicEQLabel)})
      EXPECT_EQ(unbound->MessageHeader(), 0u) << unbound->Name;
  }
}

TEST_F(DynamicEQPanels, ARowTakesFourStripsInOrderNeverPastTwelveAndGivesBackExactlyThose) {
  tChannel* in = Add(1, 0);
  std::vector<TOwnRowStrip*> own = OwnRows();
  // Strip 9 is the last start where four strips fit, 9 to 12. From 10 three are left, and from 12
  // just the first knob and key find a place.
  const struct {
    int Strip, Row;
  } cases[] = {{3, 1}, {4, 2}, {8, 3}, {9, 1}, {10, 2}, {12, 3}};
  for (const auto& k : cases) {
    // A row can be given back by RestoreAssignment or by freeing the panel; both must leave the
    // surface the same.
    for (const bool destroyed : {false, true}) {
      SCOPED_TRACE("strip " + std::to_string(k.Strip) + " row " + std::to_string(k.Row) +
                   (destroyed ? " freed" : " let go"));
      TDynamicEQForm* p = NewPanel(in, 2, k.Strip);
      p->AssignRow(k.Row);
      EXPECT_EQ(p->AssignedRow, k.Row);
      tIndicator32* const knobs[4] = {p->CompThreshold, p->CompAttack, p->CompRelease, p->CompRatio};
      // The third strip gets no key, yet its switch must read null. OwnRows had put the strip's
      // key there, so the panel has to clear it, or the strip's key would stay live under the
      // release knob.
      tIndicator32* const keys[4] = {p->OverUnderButton, p->CompOnRoundButton, nullptr, p->BandOnButton};
      for (int i = 0; i < 4; ++i) {
        const int strip = k.Strip + i;
        if (strip > 12) {
          // Asked with count, since indexing would add the entry that the check denies.
          EXPECT_EQ(rotaries.count(DynRowRotary(k.Row, strip)), 0u) << "strip " << strip;
          EXPECT_EQ(switches.count(DynRowSwitch(k.Row, strip)), 0u) << "strip " << strip;
          continue;
        }
        EXPECT_EQ(rotaries[DynRowRotary(k.Row, strip)], knobs[i]) << "strip " << strip;
        EXPECT_EQ(switches[DynRowSwitch(k.Row, strip)], keys[i]) << "strip " << strip;
      }
      // The other rows and strips keep their own.
      for (int row = 1; row <= 3; ++row)
        for (int s = 1; s <= 12; ++s)
          if (row != k.Row || s < k.Strip || s > k.Strip + 3) {
            EXPECT_EQ(rotaries[DynRowRotary(row, s)], own[size_t(s - 1)]->Own) << "row " << row << " strip " << s;
          }
      if (destroyed)
        delete p;
      else
        p->RestoreAssignment();
      for (int s = 1; s <= 12; ++s) {
        const bool taken = s >= k.Strip && s <= k.Strip + 3;
        // The panel does not remember the old controls but asks the strips it covered to assign
        // the row again, once each. Starting at 10, that is strips 10, 11 and 12.
        EXPECT_EQ(own[size_t(s - 1)]->Asked[size_t(k.Row)], taken ? 1 : 0) << "strip " << s;
        own[size_t(s - 1)]->Asked = {};
        for (int row = 1; row <= 3; ++row) {
          EXPECT_EQ(rotaries[DynRowRotary(row, s)], own[size_t(s - 1)]->Own) << "row " << row << " strip " << s;
          EXPECT_EQ(switches[DynRowSwitch(row, s)], own[size_t(s - 1)]->Key) << "row " << row << " strip " << s;
        }
      }
      EXPECT_EQ(rotaries.count(DynRowRotary(k.Row, 13)), 0u);
      // Given back once: a second restore, or the panel freed after it,
      // asks nothing more of the strips.
      if (!destroyed) {
        p->RestoreAssignment();
        delete p;
        for (int s = 1; s <= 12; ++s) EXPECT_EQ(own[size_t(s - 1)]->Asked[size_t(k.Row)], 0) << "strip " << s;
      }
    }
  }
}

TEST_F(DynamicEQPanels, ARowOutsideOneToThreeGivesTheOldRowBackAndTakesNothing) {
  tChannel* in = Add(1, 0);
  std::vector<TOwnRowStrip*> own = OwnRows();
  for (int row : {0, 4, -1}) {
    SCOPED_TRACE("row " + std::to_string(row));
    std::unique_ptr<TDynamicEQForm> p(NewPanel(in, 1, 5));
    p->AssignRow(2);
    // Makes sure the row was really taken; otherwise the check that it came back would pass
    // without proving anything.
    ASSERT_EQ(rotaries[DynRowRotary(2, 5)], p->CompThreshold);
    p->AssignRow(row);
    // AssignedRow keeps the number asked for even though nothing was taken, so the maps below have
    // to show that no control moved.
    EXPECT_EQ(p->AssignedRow, row);
    for (int s = 1; s <= 12; ++s)
      for (int r = 1; r <= 3; ++r) EXPECT_EQ(rotaries[DynRowRotary(r, s)], own[size_t(s - 1)]->Own);
    EXPECT_EQ(rotaries.count(DynRowRotary(0, 5)), 0u);
  }
  // Another row gives the first one back before it takes its own.
  std::unique_ptr<TDynamicEQForm> p(NewPanel(in, 1, 5));
  p->AssignRow(1);
  p->AssignRow(3);
  EXPECT_EQ(rotaries[DynRowRotary(1, 5)], own[4]->Own);
  EXPECT_EQ(rotaries[DynRowRotary(3, 5)], p->CompThreshold);
}

TEST_F(DynamicEQPanels, TheKnobsPairWithTheirSwitchesForTheTouchTurnRotary) {
  tChannel* in = Add(1, 0);
  std::unique_ptr<TDynamicEQForm> p(NewPanel(in, 3, 4));
  // Attack and release share one button because the release strip has no key of its own.
  // Parameters 125 and 3 belong to the keys themselves and have no partner.
  const struct {
    uint8_t Parameter;
    tIndicator32* Button;
  } cases[] = {
      {14, p->OverUnderButton}, {16, p->BandOnButton}, {17, p->CompOnRoundButton}, {18, p->CompOnRoundButton},
      {125, nullptr},           {3, nullptr},
  };
  for (const auto& k : cases)
    EXPECT_EQ(p->GetAssociatedButton(StripHeader(k.Parameter, 4, 3)), k.Button) << int(k.Parameter);
  // Without a channel the strip's own answer.
  std::unique_ptr<TDynamicEQForm> bare(new TDynamicEQForm(bay.get()));
  // The header is valid for band 0, so the null comes from the channel that is not set.
  EXPECT_EQ(bare->GetAssociatedButton(StripHeader(14, 4, 0)), nullptr);
}

TEST_F(DynamicEQPanels, OverOrUnderIsLitRedAndTheReadoutsShowTheBand) {
  tChannel* in = Add(1, 0);
  std::unique_ptr<TDynamicEQForm> p(NewPanel(in, 1, 4));
  tController* mode = C(in, 11, 4, 1);
  ASSERT_NE(mode, nullptr);
  for (float v : {1.0f, 0.0f, 1.0f}) {
    // The three values are set alike, so the result does not depend on which of them the handler
    // reads.
    mode->Value = mode->NextValue = mode->OutputValue = v;
    p->ThreshOverLabelValueChange(p->ThreshOverLabel);
    // Red marks the side in force: 0 lights the over label and 1 the under label. The third round
    // returns to 1 to show that the colours change back.
    EXPECT_EQ(p->ThreshOverLabel->Font.Color, v != 0 ? gfx::clSilver : gfx::clRed) << v;
    EXPECT_EQ(p->ThreshUnderLabel->Font.Color, v != 0 ? gfx::clRed : gfx::clSilver) << v;
  }
  // The readouts show their band's values in the controllers' own text.
  for (tKXLabel32* r : {p->CompThreshReadout, p->CompRatioReadout}) {
    tController* c = TChannelForm::BoundController(r);
    ASSERT_NE(c, nullptr) << r->Name;
    std::string text;
    c->GetStringValue(false, text, c->Value);
    r->OnValueChange(r);
    // The caption holds at most 31 characters, so the controller's text is cut to that before
    // comparing.
    EXPECT_EQ(r->Caption(), text.substr(0, 31)) << r->Name;
  }
  // Attack and release spread their text over two labels, so the check is that both the readout
  // and its unit label get something, not the exact wording.
  for (auto [r, unit] : {std::pair{p->CompAttackReadout, p->CompAttackReadoutLabel},
                         std::pair{p->CompReleaseReadout, p->CompReleaseReadoutLabel}}) {
    r->OnValueChange(r);
    EXPECT_FALSE(r->Caption().empty()) << r->Name;
    EXPECT_FALSE(unit->Caption().empty()) << unit->Name;
  }
}

TEST_F(DynamicEQPanels, OnAPivexChannelATouchOffTheKeysAsksForTheBandOnTheSurface) {
  const struct {
    uint8_t Group;
    bool KnobAsks;
  } cases[] = {{cgPivex1, true}, {1, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE("group " + std::to_string(k.Group));
    tChannel* ch = Add(k.Group, 7);
    std::unique_ptr<TDynamicEQForm> p(NewPanel(ch, 2, 4));
    p->SetParent(bay.get());
    p->Show();
    std::vector<int> asked;
    // Takes the place of the EQ panel's answer and records the band, so the request can be seen
    // without an EQ panel.
    p->TouchAssignProc = [&asked](int aBand) { asked.push_back(aBand); };
    Touch(p.get(), p->CompThreshold);
    EXPECT_EQ(asked, k.KnobAsks ? std::vector<int>{2} : std::vector<int>{});
    asked.clear();
    // A key takes the touch itself.
    Touch(p.get(), p->BandOnButton);
    EXPECT_TRUE(asked.empty());
    // Proves that the touch did reach the key; a touch that missed would leave the list empty as
    // well.
    EXPECT_EQ(p->LastControlPressed, p->BandOnButton);
  }
}

TEST_F(DynamicEQPanels, ATouchedKeyWritesItsBandsController) {
  tChannel* in = Add(1, 0);
  for (int band : {0, 3}) {
    SCOPED_TRACE("band " + std::to_string(band));
    std::unique_ptr<TDynamicEQForm> p(NewPanel(in, band, 4));
    p->SetParent(bay.get());
    p->Show();
    const struct {
      tKXButton32* Key;
      uint8_t Parameter;
    } keys[] = {{p->CompOnRoundButton, 125}, {p->BandOnButton, 3}, {p->OverUnderButton, 11}};
    for (const auto& k : keys) {
      tController* c = C(in, k.Parameter, 4, uint8_t(band));
      ASSERT_NE(c, nullptr) << k.Key->Name;
      // The test asks whether the touch changes the value, not which value it becomes, so it does
      // not depend on the starting state of the channel.
      const float before = c->NextValue;
      Touch(p.get(), k.Key);
      EXPECT_NE(c->NextValue, before) << k.Key->Name;
    }
  }
}

TEST_F(DynamicEQPanels, TheCloseKeyTakesTouchesAFingerBesideIt) {
  std::unique_ptr<TDynamicEQForm> p(new TDynamicEQForm(bay.get()));
  const ui::TControl* c = p->CloseButton;
  // The touch area reaches past the key's drawn edges: 8 pixels to the left still count and 9 do
  // not. Below, an offset of 6 from the bottom edge counts and 8 does not.
  const struct {
    int X, Y;
    bool Closes;
  } cases[] = {
      {c->Left() - 8, c->Top() + c->Height() + 6, true},
      {c->Left() + c->Width() + 7, c->Top() + 1, true},
      {c->Left() - 9, c->Top() + 5, false},
      {c->Left() + 5, c->Top() + c->Height() + 8, false},
  };
  for (const auto& k : cases)
    EXPECT_EQ(p->FindTouchControl(k.X, k.Y) == c, k.Closes) << k.X << "," << k.Y;
}

TEST_F(DynamicEQPanels, ABandsPanelLooksAsTheOperatorExpects) {
  tChannel* in = Add(1, 0);
  TEQExpandedForm* eq = OpenFrom(in, 2);
  ASSERT_NE(eq, nullptr);
  // Opened through the EQ panel from strip 2, so the picture includes the layout for that side and
  // the values of a new channel; a change to either one changes the picture.
  Press(eq->Bands[1].DynamicEQButton);
  TDynamicEQForm* p = Panel(eq, 1);
  ASSERT_NE(p, nullptr);
  // Painted on its own, as its screen would show it.
  p->SetParent(nullptr);
  p->Show();
  p->PaintAll();
  EXPECT_TRUE(testsupport::MatchesReference(p->Surface(), "tests/screens/processing/reference", "dynamic_eq_band_panel"));
}

TEST_F(DynamicEQPanels, TwoRowSetsGoToTheTouchedPanelAndItsNearestNeighbours) {
  // The sets start at the touched band and go on to the next open one above it; if too few lie
  // above, the start moves down. With all four open, touching 1 gives bands 1 and 2, touching 3
  // gives 2 and 3. The lower band gets set 1. A touched band without a panel, as in the last case,
  // takes nothing.
  struct {
    const char* Open;  // bands with an open panel
    int Include;
    const char* Sets;  // row set per band, '-' none
  } cases[] = {
      {"013", 3, "-1-2"},  // the start moves down to band 1, band 0 has none
      {"2", 2, "--1-"},
      {"0123", 1, "-12-"},
      {"0123", 3, "--12"},
      {"03", 0, "1--2"},
      {"12", 3, "-12-"},
  };
  tChannel* in = Add(1, 0);
  TEQExpandedForm* eq = OpenFrom(in, 4);
  for (const auto& k : cases) {
    eq->CloseDynamicEQForms(-1);
    // Created with false, the panels wait for the AssignDynamicEQForms call that this test
    // examines. The panels made with true further down have their rows without it.
    for (const char* b = k.Open; *b; ++b) eq->CreateDynamicEQForm(*b - '0', false);
    eq->AssignDynamicEQForms(k.Include);
    std::string sets;
    for (int b = 0; b < 4; ++b) {
      TDynamicEQBandForm* f = eq->DynamicEQForms[size_t(b)];
      // A panel without a row set holds -1 and shows as '-', the same as a band with no panel.
      sets += f && f->AssignedRow > 0 ? char('0' + f->AssignedRow) : '-';
    }
    EXPECT_EQ(sets, k.Sets) << k.Open << " touching " << k.Include;
  }
  // A panel asking for its band on the surface takes the first row set.
  eq->CloseDynamicEQForms(-1);
  // The rows are dealt out anew around the latest panel: band 2 has none above it, so the start
  // moves down to band 1, and band 0 loses the row it had.
  for (int b : {0, 1, 2}) eq->CreateDynamicEQForm(b, true);
  EXPECT_EQ(Panel(eq, 0)->AssignedRow, -1);
  EXPECT_EQ(Panel(eq, 1)->AssignedRow, 1);
  EXPECT_EQ(Panel(eq, 2)->AssignedRow, 2);
  // Band 0 becomes the start, so bands 0 and 1 hold the sets and band 2 has to give its own up.
  Panel(eq, 0)->AssignModules();
  EXPECT_EQ(Panel(eq, 0)->AssignedRow, 1);
  EXPECT_EQ(Panel(eq, 1)->AssignedRow, 2);
  EXPECT_EQ(Panel(eq, 2)->AssignedRow, -1);
}

TEST_F(DynamicEQPanels, ThePanelStandsBesideTheEQPanelByItsStrip) {
  // In these cases strips up to 6 put the panel on the right, two strips on (6 to 8), and strips
  // from 7 on the left, five strips back (12 to 7). Either way its four knobs stay within the
  // twelve strips. The outermost strips, 1 and 12, get a narrower panel, hardly wider than its
  // image.
  struct {
    int Strip, PanelStrip;
    bool Right;
    int Width, ImageLeft;
  } cases[] = {
      {1, 3, true, TDynamicEQForm::kImageWidth + 7, 0},
      {2, 4, true, TDynamicEQForm::kWidth, TDynamicEQForm::kWidth - TDynamicEQForm::kImageWidth - 7},
      {6, 8, true, TDynamicEQForm::kWidth, TDynamicEQForm::kWidth - TDynamicEQForm::kImageWidth - 7},
      {7, 2, false, TDynamicEQForm::kWidth, 0},
      {11, 6, false, TDynamicEQForm::kWidth, 0},
      {12, 7, false, TDynamicEQForm::kImageWidth + 8, 0},
  };
  for (const auto& k : cases) {
    tChannel* in = Add(1, uint8_t(k.Strip));
    TEQExpandedForm* eq = OpenFrom(in, k.Strip);
    eq->CreateDynamicEQForm(1, true);
    TDynamicEQForm* p = Panel(eq, 1);
    ASSERT_NE(p, nullptr) << k.Strip;
    EXPECT_EQ(p->nStrip, k.PanelStrip) << k.Strip;
    EXPECT_EQ(p->Width(), k.Width) << k.Strip;
    // On the left, the panel's right edge must meet the left edge of the EQ panel, so its own
    // width counts. The shared parent checked below is what makes the two positions comparable.
    EXPECT_EQ(p->Left(), k.Right ? eq->Left() + eq->Width() : eq->Left() - k.Width) << k.Strip;
    EXPECT_EQ(p->BackgroundImage->Left(), k.ImageLeft) << k.Strip;
    EXPECT_EQ(p->Parent(), eq->Parent()) << k.Strip;
    eq->CloseDynamicEQForms(-1);
  }
}

TEST_F(DynamicEQPanels, AnotherChannelOrTheOtherPageClosesThemAndTheStripGetsItsRowsBack) {
  tChannel* a = Add(1, 0);
  tChannel* b = Add(1, 1);
  TEQExpandedForm* eq = OpenFrom(a, 3);
  eq->CreateDynamicEQForm(0, true);
  eq->CreateDynamicEQForm(1, true);
  TDynamicEQForm* first = Panel(eq, 0);
  ASSERT_NE(first, nullptr);
  // Kept now, because the panel closes with the channel change and cannot be asked afterwards.
  const int under = first->nStrip;
  ASSERT_EQ(rotaries[DynRowRotary(1, under)], first->CompThreshold);
  // A strip of ours under the panel: its row 1 comes back to it.
  auto* strip = new TInputChannelForm(bay.get(), 1);
  strip->nStrip = uint8_t(under);
  strip->SetChannel(b);
  // Its row 1 carries the input gain, held there.
  strip->AssignedRowIDs[1] = strip->AssignedRowIDs[0];
  strip->AssignedRowLocked[1] = true;
  // Entered before the channel changes: the closing panel looks up the strips at that moment to
  // give its row back.
  strips[size_t(under - 1)] = strip;
  eq->SetChannel(b);
  // The result has one bit per band, so 0 means that no band panel is open.
  EXPECT_EQ(eq->OpenDynamicEQBands(), 0u);
  tIndicator32* back = rotaries[DynRowRotary(1, under)];
  ASSERT_NE(back, nullptr);
  // The returned control may belong to the strip itself or to a panel inside it, so the owner's
  // owner is accepted too.
  EXPECT_EQ(back->Owner() == strip || (back->Owner() && back->Owner()->Owner() == strip), true);
  // The page switch closes them too.
  eq->CreateDynamicEQForm(3, true);
  eq->SwitchPrePostBands(true);
  EXPECT_EQ(eq->OpenDynamicEQBands(), 0u);
  eq->SwitchPrePostBands(false);
  // And the panel closing.
  eq->CreateDynamicEQForm(2, true);
  eq->FormClose();
  EXPECT_EQ(eq->OpenDynamicEQBands(), 0u);
}

TEST_F(DynamicEQPanels, TheStripTakingTheEQPanelOpensTheSameBandsForItsChannel) {
  tChannel* a = Add(1, 0);
  tChannel* b = Add(1, 1);
  TEQExpandedForm* eq = OpenFrom(a, 2);
  eq->CreateDynamicEQForm(1, true);
  eq->CreateDynamicEQForm(3, true);
  auto* next = new TInputChannelForm(bay.get(), 1);
  next->nStrip = 9;
  next->SetChannel(b);
  next->SetBounds(62 + 8 * 80, 0, 85, 768);
  next->SetParent(bay.get());
  strips[8] = next;
  // Strip 9 takes over the EQ panel that strip 2 opened. The panel object stays and changes its
  // channel, and this would normally close the band panels, as the test before shows; here they
  // have to come back.
  next->ManualAssignment();
  ASSERT_EQ(eq->Channel, b);
  // Bits 1 and 3 stand for the two bands that were open before the change.
  EXPECT_EQ(eq->OpenDynamicEQBands(), 0b1010u);
  // Fetched only now, since a pointer taken before the change could belong to a closed panel.
  TDynamicEQForm* p = Panel(eq, 3);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(TChannelForm::BoundController(p->CompThreshold), C(b, 14, 4, 3));
  EXPECT_EQ(p->nStrip, 4);  // strip 9 puts them on its left
  EXPECT_EQ(p->Left(), eq->Left() - p->Width());
}

TEST_F(DynamicEQPanels, ABandTypeWithoutGainLetsGoOfItsEncoders) {
  tChannel* in = Add(1, 0);
  TEQExpandedForm* eq = OpenFrom(in, 2);
  ASSERT_NE(eq, nullptr);
  eq->AssignModuleControllers(1);
  tController* type = C(in, 4, 4, 1);
  ASSERT_NE(type, nullptr);
  // Sets the controller and the curve readout together, then runs the readout's handler directly,
  // as that is where the encoders are bound or let go.
  auto setType = [&](float v) {
    type->Value = type->NextValue = type->OutputValue = v;
    eq->Bands[1].CurveReadout->SetValue(int(v));
    eq->CurveReadoutValueChange(eq->Bands[1].CurveReadout);
  };
  setType(1);
  EXPECT_EQ(rotaries[52], eq->Bands[1].EQQ);
  EXPECT_EQ(rotaries[53], eq->Bands[1].EQGain);
  EXPECT_EQ(rotaries[54], eq->Bands[1].EQFreq);
  setType(2);  // hipass: bandwidth and gain free, the frequency stays
  // These encoders held controls a moment ago, so null means that they were cleared.
  EXPECT_EQ(rotaries[52], nullptr);
  EXPECT_EQ(rotaries[53], nullptr);
  EXPECT_EQ(rotaries[54], eq->Bands[1].EQFreq);
  // The section bound again keeps them free.
  eq->AssignModuleControllers(1);
  // Binding the section must respect the type in force; otherwise a fresh assignment would put
  // back a gain knob that this type does not use.
  EXPECT_EQ(rotaries[53], nullptr);
  // Going back to type 1 returns both encoders through the handler alone, with no new
  // AssignModuleControllers call.
  setType(1);
  EXPECT_EQ(rotaries[52], eq->Bands[1].EQQ);
  EXPECT_EQ(rotaries[53], eq->Bands[1].EQGain);
}

}  // namespace
