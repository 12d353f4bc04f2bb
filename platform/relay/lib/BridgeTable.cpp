/*
 * Holds the bridge commands under group and ID and translates between console IDs and the
 * addresses that outside devices use. Key splits a console ID into a channel-free table key and a
 * number, and IDFor joins the two again. AddressFor fills a form's send template with numbers,
 * while Match reads them back out of a received address. Text and Parse write and read the table
 * as tab-separated lines and must agree field by field; Merge adds a parsed table to this one.
 */
#include "platform/relay/lib/BridgeTable.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace relay {

namespace {
// The channel type that starts a class: types 1-4 count as class 1, 20-23
// as class 20, each further type adding 256 channel numbers.
bool CountsOn(uint16_t group) { return group == 1 || group == 20; }

std::string Hex(const tID& id) {
  char s[11];
  std::snprintf(s, sizeof s, "%02X%02X%02X%02X%02X", id[0], id[1], id[2], id[3], id[4]);
  return s;
}
// Nine significant digits are enough for a float to come back from ParseReal with the same value.
std::string Real(float v) {
  char s[32];
  std::snprintf(s, sizeof s, "%.9g", double(v));
  return s;
}
// Tabs and line breaks separate fields and lines in the saved text, so within a text each one
// becomes a space.
std::string Clean(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return r;
}
// Empty fields are kept: "a", tab, tab, "b" gives three. The result has at least one field, even
// for an empty line, so f[0] can be read without a test.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> f;
  size_t at = 0;
  for (;;) {
    const size_t tab = line.find('\t', at);
    f.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
    if (tab == std::string::npos) return f;
    at = tab + 1;
  }
}
// The whole text has to be a decimal number within min to max. errno is cleared first because
// strtol sets it on overflow but does not reset it on success.
bool ParseLong(const std::string& s, long min, long max, long& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtol(s.c_str(), &end, 10);
  return errno == 0 && *end == 0 && out >= min && out <= max;
}
bool ParseReal(const std::string& s, float& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtof(s.c_str(), &end);
  return errno == 0 && *end == 0;
}
bool ParseID(const std::string& s, tID& id) {
  if (s.size() != 10) return false;
  for (size_t i = 0; i < 5; ++i) {
    const std::string pair = s.substr(2 * i, 2);
    // strtoul would also take a sign or a leading space, so both characters are checked as hex
    // digits first.
    if (pair.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
    id[i] = uint8_t(std::strtoul(pair.c_str(), nullptr, 16));
  }
  return true;
}
// The numbers a template's "*"s matched in an address, in order; none
// when it does not match. A template without "*" matches only itself.
std::optional<std::vector<int32_t>> MatchTemplate(const std::string& tmpl, const std::string& address) {
  std::vector<std::string> pieces;
  for (size_t at = 0;;) {
    const size_t star = tmpl.find('*', at);
    pieces.push_back(tmpl.substr(at, star == std::string::npos ? std::string::npos : star - at));
    if (star == std::string::npos) break;
    at = star + 1;
  }
  if (address.compare(0, pieces[0].size(), pieces[0]) != 0) return std::nullopt;
  std::vector<int32_t> numbers;
  size_t at = pieces[0].size();
  for (size_t i = 1; i < pieces.size(); ++i) {
    const size_t digits = address.find_first_not_of("0123456789", at);
    const size_t end = digits == std::string::npos ? address.size() : digits;
    // Six digits cover every channel and object number; more is no number of ours.
    if (end == at || end - at > 6) return std::nullopt;
    numbers.push_back(int32_t(std::strtol(address.substr(at, end - at).c_str(), nullptr, 10)));
    if (address.compare(end, pieces[i].size(), pieces[i]) != 0) return std::nullopt;
    at = end + pieces[i].size();
  }
  if (at != address.size()) return std::nullopt;
  return numbers;
}
bool KlangForm(const tOutsideForm& f) { return (f.Flags & kKlangForm) != 0; }
}  // namespace

