// The drawn touch controls: window-less controls that paint in their
// parent's coordinates through a 32-bit back buffer, hold a raw value 0..255
// mapped through a shared response table, show a frame of a glyph strip
// chosen by the value, and report touches through four events. Bevels hand
// their picture to the controls lying on them; labels edit their caption in
// place; buttons cycle or latch their value on touch.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/gfx/Types.h"
#include "platform/ui/Controls.h"
#include "core/model/TallyObject.h"
#include "platform/ui/StdCtrls.h"
#include "core/model/response/ResponseCurves.h"

class tController;

namespace gfx {
class TBitmap32;
class TCanvas;
}  // namespace gfx

using gfx::TColor;
using gfx::TPoint;
using gfx::TRect;

// A short list of raw positions 0..255, one per byte, at most 15 (scale
// marks, meter colour positions).
using tNumberString = std::string;
constexpr size_t kNumberStringMax = 15;

// Kind codes of the drawn controls.
enum : uint8_t {
  ctVSlider = 1,
  ctRotary = 2,
  ctHSlider = 3,
  ctButton = 4,
  ctIndicator = 5,
  ctMeter = 6,
  ctLabel = 7,
  ctBevel = 11,
  ctScroller = 14,
  ctJoystick = 21,
};

// What the drawn controls tell the work surface, set where the surface
// starts (KitHookOwners names the unit). Unset: nothing is bound to the
// surface, so nothing needs telling.
class tIndicator32;
struct tKitSurfaceHooks {
  // A control is being destroyed: every surface slot that holds it lets go.
  std::function<void(tIndicator32* Control)> ControlDestroyed;
};
extern tKitSurfaceHooks KitSurfaceHooks;

// A drawn control is also a screen object of the control it shows: the
// model and the meter lists tell it of new values through tTallyObject.
class tIndicator32 : public ui::TControl, public tTallyObject {
public:
  explicit tIndicator32(ui::TComponent* owner);
  ~tIndicator32() override;

  // Published properties.
  bool Visible() const { return fVisible; }
  void SetVisible(bool v);
  gfx::TBitmap32* Background() const { return fBackground; }
  void SetBackground(gfx::TBitmap32* picture);
  TColor BorderColour1() const { return fBorderColour1; }
  void SetBorderColour1(TColor c);
  TColor BorderColour2() const { return fBorderColour2; }
  void SetBorderColour2(TColor c);
  gfx::TBitmap32* Glyphs() const { return fGlyphs; }
  virtual void SetGlyphs(gfx::TBitmap32* bitmap);
  bool GlyphShared() const { return fGlyphShared; }
  void SetGlyphShared(bool v) { fGlyphShared = v; }
  uint16_t NumGlyphs() const { return fNumGlyphs; }
  void SetNumGlyphs(uint16_t n);
  uint16_t GlyphIndex() const { return fGlyphIndex; }
  void SetGlyphIndex(int i);
  int GlyphLeft() const { return fGlyphPosition.X; }
  void SetGlyphLeft(int v);
  int GlyphTop() const { return fGlyphPosition.Y; }
  void SetGlyphTop(int v);
  uint8_t BorderSize() const { return fBorderSize; }
  void SetBorderSize(uint8_t v);
  int32_t Value() const { return fValue; }
  virtual void SetValue(int32_t v);
  const std::vector<std::string>* Commands() const { return fCommands.get(); }
  void SetCommands(const std::vector<std::string>& lines);
  float CurveMin() const { return fCurveMin; }
  void SetCurveMin(float v);
  float CurveMax() const { return fCurveMax; }
  void SetCurveMax(float v);
  tCurveType CurveType() const { return fCurveType; }
  void SetCurveType(tCurveType t);
  float CurveValue() const { return FindCurveValue(fValue); }
  void SetCurveValue(float x);
  uint32_t MessageHeader() const { return fMessageHeader; }
  void SetMessageHeader(uint32_t h) { fMessageHeader = h; }
  TColor ActiveColour() const { return fActiveColour; }
  void SetActiveColour(TColor c);
  TColor DisabledColour() const { return fDisabledColour; }
  void SetDisabledColour(TColor c);
  int TextLeft() const { return fTextOffset.X; }
  void SetTextLeft(int v);
  int TextTop() const { return fTextOffset.Y; }
  void SetTextTop(int v);
  ui::TAlignment Alignment() const { return fAlignment; }
  void SetAlignment(ui::TAlignment a);
  ui::TNotifyEvent OnTouch, OnRelease, OnChange, OnValueChange;

