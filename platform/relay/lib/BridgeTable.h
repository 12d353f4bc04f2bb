// The bridge-command table inside the relay: one command per ID and group,
// each with its outside forms (one per protocol type), and the translation
// between a command for a number and its outside address. Stored as text
// beside the library in the same line format as a ".dosc" command set
// (README). Plain data, no socket; GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace relay {

using tID = std::array<uint8_t, 5>;  // Parameter, Module, Band, Channel, ChannelType

// Controller commands have groups 1 to 24: the group is the channel type
// class, and the command stands for every channel of it.
inline bool ControllerGroup(uint16_t group) { return group >= 1 && group <= 24; }

// Modules whose band byte carries a number of its own in a command: the
// sends name their buss there, the external-control module its object,
// mapping or layer. Their table commands stand under band 0 for every
// such number, which fills a template's second "*".
inline bool BandCarriesNumber(uint8_t module) { return module == 2 || module == 3 || module == 6 || module == 19; }

// A form's flag for the KLANG processor: such a form serves the KLANG
// device only, beside the one form of the same protocol for every other
// device.
constexpr uint16_t kKlangForm = 16;

struct tOutsideForm {
  uint16_t FirstChannel = 0;  // the lowest number "*" stands for
  uint16_t ChannelCount = 0;  // 0: every number from FirstChannel on
  uint8_t DataType = 0;
  float Min = 0, Max = 0;
  uint16_t Flags = 0;
  uint8_t ProtocolType = 0;
  std::string Send;
  std::string Receive;  // empty: Send

  const std::string& ReceiveTemplate() const { return Receive.empty() ? Send : Receive; }
  bool Covers(int32_t n) const;
};

struct tBridgeCommand {
  tID ID{};
  uint16_t Group = 0;
  uint8_t DataType = 0;
  float Min = 0, Max = 0;
  std::string Name;
  uint8_t Special = 0;
  std::vector<float> Seed;
  bool Enabled = false;
  std::vector<tOutsideForm> Forms;

  // The form a device takes: a KLANG device its KLANG form, else (and
  // every other device) the form without the KLANG flag.
  const tOutsideForm* Form(uint8_t protocol, bool klang = false) const;
  // The header the console reads: ID, group, data type (byte 7), special,
  // enabled.
  std::array<uint8_t, 10> Header() const;
};

// A command for one number: the table's key ID with the number put back.
struct tCommandFor {
  const tBridgeCommand* Command = nullptr;
  int32_t N = 0;
  int32_t Band = -1;  // what a second "*" matched; -1 without one
};

class tBridgeTable {
public:
  // The key a console ID stands under, and the number it names: a
  // controller command's Channel and ChannelType carry the channel number
  // (types of class 1 and 20 count on in 256s), a registry command's number
  // is its index.
  static std::pair<tID, int32_t> Key(const tID& id, uint16_t group, int32_t index);
  // The console ID of a command for N, with the band a second "*" gave
  // (none below 0).
  static tID IDFor(const tBridgeCommand& c, int32_t n, int32_t band = -1);

  tBridgeCommand& Create(const tID& id, uint16_t group, uint8_t dataType, float min, float max,
                         const std::string& name, uint8_t special, std::vector<float> seed);
  void Store(const tID& id, uint16_t group, const tOutsideForm& form);
  void Enable(const tID& id, uint16_t group, bool on);
  bool Enabled(const tID& id, uint16_t group) const;
  void DisableAll();
  void Clear() { commands_.clear(); }

  const tBridgeCommand* Find(const tID& key, uint16_t group) const;
  // The command a key stands under: itself, or for a module whose band
  // carries a number, the same key with band 0.
  const tBridgeCommand* Lookup(const tID& key, uint16_t group) const;
  size_t Count() const { return commands_.size(); }
  const std::map<std::pair<uint16_t, tID>, tBridgeCommand>& Commands() const { return commands_; }

  // The address of a command for N in its form of the protocol: the first
  // "*" is N, every further one the band; empty when it has no template or
  // the form does not cover N.
  static std::string AddressFor(const tOutsideForm& form, int32_t n, int32_t band = 0);
  // The enabled command whose receive template of the protocol (for a
  // KLANG device or another) matches the address, the number the first
  // "*" matched (0 without "*") and the band of the second.
  std::optional<tCommandFor> Match(const std::string& address, uint8_t protocol, bool klang = false) const;

  // Text form: the head line, then one line per command and per form.
  std::string Text(const std::string& head) const;
  // Reads lines of the text form into a new table; false (and Error set to
  // the line's number and what is wrong) for the first malformed line.
  static bool Parse(const std::string& text, tBridgeTable& into, std::string* head, std::string& error);
  // Adds every command and form of another table (a loaded command set).
  void Merge(const tBridgeTable& other);

private:
  std::map<std::pair<uint16_t, tID>, tBridgeCommand> commands_;
};

}  // namespace relay
