// The information and warning boxes: small touch forms that tell the
// operator something without asking anything. A box sizes itself to its
// text, centres itself on its owner's screen and fades out after a time
// that grows with the number of lines; a touch stops a running fade, or
// starts it when none runs. GUI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/sys/Messages.h"
#include "ui/kit/TouchForms.h"

class TWarningForm : public TTouchForm {
public:
  // Owner none means the main screen (ScreenForms[0]). The box shows itself.
  TWarningForm(ui::TComponent* owner, bool isWarning, int screen, const std::string& message);
  ~TWarningForm() override;

  bool IsWarning() const { return isWarning_; }
  // The sign left of the text: a warning triangle or an information disc;
  // one of them shows.
  ui::TImage32* WarningImage = nullptr;
  ui::TImage32* InfoImage = nullptr;
  const std::vector<std::string>& Lines() const { return lines_; }
  bool WordWrap() const { return wordWrap_; }
  bool ScrollBar() const { return scrollBar_; }

  // ---- Fade ----
  int AlphaDec = 0;
  int WaitCount = 0;
  bool Fading = false;
  int Opacity = 255;
  void Fade();
  void CancelFade();
  bool FadeTimerRunning() const { return fadeTimer_->Enabled(); }
  // One tick of the 50 ms fade timer (the timer calls it).
  void FadeTimerTimer();
  // Called when the box goes (the main form counts open exception boxes).
  ui::TNotifyEvent OnDestroy;

  void TouchForm(int touchState, int x, int y) override;

protected:
  void PaintBackground() override;

private:
  bool isWarning_;
  bool wordWrap_ = false;
  bool scrollBar_ = false;
  std::vector<std::string> lines_;
  std::unique_ptr<sys::TTimer> fadeTimer_;
};

// Whether the program is the active application; boxes only fade while it
// is (otherwise they close at the moment they would start fading). The
// display sets it; unset: active.
extern std::function<bool()> ApplicationActiveProc;
