/*
 * Reduces the system's interface list to the entries with a usable address and mask, and passes on
 * the adapter's MAC text.
 */
#include "lorvex/discovery/LocalInterfaces.h"

#include "common/debuglog/DebugLog.h"
#include "common/platform/Ipv4.h"

namespace discovery {

bool InitLocalIP(LocalIpList& list, const InterfaceQuery& query) {
    // Cleared before the query, so a failed call leaves no entries from an earlier one.
    list.clear();
    int error = 0;
    const auto interfaces = query(&error);
    if (error != 0) {
        LORVEX_LOG(kLogInfo, "GetAdaptersInfo failed with error: %d\n", error);
        return false;
    }
    for (const auto& entry : interfaces) {
        if (list.size() >= kMaxLocalIps) break;
        const auto address = platform::ParseIpv4(entry.address);
        const auto mask = platform::ParseIpv4(entry.mask);
        // The parsed values only decide whether an entry counts; the original strings are stored.
        if (!address || !mask || *address == 0 || *mask == 0) continue;
        list.push_back(LocalIp{entry.address, entry.mask});
    }
    return !list.empty();
}

std::string GetLocalMac() {
    return platform::ReadAdapterMacText();
}

}  // namespace discovery
