/*
 * Keeps a raw value 0..255 as a knob position on a track, for upright sliders first and then for
 * sideways ones that a joystick can also move. Resize derives the measures and PlaceKnob puts
 * rKnob at the value; after that MoveKnob shifts it by differences and draws straight to the
 * screen, leaving EraseKnob to have the uncovered strip repainted by the parent. A touched slider
 * sits in a shared list, whose flash state decides the colour of its mark line. TrackPos, rKnob
 * and fGlyphPosition describe the same position and have to change together.
 */
#include "ui/kit/Sliders32.h"

#include <algorithm>

#include "core/lib/KXStream.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/Sys.h"
#include "platform/ui/Forms.h"
#include "ui/kit/DirectDraw.h"

namespace {

// Eleven marks from raw 0 to raw 255, one every tenth of the travel.
const tNumberString kDefaultSliderMarks{char(0),   char(25),  char(51),  char(76),  char(102), char(127),
                                        char(153), char(178), char(204), char(229), char(255)};

// Without a NUL the whole text is the first label and the second stays empty. Both results are
// views into text, which has to outlive them.
void SplitEndText(const std::string& text, std::string_view& first, std::string_view& second) {
  std::string_view t(text);
  size_t nul = t.find('\0');
  first = t.substr(0, nul);
  second = nul == std::string_view::npos ? std::string_view{} : t.substr(nul + 1);
}

}  // namespace

// --- tTouchedKnobs32 -----------------------------------------------------------

tTouchedKnobs32::tTouchedKnobs32() : tKXList(8, "TouchedKnobs32") { AutoFree = false; }

void tTouchedKnobs32::Flash(bool isOn) {
  // Set before the loop because MarkKnob reads it to choose the colour.
  FlashState = isOn;
  for (int i = 0; i < Count(); ++i) Knob(i)->MarkKnobNow();
}

void* tTouchedKnobs32::LoadItem(tKXStream&) {
  Error("Touched knobs are not stored", 0);
  return nullptr;
}
void tTouchedKnobs32::StoreItem(tKXStream&, void*) { Error("Touched knobs are not stored", 0); }

tTouchedKnobs32& TouchedKnobs32() {
  static auto* list = new tTouchedKnobs32;  // lives for the whole run
  return *list;
}

// --- tVSlider32 ------------------------------------------------------------------

tVSlider32::tVSlider32(ui::TComponent* owner) : tIndicator32(owner) {
  fGradPositions = kDefaultSliderMarks;
  SetText("");
  fNumGlyphs = 1;
  ControlType = ctVSlider;
  SetBounds(Left(), Top(), 17, 65);
  Resize();
}

tVSlider32::~tVSlider32() {
  // A slider destroyed while touched has to leave the list, or the next Flash would call into
  // freed memory.
  tTouchedKnobs32& list = TouchedKnobs32();
  if (list.IndexOf(this) >= 0) list.Remove(this);
}

void tVSlider32::SetAutoSize(bool v) {
  fAutoSize = v;
  if (v) Resize();
  Invalidate();
}

void tVSlider32::SetGradPositions(const tNumberString& positions) {
  // The marks must be in rising order, since DrawTrack stops at the first one past its range.
  // Marks beyond kNumberStringMax are cut off.
  fGradPositions = positions.substr(0, kNumberStringMax);
  Resize();
  Invalidate();
}

void tVSlider32::SetGradColour(TColor c) {
  fGradColour = c;
  if (Grad1Pos != Grad2Pos) Invalidate();
}

void tVSlider32::SetGradStart(int v) {
  // Holds with AutoSize off; with it on, the Resize below sets both mark ends again to span the
  // control.
  Grad1Pos = v;
  Resize();
  Invalidate();
}

void tVSlider32::SetGradEnd(int v) {
  Grad2Pos = v;
  Resize();
  Invalidate();
}

// With AutoSize on the width lasts until the next Resize, which computes it anew.
void tVSlider32::SetTrackWidth(int v) {
  fTrackWidth = v;
  Invalidate();
}

