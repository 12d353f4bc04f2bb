/*
 * Builds the copy frame, places it, keeps its "copy from" key in step with the source, and moves
 * settings between modules. It holds no state of its own: the screen passes in its frame, keys and
 * source variable, and ShowPivexCopyFrom may set that variable back to 0. A stored node identity
 * is looked up afresh in TheConsole on each use, so a channel or send that has gone shows as a
 * null result. PivexCopySource gives the channel to read, and CopyPivexModule then works on one
 * pair of modules.
 */
#include "screens/processing/pivex/PivexCopy.h"

#include <algorithm>
#include <string>

#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "core/modules/SendModules.h"
#include "screens/strips/ChannelForm.h"
#include "snapshots/PivexProcessors.h"
#include "ui/kit/ButtonList.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Scrollers32.h"

namespace {

constexpr int kFrameWidth = 121, kFrameHeight = 92;
constexpr gfx::TColor kFrameColour = 0x625655;
// The keys span the frame: a processor's name takes two lines of them.
constexpr int kKeyWidth = kFrameWidth - 8;
constexpr uint8_t kGateModeParameter = 11, kCompressorTypeParameter = 58;
constexpr uint8_t kMeterType = 3;

// Splits a node identity: 0x00120302 gives channel 0x0012 and aux 3. The type byte is not tested
// here. The result is null without a console, channel or matching send module.
tAuxSendModule* SendOf(uint32_t anID) {
  tChannel* ch = TheConsole ? TheConsole->FindChannelID(uint16_t(anID >> 16)) : nullptr;
  return ch ? dynamic_cast<tAuxSendModule*>(ch->FindModule(mtAuxSend, uint8_t(anID >> 8))) : nullptr;
}

}  // namespace

uint32_t PivexRouteOf(const tConsoleList* Processor) {
  auto* ch = dynamic_cast<const tChannel*>(Processor);
  return ch ? uint32_t(ch->DataRec.InputRoute) : 0;
}

TButtonListFrame* NewPivexCopyFrame(TChannelForm* Form, tKXButton32*& To, tKXButton32*& FromNode,
                                    tKXButton32*& FromChannel) {
  auto* f = new TButtonListFrame(Form);
  f->Name = "CopyFrame";
  f->SetBounds(0, 0, kFrameWidth, kFrameHeight);
  // A frame paints no background of its own: the bevel fills it, so that
  // the sections under the open frame do not show through.
  f->Bevel->SetBounds(0, 0, kFrameWidth, kFrameHeight);
  f->Bevel->SetNumGlyphs(1);
  f->Bevel->SetColor(kFrameColour);
  // Only the first three list keys are used; they are read by index below, so the frame must have
  // at least that many.
  for (size_t i = 3; i < f->SelectButtonN.size(); ++i) f->SelectButtonN[i]->SetVisible(false);
  f->SelectScroller->SetVisible(false);
  f->SetParent(Form);
  f->SetVisible(false);
  To = f->SelectButtonN[0];
  FromNode = f->SelectButtonN[1];
  FromChannel = f->SelectButtonN[2];
  To->SetCaption("copy to");
  FromNode->SetCaption(std::string("copy from") + kPivexCaptionBreak);
  FromNode->SetEnabled(false);
  FromChannel->SetCaption("copy from channel");
  for (tKXButton32* b : {To, FromNode, FromChannel}) b->SetWidth(kKeyWidth);
  return f;
}

void HidePivexCopyFrame(TButtonListFrame* Frame, tKXButton32* CopyButton) {
  Frame->SetVisible(false);
  CopyButton->SetValue(0);
}

void TogglePivexCopyFrame(TChannelForm* Form, TButtonListFrame* Frame, tKXButton32* CopyButton) {
  if (Frame->Visible()) {
    HidePivexCopyFrame(Frame, CopyButton);
    return;
  }
  // Under the key where the screen has room, else over it; never past
  // the screen's edges, where the frame would be cut.
  const int left = std::clamp(CopyButton->Left() - 37, 0, std::max(0, Form->Width() - Frame->Width()));
  // For a key at top 500 and 40 high on a form 600 high, the frame would end at 542 + 92 = 634, so
  // it goes to 500 - 92 - 2 = 406.
  int top = CopyButton->Top() + CopyButton->Height() + 2;
  if (top + Frame->Height() > Form->Height()) top = std::max(0, CopyButton->Top() - Frame->Height() - 2);
  Frame->SetLeft(left);
  Frame->SetTop(top);
  Frame->SetVisible(true);
  Form->BringChildToFront(Frame);
}

void ShowPivexCopyFrom(tKXButton32* Button, uint32_t& Source, uint32_t OwnRoute) {
  if (Source != 0) {
    if (tAuxSendModule* send = SendOf(Source)) {
      std::string caption = std::string("copy from") + kPivexCaptionBreak + tPivexProcessors::GetProcessorName(send);
      // The limit holds for the whole caption: "copy from" and the break take 10 characters,
      // leaving 31 for the name.
      if (caption.size() > kPivexCopyCaptionLength) caption.resize(kPivexCopyCaptionLength);
      Button->SetCaption(caption);
      Button->SetEnabled(Source != OwnRoute);
      return;
    }
    // The node copied from has gone with its channel or send.
    Source = 0;
  }
  Button->SetCaption(std::string("copy from") + kPivexCaptionBreak);
  Button->SetEnabled(false);
}

tChannel* PivexCopySource(uint32_t anID) {
  tChannel* ch = TheConsole ? TheConsole->FindChannelID(uint16_t(anID >> 16)) : nullptr;
  // Only the low byte decides here: 0x00120000 has no module type and returns channel 0x0012
  // itself.
  if (!ch || (anID & 0xFF) == 0) return ch;
  tAuxSendModule* send = SendOf(anID);
  if (!send || send->PivexProcessorID == 0) return nullptr;
  return TheConsole->FindChannelID(send->PivexProcessorID);
}

void CopyPivexModule(tModule* From, tModule* To, std::initializer_list<uint8_t> Skip, bool MarkModes) {
  if (!From || !To || From == To) return;
  for (int i = 0; i < From->Count(); ++i) {
    tController* c = From->Controller(i);
    if (!c || (c->Lib && c->Lib->DataType == kMeterType)) continue;
    const uint8_t parameter = c->ID.Parameter;
    if (std::find(Skip.begin(), Skip.end(), parameter) != Skip.end()) continue;
    // Controllers that only one of the two modules has are passed over.
    tController* to = To->FindController(c->ID.Band, parameter);
    if (!to) continue;
    // The mark is set before the value, so that it is already there while SetFromSurface handles
    // the change.
    if (MarkModes && (parameter == kGateModeParameter || parameter == kCompressorTypeParameter))
      to->Changes |= kPivexCopiedMode;
    to->SetFromSurface(false, c->OutputValue);
  }
}
