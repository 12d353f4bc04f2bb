// The value texts that a built console words from its channels: the status
// text, the groups a channel is routed to, the control groups of a fader,
// and the destinations a talkback channel talks to.
#include <gtest/gtest.h>

#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Controller.h"
#include "core/model/EngineAddressing.h"
#include "core/model/Group.h"
#include "core/model/ModuleTypes.h"
#include "core/modules/AudioModules.h"
#include "support/ConsoleFixture.h"

namespace {

// Checks the texts that controllers produce for display on a small built console. SetUp builds the
// console and keeps its first input, the test then writes names, routes and control group bits
// into the channels, and Text looks up one controller and asks it to word a given value.
class ConsoleValueTexts : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    tConsoleRec rec;
    rec.nInputs[0] = 2;
    rec.nInputs[1] = 1;
    rec.nGroups[1] = 3;
    rec.nControlGroups = 4;
    Build(rec);
    TheConsole->CreateModules();
    input = TheConsole->FindChannelID(ChannelIDOf(cgInputs1, 0));
    ASSERT_NE(input, nullptr);
  }
  // A failed lookup returns a marker rather than an empty string, because an empty text is a valid
  // expected result in the table below.
  static std::string Text(tChannel* ch, uint8_t Module, uint8_t Band, uint8_t Parameter, float Value) {
    tModule* m = ch ? ch->FindModule(Module, 0) : nullptr;
    tController* c = m ? m->FindController(Band, Parameter) : nullptr;
    if (!c) return "<no controller>";
    std::string t;
    c->GetStringValue(false, t, Value);
    return t;
  }
  tChannel* input = nullptr;
};

TEST_F(ConsoleValueTexts, ChannelWordedControlsShowTheirChannelsTexts) {
  for (int g = 0; g < 3; ++g)
    TheConsole->FindChannelID(ChannelIDOf(cgGroupOutputs, uint8_t(g)))
        ->SetChannelName(g == 0 ? "Drums" : g == 2 ? "Vox" : "Keys", false, true, false);
  // Bits 0 and 2 pick "Drums" and "Vox"; bit 1 stays clear, so "Keys" must not appear in the
  // routes text.
  input->DataRec.BussRoutes.set(0);
  input->DataRec.BussRoutes.set(2);
  tGroup* cgs = tConsole::FindGroup(cgControlGroups);
  ASSERT_NE(cgs, nullptr);
  ASSERT_GE(cgs->Count(), 3);
  cgs->Channel(0)->SetChannelName("CG Band", false, true, false);
  cgs->Channel(2)->SetChannelName("CG Choir", false, true, false);
  input->DataRec.ControlGroups = 0b101;

  struct Case {
    const char* What;
    uint8_t Module, Band, Parameter;
    float Value;
    const char* Text;
  };
  // The number rows word the passed value: bits 0, 2 and 15 give "1,3,16", while band 1 counts
  // from 25, so bits 0 and 1 give "25,26". The name rows follow the channel's data instead, so
  // value 0 still yields both control group names.
  const Case cases[] = {
      {"group routes", mtGroupSend, 0, 10, 1, "Drums, Vox"},
      {"control groups A", mtFader, 0, 4, BitsFloat(0b1000000000000101), "1,3,16"},
      {"control groups B", mtFader, 1, 4, BitsFloat(0b11), "25,26"},
      {"no control groups", mtFader, 0, 4, 0, ""},
      {"control group names", mtFader, 0, 27, 0, "CG Band, CG Choir"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(input, c.Module, c.Band, c.Parameter, c.Value), c.Text) << c.What;

  // The status control shows the channel's status text whatever its value:
  // its number and width.
  tController* statusControl = input->StatusControl;
  ASSERT_NE(statusControl, nullptr);
  std::string shown;
  statusControl->GetStringValue(false, shown, 7);
  EXPECT_EQ(shown, "1  Mo");
}

}  // namespace
