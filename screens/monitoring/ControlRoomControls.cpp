/*
 * Ties drawn controls to the control room's controllers with two links: the control's Tag holds
 * the controller's pointer, and the controller's Tallys lists the control. Binding finds the
 * controller through the console and makes both links; unbinding reads Tag back to drop both.
 */
#include "screens/monitoring/ControlRoomControls.h"

#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Sliders32.h"

uint32_t ControlRoomHeader(uint8_t Parameter) {
  // Parameter 5 gives 0x08001805; bits 16 to 23 stay zero for channel number 0.
  return uint32_t(Parameter) | uint32_t(mtControlRoom) << 8 | uint32_t(cgMonitoring) << 24;
}

tController* ControlRoomController(uint8_t Parameter) {
  if (!TheConsole) return nullptr;
  tChannel* ch = TheConsole->FindChannelID(ChannelIDOf(cgMonitoring, 0));
  tModule* m = ch ? ch->FindModule(mtControlRoom, 0) : nullptr;
  return m ? m->FindController(0, Parameter) : nullptr;
}

void BindControlRoomControl(tIndicator32* Control, uint8_t Parameter) {
  if (!Control) return;
  // Must precede the new Tag, which would overwrite the only pointer to the old controller and
  // leave the control in its tallies.
  UnbindControlRoomControl(Control);
  Control->SetMessageHeader(ControlRoomHeader(Parameter));
  tController* c = ControlRoomController(Parameter);
  if (!c) return;
  if (dynamic_cast<tVSlider32*>(Control) && c->Lib && c->Lib->ResponseSeed)
    Control->SetResponseCurve(*c->Lib->ResponseSeed);
  Control->Tag = reinterpret_cast<intptr_t>(c);
  ShowControllerValue(Control, c, true);
  c->Tallys.AddObject(Control);
}

void UnbindControlRoomControl(tIndicator32* Control) {
  tController* c = BoundControlRoomController(Control);
  if (!c) return;
  c->Tallys.RemoveObject(Control);
  // A zero Tag makes a repeated unbind do nothing.
  Control->Tag = 0;
}

tController* BoundControlRoomController(const tIndicator32* Control) {
  return Control ? reinterpret_cast<tController*>(Control->Tag) : nullptr;
}