void tVSlider32::SetPlainTrack() {
  // AutoSize goes off first: SetGradPositions runs Resize, and that or a later one would replace
  // the track width and Mark2Pos set here.
  SetAutoSize(false);
  TrackColour = 0x404040;
  SetGradPositions({});
  TrackEndMark = 0;
  SetTrackWidth(3);
  // Equal mark ends leave MarkKnob with a line of no length.
  Mark1Pos = 0;
  Mark2Pos = 0;
  FlashPos = 0;
  SetCurveMax(255);
}

void tVSlider32::SetKnobWidth(int v) {
  fKnobWidth = v;
  Invalidate();
}

void tVSlider32::SetKnobHeight(int v) {
  fKnobHeight = v;
  // rKnob now has the new size but sits at the control's corner; PlaceKnob, which Resize calls,
  // brings it back to the value.
  rKnob = {0, 0, fKnobWidth, fKnobHeight};
  Invalidate();
}

void tVSlider32::SetTrackLeft(int v) {
  fTrackLeft = v;
  rKnob = {0, 0, fKnobWidth, fKnobHeight};
  Invalidate();
}

void tVSlider32::SetTrackTop(int v) {
  fTrackTop = v;
  Invalidate();
}

void tVSlider32::SetControlEnabled(bool v) {
  fControlEnabled = v;
  SetEnabled(v);
}

void tVSlider32::Loaded() {
  tIndicator32::Loaded();
  SetText("");
  Resize();
}

int tVSlider32::ValueToPixels(int value) {
  // The 127 rounds to the nearest pixel, with halves going down: on a 47 pixel track value 255
  // gives (11985 + 127) / 256 = 47, the far end. The unsigned cast would turn a negative value
  // into a huge one, so callers pass 0 and up.
  return int((int64_t(uint32_t(value)) * TrackLength + 127) / 256);
}

void tVSlider32::Resize() {
  tIndicator32::Resize();
  const bool hz = Horizontal();
  if (fAutoSize) {
    if (!fGlyphs || fGlyphs->Empty()) {
      // Without a picture the knob follows the control, with odd sizes so
      // that the mark line has a middle.
      if (!hz) {
        fKnobWidth = Width() - 1;
        if (fKnobWidth % 2 == 0) --fKnobWidth;
        // The limit of a quarter of the height leaves a wide, short slider some travel.
        fKnobHeight = std::min(2 * fKnobWidth, Height() / 4);
        if (fKnobHeight % 2 == 0) ++fKnobHeight;
      } else {
        fKnobHeight = Height() * 2 / 3;
        if (fKnobHeight % 2 == 0) ++fKnobHeight;
        fKnobWidth = fKnobHeight / 2;
        if (fKnobWidth % 2 == 0) ++fKnobWidth;
      }
    }
    std::string_view first, second;
    SplitEndText(TrackEndText, first, second);
    const bool labels = !TrackEndText.empty();
    if (!hz) {
      // At 17 by 65 without picture or labels the knob is 15 by 17, the track 1 wide, its foot at
      // 65 - 8 - 1 = 56 and its length 65 - 17 - 1 = 47. About half a knob stays free at both
      // ends, which keeps the knob inside the control at either extreme.
      fTrackWidth = std::min(3, Width() / 20) + 1;
      fTrackTop = Height() - fKnobHeight / 2 - 1;
      fTrackLeft = Width() / 2;
      TrackLength = Height() - fKnobHeight - (fKnobHeight % 2);
      Grad1Pos = 0;
      Grad2Pos = Width();
      Mark2Pos = fKnobWidth - 1;
      if (labels) {
        int s = Font.Size - 2;
        fTrackTop += s;
        TrackLength -= s;
        if (!second.empty()) TrackLength -= s;
      }
    } else {
      // At 65 by 25 without picture or labels the knob is 9 by 17, the track starts at 4 and is 65
      // - 9 - 1 = 55 long.
      fTrackWidth = std::min(3, Height() / 30) + 1;
      fTrackTop = Height() / 2;
      fTrackLeft = fKnobWidth / 2;
      TrackLength = Width() - fKnobWidth - (fKnobWidth % 2);
      Grad1Pos = 0;
      Grad2Pos = Height();
      Mark2Pos = fKnobHeight - 1;
      if (labels) {
        // End text moves the start of the track right by half the font size and shortens it by as
        // much; a second label takes the same again at the right end.
        int s = Font.Size / 2;
        fTrackLeft += s;
        TrackLength -= s;
        if (!second.empty()) TrackLength -= s;
      }
    }
  }
  // Has to precede PlaceKnob, which reads TrackPos.
  TrackPos = ValueToPixels(fValue);
  PlaceKnob();
}

