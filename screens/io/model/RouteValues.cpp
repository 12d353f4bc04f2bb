/*
 * Decides from a control ID whether a controller holds a route and how that route may be edited,
 * and finds the controllers that go with it. The module type chooses the case, and the parameter
 * must then be one that carries a route in that module.
 */
#include "screens/io/model/RouteValues.h"

#include "core/model/ControlID.h"
#include "core/model/Controller.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"

namespace {

// Input channels (types 1 to 4) have a main and an alternate input and
// direct outputs instead of output routes.
bool IsInputChannelType(int ChannelType) { return ChannelType >= 1 && ChannelType <= 4; }

// Only the parameter of the copied ID is replaced, so module and band stay those of the route. A
// null controller gives null.
tController* SiblingControl(const tController* RouteController, uint8_t Parameter) {
  if (!RouteController) return nullptr;
  tControlID id = RouteController->ID;
  id.Parameter = Parameter;
  return FindChannelControl(RouteController->Channel(), id);
}

}  // namespace

// Kind is reset and IsOutput set before the checks, so its contents count only when the result is
// true.
bool FindRouteKind(const tControlID& ID, int ChannelType, tRouteKind& Kind) {
  Kind = tRouteKind();
  Kind.IsOutput = ID.Parameter == route::OutputRoute;
  switch (ID.Module) {
    case mtInput:
    case mtTalkbackTrim:
      if (ID.Parameter != route::InputRoute) return false;
      // Only input channel types have two inputs: band 1 is the alternate, any other band the main
      // one.
      if (!IsInputChannelType(ChannelType))
        Kind.TitleSuffix = " Input Route";
      else
        Kind.TitleSuffix = ID.Band == 1 ? " Alt Input Route" : " Main Input Route";
      return true;
    case mtDynamics:
      // The link parameter is accepted as a route here, beside the key route; both name a single
      // signal.
      if (ID.Parameter == 20)
        Kind.TitleSuffix = " Dynamics Link";
      else if (ID.Parameter == route::KeyRoute)
        Kind.TitleSuffix = " Gate Key Route";
      else
        return false;
      Kind.SingleSignal = true;
      return true;
    case mtVorneGate:
      if (ID.Parameter != route::KeyRoute) return false;
      Kind.TitleSuffix = " Gate Key Route";
      Kind.SingleSignal = true;
      return true;
    case mtInsert:
      if (ID.Parameter == route::InputRoute)
        Kind.TitleSuffix = " Insert Return Route";
      else if (ID.Parameter == route::OutputRoute)
        Kind.TitleSuffix = " Insert Send Route";
      else
        return false;
      return true;
    case mtBussTrim:
      if (ID.Parameter != route::InputRoute) return false;
      Kind.TitleSuffix = " Merge Input Route";
      return true;
    case mtOutputRouting:
      if (ID.Parameter != route::OutputRoute) return false;
      Kind.TitleSuffix = IsInputChannelType(ChannelType) ? " Direct Output Routes" : " Output Routes";
      // The only case that allows several routes; an insert send is also on the output side but
      // holds one.
      Kind.AllowMultiple = true;
      return true;
    case mtFennikRack:
      if (ID.Parameter != route::KeyRoute) return false;
      Kind.TitleSuffix = " Side-Chain Route";
      Kind.SingleSignal = true;
      return true;
    default:
      return false;
  }
}

bool IsRouteController(const tControlID& ID) {
  tRouteKind kind;
  // Uses the channel type in the ID itself; it affects only the title, not whether the ID is a
  // route.
  return FindRouteKind(ID, ID.ChannelType, kind);
}

tController* StemOrderControl(const tController* RouteController) {
  return SiblingControl(RouteController, route::StemOrderParameter);
}

tController* MonoToStereoControl(const tController* RouteController) {
  return SiblingControl(RouteController, route::MonoToStereoParameter);
}
