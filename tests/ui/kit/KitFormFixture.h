// A headless form for the drawn-control tests: controls are built on it in
// code, touched and dragged through its real entry points, and its surface
// is compared with a full repaint of the same state.
#pragma once

#include <gtest/gtest.h>

#include "platform/gfx/Bitmap32.h"
#include "platform/sys/Messages.h"
#include "platform/ui/Forms.h"
#include "ui/kit/Indicators32.h"

namespace kittest {

class KitFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    form = new ui::TForm(nullptr);
    form->SetBounds(0, 0, 400, 400);
    form->SetColor(0x404040);
    form->Show();
  }
  void TearDown() override {
    delete form;
    sys::ProcessMessages();
  }
  template <class T>
  T* Add(const char* name, TRect r) {
    T* c = new T(form);
    c->Name = name;
    c->SetBoundsRect(r);
    c->SetParent(form);
    return c;
  }
  // Mouse input in form coordinates, as the display delivers it.
  void MouseDown(int x, int y) { form->MouseInput(ui::TCustomForm::TMouseAction::Down, ui::TMouseButton::mbLeft, ui::ssLeft, x, y); }
  void MouseMove(int x, int y) { form->MouseInput(ui::TCustomForm::TMouseAction::Move, ui::TMouseButton::mbLeft, ui::ssLeft, x, y); }
  void MouseUp(int x, int y) { form->MouseInput(ui::TCustomForm::TMouseAction::Up, ui::TMouseButton::mbLeft, 0, x, y); }
  gfx::TColor32 At(int x, int y) { return form->Surface().Pixel(x, y); }
  // The surface as drawn so far (after the form's pending update) against
  // a full repaint of the same state: in-place drawing must leave exactly
  // what a repaint would.
  ::testing::AssertionResult SameAsFullRepaint() {
    form->Update();
    gfx::TBitmap32 drawn;
    drawn.Assign(form->Surface());
    form->PaintAll();
    const gfx::TBitmap32& full = form->Surface();
    for (int y = 0; y < full.Height(); ++y)
      for (int x = 0; x < full.Width(); ++x)
        if (drawn.Pixel(x, y) != full.Pixel(x, y))
          return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") drawn " << std::hex
                                               << drawn.Pixel(x, y) << ", repainted " << full.Pixel(x, y);
    return ::testing::AssertionSuccess();
  }
  ui::TForm* form = nullptr;
};

}  // namespace kittest
