// Panels, frames and strips lay out their controls in code. Each control is
// owned by its parent (so it goes with the frame), named (tests and the
// surface find it by name) and placed; a drawn control is bound to its
// message header where one is given.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "ui/kit/Indicators32.h"

template <class T>
T* NewControl(ui::TComponent* Owner, ui::TWinControl* Parent, const std::string& Name, int Left, int Top, int Width,
              int Height, uint32_t Header = 0) {
  auto* c = new T(Owner);
  c->Name = Name;
  c->SetBounds(Left, Top, Width, Height);
  c->SetParent(Parent);
  if constexpr (std::is_base_of_v<tIndicator32, T>) {
    if (Header) c->SetMessageHeader(Header);
  }
  return c;
}

template <class T>
T* NewControl(ui::TWinControl* Parent, const std::string& Name, int Left, int Top, int Width, int Height,
              uint32_t Header = 0) {
  return NewControl<T>(Parent, Parent, Name, Left, Top, Width, Height, Header);
}

// A panel's key: off or on (one step of travel), latching or momentary, with
// its caption.
inline tKXButton32* NewKey(ui::TWinControl* Parent, const std::string& Name, const std::string& Caption, int Left,
                           int Top, int Width, int Height, bool Latching) {
  auto* b = NewControl<tKXButton32>(Parent, Name, Left, Top, Width, Height);
  b->SetLatching(Latching);
  b->SetCurveMax(1);
  b->SetCaption(Caption);
  return b;
}
