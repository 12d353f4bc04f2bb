// The engine link with its client thread never started: whatever the
// console sends stays in the link's buffer, where a benchmark counts it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/engine/AudioEngine.h"
#include "core/engine/ClientThread.h"
#include "core/engine/EngineEthernet.h"
#include "core/engine/EngineMessenger.h"

namespace benchsupport {

struct tBufferedLink {
  tBufferedLink() {
    Engine_InitialiseState();
    Form = new TEngineMessengerForm("127.0.0.1", 1);
    EngineMessengerForm = Form;
  }
  ~tBufferedLink() {
    EngineMessengerForm = nullptr;
    Form->FormClose();
    delete Form;
  }
  tBufferedLink(const tBufferedLink&) = delete;
  tBufferedLink& operator=(const tBufferedLink&) = delete;
  // The words sent since the last call.
  size_t TakeWords() {
    size_t bytes = 0;
    for (auto& u : Form->ClientThread->TakeUnsent()) bytes += u.size();
    return bytes / 4;
  }
  // The messages sent since the last call, and their words: each message
  // is its first word's count and one word more.
  size_t TakeMessages(size_t* Words = nullptr) {
    std::vector<uint8_t> stream;
    for (auto& u : Form->ClientThread->TakeUnsent()) stream.insert(stream.end(), u.begin(), u.end());
    size_t messages = 0, at = 0;
    const size_t words = stream.size() / 4;
    while (at < words) {
      uint32_t first = 0;
      std::memcpy(&first, stream.data() + at * 4, 4);
      at += (first & 0xFF) + 1;
      ++messages;
    }
    if (Words) *Words = words;
    return messages;
  }
  TEngineMessengerForm* Form;
};

}  // namespace benchsupport
