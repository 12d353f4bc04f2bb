#include "platform/relay/lib/OSCCodec.h"

#include <cstdlib>
#include <cstring>

namespace relay {

namespace {
// liblo reads a message from bytes it may convert in place: it gets a copy.
tLoMessage Deserialise(const uint8_t* data, size_t count) {
  std::vector<uint8_t> copy(data, data + count);
  int result = 0;
  return tLoMessage(lo_message_deserialise(copy.data(), copy.size(), &result));
}

}  // namespace

float tOSCArg::AsReal() const {
  switch (Tag) {
    case 'f': return Real;
    case 'i': return float(Int);
    case 'T': return 1;
    default: return 0;
  }
}

std::vector<tOSCArg> OSCArgs(lo_message m) {
  std::vector<tOSCArg> out;
  const char* tags = lo_message_get_types(m);
  lo_arg** argv = lo_message_get_argv(m);
  const int argc = lo_message_get_argc(m);
  for (int i = 0; tags && i < argc && tags[i]; ++i) {
    tOSCArg a;
    a.Tag = tags[i];
    // liblo's arguments lie on 4-byte steps, short of its union's own
    // alignment: they are copied out, not read through the union.
    const void* at = argv[i];
    if (a.Tag == 'f')
      std::memcpy(&a.Real, at, 4);
    else if (a.Tag == 'i')
      std::memcpy(&a.Int, at, 4);
    else if (a.Tag == 's')
      a.Text = static_cast<const char*>(at);
    else if (a.Tag != 'T' && a.Tag != 'F')
      break;  // a type the relay does not read: the rest stays raw
    out.push_back(std::move(a));
  }
  return out;
}

tLoMessage NewOSCMessage(const std::vector<tOSCArg>& Args) {
  tLoMessage m(lo_message_new());
  if (!m) return m;
  for (const auto& a : Args) {
    switch (a.Tag) {
      case 'f': lo_message_add_float(m.get(), a.Real); break;
      case 'i': lo_message_add_int32(m.get(), a.Int); break;
      case 's': lo_message_add_string(m.get(), a.Text.c_str()); break;
      case 'T': lo_message_add_true(m.get()); break;
      case 'F': lo_message_add_false(m.get()); break;
      default: break;
    }
  }
  return m;
}

tLoMessage OSCMessageFromBlock(const std::string& Tags, const uint8_t* Data, size_t Count) {
  // liblo takes no argument block as it stands: it reads the block as the
  // message it belongs to, which checks it against the tags on the way.
  std::vector<uint8_t> bytes = {'/', 0, 0, 0};
  const std::string tags = "," + Tags;
  bytes.insert(bytes.end(), tags.begin(), tags.end());
  bytes.resize(bytes.size() + size_t(lo_strsize(tags.c_str())) - tags.size());
  if (Data) bytes.insert(bytes.end(), Data, Data + Count);
  int result = 0;
  return tLoMessage(lo_message_deserialise(bytes.data(), bytes.size(), &result));
}

std::vector<uint8_t> OSCBytes(const std::string& Address, lo_message m) {
  size_t size = 0;
  void* bytes = lo_message_serialise(m, Address.c_str(), nullptr, &size);
  if (!bytes) return {};
  std::vector<uint8_t> out(static_cast<uint8_t*>(bytes), static_cast<uint8_t*>(bytes) + size);
  std::free(bytes);
  return out;
}

std::vector<uint8_t> BuildOSCMessage(const std::string& Address, const std::vector<tOSCArg>& Args) {
  const tLoMessage m = NewOSCMessage(Args);
  return m ? OSCBytes(Address, m.get()) : std::vector<uint8_t>();
}

std::vector<uint8_t> BuildOSCRaw(const std::string& Address, const std::string& Tags, const uint8_t* Data,
                                 size_t Count) {
  const tLoMessage m = OSCMessageFromBlock(Tags, Data, Count);
  return m ? OSCBytes(Address, m.get()) : std::vector<uint8_t>();
}

bool ParseOSCMessage(const uint8_t* Data, size_t Count, tOSCMessage& Out) {
  Out = {};
  if (!Data || Count < 4 || Count % 4 || Data[0] != '/') return false;
  const void* end = std::memchr(Data, 0, Count);
  if (!end) return false;
  const std::string address(reinterpret_cast<const char*>(Data), size_t(static_cast<const uint8_t*>(end) - Data));
  const size_t head = size_t(lo_strsize(address.c_str()));
  tLoMessage m;
  if (head == Count) {
    // An old sender's message without a type tag string: no arguments.
    m = OSCMessageFromBlock("", nullptr, 0);
  } else {
    m = Deserialise(Data, Count);
  }
  if (!m) return false;
  Out.Address = address;
  const char* tags = lo_message_get_types(m.get());
  Out.Tags = tags ? tags : "";
  const size_t at = head == Count ? Count : head + size_t(lo_strsize(("," + Out.Tags).c_str()));
  Out.Arguments.assign(Data + at, Data + Count);
  Out.Args = OSCArgs(m.get());
  return true;
}

}  // namespace relay