// Centres the knob across the track and, when upright, counts TrackPos from the bottom: in a 17 by
// 65 slider value 0 puts the knob's top at 65 - 17 = 48 and its middle at 56, right on the track's
// foot.
void tVSlider32::PlaceKnob() {
  rKnob = {0, 0, fKnobWidth, fKnobHeight};
  if (!Horizontal())
    rKnob = rKnob.Offset((fTrackWidth - fKnobWidth - 1) / 2 + fTrackLeft, Height() - fKnobHeight - TrackPos);
  else
    rKnob = rKnob.Offset(TrackPos + fTrackLeft - fKnobWidth / 2, (fTrackWidth - fKnobHeight - 1) / 2 + fTrackTop);
  fGlyphPosition = {rKnob.Left, rKnob.Top};
}

void tVSlider32::Paint() {
  if (!IsVisible() || !Canvas) return;
  rBorder = BoundsRect();
  bool created = CreatedBackBuffer();
  // The full track goes straight to the canvas; DrawBackground draws the piece behind the knob a
  // second time, into the back buffer.
  if (fTrackWidth > 0) {
    if (!Horizontal())
      DrawTrack(false, fTrackTop - TrackLength, fTrackTop + 1);
    else
      DrawTrack(false, fTrackLeft, fTrackLeft + TrackLength);
  }
  DrawBackground();
  DrawGlyph();
  DrawCaption();
  DrawBorder();
  MarkKnob();
  DestroyBackBuffer(created);
}

void tVSlider32::SetValue(int32_t v) {
  // Passing the difference sends set values and drags down one drawing path, and MoveKnob clamps
  // the result. Change is not raised here; user moves do that in Slide.
  MoveKnob(v - fValue);
  if (OnValueChange) OnValueChange(this);
}

// Takes a step in raw values and returns whether the value changed, which can be true while the
// pixel position, and so the picture, stays the same.
bool tVSlider32::MoveKnob(int dv) {
  const int nv = std::clamp(fValue + dv, 0, 255);
  const bool changed = nv != fValue;
  fValue = nv;
  const int np = ValueToPixels(nv);
  if (np == TrackPos) return changed;
  const int d = np - TrackPos;
  // Positive d is a rise, so the knob goes up the screen. rKnob must be at its new place before
  // the drawing below, as background, glyph and mark depend on it.
  rKnob = rKnob.Offset(0, -d);
  fGlyphPosition = {rKnob.Left, rKnob.Top};
  TrackPos = np;
  if (IsVisible()) {
    TDirectDraw dd(this);
    if (dd.Ok()) {
      bool created = CreatedBackBuffer();
      DrawBackground();
      DrawGlyph();
      MarkKnob();
      DestroyBackBuffer(created);
      TRect drawn = rKnob.Offset(Left(), Top());
      if (fKnobHeight == 0) drawn = drawn.Union(BoundsRect());  // the bar reaches the control's end
      dd.Drawn(drawn);
      EraseKnob(d);
    }
  }
  return changed;
}

// Has the strip repainted that the knob left; rKnob is already at the new place. A 17 pixel knob
// that rises by 5 from top 48 now ends at 60, so rows 60..64 go back to the parent. A knob width
// of 0 means the full control width.
void tVSlider32::EraseKnob(int d) {
  if (!Parent()) return;
  TRect r;
  r.Left = fKnobWidth == 0 ? 0 : rKnob.Left;
  r.Right = fKnobWidth == 0 ? Width() : rKnob.Right;
  if (d <= 0) {
    r.Top = rKnob.Top + d;
    r.Bottom = rKnob.Top;
  } else {
    r.Top = rKnob.Bottom;
    r.Bottom = rKnob.Bottom + d;
  }
  Parent()->InvalidateRect(r.Offset(Left(), Top()));
}

