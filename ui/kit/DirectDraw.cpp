#include "ui/kit/DirectDraw.h"

#include "platform/ui/Forms.h"
#include "ui/kit/Indicators32.h"

namespace {
int gDepth = 0;  // paints and direct draws under way

// The container whose canvas the control paints on.
ui::TWinControl* CanvasContainer(tIndicator32* c) {
  if (!c->Canvas) c->SetCanvas();
  for (ui::TWinControl* p = c->Parent(); p; p = p->Parent())
    if (&p->Canvas == c->Canvas) return p;
  for (ui::TComponent* o = c->Owner(); o; o = o->Owner())
    if (auto* w = dynamic_cast<ui::TWinControl*>(o); w && &w->Canvas == c->Canvas) return w;
  return nullptr;
}
}  // namespace

void TDirectDraw::EnterPaint() { ++gDepth; }
void TDirectDraw::LeavePaint() { --gDepth; }

TDirectDraw::TDirectDraw(tIndicator32* control) {
  if (gDepth > 0) {
    ok_ = control->Canvas != nullptr;
    ++gDepth;
    return;
  }
  container_ = CanvasContainer(control);
  outer_ = true;
  ++gDepth;
  // A panel standing over the control: drawn straight onto the surface
  // it would show through the panel. Under part of a panel the paint
  // cycle, which paints the panel over it, draws it instead; under a
  // whole panel nothing is drawn until the panel goes and its place is
  // painted again.
  const gfx::TPoint o = control->Parent() ? control->Parent()->FormOrigin() : gfx::TPoint();
  const ui::TControl::TCover cover =
      container_ ? control->CoverAbove(control->BoundsRect().Offset(o.X, o.Y)) : ui::TControl::TCover::None;
  if (cover == ui::TControl::TCover::Part) control->Invalidate();
  if (cover != ui::TControl::TCover::None) return;
  ok_ = container_ && container_->PrepareDirectCanvas();
}

TDirectDraw::~TDirectDraw() {
  --gDepth;
  if (outer_ && ok_ && !drawn_.IsEmpty()) container_->DirectDrawn(drawn_);
}
