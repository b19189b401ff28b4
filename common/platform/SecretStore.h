#pragma once
// The desktop's secret store (the Secret Service over D-Bus on Linux desktops), for the one
// secret the program keeps: the device login password. Secrets never go to a file of ours.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // Whether a store answers. Asked once; the answer holds for the object's life.
    virtual bool Available() = 0;
    // The secret saved under `name`; nullopt when there is none or no store answers.
    virtual std::optional<std::string> Lookup(std::string_view name) = 0;
    // Saves (or replaces) the secret under `name`, with `label` shown in the desktop's
    // password manager. False when no store answers or it refuses.
    virtual bool Save(std::string_view name, std::string_view label, std::string_view secret) = 0;
};

struct SecretStoreTimeouts {
    // How long to wait for a store to answer at all; without a session bus nothing waits.
    uint32_t probe_ms = 1500;
    // How long one lookup or save may take once the store has answered (it may ask the
    // user to unlock a keyring).
    uint32_t operation_ms = 5000;
};

// The desktop's store for this application's secrets.
std::unique_ptr<SecretStore> MakeDesktopSecretStore(SecretStoreTimeouts timeouts = {});

}  // namespace platform
