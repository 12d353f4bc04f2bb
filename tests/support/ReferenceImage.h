// Compares a painted bitmap with a reference PNG kept beside the tests.
// TARSINE_UPDATE_REFERENCES=1 writes the references anew instead; a failed
// comparison leaves the actual picture in the build folder for a look.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/gfx/Bitmap32.h"
#include "support/TreePaths.h"

namespace testsupport {

// Anti-aliased edges may differ a little between font and cairo builds.
constexpr int kReferenceChannelTolerance = 40;

// With the update variable set to 1 the picture is written as the new reference and the result is
// success without a comparison. Otherwise the sizes are compared first, then the pixels, and each
// kind of mismatch saves the actual picture before it reports.
inline ::testing::AssertionResult MatchesReference(const gfx::TBitmap32& actual, const std::string& folder,
                                                   const std::string& name) {
  std::string ref = testsupport::SourceDir() + "/" + folder + "/" + name + ".png";
  const char* update = std::getenv("TARSINE_UPDATE_REFERENCES");
  // Only the exact value 1 rewrites references; 0, an empty value or any other text still
  // compares.
  if (update && std::string(update) == "1") {
    std::filesystem::create_directories(std::filesystem::path(ref).parent_path());
    if (!actual.SaveToFile(ref)) return ::testing::AssertionFailure() << "cannot write " << ref;
    return ::testing::AssertionSuccess();
  }
  std::string out = testsupport::BinaryDir() + "/test-output/" + name + ".png";
  std::filesystem::create_directories(std::filesystem::path(out).parent_path());
  gfx::TBitmap32 expected;
  if (!expected.LoadFromFile(ref)) {
    actual.SaveToFile(out);
    return ::testing::AssertionFailure() << "no reference " << ref << " (set TARSINE_UPDATE_REFERENCES=1 to write it)";
  }
  // The sizes must agree before the loop below, which reads the reference at the actual picture's
  // coordinates.
  if (expected.Width() != actual.Width() || expected.Height() != actual.Height()) {
    actual.SaveToFile(out);
    return ::testing::AssertionFailure() << "size " << actual.Width() << "x" << actual.Height() << " differs from "
                                         << expected.Width() << "x" << expected.Height();
  }
  int bad = 0, firstX = -1, firstY = -1;
  for (int y = 0; y < actual.Height(); ++y)
    for (int x = 0; x < actual.Width(); ++x) {
      gfx::TColor32 a = actual.Pixel(x, y), e = expected.Pixel(x, y);
      // The four bytes of a pixel are compared one by one: 200 against 160 differs by 40 and
      // passes, 201 against 160 fails. The break counts a pixel once however many of its bytes are
      // off.
      for (int shift = 0; shift < 32; shift += 8) {
        int d = int((a >> shift) & 0xFF) - int((e >> shift) & 0xFF);
        if (d > kReferenceChannelTolerance || d < -kReferenceChannelTolerance) {
          // The position is kept for the first bad pixel only, in row order from the top.
          if (bad++ == 0) firstX = x, firstY = y;
          break;
        }
      }
    }
  if (bad == 0) return ::testing::AssertionSuccess();
  actual.SaveToFile(out);
  return ::testing::AssertionFailure() << bad << " pixels differ from " << ref << ", first at (" << firstX << ", "
                                       << firstY << "); actual picture in " << out;
}

}  // namespace testsupport
