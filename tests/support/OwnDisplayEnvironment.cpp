// Linked into every test program whose tests put windows on a display: the
// program starts a display of its own before its first test and stops it
// after its last, so that such programs run side by side, none of them
// taking the pointer presses meant for another's windows. Without Xvfb the
// display the program was given stays.
#include <gtest/gtest.h>

#include <memory>

#include "support/OwnDisplay.h"

namespace {

class OwnDisplayEnvironment : public ::testing::Environment {
public:
  void SetUp() override { display_ = std::make_unique<testsupport::OwnDisplay>(); }
  void TearDown() override { display_.reset(); }

private:
  std::unique_ptr<testsupport::OwnDisplay> display_;
};

[[maybe_unused]] ::testing::Environment* const kOwnDisplayEnvironment =
    ::testing::AddGlobalTestEnvironment(new OwnDisplayEnvironment);

}  // namespace
