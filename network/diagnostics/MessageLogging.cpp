/*
 * Switches the engine, network and relay logging flags by command and turns relay traffic into
 * readable lines. A command of group 700 is looked up by its sub-ID, which gives the flag to
 * change and the text for either state; the text goes out through MessageProc, and an existing
 * Diagnostics panel then re-reads the flags. Relay packets take a separate path: LogRelayMessage
 * splits them and tests no flag itself. InstallMessageLogging has to run first, since it creates
 * the commands and the hooks.
 */
#include "network/diagnostics/MessageLogging.h"

#include <cstdio>
#include <cstring>

#include "console/commands/CommandManager.h"
#include "core/lib/Log.h"
#include "core/model/ModelHooks.h"
#include "network/diagnostics/DiagnosticsPanel.h"

const char* const kEngineLogHeader =
    "         Cnt  St  MoPa Seq Ch  Band   Data                 CheckSum\r\n"
    "          --  --  -------- --------   --------  --------   --------";

namespace {

constexpr size_t kLineLimit = 255;

void Show(const std::string& text) {
  // With no MessageProc set the text is dropped.
  if (MessageProc) MessageProc(text);
}

// Shows a line of up to 255 characters as it is, a longer one in pieces.
void ShowPieces(const std::string& line) {
  if (line.size() <= kLineLimit) {
    Show(line);
    return;
  }
  // A line of 600 characters goes out as pieces of 255, 255 and 90.
  for (size_t at = 0; at < line.size(); at += kLineLimit) Show(line.substr(at, kLineLimit));
}

// Only works out the new state; ApplySwitch stores it. A value such as -5 counts as on, since -1
// alone toggles.
bool NewState(std::atomic<bool>& sw, int32_t value) { return value == -1 ? !sw.load() : value != 0; }

struct tSwitchText {
  std::atomic<bool>* Switch;
  const char* On;
  const char* Off;
  bool Header;
};

tSwitchText SwitchFor(uint16_t sub) {
  switch (sub) {
    case 1: return {&Logging.Engine, "Audio Engine logging switched on", "Audio Engine logging switched off", true};
    case 2: return {&Logging.Serial, "Serial Port logging switched on", "Serial Port logging switched off", false};
    case 3: return {&Logging.SurfaceErrors, "Error logging switched on", "Error logging switched off", false};
    case 4: return {&Logging.RTTrace, "Tallies logging switched on", "Tallies logging switched off", false};
    case 5: return {&Logging.Network, "Network logging switched on", "Network logging switched off", false};
    case 6: return {&Logging.PluginServer, "Waves logging switched on", "Waves logging switched off", false};
    case 7:
      return {&Logging.Optocore, "Optocore logging switched on (use ctrl-P for all messages)",
              "Optocore logging switched off", false};
    case 8:
      return {&Logging.OptocoreMessages, "Optocore messages logged (when Optocore logging switched on)",
              "Optocore message not logged", false};
    case 10: return {&Logging.RelayTraffic, "OSC logging switched on", "OSC logging switched off", false};
    case 11: return {&Logging.CardSlots, "KCI logging switched on", "KCI logging switched off", false};
    case 12:
      return {&Logging.AllEngine, "Audio Engine logging all messages", "Audio Engine not logging all messages", true};
    case 13:
      return {&Logging.EngineMeters, "Audio Engine Meters logging switched on",
              "Audio Engine Meters logging switched off", true};
    // A null Switch marks a sub-ID that has no logging flag, such as 9, and makes ApplySwitch
    // return without effect.
    default: return {nullptr, nullptr, nullptr, false};
  }
}

// The OSC packet split as the relay library's parser gives it: address,
// type tags (without the comma) and the argument bytes.
void SplitOSC(const std::string& p, std::string& address, std::string& tags, std::string& args) {
  // Reads one zero-terminated string and returns where the next field starts, on a four-byte
  // boundary: a terminator at 5 gives 8, one at 8 gives 12. The result is capped at the packet's
  // size, so the next substr cannot throw on a packet that ends early.
  auto padded = [&p](size_t at, std::string& out) {
    const size_t end = p.find('\0', at);
    const size_t stop = end == std::string::npos ? p.size() : end;
    out = p.substr(at, stop - at);
    return std::min(p.size(), (stop + 4) & ~size_t(3));
  };
  size_t at = padded(0, address);
  address = address.substr(0, 255);
  std::string t;
  at = padded(at, t);
  tags = !t.empty() && t[0] == ',' ? t.substr(1) : t;
  args = p.substr(at);
}

void LogOSCMessage(const std::string& prefix, const std::string& packet, const std::string& peer, bool outgoing) {
  std::string address, tags, args;
  SplitOSC(packet, address, tags, args);
  std::string line = prefix + (outgoing ? "OSC out to " : "OSC in from ") + peer + ": " + address + ", " + tags;
  size_t at = 0;
  // Takes the next four argument bytes, high byte first. When fewer remain it moves to the end and
  // returns 0, so a truncated packet shows zeros instead of reading past the buffer.
  auto word = [&args, &at]() -> uint32_t {
    if (at + 4 > args.size()) {
      at = args.size();
      return 0;
    }
    const auto* b = reinterpret_cast<const uint8_t*>(args.data()) + at;
    at += 4;
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
  };
  for (char tag : tags) {
    line += ",";
    if (tag == 'f') {
      const uint32_t u = word();
      float f;
      // The bits are copied, not converted: 0x3F800000 shows as 1.
      std::memcpy(&f, &u, 4);
      char text[32];
      std::snprintf(text, sizeof text, "%.7g", double(f));
      line += text;
    } else if (tag == 'i') {
      line += std::to_string(int32_t(word()));
    } else if (tag == 's') {
      const size_t end = args.find('\0', at);
      const size_t stop = end == std::string::npos ? args.size() : end;
      line += args.substr(at, stop - at);
      at = std::min(args.size(), (stop + 4) & ~size_t(3));
    } else {
      at = std::min(args.size(), at + 4);
    }
  }
  ShowPieces(line);
}

}  // namespace

