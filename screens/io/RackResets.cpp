// The panel's three rack-wide resets of the selected rack, each asked
// first: "default rack" puts every socket option back to its default,
// "clear all copies" ends every copy of audio into the rack's outputs and
// from other racks into it, "unroute all outputs" takes every route off
// the rack's outputs. Only sockets of slots that hold a card count.
#include <string>

#include "console/ConsoleSettings.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/model/RackTable.h"
#include "core/modules/ModuleSupport.h"
#include "core/modules/SocketModules.h"
#include "links/metering/Metering.h"
#include "screens/io/AudioIOPanel.h"
#include "screens/io/CopyAudio.h"
#include "ui/kit/Indicators32.h"

namespace {

constexpr int kResetCopyAudioSub = 11;
// Input socket options back to default: phantom, SRC, gain, pad and the
// AES42 pre-attenuation; output socket options: pad and sample rate.
constexpr uint8_t kInputDefaults[] = {131, 132, 134, 137, 139};
constexpr uint8_t kOutputDefaults[] = {144, 147};
constexpr uint8_t kSourceRoute = 0, kCopiedToBy = 226;

const char* const kDefaultRackMessage =
    "This will reset all socket parameters on this rack to their default settings\r\n"
    "including gains, phantom power, pads, and sample-rate converters.\r\n"
    "Do you wish to continue?";
const char* const kClearAllCopiesMessage = "This clears all audio copied to this device from another.\r\nContinue?";
const char* const kUnrouteAllOutputsMessage =
    "This clears all audio outputs routed to this device\r\n(It does not clear audio copied from another device)\r\n"
    "Continue?";

// The sockets of a rack's input (or output) group.
template <class F>
void ForEachSocket(int Rack, bool Outputs, F&& f) {
  tGroup* g = tConsole::FindGroup(uint8_t((Outputs ? 78 : 28) + Rack));
  if (!g) return;
  for (int32_t i = 0; i < g->Count(); ++i)
    if (tChannel* ch = g->Channel(i)) f(*ch);
}

// An output socket whose output slot holds a card.
bool OutputSlotHoldsCard(int Rack, const tChannel& Socket) {
  const int slot = (Socket.ChannelID() & 0xFF) / 8 + 9;
  return slot <= kRackSlots && RackTable[Rack].Slots[slot][0] != 0;
}

// Whether an output socket of the rack with a card carries a positive
// route in the controller.
bool AnyOutputWith(int Rack, uint8_t Parameter) {
  bool any = false;
  ForEachSocket(Rack, true, [&](tChannel& ch) {
    if (!OutputSlotHoldsCard(Rack, ch)) return;
    if (const tOutputSocketModule* m = OutputSocketOf(&ch))
      if (const tController* c = m->FindController(0, Parameter)) any |= modsupport::RouteOf(c->OutputValue) > 0;
  });
  return any;
}

}  // namespace

void TAudioIOForm::DefaultRack() {
  const int rack = nRack;
  ForEachSocket(rack, false, [](tChannel& ch) {
    if (tInputSocketModule* m = InputSocketOf(&ch))
      for (uint8_t p : kInputDefaults)
        if (tController* c = m->FindController(0, p)) c->RestoreDefault(true, true);
  });
  ForEachSocket(rack, true, [](tChannel& ch) {
    if (tOutputSocketModule* m = OutputSocketOf(&ch))
      for (uint8_t p : kOutputDefaults)
        if (tController* c = m->FindController(0, p)) c->RestoreDefault(true, true);
  });
}

void TAudioIOForm::ClearAllCopies() {
  const int rack = nRack;
  if (!CommandList) return;
  ForEachSocket(rack, true, [rack](tChannel& ch) {
    if (OutputSlotHoldsCard(rack, ch))
      CommandList->Execute(kCopyAudioCommand, kCopyAudioSignalSub, ch.ChannelID(), tCommandValue(0), true);
  });
  for (int r = 0; r < kRackCount; ++r)
    if (RackTable[r].CopyToRack == rack && rack != 0)
      CommandList->Execute(uint16_t(kAudioIOCommand), kResetCopyAudioSub, r, tCommandValue(0), false);
}

void TAudioIOForm::UnrouteAllOutputs() {
  const int rack = nRack;
  if (!TheConsole) return;
  ForEachSocket(rack, true, [rack](tChannel& ch) {
    if (OutputSlotHoldsCard(rack, ch)) TheConsole->UnrouteAllUsing(ch.ChannelID(), false, true, false, false);
  });
}

void TAudioIOForm::RackResetButtonChange(tKXButton32* Button) {
  if (!Button || Button->Value() == 0) return;
  if (!CheckLiveSecurity(static_cast<ui::TObject*>(Button), kIOChangesClass, 0)) {
    Button->SetValue(0);
    return;
  }
  std::string message;
  void (TAudioIOForm::*reset)() = nullptr;
  if (Button == DefaultRackButton) {
    message = kDefaultRackMessage;
    reset = &TAudioIOForm::DefaultRack;
  } else if (Button == ClearAllCopiesButton) {
    if (AnyOutputWith(nRack, kCopiedToBy)) message = kClearAllCopiesMessage;
    reset = &TAudioIOForm::ClearAllCopies;
  } else {
    if (AnyOutputWith(nRack, kSourceRoute)) message = kUnrouteAllOutputsMessage;
    reset = &TAudioIOForm::UnrouteAllOutputs;
  }
  // Nothing to clear: the key only goes back up.
  if (message.empty()) {
    Button->SetValue(0);
    return;
  }
  for (tKXButton32* other : {DefaultRackButton, ClearAllCopiesButton, UnrouteAllOutputsButton})
    if (other != Button) other->SetValue(0);
  CallConfirm(message, [this, Button, reset](bool Confirmed) {
    if (Confirmed) (this->*reset)();
    Button->SetValue(0);
    GetValues();
  });
  // A question taken back unanswered lets the key up too.
  ConfirmButton = Button;
}
