// The stock of strip background pictures and the cache of the backgrounds
// built from them. One hidden form, TBackgroundsForm, holds the pictures
// (our own artwork, drawn here in code) as image controls named by kind and
// numbered by their ID (the help context); GetStripBackground builds a
// full-height background for a form or frame from its kind's picture once,
// decorates it for a few frame kinds, and keeps it under a key of name and
// number so that every strip of the same kind and state shares it.
// The form is made on first use and lives for the whole run.
// GUI thread only.
#pragma once

#include <string>

#include "platform/ui/Forms.h"

class TBackgroundsForm : public ui::TForm {
public:
  TBackgroundsForm();
  ~TBackgroundsForm() override;

  // The picture of this name and ID: see FindBackground.
  ui::TImage32* Find(const std::string& Name, int ID) const;
  // The cached background under Key, or none.
  ui::TImage32* Cached(const std::string& Key) const;
  void Cache(const std::string& Key, ui::TImage32* Picture);
  // Frees a cached background; false when the key is not cached.
  bool Drop(const std::string& Key);
  int CacheCount() const;

private:
  struct tCache;
  tCache* cache_;
};

// The one backgrounds form, made on first use.
TBackgroundsForm& BackgroundsForm();

// The band picture of a channel type's strip title (85 x 27) and the mini
// picture of the overview strips (14 x 230); empty names for none.
std::string TitleBackgroundOfType(int Type, bool Bright, bool Assigned);
std::string MiniBackgroundOfType(int Type);

// A stock picture by the asker's name and an ID: "BridgeMaster..." and the
// full bridge names give the bridge pictures; otherwise the name is cut
// before its "Frame" (or "Form") and the first picture whose ID matches and
// whose name begins with the cut name is the answer. None when absent.
ui::TImage32* FindBackground(const std::string& Name, int ID);

// Added to a channel type, the number of its bright variant.
constexpr int kBrightNumber = 256;

// The background of a strip form or frame: Name the asker's name, Number
// the channel type (plus 256 for the bright variant), Height the height it
// needs. Built once per name, number and state and shared from then on; a
// later request with another height gets the picture built first, until
// the console build drops it. None when no picture fits (nothing cached).
gfx::TBitmap32* GetStripBackground(std::string Name, int Number, int Height, bool Assigned, bool Bright);

// Grows a stock picture to Height by repeating it downwards (never shrinks).
void ResizeBackground(const std::string& Name, int ID, int Height);
// With Drop the cached background of Name and Number goes (it is built
// again at its next request); otherwise the stock picture grows.
void ResizeOrDropBackground(const std::string& Name, int Number, int Height, bool Drop);