namespace {
void ApplySwitch(uint16_t SubID, const tCommandValue& Value);
}

void SwitchLogging(tCommandList*, uint16_t SubID, int32_t, const tCommandValue& Value, bool) {
  ApplySwitch(SubID, Value);
  // The panel's buttons show the switches, whoever changed them.
  if (DiagnosticsForm) DiagnosticsForm->GetValues();
}

namespace {
void ApplySwitch(uint16_t SubID, const tCommandValue& Value) {
  const tSwitchText t = SwitchFor(SubID);
  if (!t.Switch) return;
  // Sub-ID 10 is refused before anything changes, so the flag keeps its state and no text is
  // shown.
  if (SubID == 10 && !CheckControlRelayVersion()) return;
  const bool on = NewState(*t.Switch, Value.Int);
  *t.Switch = on;
  // The error switch drives two flags, which therefore change together here.
  if (SubID == 3) Logging.EngineErrors = on;
  // Engine logging off takes its two refinements with it, without showing their texts. Switching
  // it on again does not bring them back.
  if (SubID == 1 && !on) {
    Logging.AllEngine = false;
    Logging.EngineMeters = false;
  }
  Show(on ? t.On : t.Off);
  if (on && t.Header) Show(kEngineLogHeader);
}
}  // namespace

void LogRelayMessage(int Kind, const std::string& PeerName, const uint8_t* Data, int Count, bool Outgoing) {
  const std::string bytes(reinterpret_cast<const char*>(Data), size_t(Count > 0 ? Count : 0));
  if (Kind == 0) {
    if (bytes.compare(0, 7, "#bundle") != 0) {
      LogOSCMessage("", bytes, PeerName, Outgoing);
      return;
    }
    Show("#bundle");
    // An OSC bundle's elements follow the eight-byte "#bundle" string and an eight-byte time tag.
    // Each is a four-byte length, high byte first, and that many bytes.
    size_t at = 16;
    while (at + 4 <= bytes.size()) {
      const auto* b = reinterpret_cast<const uint8_t*>(bytes.data()) + at;
      const int32_t n = int32_t(uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]);
      // A negative length ends the walk. One that runs past the end is cut by substr, and the
      // position then ends the loop.
      if (n < 0) break;
      LogOSCMessage("   ", bytes.substr(at + 4, size_t(n)), PeerName, Outgoing);
      at += size_t(n) + 4;
    }
  } else if (Kind == 2) {
    std::string line = Outgoing ? "RAP out: " : "RAP in: ";
    for (unsigned char c : bytes) {
      char field[8];
      std::snprintf(field, sizeof field, "%2X ", c);
      line += field;
    }
    // Each byte takes three characters, so 82 whole bytes fit after either prefix; unlike an OSC
    // line, the rest is cut off, not shown in pieces.
    Show(line.substr(0, kLineLimit));
  }
}

void InstallMessageLogging() {
  EnsureCommandList();
  // Created without a handler, which the Diagnostics panel's own unit registers.
  CommandList->CreateItem(700, 0, "Diagnostics panel", 203, nullptr, 0, 1);
  // Indexed by sub-ID, so the order matters and the loop below needs an entry for each number up
  // to 13; 0 is a filler.
  const char* names[] = {nullptr,
                         "Log Audio messages",
                         "Log Serial Port messages",
                         "Log Error messages",
                         "Log Tally messages",
                         "Log Network messages",
                         "Log Waves messages",
                         "Log Optocore events",
                         "Log Optocore messages",
                         "Internal Light",
                         "Log OSC messages",
                         "Log KCI messages",
                         "Log All Audio messages",
                         "Log Audio Meter messages"};
  // Sub-ID 9 gets an empty handler because SwitchLogging has no flag for it.
  for (uint16_t sub = 1; sub <= 13; ++sub)
    CommandList->CreateItem(700, sub, names[sub], 0, sub == 9 ? tCommandProc() : tCommandProc(SwitchLogging), 0, 1);
  ModelNetworkHooks.MessageLogging = [] { return Logging.Engine.load(); };
  // Goes through the command instead of clearing the flag, so that the dependent flags, the shown
  // text and the panel follow as well.
  ModelNetworkHooks.StopMessageLogging = [] {
    if (CommandList) CommandList->Execute(700, 1, 0, 0, false);
  };
}
