// The hidden form of shared pictures: glyph strips for meters, overload
// lamps, pan backgrounds, rotary tracks and blobs and a few key symbols,
// held by named components so that every control of the same name shares
// one strip. The pictures are our own, drawn when the form is made. Made
// once at start-up (after the main form); it also fills the rotaries'
// ring and blob lists. GUI thread only.
#pragma once

#include "platform/ui/Forms.h"

class TBitmapsForm : public ui::TForm {
public:
  explicit TBitmapsForm(ui::TComponent* owner);
  ~TBitmapsForm() override;
  // Nothing to do on an action update.
  void ActionUpdate() {}
};

// The program's bitmaps form, made at start-up; none before.
extern TBitmapsForm* BitmapsForm;
// Makes the bitmaps form when there is none; gives it.
TBitmapsForm* CreateBitmapsForm();

// Tags of the key-symbol images.
enum : int {
  tagReturnArrow = 9961,
  tagCursorLeftArrow = 9966,
  tagCursorRightArrow = 9967,
  tagDeleteLeftArrow = 9968,
  tagDeleteRightArrow = 9969,
};