void tVSlider32::TrackLine(bool toBackBuffer, int x1, int y1, int x2, int y2, TColor colour) {
  if (toBackBuffer) {
    if (!fBackBuffer) return;
    // The buffer starts at the knob's corner, so control coordinates are shifted by it. Lines that
    // are neither level nor upright are not drawn here.
    gfx::TColor32 c = gfx::Color32(colour);
    x1 -= rKnob.Left;
    x2 -= rKnob.Left;
    y1 -= rKnob.Top;
    y2 -= rKnob.Top;
    if (y1 == y2)
      fBackBuffer->HorzLine(x1, y1, x2, c);
    else if (x1 == x2)
      fBackBuffer->VertLine(x1, y1, y2, c);
    return;
  }
  if (!Canvas) return;
  Canvas->Pen.Color = colour;
  Canvas->Pen.Width = 1;
  Canvas->MoveTo(Left() + x1, Top() + y1);
  Canvas->LineTo(Left() + x2, Top() + y2);
}

// The bounds are rows in control coordinates, so the same code serves the whole track and the
// piece behind the knob.
void tVSlider32::DrawTrack(bool toBackBuffer, int from, int to) {
  for (unsigned char p : fGradPositions) {
    // Marks rise with the value: below To is skipped, above From ends.
    int y = fTrackTop - ValueToPixels(p);
    if (y > to) continue;
    if (y < from) break;
    TrackLine(toBackBuffer, Grad1Pos, y, Grad2Pos, y, fGradColour);
  }
  for (int i = 0; i < fTrackWidth; ++i)
    TrackLine(toBackBuffer, fTrackLeft + i, from, fTrackLeft + i, to, TrackColour);
  if (TrackEndMark != 0) {
    int x1 = fTrackLeft - TrackEndMark, x2 = fTrackLeft + fTrackWidth + TrackEndMark;
    // An end mark is drawn when the range reaches that end, so a redraw behind a knob in mid-track
    // leaves both out.
    if (from == fTrackTop - TrackLength) TrackLine(toBackBuffer, x1, from, x2, from, TrackColour);
    if (to == fTrackTop + 1) TrackLine(toBackBuffer, x1, fTrackTop, x2, fTrackTop, TrackColour);
  }
}

void tVSlider32::DrawBackground() {
  if (!IsVisible() || !fBackBuffer) return;
  if (!fBackground || fBackground->Empty()) {
    auto* form = dynamic_cast<ui::TCustomForm*>(Parent());
    // Controls that buffer their whole area take the form's colour unless UseColorAsBackground is
    // set; others take their own, or the active colour while the value is not 0. If that branch
    // finds Color at clNone, the buffer is not cleared.
    if (WholeControlBackground() && form && !UseColorAsBackground) {
      fBackBuffer->Clear(gfx::Color32(form->Color() == gfx::clNone ? gfx::clBtnFace : form->Color()));
    } else if (Color() != gfx::clNone) {
      TColor c = (fValue != 0 && fActiveColour != gfx::clNone) ? fActiveColour : Color();
      fBackBuffer->Clear(gfx::Color32(c));
    }
  } else {
    // The horizontal start wraps at the picture's width. In C++ % keeps the sign, so a Left of -5
    // with a picture 100 wide gives -5 and then 95.
    int left = Left() % fBackground->Width();
    if (left < 0) left += fBackground->Width();
    TRect src = WholeControlBackground()
                    ? gfx::Bounds(left, Top(), Width(), Height())
                    : gfx::Bounds(left + rKnob.Left, Top() + rKnob.Top, rKnob.Width(), rKnob.Height());
    if (src.IsEmpty())
      fBackBuffer->Clear(gfx::Color32(Color()));
    else
      fBackBuffer->StretchDraw(fBackBuffer->BoundsRect(), src, *fBackground);
  }
  // The range is clipped to the track's ends, because the knob overhangs them by about half its
  // size at the extremes.
  if (!Horizontal())
    DrawTrack(true, std::max(rKnob.Top, fTrackTop - TrackLength), std::min(rKnob.Bottom, fTrackTop + 1));
  else
    DrawTrack(true, std::max(rKnob.Left, fTrackLeft), std::min(rKnob.Right, fTrackLeft + TrackLength));
}

