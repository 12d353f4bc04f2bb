#include "screens/monitoring/GroupToGroup.h"

#include <memory>

#include "core/lib/KXStream.h"
#include "core/model/ModelHooks.h"
#include "core/modules/FeedMatrix.h"

void InstallGroupToGroupSources() {
  ModelScreenHooks.CreateAudioSource = [](uint8_t StereoMode) { return new tAudioSource(StereoMode); };
  ModelScreenHooks.LoadAudioSource = [](tKXStream& Stream) {
    auto source = std::make_unique<tAudioSource>(0);
    source->Load(Stream);
    return source.release();
  };
  ModelScreenHooks.StoreAudioSource = [](tAudioSource* Source, tKXStream& Stream) { Source->Store(Stream); };
  ModelScreenHooks.FreeAudioSource = [](tAudioSource* Source) { delete Source; };
  ModelScreenHooks.BussToBussNodeGain = [](tAudioSource* Matrix, int SourceIndex, int DestMode, int DestLeg,
                                           float& Gain) {
    // A matrix read from a file may hold fewer legs than its group has
    // signals: those legs keep the default feed gain.
    const tFeedMatrix* leg = Matrix ? Matrix->GetFeedMatrix(SourceIndex) : nullptr;
    if (!leg || DestMode < 1 || DestMode > 8 || DestLeg < 0 || DestLeg >= DestMode) return false;
    Gain = leg->GetNodeGain(DestMode, DestLeg);
    return true;
  };
}