// A count of 0 leaves the range open at the top. First 1 with count 48 covers 1 to 48.
bool tOutsideForm::Covers(int32_t n) const {
  if (n < FirstChannel) return false;
  return ChannelCount == 0 || n < int32_t(FirstChannel) + ChannelCount;
}

// With klang set, the form flagged for it wins and the general one is the fallback; without it,
// flagged forms are passed over. Gives null when the protocol has no suitable form. The pointer
// leads into Forms, so a later Store can change what it shows.
const tOutsideForm* tBridgeCommand::Form(uint8_t protocol, bool klang) const {
  const tOutsideForm* general = nullptr;
  for (const auto& f : Forms) {
    if (f.ProtocolType != protocol) continue;
    if (KlangForm(f)) {
      if (klang) return &f;
    } else {
      general = &f;
    }
  }
  return general;
}

// Ten bytes: the ID, the group low byte first, data type, special and the enabled state. The data
// type has to stay at byte 7, where readers of the command record expect it.
std::array<uint8_t, 10> tBridgeCommand::Header() const {
  return {ID[0], ID[1], ID[2], ID[3], ID[4], uint8_t(Group), uint8_t(Group >> 8), DataType, Special,
          uint8_t(Enabled ? 1 : 0)};
}

// Outside controller groups the ID and index pass through. In controller groups the number comes
// from the ID and index is ignored: group 1, type 3, channel 10 gives 2 * 256 + 10 = 522, with
// type 1 and channel 0 in the key. All channels of a control thus share one command.
std::pair<tID, int32_t> tBridgeTable::Key(const tID& id, uint16_t group, int32_t index) {
  if (!ControllerGroup(group)) return {id, index};
  tID key = id;
  int32_t n = id[3];
  if (CountsOn(group) && id[4] >= group && id[4] < group + 4) {
    n += (id[4] - group) * 256;
    key[4] = uint8_t(group);
  }
  key[3] = 0;
  return {key, n};
}

// The reverse of Key for controller groups. Number 522 on a command of type 1 gives channel 522 %
// 256 = 10 and type 1 + 2 = 3. A negative band keeps the command's own band byte.
tID tBridgeTable::IDFor(const tBridgeCommand& c, int32_t n, int32_t band) {
  tID id = c.ID;
  if (!ControllerGroup(c.Group)) return id;
  if (band >= 0) id[2] = uint8_t(band);
  id[3] = uint8_t(n % 256);
  if (CountsOn(c.Group) && n >= 256) id[4] = uint8_t(c.ID[4] + n / 256);
  return id;
}

tBridgeCommand& tBridgeTable::Create(const tID& id, uint16_t group, uint8_t dataType, float min, float max,
                                     const std::string& name, uint8_t special, std::vector<float> seed) {
  // An existing command is renewed in place: its forms and enabled state survive, and the other
  // fields are overwritten.
  auto [it, added] = commands_.try_emplace({group, id});
  tBridgeCommand& c = it->second;
  c.ID = id;
  c.Group = group;
  c.DataType = dataType;
  c.Min = min;
  c.Max = max;
  c.Name = name.substr(0, 255);
  c.Special = special;
  c.Seed = std::move(seed);
  if (added) c.Enabled = false;
  return c;
}

void tBridgeTable::Store(const tID& id, uint16_t group, const tOutsideForm& form) {
  auto [it, added] = commands_.try_emplace({group, id});
  tBridgeCommand& c = it->second;
  // Only a new command takes its data type and range from the form; an existing one keeps its own.
  if (added) {
    c.ID = id;
    c.Group = group;
    c.DataType = form.DataType;
    c.Min = form.Min;
    c.Max = form.Max;
  }
  c.Enabled = true;
  for (auto& f : c.Forms)
    if (f.ProtocolType == form.ProtocolType && KlangForm(f) == KlangForm(form)) {
      f = form;
      return;
    }
  c.Forms.push_back(form);
}

// An unknown command is ignored, not created.
void tBridgeTable::Enable(const tID& id, uint16_t group, bool on) {
  if (auto it = commands_.find({group, id}); it != commands_.end()) it->second.Enabled = on;
}

