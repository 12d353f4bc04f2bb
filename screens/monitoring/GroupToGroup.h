// Group-to-group mixes: every group output owns a feed matrix of its own
// width (its BussToBussMatrix) that says how much of each of its signals
// reaches each signal of a group of another width it is routed to. The
// console model creates, loads, stores and frees it with the channel and
// reads its nodes when the group sends go to the engine; this unit gives
// the model those operations.
//
// GUI thread only.
#pragma once

// Connects the console model's group-to-group entries (once, at the
// program's start, before a console is built or read): a group output gets
// a matrix of its width at its defaults when it is made, reads and writes
// it behind its block in the session, frees it with itself, and its group
// sends take their leg gains from it.
void InstallGroupToGroupSources();