void tVSlider32::DrawGlyph() {
  if (!IsVisible() || !Canvas) return;
  if (!TrackEndText.empty()) {
    std::string_view first, second;
    SplitEndText(TrackEndText, first, second);
    gfx::TCanvas& c = *Canvas;
    c.Font = Font;
    c.Brush.Style = gfx::TBrushStyle::bsClear;
    if (!Horizontal()) {
      if (!first.empty()) c.TextOut(Left() + fTrackLeft + (fTrackWidth - c.TextWidth(first)) / 2, Top(), first);
      if (!second.empty())
        c.TextOut(Left() + fTrackLeft + (fTrackWidth - c.TextWidth(second)) / 2, Top() + TrackLength + 1, second);
    } else {
      if (!first.empty()) c.TextOut(Left(), Top() + (Height() - c.TextHeight(first)) / 2, first);
      if (!second.empty())
        c.TextOut(Left() + fTrackLeft + TrackLength + 1, Top() + (Height() - c.TextHeight(second)) / 2, second);
    }
  }
  if (fGlyphs && !fGlyphs->Empty()) {
    tIndicator32::DrawGlyph();
    return;
  }
  if (Color() == gfx::clNone) return;
  Canvas->Brush.Style = gfx::TBrushStyle::bsSolid;
  Canvas->Brush.Color = Color();
  // A knob height of 0 turns the slider into a bar, filled from the value back to the zero end.
  if (fKnobHeight != 0) {
    TRect k = rKnob.Offset(Left(), Top());
    Canvas->FillRect(k);
    DrawFrame3D(*Canvas, k, gfx::clWhite, 1, gfx::clBlack);
  } else if (!Horizontal()) {
    Canvas->FillRect(TRect{rKnob.Left, rKnob.Top, Width(), Height()}.Offset(Left(), Top()));
  } else {
    Canvas->FillRect(TRect{0, rKnob.Top, rKnob.Right, Height()}.Offset(Left(), Top()));
  }
}

void tVSlider32::MarkKnob() {
  if (!IsVisible() || !Canvas || fKnobHeight == 0) return;
  // The flash colour needs both a touch on this slider and the on phase of the shared flash.
  // FlashPos trims the line at both ends in either phase.
  Canvas->Pen.Color = (TouchCount > 0 && TouchedKnobs32().FlashState) ? FlashColour : MarkColour;
  Canvas->Pen.Width = 1;
  int y = Top() + rKnob.Top + fKnobHeight / 2;
  Canvas->MoveTo(Left() + rKnob.Left + Mark1Pos + FlashPos, y);
  Canvas->LineTo(Left() + rKnob.Left + Mark2Pos - FlashPos, y);
}

// Draws the same line again in its current colour, so neither background nor glyph has to be
// redone.
void tVSlider32::MarkKnobNow() {
  if (!IsVisible()) return;
  TDirectDraw dd(this);
  if (!dd.Ok()) return;
  MarkKnob();
  dd.Drawn(BoundsRect());
}

void tVSlider32::Touch(int x, int y) {
  // Set first so that the opening Slide measures from the touch point.
  LastMousePos = {x, y};
  tIndicator32::Touch(x, y);
  tTouchedKnobs32& list = TouchedKnobs32();
  if (TouchCount == 1 && list.IndexOf(this) < 0) list.Add(this);
}

void tVSlider32::Release() {
  tIndicator32::Release();
  // While another finger still holds the slider it stays listed and goes on flashing.
  if (TouchCount != 0) return;
  tTouchedKnobs32& list = TouchedKnobs32();
  if (list.IndexOf(this) >= 0) list.Remove(this);
  // TouchCount is 0 now, so this paints the resting colour over a flash that was on.
  MarkKnobNow();
}

void tVSlider32::Slide(int x, int y) {
  // One pixel of finger travel is one raw step, whatever the track's length.
  if (ControlType == ctVSlider && TouchCount > 0 && MoveKnob(LastMousePos.Y - y)) Change();
  // Updated even when the knob is stopped at an end, so dragging back acts at once: 40 pixels past
  // 255 and then 1 back gives 254.
  LastMousePos = {x, y};
}

