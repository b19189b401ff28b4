// lorvex-cli-qxnet.so: the device networking library as lorvex-cli loads it for an upgrade,
// so that the commands that never log in do not load it and the libraries under it.

#include "lorvex/upgrade/UpgradeSdk.h"

// Found by its name, kQxNetCallsSymbol.
extern "C" __attribute__((visibility("default"))) const upgrade::QxNetCalls* lorvex_qxnet_calls() {
    return &upgrade::LinkedQxNet();
}
