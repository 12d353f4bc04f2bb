// Work over a large console spread across a few threads. A session load
// makes, frees, reads and takes a snapshot of a million controllers; each
// of those walks waits on memory far more than it computes, so a few cores
// walking parts of it side by side finish it in a fraction of the time.
//
// The caller's thread does the first share itself and returns only when
// every share is done: to the caller it is one ordinary call. The body
// must only touch what its share owns (or read what nobody writes while
// the call runs); anything that touches the program's shared lists is
// collected per share and done by the caller afterwards, in order.
// Threads are made per call and joined before it returns, so nothing
// stays running between calls.
#pragma once

#include <cstddef>
#include <functional>

// Shares used for Count items: 1 below MinPerShare items a share, at most
// the machine's cores, at most kMaxShares.
constexpr int kMaxShares = 6;
int ShareCount(std::size_t Count, std::size_t MinPerShare);

// Runs Body(Share, Begin, End) for consecutive ranges covering [0, Count),
// Share 0 on the calling thread. Shares is the count ShareCount gave (a
// caller that keeps results per share sizes them by it). An exception of a
// share is raised again here once every share has ended (the first one, by
// share order).
void ParallelShares(std::size_t Count, int Shares,
                    const std::function<void(int Share, std::size_t Begin, std::size_t End)>& Body);

// Runs Body(Share, Index) once for every index of [0, Count), the shares
// taking the next Chunk indexes whenever they are free, so that items of
// very different weight (a console's input channels beside its sockets)
// still keep every share busy. Which share runs an index is not fixed: a
// body that keeps results per item keeps them by index. Failures as for
// ParallelShares.
void ParallelItems(std::size_t Count, int Shares, std::size_t Chunk,
                   const std::function<void(int Share, std::size_t Index)>& Body);
