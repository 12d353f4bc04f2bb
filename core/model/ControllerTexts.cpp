/*
 * Turns controller values into the short texts an operator reads, and lists the values a switch
 * may take. tController::GetStringValue handles status, route and name parameters and a few
 * modules itself, then asks ControlText for a text tied to the module and parameter, and falls
 * back on ControllerValueToText, which knows just the library entry. Module type and parameter,
 * packed as in Key, select both the words and the valid values, so a new switch position may need
 * an entry in each place. Routes and bit sets arrive as floats and are read as raw bits through
 * FloatBits.
 */
#include "core/model/ControllerTexts.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <utility>
#include <vector>

#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/EngineAddressing.h"
#include "core/model/ControllerIDs.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/ModelHooks.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"

namespace {

// The fader's control-group controls hold 24 groups per band.
constexpr int kControlGroupsPerBand = 24;
// The external control module words its even parameters 10 to 28 itself.
constexpr bool IsExternalWordedParameter(int p) { return p >= 10 && p <= 28 && p % 2 == 0; }

// LCDoptions bit 2: decibel values in whole numbers.
constexpr uint8_t kLCDWholeDB = 1u << 2;

// Left-justified formats pad with trailing blanks, so %-3.0f turns 5 into the digit and two
// blanks. The buffer holds 63 characters, and snprintf cuts off the rest.
std::string Fmt(const char* f, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}
// Takes a long, so the format needs the l length modifier, as in %-3ld.
std::string FmtInt(const char* f, long v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

// The rounding of the value texts: halves to the even neighbour.
long RoundOf(double v) { return std::lround(std::nearbyint(v)); }

// Must run last in a text function, after prefixes and units are joined on, so that the limit
// covers the whole string.
void Cut(std::string& Text) {
  if (Text.size() > kMaxValueText) Text.resize(kMaxValueText);
}

// Module type in the high byte, parameter in the low one: module 3, parameter 4 gives 0x0304.
// Being constexpr, it can serve as a case label. A parameter above 255 would run into the module
// byte.
constexpr uint16_t Key(int Module, int Parameter) { return uint16_t(Module << 8 | Parameter); }

using tWords = std::initializer_list<std::pair<int, const char*>>;

// A value that is missing from Words shows as blank, not as a number, because ControlText takes a
// table that it finds as the final answer.
struct tWordTable {
  uint16_t Control;
  std::vector<std::pair<int, const char*>> Words;
};

// Built on the first call and constant afterwards, which is what lets WordTableOf hand out
// pointers into it.
const std::vector<tWordTable>& WordTables() {
  static const tWords phase{{0, "in"}, {1, "out"}, {2, "in/out"}, {3, "out/in"}};
  static const tWords position{{0, "post"}, {1, "pre-F"}, {2, "pre-M"}, {3, "mid-EQ/Dyn"}, {4, "pre-EQ/Dyn"},
                               {5, "pre-proc"}};
  static const tWords curve{{-1, "toggle"}, {0, "lopass"}, {1, "bell"}, {2, "hipass"}, {3, "loshelf"},
                            {4, "hishelf"}, {5, ""}, {6, ""}, {7, ""}, {8, ""}, {9, "allpass"}};
  static const tWords dynMode{{-1, "toggle"}, {0, "gate"}, {1, "duck"}, {2, "comp"}, {3, "exp"}};
  static const std::vector<tWordTable> tables{
      {Key(mtInput, 2), phase},
      {Key(mtBussTrim, 2), phase},
      {Key(mtAuxSend, 4), position},
      {Key(mtInsert, 225), position},
      {Key(mtOutputRouting, 62), position},
      {Key(mtVornePreAmp, 225), position},
      {Key(mtEQ, 4), curve},
      {Key(mtDynamics, 11), dynMode},
      {Key(mtVorneGate, 11), dynMode},
      {Key(mtDynamics, 15), {{0, "hard"}, {1, "med"}, {2, "soft"}}},
      {Key(mtDynamics, 58), {{0, "comp"}, {1, "multi"}, {2, "desser"}}},
      {Key(mtFader, 11), {{0, "1"}, {1, "2"}, {2, "1+2"}}},
      {Key(mtFader, 17), {{0, "off"}, {1, "1"}, {2, "2"}, {3, "1+2"}}},
      {Key(mtBussTrim, 56), {{0, "off"}, {1, "tone"}, {2, "noise"}}},
      {Key(mtControlGroup, 25), {{0, "moving fader"}, {1, "vca"}, {2, "mute only"}}},
      {Key(mtSolo, 2), {{1, "mono"}, {2, "stereo"}, {3, "LCR"}, {4, "LCRS"}, {6, "5.1"}}},
      {Key(mtVornePreAmp, 59), {{-1, "toggle"}, {0, "amp model"}, {1, "tubes"}}},
      {Key(mtVornePreAmp, 55), {{-1, "toggle"}, {0, "even"}, {1, "odd"}}},
      {Key(mtVornePreAmp, 57), {{0, "off"}, {1, "even"}, {2, "odd"}}},
      {Key(mtVornePreAmp, 69),
       {{0, "odd harm"}, {1, "even harm"}, {2, "overdrive"}, {3, "distortion"}, {4, "crunch"}, {5, "hi distortion"}}},
      {Key(mtVorneCompressor, 11), {{0, "classic"}, {3, "VCA"}, {4, "FET"}, {5, "optical"}}},
      {Key(mtVorneCompressor, 15), {{-1, "toggle"}, {0, "soft"}, {1, "hard"}}},
      {Key(mtVorneCompressor, 70), {{-1, "toggle"}, {0, "rms"}, {1, "peak"}}},
      {Key(mtVorneCompressor, 72), {{0, "slow"}, {1, "medium"}, {2, "fast"}}},
      {Key(mtVorneCompressor, 73), {{0, "slow"}, {1, "medium"}, {2, "fast"}}},
      {Key(mtVorneCompressor, 74), {{0, "all"}, {1, "4"}, {2, "8"}, {3, "12"}, {4, "20"}}},
  };
  return tables;
}

const tWordTable* WordTableOf(uint16_t Control) {
  for (const tWordTable& t : WordTables())
    if (t.Control == Control) return &t;
  return nullptr;
}

std::string SocketNameOf(int32_t Route) {
  return RouteSocketName(TheConsole, Route);
}

tChannel* ChannelByID(uint16_t ID) { return TheConsole ? TheConsole->FindChannelID(ID) : nullptr; }

// The ID holds the channel group in the high byte and the number within the group in the low one,
// so 0x0502 is number 2 of group 5. Without a console or such a channel the title is empty.
std::string TitleOf(uint16_t ID) {
  const tChannel* ch = ChannelByID(ID);
  return ch ? ch->Title() : std::string();
}

// The texts that depend on the control rather than on its library entry;
// false when the control has none of its own.
bool ControlText(const tController& C, const tModule* M, std::string& Text, float v) {
  // The parent module's type wins; a control without a parent falls back on the type in its own
  // ID.
  const int mt = M ? M->ID.Module : C.ID.Module;
  const uint16_t key = Key(mt, C.ID.Parameter);
  const long r = RoundOf(v);
  switch (key) {
    case Key(mtInput, 17):
    case Key(mtBussTrim, 17): Text = std::to_string(r); return true;
    case Key(mtInput, 134):
    case Key(mtInsert, 134):
    case Key(mtInputSocket, 134): Text = Fmt("%-2.1f", v); return true;
    case Key(mtEQ, 4):
      // Values beyond the curve words show as numbers.
      if (r < -1 || r > 9) {
        Text = std::to_string(r);
        return true;
      }
      break;
    case Key(mtDynamics, 20):
    case Key(mtDynamics, 22):
    case Key(mtVorneCompressor, 22):
    case Key(mtVorneGate, 22): {
      // The float is only a carrier: its bits are the route number. Numbers below 1 name no socket
      // here.
      const int32_t route = FloatBits(v);
      Text = route < 1 ? "self" : SocketNameOf(route);
      return true;
    }
    case Key(mtFennikRack, 22): {
      const int32_t route = FloatBits(v);
      Text = route < 1 ? "none" : SocketNameOf(route);
      return true;
    }
    case Key(mtDelay, 8):
    case Key(mtDelay, 24):
    case Key(mtSolo, 8):
    case Key(mtMatrixSend, 8): Text = Fmt("%-7.5f", v); return true;
    // The upper half of the route is a channel ID: the bits 0x05020001 give 0x0502, and the lower
    // half is ignored.
    case Key(mtSolo, 19): Text = TitleOf(uint16_t(uint32_t(FloatBits(v)) >> 16)); return true;
    case Key(mtTalkbackTrim, 10):
      // The destinations whose talk-to switch is on.
      Text.clear();
      // The list comes from the sibling switches' OutputValue, not from v. Without a parent module
      // the loop does not run and the text stays empty.
      for (int32_t i = 0; M && i < M->Count(); ++i) {
        const tController* t = M->Controller(i);
        uint8_t type = 0;
        switch (t->ID.Parameter) {
          case ci::talkbacktrim::TalkToAux: type = cgAuxOutputs; break;
          case ci::talkbacktrim::TalkToGroup: type = cgGroupOutputs; break;
          case ci::talkbacktrim::TalkToMatrix: type = cgMatrixOutputs; break;
          default: continue;
        }
        if (t->OutputValue == 0) continue;
        if (!Text.empty()) Text += ", ";
        // The switch's band is the destination's number within its group, so group and band
        // together form the ID that TitleOf expects.
        Text += TitleOf(uint16_t(type << 8 | t->ID.Band));
      }
      return true;
    case Key(mtGroupSend, 10):
      // The group outputs the channel is routed to.
      Text.clear();
      // Here too v plays no part: the channel record's BussRoutes is the source, and bit number b
      // is the number of the group output.
      if (const tChannel* ch = AsChannel(C.Channel()))
        for (size_t b = 0; b < ch->DataRec.BussRoutes.size(); ++b)
          if (ch->DataRec.BussRoutes.test(b)) {
            if (!Text.empty()) Text += ", ";
            Text += TitleOf(ChannelIDOf(cgGroupOutputs, uint8_t(b)));
          }
      return true;
    case Key(mtFader, 4): {
      // The value's bits are the membership of control groups 1-24 (band
      // 0) or 25-48 (band 1).
      Text.clear();
      // In band 1 the bit pattern 5 has bits 0 and 2 set, giving 0+24+1 and 2+24+1, so the text is
      // 25,27.
      const uint32_t bits = uint32_t(FloatBits(v));
      for (int i = 0; i < 32; ++i)
        if (bits & (1u << i)) {
          if (!Text.empty()) Text += ",";
          Text += std::to_string(i + kControlGroupsPerBand * C.ID.Band + 1);
        }
      return true;
    }
    case Key(mtFader, 27):
      Text.clear();
      if (const tChannel* ch = AsChannel(C.Channel()); ch && TheConsole)
        TheConsole->GetControlGroupNames(ch->DataRec.ControlGroups, Text);
      return true;
    case Key(mtVorneCompressor, 76): {
      static const double ratios[] = {1.2, 1.5, 2.0, 3.0, 4.0, 6.0, 10.0};
      // The value is an index into the ratios: 3 shows 3.0. The range test also guards the array,
      // so -1 or 7 gives no text.
      Text = (r >= 0 && r <= 6) ? Fmt("%.1f", ratios[r]) : std::string();
      return true;
    }
    default: break;
  }
  if (const tWordTable* t = WordTableOf(key)) {
    Text.clear();
    for (const auto& [value, word] : t->Words)
      if (value == r) Text = word;
    return true;
  }
  return false;
}

}  // namespace

// Works from the library entry alone, so it can word a value for which no controller exists. Data
// types other than switch and continuous end with an empty text.
void ControllerValueToText(const tControllerLibrary* Lib, std::string& Text, float Value) {
  Text.clear();
  if (!Lib) return;
  const double v = Value;
  const tResponseSeed* seed = Lib->ResponseSeed;
  const std::string seedUnits = seed && seed->UnitDesc ? seed->UnitDesc : "";
  switch (Lib->DataType) {
    case dtSwitch: {
      const long r = RoundOf(v);
      // A switch with a response seed is a stepped number, so its 0 and 1 show as digits and not
      // as off and on.
      if (seed)
        Text = std::to_string(r);
      else if (r == -1)
        Text = "toggle";
      else if (r == 0)
        Text = "off";
      else if (r == 1)
        Text = "on";
      else
        Text = std::to_string(r);
      break;
    }
    // The tests run from special to general and their order matters. -150 dB must meet the OFF
    // window before the whole-number test would print it. With a seed whose curve is not cv_Int,
    // 99.6 rounds to 100 and loses its decimals, 42.5 keeps one, and 4.256 in a unit other than dB
    // keeps two and shows 4.26.
    case dtContinuous:
      // When both the entry and its seed say %, the value is a fraction: 0.5 shows as 50.
      if (Lib->Units == "%" && seed && seedUnits == "%")
        Text = FmtInt("%-3ld", RoundOf(v * 100));
      else if (Lib->Units == "dB" && v >= -151 && v <= -149)
        Text = "OFF";
      else if (std::labs(RoundOf(v)) >= 100 || !seed || seed->CurveType == cv_Int || seedUnits == "?")
        Text = Fmt("%-3.0f", v);
      else if (seedUnits == "dB" && (ConsoleRec.LCDoptions & kLCDWholeDB))
        Text = Fmt("%-2.0f", v);
      else if (std::fabs(v) < 10 && Lib->Units != "dB")
        Text = Fmt("%-1.2f", v);
      else
        Text = Fmt("%-2.1f", v);
      break;
    default: break;
  }
  Cut(Text);
}

// The text is for aValue, which need not be the value the controller holds, but status, name and
// output routing read the channel and ignore it. Those general parameters are tested before the
// modules, so a module cannot reword them. WithUnits has an effect only in the branch that calls
// the unit converters.
void tController::GetStringValue(bool WithUnits, std::string& Text, float aValue) const {
  Text.clear();
  const tModule* m = Parent;
  tChannel* ch = AsChannel(Channel());
  const int mt = m ? m->ID.Module : ID.Module;
  const uint8_t p = ID.Parameter;
  if (p == ci::Status) {
    if (ch) ch->GetStatus(Text);
  } else if (p == ci::Route) {
    if (mt == mtOutputRouting) {
      if (ch) {
        // An output may feed several sockets; the first is named and three dots stand for the
        // others.
        const std::vector<int32_t> routes = ch->OutputRoutes();
        if (!routes.empty()) Text = SocketNameOf(routes[0]) + (routes.size() > 1 ? "..." : "");
      }
    } else {
      Text = SocketNameOf(FloatBits(aValue));
    }
  } else if (p == ci::Name) {
    if (ch) Text = ch->Title();
  } else if (p == 0) {
    const int32_t route = FloatBits(aValue);
    if (mt == mtOutputSocket) {
      // The upper 16 bits of the route are the source channel's ID. A source without a title is
      // named by its group's short name and its logical number, so that the socket does not look
      // unconnected.
      const uint16_t id = uint16_t(uint32_t(route) >> 16);
      if (const tChannel* src = ChannelByID(id)) {
        Text = src->Title();
        if (Text.empty()) Text = ChannelShortName(uint8_t(id >> 8)) + std::to_string(src->DataRec.nLogicalChannel);
      }
    } else {
      Text = SocketNameOf(route);
    }
  } else if (mt == mtFennikRack && (p == 17 || p == 18 || p == 5 || p == 7 || p == 10 || p == 14 || p == 60)) {
    // The converters fill number and unit separately, which lets WithUnits decide whether the unit
    // is joined on.
    std::string units;
    if (p == 17 || p == 18)
      SecondsToStr(units, Text, aValue);
    else if (p == 5)
      FrequencyToStr(units, Text, aValue);
    else
      GainToStr(units, Text, aValue);
    if (WithUnits) Text += " " + units;
  } else if (p >= 17 && p <= 19 &&
             (mt == mtEQ || mt == mtDynamics || mt == mtVorneCompressor || mt == mtVorneGate)) {
    Text = Fmt("%7.5f", aValue);
  } else if (mt == mtExternal && IsExternalWordedParameter(p) && m && m->GetControllerString(this, aValue, Text)) {
    // The external control module's own words.
  } else if (mt == mtInputFilters && p == 5) {
    // Only the shown number is scaled: for a value of 100, band 0 shows 80, band 1 shows 125 and
    // other bands show 100.
    const float shown = ID.Band == 0 ? aValue * 0.8f : ID.Band == 1 ? aValue * 1.25f : aValue;
    ControllerValueToText(Lib, Text, shown);
  } else if (!ControlText(*this, m, Text, aValue)) {
    ControllerValueToText(Lib, Text, aValue);
  }
  Cut(Text);
}

// Bit n set means that the switch may take the value n, so the toggle value -1 of the word tables
// cannot appear. A control that is not a switch, or has no library entry, gets an empty set.
void tController::GetValidValues(std::bitset<256>& Values) const {
  if (!Lib || Lib->DataType != dtSwitch) {
    Values.reset();
    return;
  }
  const int mt = Parent ? Parent->ID.Module : ID.Module;
  const int key = mt * 256 + ID.Parameter;
  // Clears first, so the listed values replace whatever the caller's set held.
  auto set = [&](std::initializer_list<int> v) {
    Values.reset();
    for (int x : v) Values.set(size_t(x));
  };
  switch (key) {
    case Key(mtInput, 2): case Key(mtBussTrim, 2): case Key(mtFader, 17): set({0, 1, 2, 3}); return;
    case Key(mtInput, 26): set({1, 2}); return;
    case Key(mtInput, 224): case Key(mtDynamics, 11): case Key(mtDynamics, 15): case Key(mtDynamics, 58):
    case Key(mtBussTrim, 56): case Key(mtFader, 11): case Key(mtOutputRouting, 62): case Key(mtControlGroup, 25):
    case Key(mtVornePreAmp, 57): case Key(mtVorneCompressor, 72): case Key(mtVorneCompressor, 73):
      set({0, 1, 2});
      return;
    case Key(mtAuxSend, 4): case Key(mtVornePreAmp, 69): set({0, 1, 2, 3, 4, 5}); return;
    case Key(mtAuxSend, 11): case Key(mtVorneCompressor, 74): set({0, 1, 2, 3, 4}); return;
    // Leaves out 1, pre-F in the position words, whereas parameter 4 of the aux send takes all six
    // positions.
    case Key(mtInsert, 225): case Key(mtVornePreAmp, 225): set({0, 2, 3, 4, 5}); return;
    case Key(mtBussTrim, 26): case Key(mtSolo, 2): case Key(mtControlRoom, 2): set({1, 2, 3, 4, 6}); return;
    case Key(mtVorneCompressor, 11): set({0, 3, 4, 5}); return;
    // The numbers are those of the curve words: 1 bell, 3 loshelf, 4 hishelf.
    case Key(mtEQ, 4): {
      const int t = ConsoleType;
      // The two flags are independent: reduced limits bands 1 and 2 to bell, highReduced does so
      // for bands 4 to 7. Type 17 has only the first limit, type 10 only the second, and types 19
      // to 21 have neither.
      const bool reduced = t > 14 && !(t >= 19 && t <= 21) && t != 24;
      const bool highReduced = !(t == 14 || t == 17 || (t >= 19 && t <= 21) || t == 24);
      switch (ID.Band) {
        case 0: set({1, 4}); return;
        case 1:
          if (reduced) set({1}); else set({1, 4});
          return;
        case 2:
          if (reduced) set({1}); else set({1, 3});
          return;
        case 3: set({1, 3}); return;
        case 4:
        case 5:
          if (highReduced) set({1}); else set({0, 1});
          return;
        case 6:
        case 7:
          if (highReduced) set({1}); else set({1, 2});
          return;
        default: return;  // left as it was
      }
    }
    // As with the EQ above, a band without a case leaves Values as the caller passed it.
    case Key(mtVorneEQ, 4):
      switch (ID.Band) {
        case 0: set({1, 4}); return;
        case 1:
        case 2: set({1, 9}); return;
        case 3: set({1, 3}); return;
        default: return;
      }
    // A switch with more than two steps needs its own case, since it is otherwise offered just 0
    // and 1.
    default: set({0, 1}); return;
  }
}

// Built in layers: the library name, a star for routes and control-group sets, then a prefix
// chosen by module type. The cut comes last, so a long channel title pushes the end of the name
// off.
void tController::GetName(bool IncBussName, std::string& Text) const {
  Text = Lib ? Lib->Name : std::string();
  const int mt = Parent ? Parent->ID.Module : ID.Module;
  if ((Lib && Lib->DataType == dtRoute) || (mt == mtFader && ID.Parameter == ci::fader::ControlGroupSets))
    Text += " *";
  switch (mt) {
    case mtAuxSend:
      if (IncBussName) Text = TitleOf(uint16_t(cgAuxOutputs << 8 | ID.Band)) + " " + Text;
      break;
    case mtGroupSend:
      // Replaces the name instead of prefixing it, so the library name and any star are dropped.
      if (IncBussName) Text = "to " + TitleOf(uint16_t(cgGroupOutputs << 8 | ID.Band));
      break;
    case mtMatrixSend:
      // Matrix send bands count from 0 but the IDs of the matrix outputs from 1, so band 0 names
      // output 1. The aux and group sends above use the band unchanged.
      if (IncBussName) Text = TitleOf(uint16_t(cgMatrixOutputs << 8 | (ID.Band + 1))) + " " + Text;
      break;
    case mtInsert: Text = std::string("insert ") + (ID.Band == 0 ? "A" : "B") + " " + Text; break;
    case mtFX:
      // Fmt takes a double, hence the cast; the format pads to two digits, so logical channel 3
      // gives the prefix fx03.
      if (const tChannel* ch = AsChannel(Channel())) Text = Fmt("fx%02.0f ", double(ch->DataRec.nLogicalChannel)) + Text;
      break;
    case mtVorneFilters:
    case mtVorneEQ:
    case mtVorneCompressor:
    case mtVorneGate: Text = "Pellark " + Text; break;
    default: break;
  }
  Cut(Text);
}