void tVSlider32::MouseDown(ui::TMouseButton button, ui::TShiftState shift, int x, int y) {
  if (UseMouse && IsVisible() && button == ui::TMouseButton::mbLeft) Touch(x, y);
  tIndicator32::MouseDown(button, shift, x, y);
}

void tVSlider32::MouseMove(ui::TShiftState shift, int x, int y) {
  if (UseMouse && IsVisible() && (shift & ui::ssLeft)) Slide(x, y);
  tIndicator32::MouseMove(shift, x, y);
}

void tVSlider32::MouseUp(ui::TMouseButton button, ui::TShiftState shift, int x, int y) {
  if (UseMouse && IsVisible() && button == ui::TMouseButton::mbLeft) Release();
  tIndicator32::MouseUp(button, shift, x, y);
}

// --- tHSlider32 ------------------------------------------------------------------

tHSlider32::tHSlider32(ui::TComponent* owner) : tVSlider32(owner) {
  // Slide ignores drags unless the type is this one.
  ControlType = ctHSlider;
  TrackEndMark = 1;
  SetBounds(Left(), Top(), 65, 25);
  Resize();
}

void tHSlider32::SetValue(int32_t v) {
  // A stick that has been quiet for longer than kStickReleaseMs gives up the slider when a
  // different value is set. With JoystickValue cleared, its next move is a mere starting point,
  // and it has to cross the value again to take hold.
  if (v != JoystickValue && StickStuck && sys::GetTickCount() - StickMoveTime > kStickReleaseMs) {
    StickStuck = false;
    JoystickValue = -1;
  }
  tVSlider32::SetValue(v);
}

void tHSlider32::Slide(int x, int y) {
  if (ControlType == ctHSlider && TouchCount > 0 && MoveKnob(x - LastMousePos.X)) Change();
  LastMousePos = {x, y};
}

bool tHSlider32::MoveKnob(int dv) {
  const int nv = std::clamp(fValue + dv, 0, 255);
  const bool changed = nv != fValue;
  fValue = nv;
  const int np = ValueToPixels(nv);
  if (np == TrackPos) return changed;
  const int d = np - TrackPos;
  rKnob = rKnob.Offset(d, 0);
  fGlyphPosition = {rKnob.Left, rKnob.Top};
  TrackPos = np;
  if (IsVisible()) {
    TDirectDraw dd(this);
    if (dd.Ok()) {
      bool created = CreatedBackBuffer();
      DrawBackground();
      EraseKnob(d);
      DrawGlyph();
      MarkKnob();
      DestroyBackBuffer(created);
      // The knob may have been drawn over the stick's line, so the line goes on top again and its
      // column is reported as well.
      DrawStickLine();
      dd.Drawn(fKnobHeight == 0 ? BoundsRect() : rKnob.Offset(Left(), Top()));
      if (JoystickPos >= 0) dd.Drawn(gfx::Bounds(Left() + JoystickPos, Top(), 1, Height()));
    }
  }
  return changed;
}

void tHSlider32::EraseKnob(int d) {
  if (!Parent()) return;
  TRect r;
  r.Top = fKnobHeight == 0 ? 0 : rKnob.Top;
  r.Bottom = fKnobHeight == 0 ? Height() : rKnob.Bottom;
  // A move right from 20 to 25 repaints columns 20..25, one more than the move; going left, the
  // extra column lies beyond the old right edge. A d of 0 repaints the knob itself.
  if (d == 0) {
    r = rKnob;
  } else if (d < 0) {
    r.Left = rKnob.Right;
    r.Right = rKnob.Right - d + 1;
  } else {
    r.Left = rKnob.Left - d;
    r.Right = rKnob.Left + 1;
  }
  Parent()->InvalidateRect(r.Offset(Left(), Top()));
}

