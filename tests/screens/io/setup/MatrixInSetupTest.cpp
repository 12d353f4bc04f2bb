// The setup panel of a matrix input: made for a matrix input's strip, its
// name from the input module, "copy settings from" listing "off" and every
// other matrix input (never the panel's own, however the list is
// scrolled) and copying every send's gain, on, delay switch and delay from
// the same send of the chosen input, or switching every send off.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Controller.h"
#include "core/model/RTControl.h"
#include "core/modules/SendModules.h"
#include "platform/ui/Forms.h"
#include "screens/io/setup/MatrixInSetup.h"
#include "screens/strips/InputChannelForm.h"
#include "screens/strips/StripPanels.h"
#include "screens/strips/StripScreens.h"
#include "support/ConsoleFixture.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Scrollers32.h"

namespace {

// A console of 20 matrix inputs and 3 matrix outputs, each input with one send per output. Twenty
// inputs are more than the copy list has keys for, so the list has to scroll. Tests open the panel
// from a strip, as the operator would, and read the outcome from the send controllers.
class MatrixInSetup : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    InstallStripScreens();
    InstallChannelSetupForms();
    tConsoleRec rec;
    rec.nInputs[0] = 4;
    rec.nMatrixInputs = 20;
    rec.nMatrixOutputs = 3;
    Build(rec);
    ConsoleRec = rec;
    TheConsole->CreateModules();
    screen = std::make_unique<ui::TForm>(nullptr);
    screen->SetBounds(0, 0, 1024, 768);
  }
  void TearDown() override {
    // The open panel goes before the screen form it stands on.
    FreeScreenPanels();
    screen.reset();
    StripPanelFactories = tStripPanelFactories();
    ConsoleWorld::TearDown();
  }
  // Counts from 1 as the operator does, while the channel ID counts from 0: In(2) has 1 in its low
  // byte.
  static tChannel* In(int n) { return TheConsole->FindChannelID(uint16_t(cgMatrixInputs << 8 | (n - 1))); }
  // Both numbers count from 1, so Send(5, 3) is send 2 of the channel with low byte 4. A module of
  // another kind gives null.
  static tMatrixSendModule* Send(int Input, int Output) {
    return dynamic_cast<tMatrixSendModule*>(In(Input)->FindModule(6, uint8_t(Output - 1)));
  }
  // The write only queues the value; running the queue at once makes OutputValue current for the
  // next line.
  static void Set(tController* c, float v) {
    c->SetFromSurface(false, v);
    ProcessQueuedInputs();
  }
  // Any setup panel still in the slot is closed first, so the returned panel was opened for this
  // input.
  TMatrixInSetupForm* Open(int Input) {
    CloseScreenPanel(0, tStripPanel::Setup);
    auto* strip = new TInputChannelForm(screen.get(), 0);
    strip->nStrip = 2;
    strip->SetChannel(In(Input));
    strip->SetBounds(100, 0, 85, 768);
    strip->SetParent(screen.get());
    strip->DisplaySetupForm();
    return dynamic_cast<TMatrixInSetupForm*>(ScreenPanel(0, tStripPanel::Setup));
  }
  std::unique_ptr<ui::TForm> screen;
};

TEST_F(MatrixInSetup, AMatrixInputGetsItsOwnPanelNamedFromItsInputModule) {
  TMatrixInSetupForm* p = Open(2);
  ASSERT_NE(p, nullptr);
  const tController* name = TChannelForm::BoundController(p->SetupChannelLabel);
  ASSERT_NE(name, nullptr) << "the name label found no controller";
  // The name belongs to module 1 of the channel.
  EXPECT_EQ(name->ID.Module, 1);
  EXPECT_EQ(p->nCopyButtons, 8);
  EXPECT_TRUE(p->Scroller->Visible()) << "20 inputs do not fit 8 keys";
  EXPECT_LE(p->Top() + p->Height(), 768);
}

