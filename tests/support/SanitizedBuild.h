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

}  // namespace testsupport
