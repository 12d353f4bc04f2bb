// The input strip's phantom power and pad keys follow the socket the input
// is routed to: a key is shown (and bound) only where the socket has the
// controller behind it, phantom power on a line/mic socket only while the
// socket is set to mic; and a socket without them leaves no key drawn.
#include <gtest/gtest.h>

#include <string>

#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/EngineAddressing.h"
#include "core/model/Module.h"
#include "core/modules/AudioModules.h"
#include "core/model/RackTable.h"
#include "screens/strips/ChannelMeterFrame.h"
#include "screens/strips/InputChannelForm.h"
#include "screens/strips/StripScreens.h"
#include "screens/strips/InputStripWorld.h"
#include "support/ConsoleFixture.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/StripFrames.h"

namespace {

constexpr int kRack = 1;
constexpr uint16_t kRackSocket = uint16_t(29 << 8);  // rack 1, first input
constexpr uint16_t kLocalMic = uint16_t(28 << 8);    // local IO, first mic input
constexpr uint16_t kLocalAES = uint16_t(28 << 8 | 8);

class InputSocketKeys : public tInputStripWorld {
protected:
  void SetUp() override {
    tInputStripWorld::SetUp();
    input = TheConsole->FindChannelID(0x100);
  }
  // Rack 1 of a rack type with one card type in its first input slot.
  static void Rack(int RackType, int CardType) {
    RackTable[kRack].RackType = uint8_t(RackType);
    RackTable[kRack].Slots[1][0] = uint8_t(CardType);
  }
  // A fresh strip of the input routed to the socket (0: unrouted).
  TInputChannelForm* StripRoutedTo(uint16_t Socket) {
    input->FindModule(1, 0)->FindController(0, 0)->Value = BitsFloat(int32_t(uint32_t(Socket) << 16));
    delete form;
    form = new TInputChannelForm(nullptr, 1);
    form->SetChannel(input);
    return form;
  }
  tController* SocketController(uint16_t Socket, uint8_t Parameter) {
    tChannel* s = TheConsole->FindChannelID(Socket);
    tModule* m = s ? s->FindModule(17, 0) : nullptr;
    return m ? m->FindController(0, Parameter) : nullptr;
  }
  tChannel* input = nullptr;
};

TEST_F(InputSocketKeys, PhantomAndPadByTheKindOfSocket) {
  struct Case {
    const char* Kind;
    int RackType, CardType;
    uint16_t Socket;
    bool Phantom, Pad;
  } cases[] = {
      {"unrouted", 0, 0, 0, false, false},
      {"local mic", 0, 0, kLocalMic, true, false},
      {"local AES", 0, 0, kLocalAES, false, false},
      {"rack line in", 1, 21, kRackSocket, false, false},
      {"rack mic", 1, 22, kRackSocket, true, false},
      {"rack mic with its own gain range", 4, 22, kRackSocket, true, true},
      {"rack mic with pad", 1, 80, kRackSocket, true, true},
      {"rack AES in", 1, 4, kRackSocket, false, false},
      {"mic on an interface box", 8, 22, kRackSocket, false, false},
  };
  for (const Case& c : cases) {
    Rack(c.RackType, c.CardType);
    TInputChannelForm* f = StripRoutedTo(c.Socket);
    tKXButton32* phantom = f->InputFrame->Phantom48Button;
    tKXButton32* pad = f->InputFrame->InputPadChButton;
    EXPECT_EQ(phantom->Visible(), c.Phantom) << c.Kind;
    EXPECT_EQ(pad->Visible(), c.Pad) << c.Kind;
    // The meter section's phantom key of an input channel goes with it.
    EXPECT_EQ(f->ChannelMeterFrame->Phantom48Button->Visible(), c.Phantom) << c.Kind;
    // A key that is shown works the socket's own controller.
    if (c.Phantom) {
      EXPECT_NE(TChannelForm::BoundController(phantom), nullptr) << c.Kind;
    }
    if (c.Pad) {
      EXPECT_NE(TChannelForm::BoundController(pad), nullptr) << c.Kind;
    }
  }
}

TEST_F(InputSocketKeys, PhantomOnALineMicSocketOnlyWhileSetToMic) {
  Rack(1, 2);
  tController* lineMic = SocketController(kRackSocket, 129);
  ASSERT_NE(lineMic, nullptr) << "rack 1's first input socket has a line/mic switch";
  for (float mic : {1.0f, 0.0f, 1.0f}) {
    lineMic->Value = mic;
    TInputChannelForm* f = StripRoutedTo(kRackSocket);
    EXPECT_EQ(f->InputFrame->Phantom48Button->Visible(), mic != 0) << "line/mic " << mic;
    EXPECT_EQ(f->ChannelMeterFrame->Phantom48Button->Visible(), mic != 0) << "line/mic " << mic;
  }
}

// Pixels of a control's rectangle on the painted strip.
std::vector<gfx::TColor32> PixelsUnder(TInputChannelForm* f, const tIndicator32* c) {
  f->Show();
  f->PaintAll();
  const gfx::TBitmap32& s = f->Surface();
  const int left = c->Left() + f->InputFrame->Left(), top = c->Top() + f->InputFrame->Top();
  std::vector<gfx::TColor32> px;
  for (int y = top; y < top + c->Height(); ++y)
    for (int x = left; x < left + c->Width(); ++x) px.push_back(s.Pixel(x, y));
  return px;
}

TEST_F(InputSocketKeys, ASocketWithoutThemDrawsNoKeys) {
  const auto phantomArea = [&](uint16_t socket) {
    TInputChannelForm* f = StripRoutedTo(socket);
    return PixelsUnder(f, f->InputFrame->Phantom48Button);
  };
  const auto padArea = [&](uint16_t socket) {
    TInputChannelForm* f = StripRoutedTo(socket);
    return PixelsUnder(f, f->InputFrame->InputPadChButton);
  };
  Rack(1, 4);  // AES inputs: neither key
  const auto bare = phantomArea(0), barePad = padArea(0);
  EXPECT_EQ(phantomArea(kRackSocket), bare);
  EXPECT_EQ(padArea(kRackSocket), barePad);
  Rack(1, 80);  // a mic input with phantom power and pad: both keys drawn
  EXPECT_NE(phantomArea(kRackSocket), bare);
  EXPECT_NE(padArea(kRackSocket), barePad);
}

}  // namespace
