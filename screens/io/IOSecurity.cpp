/*
 * Passes the operator lock's calls on to the IO panels through one stateless object in the
 * open-panel registry, looking the panels up afresh at each call.
 */
#include "screens/io/IOSecurity.h"

#include <vector>

#include "console/OpenPanels.h"
#include "screens/io/AudioIOPanel.h"
#include "screens/io/ChannelNamesForm.h"
#include "screens/io/ConformOptocorePanel.h"
#include "screens/io/CopyAudioPanel.h"

namespace {

class tIOLiveEntry : public ILiveEntryIO {
public:
  void CloseChannelNamesPanels() override {
    // Closing a panel takes it off the list being walked.
    const std::vector<TChannelNamesForm*> open = ChannelNamesForms();
    for (TChannelNamesForm* f : open) f->FormClose();
  }
  void StopIOEditing() override {
    CloseConformOptocorePanel();
    // The pointer is null when there is no such panel, so nothing is cancelled then.
    if (CopyAudioForm) CopyAudioForm->CancelEdit();
  }
  void CheckAudioIOSecurity() override {
    if (AudioIOForm) AudioIOForm->CheckSecurity();
  }
};

}  // namespace

void InstallIOSecurity() {
  // Static, because the registry is given its address and needs it valid after this function
  // returns.
  static tIOLiveEntry liveEntry;
  OpenPanels().Opened<ILiveEntryIO>(&liveEntry);
}