// Key removes the channel first, so the answer holds for the whole control. An unknown command
// counts as disabled.
bool tBridgeTable::Enabled(const tID& id, uint16_t group) const {
  const tBridgeCommand* c = Lookup(Key(id, group, 0).first, group);
  return c && c->Enabled;
}

void tBridgeTable::DisableAll() {
  for (auto& [key, c] : commands_) c.Enabled = false;
}

const tBridgeCommand* tBridgeTable::Find(const tID& key, uint16_t group) const {
  auto it = commands_.find({group, key});
  return it == commands_.end() ? nullptr : &it->second;
}

// Tries the exact key, then the same key with band 0, which serves every band of modules where
// BandCarriesNumber holds. A key whose band is already 0 needs no second search.
const tBridgeCommand* tBridgeTable::Lookup(const tID& key, uint16_t group) const {
  if (const tBridgeCommand* c = Find(key, group)) return c;
  if (!ControllerGroup(group) || !BandCarriesNumber(key[1]) || key[2] == 0) return nullptr;
  tID any = key;
  any[2] = 0;
  return Find(any, group);
}

std::string tBridgeTable::AddressFor(const tOutsideForm& form, int32_t n, int32_t band) {
  if (form.Send.empty() || !form.Covers(n)) return "";
  std::string a = form.Send;
  bool first = true;
  for (size_t star = a.find('*'); star != std::string::npos; star = a.find('*', star)) {
    const std::string number = std::to_string(first ? n : band);
    a.replace(star, 1, number);
    // Continues the search behind the inserted digits.
    star += number.size();
    first = false;
  }
  return a;
}

// Goes through the enabled commands and gives the first whose receive template fits and whose
// range covers the number. A template without "*" leaves N at 0, and one with fewer than two
// leaves Band at -1, which IDFor takes as "keep the band". The hit points into the table, so it
// must not outlive the command.
std::optional<tCommandFor> tBridgeTable::Match(const std::string& address, uint8_t protocol, bool klang) const {
  for (const auto& [key, c] : commands_) {
    if (!c.Enabled) continue;
    const tOutsideForm* f = c.Form(protocol, klang);
    if (!f || f->ReceiveTemplate().empty()) continue;
    const auto numbers = MatchTemplate(f->ReceiveTemplate(), address);
    if (!numbers) continue;
    tCommandFor hit{&c, 0, -1};
    if (!numbers->empty()) {
      hit.N = (*numbers)[0];
      if (!f->Covers(hit.N)) continue;
    }
    if (numbers->size() > 1) {
      // The band is one byte in the console's ID.
      if ((*numbers)[1] > 255) continue;
      hit.Band = (*numbers)[1];
    }
    return hit;
  }
  return std::nullopt;
}

// Each command line is followed by its form lines. Parse relies on this order, because a form that
// comes before its command would create it from the form's own range.
std::string tBridgeTable::Text(const std::string& head) const {
  std::ostringstream s;
  s << "H\t" << Clean(head) << "\n";
  for (const auto& [key, c] : commands_) {
    std::string seed;
    for (float v : c.Seed) seed += (seed.empty() ? "" : ",") + Real(v);
    // The byte-sized fields are cast to int, as a stream would print them as characters. "-" marks
    // an empty seed.
    s << "C\t" << c.Group << "\t" << Hex(c.ID) << "\t" << int(c.DataType) << "\t" << Real(c.Min) << "\t"
      << Real(c.Max) << "\t" << int(c.Special) << "\t" << (c.Enabled ? 1 : 0) << "\t" << (seed.empty() ? "-" : seed)
      << "\t" << Clean(c.Name) << "\n";
    for (const auto& f : c.Forms)
      s << "F\t" << c.Group << "\t" << Hex(c.ID) << "\t" << int(f.ProtocolType) << "\t" << f.FirstChannel << "\t"
        << f.ChannelCount << "\t" << int(f.DataType) << "\t" << Real(f.Min) << "\t" << Real(f.Max) << "\t" << f.Flags
        << "\t" << Clean(f.Send) << "\t" << Clean(f.Receive) << "\n";
  }
  return s.str();
}

