// The least of the socket modules that the channel path needs: the engine
// address of the internal and local-rack sockets, an output socket that
// takes a channel as its source (and joins that channel's OutputSockets),
// and the input socket's signal that input routes read. The rack table and
// the sockets of the stage racks grow on top of this.
//
// GUI thread only, inside controller processing.
#pragma once

#include "core/modules/InputModules.h"

class tInputSocketModule : public tModule {
public:
  using tModule::tModule;
  // Internal sources (group 27) and the local rack (group 28); other
  // racks give an all-zero address until the rack table places them.
  void GetEngineHeader(const tControlID& anID, int nSignal, tEngineHeader& Header) const override;
  // The socket's own address of parameter 0, as parameter 206 of module 9.
  void ResultSignalID(tEngineHeader& Header) const override;
};

class tOutputSocketModule : public tGenericInputModule {
public:
  using tGenericInputModule::tGenericInputModule;
  // Internal outputs (group 77) and the local rack (group 78).
  void GetEngineHeader(const tControlID& anID, int nSignal, tEngineHeader& Header) const override;
  void ResultSignalID(tEngineHeader& Header) const override;
  // A source that exists (or none) is taken and sent; a channel output
  // source gets this socket in its OutputSockets. A missing source puts
  // the route back to 0 and answers false.
  bool ConnectInput(int32_t aRoute, bool Alt) override;
  void DisconnectInput(int32_t aRoute, bool Alt) override;
  // No source: the socket's level goes to 0 inside the engine's brackets.
  void SendInputRoute(int32_t aRoute, bool Alt) override;
};
