/*
 * Extends the bus setup panel with a pop-up list that sets the sends feeding one matrix output.
 * SetChannel rebuilds the list for the output shown, and a choice passes its ID to SetSendLevels.
 * That method walks the matrix inputs and writes four parameters of each one's send to this
 * output, taken from fixed values or from the same input's send to another output.
 */
#include "screens/io/setup/MatrixOutSetup.h"

#include <string>

#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ControlID.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/model/RTControl.h"
#include "core/modules/ControlRoomModule.h"
#include "screens/io/setup/SetupSupport.h"
#include "ui/kit/ButtonList.h"
#include "ui/kit/Indicators32.h"

namespace {

constexpr uint8_t kMatrixSend = 6;
// Level, on, delay switch and delay, in the order they are set.
constexpr uint8_t kMatrixSendParameters[] = {36, 37, 7, 8};

// The send belongs to the input channel Ch, and the band picks the matrix output it feeds. Ch must
// not be null.
tController* MatrixSend(tChannel* Ch, uint8_t Parameter, uint8_t Band) {
  tControlID id(Parameter, kMatrixSend, Band, 0, 0);
  id.SetIDhi(Ch->ChannelID());
  return Ch->FindController(id);
}

}  // namespace

TMatrixOutSetupForm::TMatrixOutSetupForm(ui::TComponent* Owner) : TBussChannelSetupForm(Owner) {
  Name = "MatrixOutSetupForm";
  const int y = Height();
  CopyLevelsButton = Key("CopyLevelsButton", "copy settings from", 2, y, 159);
  CopyButtonListFrame = new TButtonListFrame(this);
  CopyButtonListFrame->SetParent(this);
  CopyButtonListFrame->SetBounds(2, y + 22, 159, 6 * TButtonListFrame::kButtonPitch);
  CopyButtonListFrame->SetVisible(false);
  // The list is visible just while the key is lit; the choice handler in SetChannel hides it and
  // puts the key out.
  CopyLevelsButton->OnChange = [this](ui::TObject*) { CopyButtonListFrame->SetVisible(SetupLit(CopyLevelsButton)); };
  SetHeight(y + 22 + 6 * TButtonListFrame::kButtonPitch + 4);
  AssignMouseHandlerAndVisualProperties(this);
}

void TMatrixOutSetupForm::SetChannel(tConsoleList* aChannel) {
  TBussChannelSetupForm::SetChannel(aChannel);
  if (!aChannel) return;
  CopyButtonListFrame->ClearList();
  CopyButtonListFrame->AddToList("off", lsOff);
  CopyButtonListFrame->AddToList("0dB", ls0dB);
  if (tGroup* outs = tConsole::FindGroup(cgMatrixOutputs))
    for (int i = 0; i < outs->Count(); ++i) {
      tChannel* o = outs->Channel(i);
      if (!o || o == aChannel) continue;
      // Output 3 is listed as "3." and its title, cut to 31 characters. The entry's ID is the full
      // channel ID, not the number shown.
      std::string text = std::to_string(o->DataRec.nLogicalChannel) + "." + o->Title();
      if (text.size() > 31) text.resize(31);
      CopyButtonListFrame->AddToList(text, o->ChannelID());
    }
  CopyButtonListFrame->SetList(-1, [this](ui::TObject*) {
    const int id = CopyButtonListFrame->SelectedID();
    // An ID of 0 or below copies nothing, but the list still closes.
    if (id > 0) SetSendLevels(id);
    CopyButtonListFrame->SetVisible(false);
    CopyLevelsButton->SetValue(0);
  });
}

void TMatrixOutSetupForm::SetSendLevels(int Command) {
  tGroup* inputs = tConsole::FindGroup(cgMatrixInputs);
  if (!inputs || !Channel) return;
  // The low byte of this output's channel ID is its band in every input's sends.
  const uint8_t band = uint8_t(Channel->ChannelID() & 0xFF);
  const int32_t now = CurrentAutomationTime();
  for (int i = 0; i < inputs->Count(); ++i) {
    tChannel* ch = inputs->Channel(i);
    if (!ch) continue;
    for (int k = 0; k < 4; ++k) {
      const uint8_t p = kMatrixSendParameters[k];
      tController* c = MatrixSend(ch, p, band);
      // Sends that are missing or refused by the security check are passed over, so the others
      // still change.
      if (!c || !c->SecurityCheck(Screen)) continue;
      float v = 0.0f;
      if (Command == lsOff) {
        v = k == 0 ? -150.0f : 0.0f;
      } else if (Command == ls0dB) {
        // Level 0, on 1, delay switch and delay 0: the send is switched on at 0 dB without delay.
        v = k == 1 ? 1.0f : 0.0f;
      } else {
        // Any other command is an output's channel ID, whose low byte is the band to read: an ID
        // ending in 0x05 reads band 5 of the same input. A parameter not found there leaves the
        // target unchanged.
        tController* from = MatrixSend(ch, p, uint8_t(Command & 0xFF));
        if (!from) continue;
        v = from->NextValue;
      }
      c->SurfaceInput(now, v);
    }
  }
  // Runs once after the loop: return to audio is set to 1 if the engine offline control is
  // non-zero and return to audio is still 0.
  tCRModule* cr = ControlRoomModule;
  if (cr && cr->EngineOfflineControl && cr->EngineOfflineControl->NextValue != 0 && cr->ReturnToAudioControl &&
      cr->ReturnToAudioControl->NextValue == 0)
    cr->ReturnToAudioControl->SetFromSurface(false, 1.0f);
}
