// Channel copy between group outputs with the group-to-group commands
// registered as the program registers them: a copy with the groups scope
// takes the source group's node gains onto each destination group of the
// same width (and leaves a group of another width alone), and the copy's
// undo puts every group's nodes back.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/modules/FeedMatrix.h"
#include "platform/ui/Forms.h"
#include "screens/io/setup/ChannelCopy.h"
#include "screens/monitoring/GroupToGroup.h"
#include "screens/strips/ChannelForm.h"
#include "support/ConsoleFixture.h"
#include "ui/kit/Indicators32.h"

namespace {

class ChannelCopyGroupNodes : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    InstallGroupToGroupSources();
    EnsureCommandList();
    RegisterGroupToGroupCommands();
    // Four stereo groups, then a 5.1 group.
    tConsoleRec rec;
    rec.nInputs[0] = 2;
    rec.nGroups[1] = 4;
    rec.nGroups[5] = 1;
    Build(rec);
    ConsoleRec = rec;
    TheConsole->CreateModules();
    bay = std::make_unique<ui::TForm>(nullptr);
    bay->SetBounds(0, 0, 1024, 768);
    DiscardCopyUndoPreset();
  }
  void TearDown() override {
    DiscardCopyUndoPreset();
    CommandList->Execute(g2gcmd::kGroup, g2gcmd::kStoreUndo, 0, 0, false);
    screen.reset();
    bay.reset();
    FreeCommandList();
    ConsoleWorld::TearDown();
    ResetModelHooks();
  }
  static tChannel* Group(int n) { return tConsole::FindGroup(cgGroupOutputs)->Channel(n); }
  static void Mark(tChannel* Ch, float Gain) {
    for (int leg = 0; leg < Ch->BussToBussMatrix->Count(); ++leg) Ch->BussToBussMatrix->GetFeedMatrix(leg)->SetNodeGain(1, 0, Gain);
  }
  static float Marked(tChannel* Ch, int Leg = 0) { return Ch->BussToBussMatrix->GetFeedMatrix(Leg)->GetNodeGain(1, 0); }
  // The copy panel of a group's strip with only the groups scope lit.
  TChannelCopyForm* CopyPanel(tChannel* Ch, bool To) {
    screen = std::make_unique<TChannelForm>(bay.get(), Ch, 1);
    auto* p = new TChannelCopyForm(*screen, nullptr, To);
    for (tKXButton32* b : {p->InputRouteScopeButton, p->InputGainScopeButton, p->InputScopeButton, p->EQScopeButton,
                           p->DynamicsScopeButton, p->InsertScopeButton, p->AuxScopeButton, p->GroupScopeButton,
                           p->VornePreampScopeButton, p->VorneEQScopeButton, p->VorneCompScopeButton,
                           p->VorneGateScopeButton})
      b->SetValue(b == p->GroupScopeButton ? 1 : 0);
    return p;
  }
  std::unique_ptr<ui::TForm> bay;
  std::unique_ptr<TChannelForm> screen;
};

TEST_F(ChannelCopyGroupNodes, ACopyToTakesTheNodesOfEqualWidthsAndUndoPutsThemBack) {
  for (int n = 0; n < 5; ++n) Mark(Group(n), 0.1f * float(n + 1));
  ASSERT_EQ(Group(4)->StereoMode(), 6);
  TChannelCopyForm* p = CopyPanel(Group(0), true);
  ASSERT_EQ(p->Channel, Group(0));
  // Groups 3 to 5: two stereo groups and the 5.1 group.
  p->ManyCount = 2;
  p->CopyToChannel(Group(2));
  EXPECT_EQ(Marked(Group(1)), 0.2f) << "before the run";
  EXPECT_EQ(Marked(Group(2)), 0.1f);
  EXPECT_EQ(Marked(Group(2), 1), 0.1f);
  EXPECT_EQ(Marked(Group(3)), 0.1f);
  EXPECT_EQ(Marked(Group(4)), 0.5f) << "a group of another width keeps its nodes";
  ASSERT_TRUE(CopyUndoAvailable());
  RecallCopyUndoPreset();
  EXPECT_EQ(Marked(Group(2)), 0.3f);
  EXPECT_EQ(Marked(Group(3)), 0.4f);
  EXPECT_EQ(Marked(Group(4)), 0.5f);
  p->Close();
}

TEST_F(ChannelCopyGroupNodes, ACopyFromTakesTheSourcesRunOntoThePanelsGroups) {
  for (int n = 0; n < 5; ++n) Mark(Group(n), 0.1f * float(n + 1));
  TChannelCopyForm* p = CopyPanel(Group(2), false);
  p->ManyCount = 1;
  p->CopyFromChannel(Group(0));
  EXPECT_EQ(Marked(Group(2)), 0.1f);
  EXPECT_EQ(Marked(Group(3)), 0.2f);
  RecallCopyUndoPreset();
  EXPECT_EQ(Marked(Group(2)), 0.3f);
  EXPECT_EQ(Marked(Group(3)), 0.4f);
  p->Close();
}

TEST_F(ChannelCopyGroupNodes, ACopyFromAnOverlappingRunTakesEachSourcesNodesAsTheyWere) {
  for (int n = 0; n < 5; ++n) Mark(Group(n), 0.1f * float(n + 1));
  // Groups 2 to 4 from groups 1 to 3: groups 2 and 3 are read and written.
  TChannelCopyForm* p = CopyPanel(Group(1), false);
  p->ManyCount = 2;
  p->CopyFromChannel(Group(0));
  for (int n = 0; n < 4; ++n)
    for (int leg = 0; leg < 2; ++leg)
      EXPECT_EQ(Marked(Group(n), leg), 0.1f * float(n == 0 ? 1 : n)) << "group " << n + 1 << ", leg " << leg;
  EXPECT_EQ(Marked(Group(4)), 0.5f);
  RecallCopyUndoPreset();
  for (int n = 0; n < 5; ++n) EXPECT_EQ(Marked(Group(n)), 0.1f * float(n + 1)) << "undo, group " << n + 1;
  p->Close();
}

}  // namespace
