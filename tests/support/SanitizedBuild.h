// Programs built with a sanitizer run several times slower, and a process
// test's bounds on a real clock (a join within seconds, a drop after a
// silence) widen there; the plain build keeps the figures the console
// promises.
#pragma once

namespace testsupport {

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif

// How much longer a whole program takes to answer in this build: a
// console under ThreadSanitizer runs several times slower again than under
// AddressSanitizer, and its waits must scale with it.
#if defined(__SANITIZE_THREAD__)
inline constexpr int kSlowFactor = 6;
#elif defined(__SANITIZE_ADDRESS__)
inline constexpr int kSlowFactor = 3;
#else
inline constexpr int kSlowFactor = 1;
#endif

}  // namespace testsupport
