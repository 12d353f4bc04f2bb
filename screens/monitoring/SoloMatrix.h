// The solo mix matrix's place in the program: the solo busses and the
// aux sends' solo coefficients take their fold of a soloed channel from
// the current matrix, and the commands of group 1630 reach it by the solo
// channel type. Its panel, "Solo UpMix/DownMix", is the group-to-group
// panel pointed at the solo mix source of one soloed width at a time,
// picked by its width buttons; the width last picked is kept for the run
// (never stored) and starts at stereo.
//
// GUI thread only.
#pragma once

#include <cstdint>

#include "console/OpenPanels.h"
#include "screens/monitoring/GroupToGroupForm.h"

// Connects the console model's solo mix entry and the solo addressing of
// the group-to-group commands (once, at the program's start, before a
// console is built or read), and keeps the panel's opener registered.
void InstallSoloMixMatrix();

// After a change to the solo mix source of width aStereoMode (Leg, or any
// leg when null): each solo buss resends the solo coefficients of that
// width, then an open panel showing that width redraws its nodes (when
// it shows Leg, or for any leg).
void SoloNodesChanged(uint8_t aStereoMode, const tFeedMatrix* Leg);

// The width the panel showed last (2, stereo, at the program's start).
uint8_t LastSoloSourceType();
void ResetLastSoloSourceType();

class TSoloMatrixForm : public TGroupToGroupForm, public ISoloMixPanel {
public:
  explicit TSoloMatrixForm(ui::TComponent* Owner);
  ~TSoloMatrixForm() override;

  tKXLabel32* SelectSourceTypeLabel = nullptr;  // "select source type"
  tKXLabel32* SourceLabel = nullptr;            // "source"
  tKXButton32* MixMonoButton = nullptr;         // tag 1
  tKXButton32* MixStereoButton = nullptr;       // tag 2
  tKXButton32* MixLCRButton = nullptr;          // tag 3
  tKXButton32* MixLCRSButton = nullptr;         // tag 4
  tKXButton32* Mix51Button = nullptr;           // tag 6
  tKXBevel32* SourceTypeBevel = nullptr;        // marks the chosen width

  // Registers the panel as the one solo mix panel.
  void FormCreate() override;
  // Keeps the channel ID (a solo channel sets no source and no title),
  // then shows the width last chosen.
  void SetChannel(tChannel* aChannel) override;
  // Every command the panel sends addresses the solo mix source of the
  // width; the width is remembered and its source shown from its first
  // leg. A width without a source shows no legs.
  void SetSourceType(int aStereoMode);
  int CurrentSourceType() const { return ChannelID & 0xFF; }
  void SourceTypeButtonChange(tKXButton32* Sender);
  // The width buttons show the source's width.
  void GetValues() override;
  void ClosePanel() override;

  // ---- ISoloMixPanel ----
  int ShownSourceType() const override { return CurrentSourceType(); }
  void CloseSoloMixPanel() override { ClosePanel(); }

private:
  TOpenPanelEntry<ISoloMixPanel> entry_{this};
};

// Opens the solo mix panel over Owner (the open one closes first), for
// solo buss 1, with the width last chosen.
TSoloMatrixForm* OpenSoloMatrixPanel(ui::TComponent* Owner, tKXButton32* Calling, int WS, int Strip, int Left,
                                     int Top);
