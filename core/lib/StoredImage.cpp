/*
 * Carries stored session bytes between a stream and memory unchanged, with four zero bytes and an
 * empty holder standing for the same empty list in both directions.
 */
#include "core/lib/StoredImage.h"

#include "core/lib/Exceptions.h"
#include "core/lib/KXStream.h"

void tStoredImage::Load(tKXStream& S, int64_t Size) {
  if (Size < 0 || Size > S.Size() - S.Position())
    throw EInOutError("Stored list of " + std::to_string(Size) + " bytes runs past the end of the file");
  // Reads into a local string first, so a read that throws leaves the previous Bytes in place.
  std::string b(size_t(Size), '\0');
  S.ReadBuffer(b.data(), Size);
  Bytes = std::move(b);
  // An empty list is held as none, as a holder that never took one.
  if (Bytes == std::string(4, '\0')) Bytes.clear();
}

void tStoredImage::Store(tKXStream& S) const {
  if (Bytes.empty()) {
    S.WriteValue<int32_t>(0);
    return;
  }
  S.WriteBuffer(Bytes.data(), int64_t(Bytes.size()));
}

void StoreBlock(tKXStream& S, const uint8_t* Data, size_t Size) { S.WriteLen(Data, uint16_t(Size)); }

void LoadBlock(tKXStream& S, uint8_t* Data, size_t Size) { S.ReadLen(Data, uint16_t(Size)); }