void tHSlider32::DrawTrack(bool toBackBuffer, int from, int to) {
  for (unsigned char p : fGradPositions) {
    int x = fTrackLeft + ValueToPixels(p);
    // Here x grows with the value, so marks before the range are skipped and the first one past it
    // ends the loop.
    if (x < from) continue;
    if (x > to) break;
    TrackLine(toBackBuffer, x, Grad1Pos, x, Grad2Pos, fGradColour);
  }
  for (int i = 0; i < fTrackWidth; ++i)
    TrackLine(toBackBuffer, from, fTrackTop + i, to, fTrackTop + i, TrackColour);
  if (TrackEndMark != 0) {
    int y1 = fTrackTop - (fTrackWidth > 1 ? 1 : 0) - TrackEndMark, y2 = fTrackTop + fTrackWidth + TrackEndMark;
    if (from == fTrackLeft) TrackLine(toBackBuffer, from, y1, from, y2, TrackColour);
    if (to == fTrackLeft + TrackLength) TrackLine(toBackBuffer, to, y1, to, y2, TrackColour);
  }
}

void tHSlider32::MarkKnob() {
  if (!IsVisible() || !Canvas || fKnobWidth == 0) return;
  Canvas->Pen.Color = (TouchCount > 0 && TouchedKnobs32().FlashState) ? FlashColour : MarkColour;
  Canvas->Pen.Width = 1;
  int x = Left() + rKnob.Left + fKnobWidth / 2;
  int y1 = Top() + rKnob.Top + Mark1Pos + FlashPos, y2 = Top() + rKnob.Top + Mark2Pos - FlashPos;
  Canvas->MoveTo(x, y1);
  Canvas->LineTo(x, y2);
  // An even width has no middle column, so two are drawn: for a knob 8 wide, those at offsets 3
  // and 4.
  if (fKnobWidth % 2 == 0) {
    Canvas->MoveTo(x - 1, y1);
    Canvas->LineTo(x - 1, y2);
  }
}

void tHSlider32::Paint() {
  if (!IsVisible() || !Canvas) return;
  tVSlider32::Paint();
  // Drawn last so that the line lies over track and knob.
  DrawStickLine();
}

void tHSlider32::DrawStickLine() {
  if (JoystickPos < 0 || !Canvas || !IsVisible()) return;
  Canvas->Pen.Color = gfx::clLime;
  Canvas->Pen.Width = 1;
  Canvas->MoveTo(Left() + JoystickPos, Top());
  Canvas->LineTo(Left() + JoystickPos, Top() + Height());
}

void tHSlider32::InvalidateStickLine() {
  if (JoystickPos >= 0 && Parent()) Parent()->InvalidateRect(gfx::Bounds(Left() + JoystickPos, Top(), 1, Height()));
}

void tHSlider32::MoveStickX(int x) {
  // The ends snap, so a stick that stops just short still reaches them. 256 lies above the highest
  // slider value on purpose of the test below: with the slider at 255, a pull from 256 to 200
  // counts as a crossing, while one from 255 would not. MoveKnob clamps it to 255.
  if (x > 252) x = 256;
  if (x < 3) x = 0;
  // The stick takes hold when it passes the value, so the slider does not jump to a distant stick.
  // With the value at 100 a move from 90 to 105 catches it and one from 80 to 95 does not. A
  // JoystickValue of -1 makes both sides false, so a first move is just recorded.
  if (!StickStuck && StickEnabled) StickStuck = (fValue < JoystickValue) != (JoystickValue != -1 && fValue < x);
  if (StickStuck) {
    MoveKnob(x - fValue);
    Change();
  }
  // Stamped before the early returns, so a stick that reports the same position still counts as in
  // use for SetValue.
  StickMoveTime = sys::GetTickCount();
  if (x == JoystickValue) return;
  JoystickValue = x;
  if (!IsVisible()) return;
  // At 256 this is the exact end of the track: for a length of 55, (256 * 55 + 127) / 256 = 55.
  int column = fTrackLeft + ValueToPixels(x);
  if (column == JoystickPos) return;
  // Has to run before JoystickPos changes, since it invalidates the old column.
  InvalidateStickLine();
  JoystickPos = column;
  TDirectDraw dd(this);
  if (!dd.Ok()) return;
  DrawStickLine();
  dd.Drawn(gfx::Bounds(Left() + JoystickPos, Top(), 1, Height()));
}

void tHSlider32::UnAssign() {
  // Comes first, while JoystickPos still holds the line's column; with -1 there would be nothing
  // to invalidate.
  InvalidateStickLine();
  JoystickValue = -1;
  JoystickPos = -1;
  StickStuck = false;
}
