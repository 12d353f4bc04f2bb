// The MD5 message digest (RFC 1321), with which the upgrade program checks
// that a system image arrived whole beside its digest file. It says nothing
// about where the image came from. Plain functions, no state between calls.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace sys {

using tMD5Digest = std::array<uint8_t, 16>;

tMD5Digest MD5OfBytes(const std::string& bytes);
// The digest of a file read in chunks; false when it cannot be opened or
// read to its end (Digest is then untouched).
bool MD5OfFile(const std::string& path, tMD5Digest& Digest);
// 32 upper-case hexadecimal characters.
std::string MD5Hex(const tMD5Digest& Digest);

}  // namespace sys
