// The small rules of the IO racks that the Audio I-O commands, the conform
// and the Optocore remap share: the order of a rack's input cards on the
// loops, the 8-channel pair mark of a slot, which cards on the loops are
// enabled for this console, and how an Audio I-O command reaches the other
// consoles' engines on the loops. (The free engine port, the channel mode
// of a rack type and the default-name test are the rack table's.)
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Marks the changed flag of every input slot of an Optocore rack that has a
// gap before a card, and warns once on screen 0. False when a gap was found.
// Racks off the loops, of types without input card slots, and the older
// Optocore layout are not checked (true).
bool CheckOptocoreCardOrder(int Rack);
// Sets or clears the 8-channel pair mark of a slot (1 to 16) from the rack's
// Optocore device entry; nothing without a known device.
void UpdateSlotPairMode(int Rack, int Slot);
// The feed byte a card put into (or taken out of) a slot of an Optocore
// rack gets: an input card is enabled (0) only when every lower input slot
// holds an enabled card, else not (255); an output card is fed by this
// console's own device. Racks off the loops and the older layout keep
// Current.
uint8_t OptocoreCardEngineID(int Rack, int Slot, uint8_t Current);
// Passes an Audio I-O command (group 2000) to the engines of the other
// consoles running on the loops (as remote-command engine chat), except
// those mirrored over the console network, which have it already.
void ForwardAudioIOCommandToSharedEngines(int SubID, int32_t Index, int32_t Value);
// The command message the chat carries: a console-network value message of
// category 1 to every connection.
std::vector<uint8_t> AudioIOCommandMessage(int SubID, int32_t Index, int32_t Value);
// The card-order warning for a rack.
std::string OptocoreCardOrderWarning(int Rack);
