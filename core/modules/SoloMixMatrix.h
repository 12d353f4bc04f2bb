// The console-wide solo mix: for each width of soloed channel one source
// whose node gains fold its signals into a solo buss of any width. Both
// solo busses read the same matrix; it is kept with the session (section
// 237) and edited on the solo mix panel. Changing it tells the solo
// modules, which send it on to the engine.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "core/lib/KXList.h"

class tAudioSource;
class tKXStream;

class tSoloMixMatrix : public tKXObjectList<tAudioSource> {
public:
  // The five sources of a new matrix (mono, stereo, LCR, LCRS, 5.1), every
  // leg at its solo defaults.
  tSoloMixMatrix();
  // A matrix read from a stored list: its sources as they were stored, in
  // number, order and width. A leg or source of another object ID raises
  // the stream's input-output error.
  static std::unique_ptr<tSoloMixMatrix> Read(tKXStream& stream);

  void Load(tKXStream& stream) override;
  void* LoadItem(tKXStream& stream) override;
  void StoreItem(tKXStream& stream, void* item) override;

  // The first source of the width, in list order; null when there is none
  // (5.0, 6.1 and 7.1 in a matrix of the standard five).
  tAudioSource* GetMatrix(uint8_t aStereoMode) const;

private:
  struct tEmpty {};
  explicit tSoloMixMatrix(tEmpty);
};

// The current matrix: made at the program's start, replaced by a session's.
tSoloMixMatrix& CurrentSoloMixMatrix();
// aMatrix becomes current (the previous one is freed); null: a new default
// matrix, as a new session with every default takes.
void ReplaceSoloMixMatrix(std::unique_ptr<tSoloMixMatrix> aMatrix);
// Told after every replacement: whoever shows a source of the old matrix
// takes the new one's (the old one is gone).
void SetSoloMixMatrixReplaced(std::function<void()> Replaced);

// The gain of one node of the current matrix; false when it has no source
// of SourceMode or no such leg, so that the caller keeps its defaults.
bool SoloMixNodeGain(int SourceMode, int SourceIndex, int DestMode, int DestLeg, float& Gain);

// After the source of width aStereoMode changed: each solo buss resends
// the solo coefficients of the channels of that width and takes the new
// nodes into its own sources.
void SoloMixNodesChanged(uint8_t aStereoMode);
