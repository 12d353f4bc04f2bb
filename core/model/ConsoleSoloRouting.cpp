// A solo buss that changes its width while inputs take it as their source:
// those routes go first, as a recall would leave them pointing at legs that
// change. GUI thread only.
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/EngineAddressing.h"
#include "core/model/ModelHooks.h"
#include "core/model/ModuleTypes.h"

namespace {
constexpr uint8_t kGateBand = 1, kKeyRoute = 22;
}  // namespace

bool tConsole::UnrouteInputsUsingSolo(uint16_t aChannelID) {
  bool removed = false;
  auto clearIfUsing = [&](tModule* m, uint8_t Band, uint8_t Parameter) {
    tController* c = m ? m->FindController(Band, Parameter) : nullptr;
    if (!c) return;
    const int32_t route = FloatBits(c->OutputValue);
    if (route <= 0 || uint16_t(uint32_t(route) >> 16) != aChannelID) return;
    c->SetFromSurfaceNow(false, 0);
    removed = true;
  };
  ForEachChannel([&](tChannel* ch) {
    const uint8_t t = ChannelTypeOf(ch->ID());
    if (ch->Count() == 0 || !((t >= cgInputs1 && t <= cgBussLegs) || t == cgMatrixInputs || t == cgMatrixOutputs)) return;
    clearIfUsing(ch->Module(0), 0, 0);
    clearIfUsing(ch->Module(0), 1, 0);
    clearIfUsing(ch->FindModule(mtDynamics, kGateBand), kGateBand, kKeyRoute);
    clearIfUsing(ch->FindModule(mtInsert, 0), 0, 0);
    clearIfUsing(ch->FindModule(mtInsert, 1), 1, 0);
  });
  if (removed) return true;
  // Nothing took it as an input: the monitoring may still hold it.
  return ModelScreenHooks.ClearSourceRoutes && ModelScreenHooks.ClearSourceRoutes(aChannelID);
}
