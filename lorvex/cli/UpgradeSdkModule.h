#pragma once
// The upgrade's SDK from lorvex-cli-qxnet.so beside lorvex-cli, loaded at the first upgrade.

#include <memory>
#include <string>

#include "lorvex/upgrade/UpgradeSdk.h"

constexpr const char* kQxNetModuleFile = "lorvex-cli-qxnet.so";
// extern "C" const upgrade::QxNetCalls* lorvex_qxnet_calls(), exported by the module.
constexpr const char* kQxNetCallsSymbol = "lorvex_qxnet_calls";

namespace cli {

// Null with `error` set when the module cannot be loaded.
std::shared_ptr<upgrade::IUpgradeSdk> LoadUpgradeSdk(std::string& error);

}  // namespace cli
