#include "lorvex/cli/UpgradeSdkModule.h"

#include "common/platform/Paths.h"
#include "common/platform/SharedModule.h"

namespace cli {

namespace {

struct LoadedSdk {
    explicit LoadedSdk(const std::string& path) : module(path) {}
    platform::SharedModule module;
    std::unique_ptr<upgrade::CQxNetUpgradeSdk> sdk;
};

}  // namespace

std::shared_ptr<upgrade::IUpgradeSdk> LoadUpgradeSdk(std::string& error) {
    const std::string path = (platform::ExecutableDir() / kQxNetModuleFile).string();
    auto loaded = std::make_shared<LoadedSdk>(path);
    using CallsFn = const upgrade::QxNetCalls* (*)();
    const auto calls = reinterpret_cast<CallsFn>(loaded->module.Symbol(kQxNetCallsSymbol));
    if (calls == nullptr || calls() == nullptr) {
        error = loaded->module.Error();
        return nullptr;
    }
    loaded->sdk = std::make_unique<upgrade::CQxNetUpgradeSdk>(*calls());
    return {loaded, loaded->sdk.get()};
}

}  // namespace cli