  // Public fields.
  int32_t TouchCount = 0;
  uint8_t ControlType = ctIndicator;
  uint8_t ControlFlags = 0;  // spare, for the screens
  bool UseMouse = true;
  TRect rBorder;
  TRect TouchRect;
  TRect OldBoundsRect;
  bool InvertOuterBorder = false;
  gfx::TCanvas* Canvas = nullptr;
  int32_t BackBufferWidth = 0;
  int32_t BackBufferHeight = 0;
  char CRchar = char(0xFF);
  bool ValueAltersText = true;

  bool IsVisible() const { return fVisible; }
  void SetCanvas();
  bool CreatedBackBuffer();
  void DestroyBackBuffer(bool created);
  void SetResponseCurve(const tResponseSeed& seed);
  void RoundResponseCurve(float toValue);
  float FindCurveValue(int32_t value) const;
  void LoadAlpha(const std::string& fileName);
  void LoadGlyphs(const std::string&) {}
  void SetGlyphsResource(int) {}
  pResponseLUT ResponseLUT() const { return fResponseLUT; }

  // tTallyObject: a meter value is shown as the raw value.
  uint8_t TallyControlType() const override { return ControlType; }
  void ShowMeterLevel(int Level) override { SetValue(Level); }
  // A bound control (its Tag holds the controller) shows the controller's
  // changes; a controller going away unbinds it.
  void TallyChanged() override;
  void ClearTag() override { Tag = 0; }

  // Virtual operations, in slot order.
  virtual void ShareGlyph();
  void Paint() override;
  virtual void DrawBackground();
  virtual void DrawCaption();
  virtual void DrawGlyph();
  virtual void UpdateResponseCurve();
  virtual void ResizeGlyphs();
  virtual void Touch(int x, int y);
  virtual void Release();
  virtual void Slide(int x, int y);
  virtual void Change();
  virtual int ValueToPixels(int value) { return value; }

  // From the control layer.
  void Loaded() override;
  void SetParent(ui::TWinControl* parent) override;
  void SetBounds(int left, int top, int width, int height) override;
  void Resize() override;
  void PaintMessage(gfx::TCanvas& canvas) override;
  bool TouchHitTest(int x, int y) const override;
  void TouchPress(int x, int y) override { Touch(x, y); }
  // A finger moving on a control reaches only scrollers (which say so);
  // the others follow the pointer through their mouse handlers. Strip
  // screens slide the control under the finger themselves.
  void TouchRelease() override { Release(); }

protected:
  uint8_t fBorderSize = 0;
  TColor fBorderColour1 = gfx::clBlack;
  TColor fBorderColour2 = gfx::clWhite;
  TColor fActiveColour = gfx::clNone;
  TColor fDisabledColour = gfx::clGray;
  ui::TAlignment fAlignment = ui::TAlignment::taLeftJustify;
  TPoint fTextOffset;
  TPoint fGlyphPosition;
  gfx::TBitmap32* fGlyphs = nullptr;
  gfx::TBitmap32* fBackBuffer = nullptr;
  gfx::TBitmap32* fBackground = nullptr;
  bool fBackgroundModified = false;
  bool fGlyphShared = true;
  uint16_t fNumGlyphs = 4;
  uint16_t fGlyphIndex = 0;
  int32_t fValue = 0;
  std::unique_ptr<std::vector<std::string>> fCommands;
  float fCurveMin = 0;
  float fCurveMax = 0;
  tCurveType fCurveType = cv_Int;
  pResponseLUT fResponseLUT = nullptr;
  uint32_t fMessageHeader = 0;
  bool fVisible = true;

  tResponseSeed fResponseSeed{};
  bool GlyphOwned() const { return ownsGlyphs_; }
  // The 3-D border of the paint, on the canvas.
  void DrawBorder();
  void DisownGlyph();

private:
  friend void CopyIndicatorProperties(tIndicator32* source, tIndicator32* dest);
  std::array<tResponsePoint, 2> ownPoints_{};
  bool ownsGlyphs_ = false;  // this control allocated fGlyphs and must free it
  bool ownsBackBuffer_ = false;
};

class tKXBevel32 : public tIndicator32 {
public:
  explicit tKXBevel32(ui::TComponent* owner);
  void Loaded() override;
  void Paint() override;
  void SetGlyphs(gfx::TBitmap32* bitmap) override;
  void SetComponentBackgrounds();
  // The canvas handed to the controls on a bevel inside a frame.
  gfx::TCanvas* ControlCanvas = nullptr;
};

