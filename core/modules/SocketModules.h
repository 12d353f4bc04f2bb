// The least of the socket modules that the channel path needs: the engine
// address of the internal and local-rack sockets, an output socket that
// takes a channel as its source (and joins that channel's OutputSockets),
// and the input socket's signal that input routes read. The rack table and
// the sockets of the stage racks grow on top of this.
//
// GUI thread only, inside controller processing.
#pragma once

#include <vector>

#include "core/modules/InputModules.h"

class tInputSocketModule : public tModule {
public:
  using tModule::tModule;
  // A module that takes its signal from the socket joins (InUse) or leaves
  // its users; the socket's values are mirrored to a new user, and "input
  // tally" toggles either way. The answer is whether the use was taken.
  virtual bool SetSocketUse(tModule* ByModule, bool InUse, bool FromSnapshot);
  // Every own controller that the socket has goes to the user's controller
  // of the same band and parameter, on each band whose route names this
  // socket.
  void TallyToModule(tModule* aModule, const tController* aController, bool FromSnapshot);
  // The channel of the first user (none without users) and the user count.
  tChannel* GetFirstUser(int& Count) const;
  uint16_t SocketNumber() const { return uint16_t(ID.ChannelType << 8 | ID.Channel); }

  int32_t UserCount = 0;
  // The users in the order they joined; not owned.
  std::vector<tModule*> TallyModules;

  // The internal sources (group 27), the local rack (group 28) and the
  // racks by their engine port.
  void GetEngineHeader(const tControlID& anID, int nSignal, tEngineHeader& Header) const override;
  // The socket's own address of parameter 0, as parameter 206 of module 9.
  void ResultSignalID(tEngineHeader& Header) const override;
};

class tOutputSocketModule : public tGenericInputModule {
public:
  using tGenericInputModule::tGenericInputModule;
  // Internal outputs (group 77), the local rack (group 78) and the racks
  // by their engine port.
  void GetEngineHeader(const tControlID& anID, int nSignal, tEngineHeader& Header) const override;
  void ResultSignalID(tEngineHeader& Header) const override;
  // A source that exists (or none) is taken and sent; a channel output
  // source gets this socket in its OutputSockets. A missing source puts
  // the route back to 0 and answers false.
  bool ConnectInput(int32_t aRoute, bool Alt) override;
  void DisconnectInput(int32_t aRoute, bool Alt) override;
  // No source: the socket's level goes to 0 inside the engine's brackets.
  void SendInputRoute(int32_t aRoute, bool Alt) override;
  // An inactive socket carries no source (a speaker set that is not the
  // current one): switching off unroutes it, switching on resends its
  // source route.
  void SwitchActive(bool IsActive);

  bool Active = true;
};

// The input socket module of a socket channel; none for other channels.
tInputSocketModule* InputSocketOf(tChannel* Socket);