// Fills a table of its own and moves it to into after the last line, so a malformed line leaves
// into as it was. Line numbers in error count blank and comment lines too.
bool tBridgeTable::Parse(const std::string& text, tBridgeTable& into, std::string* head, std::string& error) {
  tBridgeTable t;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  auto fail = [&](const std::string& what) {
    error = "line " + std::to_string(number) + ": " + what;
    return false;
  };
  while (std::getline(in, line)) {
    ++number;
    // getline removes only the line feed, so text with CRLF line ends still carries the carriage
    // return.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const auto f = Fields(line);
    if (f[0] == "H") {
      if (f.size() != 2) return fail("head line takes one text");
      if (head) *head = f[1];
      continue;
    }
    long group;
    tID id{};
    if (f[0] == "C") {
      if (f.size() != 10) return fail("command line takes 10 fields");
      float min, max;
      long dataType, special, enabled;
      // The limits match the widths of the target fields, so the narrowing casts further down lose
      // nothing.
      if (!ParseLong(f[1], 0, 65535, group) || !ParseID(f[2], id) || !ParseLong(f[3], 0, 4, dataType) ||
          !ParseReal(f[4], min) || !ParseReal(f[5], max) || !ParseLong(f[6], 0, 255, special) ||
          !ParseLong(f[7], 0, 1, enabled))
        return fail("bad number in command line");
      std::vector<float> seed;
      if (f[8] != "-") {
        std::string item;
        std::istringstream items(f[8]);
        while (std::getline(items, item, ',')) {
          float p;
          if (!ParseReal(item, p)) return fail("bad response seed");
          seed.push_back(p);
        }
      }
      tBridgeCommand& c = t.Create(id, uint16_t(group), uint8_t(dataType), min, max, f[9], uint8_t(special), seed);
      // Create leaves a new command disabled, so the saved state is set afterwards.
      c.Enabled = enabled == 1;
    } else if (f[0] == "F") {
      if (f.size() != 12) return fail("form line takes 12 fields");
      tOutsideForm form;
      long protocol, first, count, dataType, flags;
      if (!ParseLong(f[1], 0, 65535, group) || !ParseID(f[2], id) || !ParseLong(f[3], 0, 3, protocol) ||
          !ParseLong(f[4], 0, 65535, first) || !ParseLong(f[5], 0, 65535, count) || !ParseLong(f[6], 0, 4, dataType) ||
          !ParseReal(f[7], form.Min) || !ParseReal(f[8], form.Max) || !ParseLong(f[9], 0, 65535, flags))
        return fail("bad number in form line");
      form.ProtocolType = uint8_t(protocol);
      form.FirstChannel = uint16_t(first);
      form.ChannelCount = uint16_t(count);
      form.DataType = uint8_t(dataType);
      form.Flags = uint16_t(flags);
      form.Send = f[10];
      form.Receive = f[11];
      // Both values must be read before Store, which creates a missing command and enables it in
      // either case. A form without a command line therefore leaves its command enabled.
      const bool known = t.Find(id, uint16_t(group)) != nullptr;
      const bool wasEnabled = known && t.Find(id, uint16_t(group))->Enabled;
      t.Store(id, uint16_t(group), form);
      // A form keeps the state its command line gave.
      if (known) t.Enable(id, uint16_t(group), wasEnabled);
    } else {
      return fail("unknown line kind \"" + f[0] + "\"");
    }
  }
  into = std::move(t);
  return true;
}

// Commands new to this table are copied whole. One that is already here keeps its name, range and
// seed, takes over the other's enabled state, and has its forms replaced or added one by one;
// forms the other table lacks stay.
void tBridgeTable::Merge(const tBridgeTable& other) {
  for (const auto& [key, c] : other.commands_) {
    auto [it, added] = commands_.try_emplace(key, c);
    if (added) continue;
    tBridgeCommand& mine = it->second;
    mine.Enabled = c.Enabled;
    for (const auto& f : c.Forms) Store(c.ID, c.Group, f);
    // Store has enabled the command for each form, so the other table's state is set again.
    mine.Enabled = c.Enabled;
  }
}

}  // namespace relay
