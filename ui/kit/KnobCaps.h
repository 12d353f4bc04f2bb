// The knob caps of the rotaries: made once per colour and diameter from
// the form's screen and outline masks, kept for the whole run (until
// ClearKnobCaps) and shared by every rotary of that colour and size. The
// masks are our own pictures, drawn when the form is made. The form is
// hidden; the program makes it once at start-up. GUI thread only.
#pragma once

#include "core/lib/KXList.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/ui/Forms.h"

class tRotary32;

// A two-frame cap strip (2D wide, D high): its outer colour is the colour
// it was made for, and with its height the key of the cache.
class tKnobCapBitmap : public gfx::TBitmap32 {
public:
  gfx::TColor OuterColor = gfx::clBlack;
};

class TKnobCapsForm : public ui::TForm {
public:
  explicit TKnobCapsForm(ui::TComponent* owner);
  ~TKnobCapsForm() override;

  // The cached cap of that colour and diameter, made on first request;
  // none when there is no mask of that diameter. The ring variant is not
  // part of the key: the first cap made serves both.
  tKnobCapBitmap* GetKnobCap(gfx::TColor colour, int diameter, bool touchTurnRing);
  void ClearKnobCaps();
  int KnobCapCount() const { return KnobCapList->Count(); }

  // Held by the form: the caps, ordered by height then colour.
  std::unique_ptr<tSortedList> KnobCapList;
  tKnobCapBitmap SearchBM;

private:
  ui::TImage32* FindMask(const char* name, int diameter) const;
  tKnobCapBitmap* MakeKnobCap(gfx::TColor colour, int diameter, bool ring);
};

// The program's caps form, made at start-up; none before.
extern TKnobCapsForm* KnobCapsForm;
// Makes the caps form when there is none; gives it.
TKnobCapsForm* CreateKnobCapsForm();

// For a rotary that does not share a glyph strip yet: the cap for its
// gradation colour and height becomes its shared strip. Nothing when no
// cap of that height exists or no caps form is made.
void AssignRotaryKnobCap(tRotary32* rotary);
void AssignRotaryKnobCapRing(tRotary32* rotary);
