#include "screens/monitoring/MonitorSourcesRoutes.h"

#include "core/model/ModelHooks.h"
#include "core/modules/ControlRoomModule.h"
#include "core/modules/MonitorMatrix.h"

void InstallMonitorSourcesRoutes() {
  // Without a control room nothing of the matrix is free to solo into.
  ModelScreenHooks.MonitorMatrixUnusedInputs = [] {
    return ControlRoomModule && ControlRoomModule->MonitorMatrix ? ControlRoomModule->MonitorMatrix->UnusedInputs() : 0;
  };
}
