// The stored form of a session list or record whose owner does not live in
// the program yet: the bytes exactly as the session held them, carried whole
// from a load to the next save, so that a session passing through this
// console loses nothing. The owner, once built, reads and writes the same
// bytes itself and this holder goes.
//
// GUI thread; the session writer reads it on the save thread while the GUI
// thread leaves the session alone (one save at a time).
#pragma once

#include <array>
#include <cstdint>
#include <string>

class tKXStream;

// A stored list (its content after the section's object ID). A holder that
// never took a session stores the empty list: the list head, count 0.
class tStoredImage {
public:
  // Reads the Size bytes that follow the stream's position.
  void Load(tKXStream& S, int64_t Size);
  void Store(tKXStream& S) const;
  void Clear() { Bytes.clear(); }
  bool Empty() const { return Bytes.empty(); }
  std::string Bytes;
};

// A raw record stored as one block of its fixed size: a shorter stored
// block leaves the tail zero, a longer one is cut (the record only grows at
// its end).
template <size_t N>
struct tStoredBlock {
  std::array<uint8_t, N> Bytes{};
  void Clear() { Bytes.fill(0); }
};
void StoreBlock(tKXStream& S, const uint8_t* Data, size_t Size);
void LoadBlock(tKXStream& S, uint8_t* Data, size_t Size);
template <size_t N>
void StoreBlock(tKXStream& S, const tStoredBlock<N>& B) {
  StoreBlock(S, B.Bytes.data(), N);
}
template <size_t N>
void LoadBlock(tKXStream& S, tStoredBlock<N>& B) {
  LoadBlock(S, B.Bytes.data(), N);
}
