// The Pellark position list of the input strip: opened and closed from the
// Pellark gate frame's position key, the positions the inserts use
// disabled, the position shown lit, and a chosen position written to the
// channel as from the surface.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/model/Channel.h"
#include "core/model/Controller.h"
#include "core/model/ModuleTypes.h"
#include "screens/strips/InputChannelForm.h"
#include "screens/strips/VorneFrames.h"
#include "support/ChannelWorld.h"
#include "ui/kit/ButtonList.h"
#include "ui/kit/Indicators32.h"

namespace {

class VornePositions : public channeltest::tChannelWorld {
protected:
  void SetUp() override {
    tChannelWorld::SetUp();
    ChannelGlobals.VorneEnabled = true;
    ch = Add(1, 0, 1);
    form = new TInputChannelForm(nullptr, 1);
    form->SetChannel(ch);
    form->VorneViewFrame->VorneProcViewButton->OnChange(form->VorneViewFrame->VorneProcViewButton);
  }
  void TearDown() override {
    delete form;
    tChannelWorld::TearDown();
  }
  tController* Position(uint8_t Module, uint8_t Band = 0) {
    return ch->FindController(tControlID(225, Module, Band, 0, 0));
  }
  static void SetNow(tController* c, float v) {
    ASSERT_NE(c, nullptr);
    c->Value = c->NextValue = c->OutputValue = v;
  }
  tKXButton32* Key() { return form->VorneGateFrame->VornePositionButton; }
  TButtonListFrame* List() { return form->VornePositionFrame; }
  std::string Enabled() {
    std::string s;
    for (size_t i = 0; i < List()->SelectList.size(); ++i) s += List()->DisabledSet.test(i) ? '-' : 'x';
    return s;
  }
  tChannel* ch = nullptr;
  TInputChannelForm* form = nullptr;
};

TEST_F(VornePositions, TheKeyOpensTheListWithoutTheInsertsPositionsAndAChoiceIsWritten) {
  ASSERT_NE(List(), nullptr);
  ASSERT_NE(Key()->OnTouch, nullptr);
  // The five positions and the note, above the view switch.
  ASSERT_EQ(List()->SelectList.size(), 6u);
  const int ids[] = {5, 4, 3, 2, 0};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(List()->SelectList[i].ID, ids[i]);
  EXPECT_EQ(List()->SelectList[5].Caption, "inserted position_in Input/Trim_Snapshot Scope");
  EXPECT_EQ(List()->Top() + List()->Height() + 2, form->VorneViewFrame->Top());
  SetNow(Position(mtInsert, 0), 4);  // insert A before EQ and dynamics
  SetNow(Position(mtInsert, 1), 0);  // insert B post-fader
  SetNow(Position(mtVornePreAmp), 3);
  Key()->OnTouch(Key());
  EXPECT_TRUE(List()->Visible());
  EXPECT_EQ(Key()->Value(), 3) << "the key takes its controller's value";
  EXPECT_EQ(Key()->Color(), gfx::TColor(0xC55031));
  EXPECT_EQ(Enabled(), "x-xx--");
  EXPECT_EQ(List()->SelectedID(), 3) << "the position shown is lit";
  // Pre-fader chosen: written, the list closed, the key grey again.
  List()->SelectIndex = 3;
  List()->SelectChangeEvent(List());
  EXPECT_FALSE(List()->Visible());
  EXPECT_EQ(std::lround(Position(mtVornePreAmp)->NextValue), 2);
  EXPECT_EQ(Key()->Color(), gfx::TColor(0x404040));
  // A second touch of an open list closes it.
  Key()->OnTouch(Key());
  Key()->OnTouch(Key());
  EXPECT_FALSE(List()->Visible());
  EXPECT_EQ(Key()->Color(), gfx::TColor(0x404040));
}

}  // namespace
