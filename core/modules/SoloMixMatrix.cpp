/*
 * Keeps the console's one solo mix matrix and answers node gains from it. A lookup runs from
 * SoloMixNodeGain through CurrentSoloMixMatrix, which makes a default matrix on first use, to the
 * source of the width and then its leg. A replacement swaps the pointer before the registered
 * callback runs, so the callback already finds the new matrix. Edited nodes reach the solo modules
 * through SoloMixNodesChanged, which the editor has to call.
 */
#include "core/modules/SoloMixMatrix.h"

#include <array>

#include "core/lib/KXStream.h"
#include "core/lib/ObjectIDs.h"
#include "core/modules/AudioModules.h"
#include "core/modules/FeedMatrix.h"
#include "core/modules/SoloModule.h"

namespace {

constexpr const char* kDescription = "SoloMixMatrix";
// Soloed channels of these widths have a fold of their own; the others
// fall back to the solo defaults.
constexpr std::array<uint8_t, 5> kSourceWidths = {1, 2, 3, 4, 6};

std::unique_ptr<tSoloMixMatrix>& Current() {
  static std::unique_ptr<tSoloMixMatrix> matrix;
  return matrix;
}

}  // namespace

// Makes a list without sources, so that Read can fill it from the stream without the five defaults
// in front.
tSoloMixMatrix::tSoloMixMatrix(tEmpty) : tKXObjectList<tAudioSource>(int32_t(kSourceWidths.size()), kDescription) {}

tSoloMixMatrix::tSoloMixMatrix() : tSoloMixMatrix(tEmpty{}) {
  for (uint8_t width : kSourceWidths) {
    auto* source = new tAudioSource(width);
    Add(source);
    for (int leg = 0; leg < source->Count(); ++leg) source->GetFeedMatrix(leg)->SetDefaults(true);
  }
}

std::unique_ptr<tSoloMixMatrix> tSoloMixMatrix::Read(tKXStream& stream) {
  std::unique_ptr<tSoloMixMatrix> matrix(new tSoloMixMatrix(tEmpty{}));
  matrix->Load(stream);
  return matrix;
}

void tSoloMixMatrix::Load(tKXStream& stream) {
  tKXObjectList<tAudioSource>::Load(stream);
  SetDescription(kDescription);
}

void* tSoloMixMatrix::LoadItem(tKXStream& stream) {
  stream.CheckObjectID(oid::AudioSource, "AudioSource");
  // The unique_ptr owns the source while Load may still throw; release then hands it to the caller
  // as a plain pointer.
  auto source = std::make_unique<tAudioSource>(0);
  source->Load(stream);
  return source.release();
}

void tSoloMixMatrix::StoreItem(tKXStream& stream, void* item) {
  stream.WriteObjectID(oid::AudioSource);
  static_cast<tAudioSource*>(item)->Store(stream);
}

tAudioSource* tSoloMixMatrix::GetMatrix(uint8_t aStereoMode) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Item(i)->StereoMode == aStereoMode) return Item(i);
  return nullptr;
}

tSoloMixMatrix& CurrentSoloMixMatrix() {
  if (!Current()) Current() = std::make_unique<tSoloMixMatrix>();
  return *Current();
}

namespace {
std::function<void()>& Replaced() {
  static std::function<void()> replaced;
  return replaced;
}
}  // namespace

void ReplaceSoloMixMatrix(std::unique_ptr<tSoloMixMatrix> aMatrix) {
  Current() = aMatrix ? std::move(aMatrix) : std::make_unique<tSoloMixMatrix>();
  if (Replaced()) Replaced()();
}

void SetSoloMixMatrixReplaced(std::function<void()> aReplaced) { Replaced() = std::move(aReplaced); }

bool SoloMixNodeGain(int SourceMode, int SourceIndex, int DestMode, int DestLeg, float& Gain) {
  // The range is checked before the cast to uint8_t, where 257 would turn into 1. A stereo
  // destination takes legs 0 and 1, so leg 2 answers false and leaves Gain untouched.
  if (SourceMode < 1 || SourceMode > 8 || DestMode < 1 || DestMode > 8 || DestLeg < 0 || DestLeg >= DestMode) return false;
  const tAudioSource* source = CurrentSoloMixMatrix().GetMatrix(uint8_t(SourceMode));
  // A source read from a file may hold fewer legs than its width.
  const tFeedMatrix* leg = source ? source->GetFeedMatrix(SourceIndex) : nullptr;
  if (!leg) return false;
  Gain = leg->GetNodeGain(DestMode, DestLeg);
  return true;
}

void SoloMixNodesChanged(uint8_t aStereoMode) {
  // Solo buss 1 first; a console without the second buss skips it.
  for (tSoloModule* m : SoloModules)
    if (m) m->UpdateSoloNodes(aStereoMode);
}