// "Off" and the 19 other inputs make 20 entries on 8 keys, so the scroller runs from 0 to 20 - 8 =
// 12. An entry holds the input counted from 0, which makes the panel's own input 2 the value 1,
// the one that must not turn up.
TEST_F(MatrixInSetup, TheCopyListOffersOffAndEveryOtherInputButNeverItsOwn) {
  TMatrixInSetupForm* p = Open(2);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->CopyEntries[0], TMatrixInSetupForm::kCopyOff);
  EXPECT_EQ(p->CopyButtons[0]->Caption(), "off");
  EXPECT_EQ(p->CopyEntries[1], 0) << "input 1";
  EXPECT_EQ(p->CopyEntries[2], 2) << "input 3: input 2 itself is left out";
  for (int pos = 0; pos <= 12; ++pos) {
    // Moving the scroller is followed by an explicit refill of the keys; the entries are read only
    // after that.
    p->Scroller->SetValue(pos);
    p->AssignCopySettingsButtons();
    for (int i = 0; i < p->nCopyButtons; ++i) EXPECT_NE(p->CopyEntries[size_t(i)], 1) << "scrolled to " << pos;
  }
  p->Scroller->SetValue(12);
  p->AssignCopySettingsButtons();
  // At position 12 the last key shows entry 12 + 7 = 19, the end of the list.
  EXPECT_EQ(p->CopyEntries[7], 19) << "the last entry is input 20";
}

TEST_F(MatrixInSetup, CopyingFromAnInputSetsEverySendAndOffSwitchesThemAllOff) {
  // The source gets a different setting per send: gains -4, -8 and -12, on for sends 1 and 3 but
  // off for 2, delays of 0.01 to 0.03. A copy taken from the wrong send would show. The target's
  // gains start at 0, which is neither the copied value nor the off value.
  for (int out = 1; out <= 3; ++out) {
    Set(Send(5, out)->GainControl, -float(out) * 4);
    Set(Send(5, out)->OnControl, float(out % 2));
    Set(Send(5, out)->DelaySwitchControl, 1.0f);
    Set(Send(5, out)->DelayControl, 0.01f * float(out));
    Set(Send(2, out)->GainControl, 0.0f);
  }
  TMatrixInSetupForm* p = Open(2);
  ASSERT_NE(p, nullptr);
  p->Scroller->SetValue(2);
  p->AssignCopySettingsButtons();
  // The key is looked up by the input it offers (4 is input 5), so the test does not depend on
  // where scrolling puts it.
  int at = -1;
  for (int i = 0; i < p->nCopyButtons; ++i)
    if (p->CopyEntries[size_t(i)] == 4) at = i;
  ASSERT_GE(at, 0) << "input 5 is offered";
  // Touched and released like a finger on the key, so the key's own handler does the copying.
  p->CopyButtons[size_t(at)]->Touch(0, 0);
  p->CopyButtons[size_t(at)]->Release();
  ProcessQueuedInputs();
  for (int out = 1; out <= 3; ++out) {
    EXPECT_FLOAT_EQ(Send(2, out)->GainControl->OutputValue, -float(out) * 4) << out;
    EXPECT_EQ(Send(2, out)->OnControl->OutputValue, float(out % 2)) << out;
    // Compared with what the source now holds, so the check stands whatever the controllers made
    // of the written delay values.
    EXPECT_EQ(Send(2, out)->DelaySwitchControl->OutputValue, Send(5, out)->DelaySwitchControl->OutputValue) << out;
    EXPECT_FLOAT_EQ(Send(2, out)->DelayControl->OutputValue, Send(5, out)->DelayControl->OutputValue) << out;
  }
  EXPECT_FLOAT_EQ(Send(3, 1)->GainControl->OutputValue, Send(3, 1)->GainControl->OutputValue);

  // Back at the top, key 0 carries the "off" entry, which is handed straight to the copying
  // routine this time.
  p->Scroller->SetValue(0);
  p->AssignCopySettingsButtons();
  p->SetSendSettingss(p->CopyEntries[0]);
  ProcessQueuedInputs();
  for (int out = 1; out <= 3; ++out) {
    // Off is more than the switch: the gain goes down to -150 and the delay is cleared too, so
    // nothing of the earlier copy remains.
    EXPECT_FLOAT_EQ(Send(2, out)->GainControl->OutputValue, -150.0f) << out;
    EXPECT_EQ(Send(2, out)->OnControl->OutputValue, 0.0f) << out;
    EXPECT_EQ(Send(2, out)->DelaySwitchControl->OutputValue, 0.0f) << out;
    EXPECT_EQ(Send(2, out)->DelayControl->OutputValue, 0.0f) << out;
  }
  EXPECT_FLOAT_EQ(Send(5, 1)->GainControl->OutputValue, -4.0f) << "the source stays";
}

}  // namespace
