// The IO messages between consoles that share the Optocore loops, carried
// as engine chat through the engines: the card list of an optical send rack
// (asked for with kind 9, answered with kind 10) and the output engine IDs
// of racks (asked for with kind 11, answered with kind 12). They change the
// rack table only through the Audio I-O commands of group 2000, so the
// panels and the console network follow as they do for the operator's own
// changes. GUI thread only.
#pragma once

#include <cstdint>
#include <string>

// Fills the engine chat receiver's entries for kinds 9 to 12; the program
// does this once where it starts.
void InstallOptocoreMessages();

// ---- Card lists ----
// Asks the device on loop L for the cards of its optical send rack
// (kind 9). Only answers to a request sent are taken.
void RequestOptocoreCardList(int L, int DeviceID);
// Kind 9: answers the requester with the card types of output slots 9 to
// 15 of the first optical send rack on loop L.
void ReplyOptocoreCardList(int L, int RequesterID);
// Kind 10: the sender's card list (payload bytes 2 on) fills input slots 1
// to 6 of its optical receive rack, adding the rack when it has none.
void ReceiveOptocoreCardList(int L, int SenderID, const std::string& CardList);

// ---- Output engine IDs ----
// Kind 11 to the first other console running on loop L: the output engine
// IDs of the rack, or of all racks for 255.
void RequestRackOutputEngineIDs(int L, int Rack);
// Kind 11 received: answers for the rack on (L, DeviceID), or for every
// rack for 255.
void SendRackOutputEngineIDs(int RequesterID, int L, int DeviceID);
// One kind 12 answer for a rack, to the requester's device on the rack's
// loop. Racks off the loops and optical send and receive racks have none.
void SendRackOutputEngineIDsOfRack(int Rack, int RequesterID);
// Kind 12 received: the IDs (payload bytes 3 on) go to the rack on
// (L, DeviceID), the second eight to the second half of a dual-port device.
void ReceiveRackOutputEngineIDs(int SenderID, int L, int DeviceID, const std::string& IDs);
// Sets the output slots 9 to 16 of the rack whose engine ID differs from
// IDs[Offset + i - 1] through the output engine ID commands (sub-ID 22, the
// last one 21 so that the panels refresh once).
void ApplyRackOutputEngineIDs(int Rack, int Offset, const std::string& IDs);

// Card lists asked for and not yet answered, per loop and device (bit n).
extern uint32_t OptocoreCardListsRequested[2];
