// The monitoring panels' drawn controls as views of the control room's
// controllers (channel 0x0800, module 24): a control names its controller
// by message header, keeps it in its Tag while bound and sits in the
// controller's tallies, so the changed-controller service redraws it.
// GUI thread only.
#pragma once

#include <cstdint>

class tController;
class tIndicator32;

// The header of control-room parameter Parameter: channel type 8, number 0,
// module 24.
uint32_t ControlRoomHeader(uint8_t Parameter);
// The control-room controller of parameter Parameter, or null (no console,
// no control room channel).
tController* ControlRoomController(uint8_t Parameter);
// Sets the control's header and binds it: the controller goes into Tag, a
// slider takes the controller's response (a rotary is one, so the volume
// and dim knobs and a fader get the same curve), the control shows the
// value (the binding-echo bit raised around it) and joins the tallies.
// Without a controller the control stays unbound (Tag 0).
void BindControlRoomControl(tIndicator32* Control, uint8_t Parameter);
// Leaves the tallies and clears Tag; nothing for an unbound control.
void UnbindControlRoomControl(tIndicator32* Control);
// The controller a control is bound to, or null.
tController* BoundControlRoomController(const tIndicator32* Control);
