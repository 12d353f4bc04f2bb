// A bank holding output busses: the bay's screen builds the aux strip for a
// buss whose fader allows talk, the matrix strip for one that does not,
// each at its buss's width and bound to it.
#include <gtest/gtest.h>

#include "core/model/Channel.h"
#include "core/model/ChannelBanks.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleLayout.h"
#include "core/model/Group.h"
#include "screens/strips/OutputChannelForm.h"
#include "screens/strips/StripScreens.h"
#include "support/ConsoleFixture.h"
#include "surface/banks/SurfaceUnit.h"
#include "ui/kit/TouchForms.h"

namespace {

// Puts one buss of each output kind and one input into the left bay's first bank, switches the bay
// to it and inspects the strip screens left in the bank record. SetUp creates the console's
// modules before the bay's form, and TearDown deletes that form while the console still exists.
class OutputBankStrips : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    InstallStripScreens();
    tConsoleRec rec;
    rec.nInputs[0] = 2;
    // The index sets the width: one aux at index 1 is expected 2 wide, and one group at index 5 is
    // expected 6 wide.
    rec.nAuxes[1] = 1;
    rec.nGroups[5] = 1;
    rec.nMatrixOutputs = 1;
    rec.nMatrixInputs = 32;  // matrix outputs without talk
    Build(rec);
    TheConsole->CreateModules();
    ScreenForms[0] = &main;
    surface = new tSurfaceForm(&main, 1);
    ScreenForms[1] = surface;
  }
  void TearDown() override {
    delete surface;
    ScreenForms[0] = nullptr;
    ConsoleWorld::TearDown();
  }
  // Needs a group that exists and has a channel, since neither lookup is checked; SetUp provides
  // one of each kind used here.
  static tChannel* First(uint8_t Group) { return TheConsole->FindGroup(Group)->Channel(0); }

  ui::TForm main{nullptr};
  tSurfaceForm* surface = nullptr;
};

TEST_F(OutputBankStrips, OutputBussesGetTheirStripsAtTheirWidth) {
  tChannelBankRec* bank = ChannelBanks->Bank(ConsoleLayout.Section(1).BankSlots[0][0]);
  ASSERT_NE(bank, nullptr);
  tChannel* aux = First(cgAuxOutputs);
  tChannel* group = First(cgGroupOutputs);
  tChannel* matrix = First(cgMatrixOutputs);
  bank->ChannelIDs = {};
  bank->ChannelIDs[0] = aux->ID();
  bank->ChannelIDs[1] = group->ID();
  bank->ChannelIDs[2] = matrix->ID();
  bank->ChannelIDs[3] = TheConsole->FindChannelID(0x100)->ID();
  // The switch builds screens from the bank's channel IDs, so they have to be filled in first.
  surface->SwitchBank(1, 1);
  struct Case {
    int Strip;
    tChannel* Channel;
    bool Aux;
    int Width;
  } cases[] = {{0, aux, true, 2}, {1, group, true, 6}, {2, matrix, false, 1}};
  for (const Case& c : cases) {
    auto* f = dynamic_cast<TOutputChannelForm*>(bank->ChannelForms[size_t(c.Strip)]);
    ASSERT_NE(f, nullptr) << "strip " << c.Strip + 1;
    // Both kinds pass the cast to TOutputChannelForm above; this second cast tells them apart and
    // must fail for the matrix.
    EXPECT_EQ(dynamic_cast<TAuxChannelVorneForm*>(f) != nullptr, c.Aux) << "strip " << c.Strip + 1;
    EXPECT_EQ(f->Channel, c.Channel);
    EXPECT_EQ(f->DisplayStereoMode, c.Width);
    EXPECT_EQ(f->Parent(), surface->ActiveBankForm);
    EXPECT_TRUE(f->Visible());
  }
  // The input on strip 4 is the counter-example: it must not get an output strip.
  EXPECT_EQ(dynamic_cast<TOutputChannelForm*>(bank->ChannelForms[3]), nullptr);
}

}  // namespace
