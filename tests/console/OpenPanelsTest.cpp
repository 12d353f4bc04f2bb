#include "console/OpenPanels.h"

#include <gtest/gtest.h>

namespace {

struct IMatrixInputsStandIn {
  virtual ~IMatrixInputsStandIn() = default;
  virtual void TouchTurn(int delta) = 0;
};

struct TMatrixInputsStandIn : IMatrixInputsStandIn {
  // As a member the entry dies with its panel, which empties the lookup even when Close was not
  // called.
  TOpenPanelEntry<IMatrixInputsStandIn> entry{this};
  int turned = 0;
  void TouchTurn(int delta) override { turned += delta; }
};

struct IOtherKindStandIn {
  virtual ~IOtherKindStandIn() = default;
};

}  // namespace

TEST(OpenPanels, NothingAnswersUntilAPanelOpensAndAfterItIsFreed) {
  EXPECT_EQ(OpenPanels().Find<IMatrixInputsStandIn>(), nullptr);
  {
    TMatrixInputsStandIn panel;
    EXPECT_EQ(OpenPanels().Find<IMatrixInputsStandIn>(), nullptr) << "created is not open";
    panel.entry.Open();
    ASSERT_EQ(OpenPanels().Find<IMatrixInputsStandIn>(), &panel);
    EXPECT_EQ(OpenPanels().Find<IOtherKindStandIn>(), nullptr) << "kinds are apart";
    OpenPanels().Find<IMatrixInputsStandIn>()->TouchTurn(3);
    EXPECT_EQ(panel.turned, 3);
  }
  // Freed without a close: no call may reach the freed panel.
  EXPECT_EQ(OpenPanels().Find<IMatrixInputsStandIn>(), nullptr);
}

TEST(OpenPanels, ALateCloseOfAReplacedPanelLeavesTheNewOne) {
  TMatrixInputsStandIn first;
  TMatrixInputsStandIn second;
  first.entry.Open();
  second.entry.Open();
  EXPECT_EQ(OpenPanels().Find<IMatrixInputsStandIn>(), &second);
  EXPECT_FALSE(first.entry.IsOpen());
  first.entry.Close();
  EXPECT_EQ(OpenPanels().Find<IMatrixInputsStandIn>(), &second);
  second.entry.Close();
  EXPECT_EQ(OpenPanels().Find<IMatrixInputsStandIn>(), nullptr);
}
