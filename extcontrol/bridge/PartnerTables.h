// The OSC address spaces of the spatial partners (L-ISA, d&b, AFM, Meyer
// SpaceMap) and the native rotary and button commands of the external
// module, as the command bridge stores them in the relay's table. Every
// partner's table is written, the partners not chosen with empty send
// templates, and the chosen partner's last: for an ID that several partners
// share, the chosen one's address wins and the others leave it empty.
// Called by the bridge-table builder and at session start; nothing without
// the relay. GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// External types, which are also the bits of the console's external
// options.
enum : uint8_t { extNone = 0, extGenericOSC = 1, extLISA = 2, extKlang = 3, extDnB = 4, extAFM = 5, extMeyer = 6 };

struct tPartnerChoice {
  uint16_t ExternalOptions = 0;  // bit n: external type n enabled
  uint8_t AFMXYDAMode = 0;       // 0 X/Y, 1 distance/azimuth, else no position entries
  int InputChannelCount = 0;     // the top of the input-channel query's range
};

// One entry as it is stored: ID (five bytes), group, first channel, data
// type, range and the send template (empty for a partner not chosen).
struct tPartnerEntry {
  uint8_t ID[5] = {};
  uint16_t Group = 0;
  uint16_t FirstChannel = 0;
  uint8_t DataType = 0;
  float Min = 0, Max = 0;
  std::string Template;
  uint16_t Flags = 0;  // the device kinds the entry is for (KLANG: 16)
};

// The chosen partner: the first of L-ISA, d&b, AFM and Meyer whose option
// is set; extNone when none is.
uint8_t ChosenPartner(uint16_t ExternalOptions);
// The order the tables are written in, the chosen partner last; empty when
// none is chosen.
std::vector<uint8_t> PartnerTableOrder(uint8_t Chosen);
// One partner's entries in the order they are stored, unfiltered.
std::vector<tPartnerEntry> PartnerTable(uint8_t Partner, const tPartnerChoice& Choice);

// The rotary and button commands of the external module (channel types 1
// and 6), then every partner table in PartnerTableOrder, into the relay.
void StorePartnerAddressTables(const tPartnerChoice& Choice);
// The choice as the session holds it: its external options, the AFM
// position mode and the console's input count.
tPartnerChoice SessionPartnerChoice();
// StorePartnerAddressTables with the session's choice.
void CreatePartnerBridgeCommands();

// The KLANG processor's address space: the inputs' and groups' names,
// stereo modes, direct outputs and KLANG send values, the auxes' names,
// merges and selects, and the processor's console commands. Every entry
// carries the KLANG device's flag; the addresses are written only while
// KLANG is on, else they are stored empty. Nothing without the relay.
std::vector<tPartnerEntry> KlangTable();
void CreateKlangBridgeCommands(bool KlangOn);

// A session's start: the partners' tables again when one of L-ISA, d&b,
// AFM or Meyer is chosen (Meyer only where the SpaceMap is allowed), and
// the KLANG table when KLANG is on.
void SessionStartBridgeTables();

// The Meyer request-all as the "/doascii" entry carries it: the text filled
// with the address and receive port of the other-OSC connection (empty
// when there is none), and its sending to the enabled devices.
std::string MeyerRequestAllText();
void SendMeyerRequestAll();

// The linear 0-to-1 response of the rotary commands: position and value
// pairs.
const std::vector<float>& RotaryResponseSeed();
