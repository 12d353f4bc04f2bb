// The one registry of open panels. Features in one folder may not include
// another folder's headers, yet a key on the surface or a touch on a strip
// must reach a panel that another feature shows (the channel copy panel, the
// Matrix Inputs screen, the Aux Nodes panel, ...). Each such panel kind has a
// small interface of the calls others make; the panel registers itself under
// that interface while it is open and withdraws when it closes or is freed.
// A caller asks for the interface and does nothing while no panel is open,
// so panels of features not built yet simply never answer.
//
// Every call runs on the GUI thread.
#pragma once

#include <typeindex>
#include <unordered_map>

class TOpenPanels {
public:
  // The panel `panel` is open under interface `I`. A second panel of the
  // same kind replaces the first: each kind is shown once.
  template <class I>
  void Opened(I* panel) {
    if (panel) panels_[std::type_index(typeid(I))] = panel;
  }

  // The panel is closing or being freed. Only the registered panel is
  // withdrawn, so a late close of a replaced panel leaves the new one.
  template <class I>
  void Closed(I* panel) {
    auto it = panels_.find(std::type_index(typeid(I)));
    if (it != panels_.end() && it->second == panel) panels_.erase(it);
  }

  // The open panel of kind `I`, or null.
  template <class I>
  I* Find() const {
    auto it = panels_.find(std::type_index(typeid(I)));
    return it == panels_.end() ? nullptr : static_cast<I*>(it->second);
  }

private:
  std::unordered_map<std::type_index, void*> panels_;
};

// The program's registry.
TOpenPanels& OpenPanels();

// Keeps a panel registered for its own lifetime: a panel holds one as a
// member, calls Open when it is shown and is withdrawn on Close or when it is
// freed, whichever comes first.
template <class I>
class TOpenPanelEntry {
public:
  explicit TOpenPanelEntry(I* panel) : panel_(panel) {}
  ~TOpenPanelEntry() { Close(); }
  TOpenPanelEntry(const TOpenPanelEntry&) = delete;
  TOpenPanelEntry& operator=(const TOpenPanelEntry&) = delete;

  void Open() { OpenPanels().Opened<I>(panel_); }
  void Close() { OpenPanels().Closed<I>(panel_); }
  bool IsOpen() const { return OpenPanels().Find<I>() == panel_; }

private:
  I* panel_;
};

// ---- The panel kinds others call.

// The multi set-up panel: while it is open, a strip's copy key joins
// channels to the multi being built.
class IMultiSetupPanel {
public:
  virtual ~IMultiSetupPanel() = default;
};

// The Global Set to Defaults panel: while it is open, its undo snapshot is
// kept when mirroring ends.
class IDefaultsPanel {
public:
  virtual ~IDefaultsPanel() = default;
};