class tKXEdit32;

class tKXLabel32 : public tKXBevel32 {
public:
  explicit tKXLabel32(ui::TComponent* owner);
  ~tKXLabel32() override;

  bool Editable() const { return fEditable; }
  void SetEditable(bool v) { fEditable = v; }
  bool GlobalEditor() const { return fGlobalEditor; }
  void SetGlobalEditor(bool v) { fGlobalEditor = v; }
  bool Numeric() const { return fNumeric; }
  void SetNumeric(bool v) { fNumeric = v; }
  bool Decimal = false;
  int32_t MaxLength = 255;
  tKXEdit32* Editor = nullptr;

  void SetValue(int32_t v) override;
  void Release() override;
  virtual void SetCaption(const std::string& text);
  virtual void Edit();
  virtual void EditorExit(ui::TObject* sender);
  virtual void KeyPress(ui::TObject* sender, char& key);

  void MouseDown(ui::TMouseButton button, ui::TShiftState shift, int x, int y) override;
  void MouseUp(ui::TMouseButton button, ui::TShiftState shift, int x, int y) override;

protected:
  bool fEditable = false;
  bool fGlobalEditor = true;
  bool fNumeric = false;
};

// A caption on a panel: transparent, borderless, 8 point and 16 high, as
// the panels' fixed texts stand.
tKXLabel32* NewPanelCaption(ui::TWinControl* Parent, const std::string& Name, const std::string& Text, int Left,
                            int Top, int Width, gfx::TColor Colour, bool Bold = false);

class tKXButton32 : public tKXLabel32 {
public:
  explicit tKXButton32(ui::TComponent* owner);
  bool Latching() const { return fLatching; }
  void SetLatching(bool v);
  bool DownNotify = true;

  void Paint() override;
  void SetValue(int32_t v) override;
  void Touch(int x, int y) override;
  void Release() override;

protected:
  bool fLatching = false;
};

// The colour of a channel name label for the channel's label colour value
// (1 to 5; any other value white): strips, bridges and channel lists alike.
gfx::TColor ChannelLabelColour(int Value);

// The in-place editor a label opens over itself; owned by the label. It
// frees itself when it receives WM_COMMAND with both parameters 0, so that
// the edit can end from within the editor's own event.
class tKXEdit32 : public ui::TEdit {
public:
  explicit tKXEdit32(ui::TComponent* owner);
  ~tKXEdit32() override;
  void WndProc(sys::TMessage& msg) override;
};

// The label being edited, and the hooks through which the touch keypad
// opens (editor, rectangle, above the rectangle) and closes; editing works
// without a keypad while they are unset.
extern tKXLabel32* ActiveEditLabel;
using TKeyPadShowProc = void (*)(ui::TEdit* editor, const TRect& r, bool above);
using TKeyPadHideProc = void (*)(ui::TEdit* editor);
extern TKeyPadShowProc KeyPadShowHook;
extern TKeyPadHideProc KeyPadHideHook;

void CopyIndicatorProperties(tIndicator32* source, tIndicator32* dest);
void CopyBevelProperties(tKXBevel32* source, tKXBevel32* dest, int dx, int dy);
void CopyButtonProperties(tKXButton32* source, tKXButton32* dest);
// Shows a controller's value on a control by the controller's data type
// (output value, meter, text or value). With EchoGuard the controller's
// binding-echo bit is raised around the change, so that value-change
// handlers can tell a binding from a move.
void ShowControllerValue(tIndicator32* Control, tController* c, bool EchoGuard);

// The class library's 3-D frame (see gfx::Frame3D); r is left as it was.
void DrawFrame3D(gfx::TCanvas& canvas, TRect r, TColor topColour, int width, TColor bottomColour);

// The running wheel's strip of nine glyphs, kWheelGlyphSize square:
// glyph 0 the wheel at rest (every spoke dim), glyphs 1 to 8 the wheel
// turning, spoke n - 1 lit.
constexpr int kWheelGlyphSize = 16;
constexpr int kWheelGlyphs = 9;
const gfx::TBitmap32& WheelGlyphs();

// The shared objects of the unit, created once and never freed.
gfx::TBitmap32* FindSharedGlyph(const std::string& name);
int SharedGlyphCount();
int SharedBackBufferCount();
gfx::TBitmap32* FindSharedBackBuffer(int width, int height);
// Runs the unit's start-up (lists, class registration); idempotent.
void InitIndicators32();
