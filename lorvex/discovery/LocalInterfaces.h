#pragma once
// The PC's IPv4 interfaces as the search and every command query use them: built once at
// start-up, read-only afterwards (readers need no lock).

#include <functional>
#include <string>
#include <vector>

#include "common/platform/NetInterfaces.h"

namespace discovery {

struct LocalIp {
    std::string address;  // dotted decimal, as the system reports it
    std::string mask;
};
using LocalIpList = std::vector<LocalIp>;

constexpr size_t kMaxLocalIps = 12;

using InterfaceQuery = std::function<std::vector<platform::InterfaceAddress>(int* error)>;

// Fills `list` with at most 12 address/mask pairs in system order, skipping entries whose
// address or mask is 0.0.0.0 or unreadable. True when the list is not empty.
bool InitLocalIP(LocalIpList& list, const InterfaceQuery& query = platform::ListIPv4Interfaces);

// The MAC text the probes carry ("%02X-…", empty when it cannot be read).
std::string GetLocalMac();

}  // namespace discovery
