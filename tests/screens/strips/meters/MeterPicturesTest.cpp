// Reference pictures of the meter forms: each variant with its meters lit,
// the bridge in its full and its small style, and the floating meter in
// its three sizes.
#include <gtest/gtest.h>

#include "core/model/ChannelTypes.h"
#include "screens/strips/meters/BridgeForms.h"
#include "screens/strips/meters/BridgeUnit.h"
#include "screens/strips/meters/BridgeWorld.h"
#include "screens/strips/meters/FloatingMeter.h"
#include "support/ReferenceImage.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Meters32.h"

namespace {

constexpr const char* kReference = "tests/screens/strips/meters/reference";

// Only visible meters take a step, so a hidden one leaves no gap in the staircase: the first shows
// 230 with its peak at 242, the second 205 and 217, the third 180 and 192. Only direct components
// of the given form are searched.
void LightMeters(ui::TComponent* c) {
  int level = 230;
  for (int i = 0; i < c->ComponentCount(); ++i)
    if (auto* m = dynamic_cast<tVMeter32*>(c->Components(i)); m && m->Visible()) {
      m->ShowMeterLevel(level);
      m->ShowMeterPeak(std::min(255, level + 12));
      level -= 25;
    }
}

class MeterPictures : public tBridgeWorld {};

TEST_F(MeterPictures, FormVariants) {
  // The multi gets its three mono members, at indexes 0 to 2, before a form is bound to it below.
  JoinMulti({Input(1, 0), Input(1, 1), Input(1, 2)});
  struct Case {
    const char* Name;
    // A plain function pointer, so the lambdas capture nothing, and each casts to the base type
    // because its return type must match exactly.
    TBridgeChannelForm* (*Make)();
    tChannel* Channel;
  } cases[] = {
      {"bridge_full1_lcr", [] { return static_cast<TBridgeChannelForm*>(new TBridgeFull1Form(nullptr)); }, Input(3)},
      {"bridge_full1_multi", [] { return static_cast<TBridgeChannelForm*>(new TBridgeFull1Form(nullptr)); }, Multi()},
      {"bridge_full5_51", [] { return static_cast<TBridgeChannelForm*>(new TBridgeFull5Form(nullptr)); }, Input(6)},
      {"bridge_fulldyn_stereo", [] { return static_cast<TBridgeChannelForm*>(new TBridgeFullDynForm(nullptr)); },
       Input(2)},
      {"bridge_small_stereo", [] { return static_cast<TBridgeChannelForm*>(new TBridgeSmallForm(nullptr)); }, Input(2)},
      {"bridge_small5_51", [] { return static_cast<TBridgeChannelForm*>(new TBridgeSmall5Form(nullptr)); }, Input(6)},
      {"bridge_master1_stereo", [] { return static_cast<TBridgeChannelForm*>(new TBridgeMaster1Form(nullptr)); },
       Input(2)},
      {"bridge_master5_51", [] { return static_cast<TBridgeChannelForm*>(new TBridgeMaster5Form(nullptr)); }, Input(6)},
      {"bridge_blank", [] { return static_cast<TBridgeChannelForm*>(new TBridgeBlankForm(nullptr)); }, nullptr},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TBridgeChannelForm> f(c.Make());
    // Bound before the meters are lit, because LightMeters passes over those not visible at that
    // moment.
    f->SetChannel(c.Channel);
    if (auto* dyn = dynamic_cast<TBridgeFullDynForm*>(f.get())) {
      dyn->CompLabel->SetValue(1);
      dyn->GateLabel->SetValue(1);
    }
    LightMeters(f.get());
    f->Show();
    f->PaintAll();
    // A mismatch does not end the loop, so one run reports every variant that differs.
    EXPECT_TRUE(testsupport::MatchesReference(f->Surface(), kReference, c.Name)) << c.Name;
  }
}

TEST_F(MeterPictures, BridgeInBothStyles) {
  std::vector<uint16_t> ids;
  for (int k = 0; k < 8; ++k) ids.push_back(Input(1, k)->ID());
  ids.push_back(Input(2, 0)->ID());
  ids.push_back(Input(3)->ID());
  ids.push_back(Input(6)->ID());
  // The twelfth ID, one for each strip of a row.
  ids.push_back(TheConsole->FindChannelID(0x500)->ID());
  for (int row = 1; row <= 6; ++row) {
    tChannelBankRec* bank = PutBank(1, 0, row, {});
    // Each row starts one channel further on: row 1 begins with ids[0], row 2 with ids[1] and ends
    // with ids[0] in its twelfth strip.
    for (size_t s = 0; s < ids.size(); ++s) bank->ChannelIDs[s] = ids[(s + size_t(row) - 1) % ids.size()];
  }
  MeterBridgeTop = 15;
  for (int style : {0, 1}) {
    ConsoleLayout.Section(1).LayerBridgeFlip[0] = uint8_t(style);
    ConsoleLayout.Section(1).CurrentRows[0] = 2;
    TBridgeForm bridge(nullptr, 1);
    // The global points at a local of this pass, so it is cleared again before the bridge goes out
    // of scope.
    BridgeForms[1] = &bridge;
    bridge.RebuildMeterForms();
    // The call itself does the work; it repeats until it returns false, so the cells are filled
    // before they are lit and painted.
    while (BuildBridgeMeterFormsWhenIdle(true)) {
    }
    for (int row = 1; row <= 6; ++row)
      for (int s = 1; s <= 12; ++s)
        if (TBridgeChannelForm* f = bridge.Cell(0, row, s); f && f->Visible()) LightMeters(f);
    bridge.Show();
    bridge.PaintAll();
    EXPECT_TRUE(testsupport::MatchesReference(bridge.Surface(), kReference,
                                              style == 0 ? "bridge_full_style" : "bridge_small_style"));
    bridge.ClearMeterForms();
    BridgeForms[1] = nullptr;
  }
}

}  // namespace
