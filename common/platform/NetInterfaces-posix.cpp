/*
 * Asks the system for its network interfaces and turns the answers into text. Both list queries
 * walk the getifaddrs list, copy what they need into a multimap keyed by interface index, and free
 * the list before they return. IsLocalAddress() instead tries a bind on a short-lived UDP socket.
 * The functions share no state, so each call sees the interfaces as they are at that moment.
 */
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netpacket/packet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>

#include "common/platform/NetInterfaces.h"

namespace platform {

namespace {

std::string SockaddrText(const sockaddr* sa) {
    if (sa == nullptr || sa->sa_family != AF_INET) return "0.0.0.0";
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, text, sizeof text);
    return text;
}

}  // namespace

std::vector<InterfaceAddress> ListIPv4Interfaces(int* error) {
    std::vector<InterfaceAddress> result;
    if (error) *error = 0;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        if (error) *error = errno;
        return result;
    }
    // getifaddrs lists addresses grouped by family; order them by interface index (the
    // system's adapter order), keeping each interface's addresses in listed order.
    std::multimap<unsigned, InterfaceAddress> ordered;
    for (ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
        // An interface without an address has a null ifa_addr, which must be tested before the
        // family is read.
        if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET) continue;
        if ((it->ifa_flags & IFF_LOOPBACK) != 0 || (it->ifa_flags & IFF_UP) == 0) continue;
        const unsigned index = if_nametoindex(it->ifa_name);
        ordered.emplace(index, InterfaceAddress{it->ifa_name, SockaddrText(it->ifa_addr),
                                                SockaddrText(it->ifa_netmask)});
    }
    freeifaddrs(list);
    for (auto& [index, entry] : ordered) result.push_back(std::move(entry));
    return result;
}

int InterfaceIndex(const std::string& name) {
    return static_cast<int>(if_nametoindex(name.c_str()));
}

bool IsLocalAddress(uint32_t address) {
    // Binding succeeds exactly for the host's own addresses.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) return false;
    // The port stays 0, so the system picks a free one and a port in use cannot make the bind
    // fail.
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(address);
    const bool local = ::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0;
    ::close(fd);
    return local;
}

std::string ReadAdapterMacText() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return {};
    std::multimap<unsigned, std::string> found;
    for (ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
        if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_PACKET) continue;
        // Unlike ListIPv4Interfaces(), this does not ask for IFF_UP, so an adapter that is down
        // still counts.
        if ((it->ifa_flags & IFF_LOOPBACK) != 0) continue;
        const auto* ll = reinterpret_cast<const sockaddr_ll*>(it->ifa_addr);
        if (ll->sll_halen != 6) continue;
        const unsigned char* a = ll->sll_addr;
        if ((a[0] | a[1] | a[2] | a[3] | a[4] | a[5]) == 0) continue;
        char text[32] = {};
        std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", a[0], a[1], a[2], a[3],
                      a[4], a[5]);
        found.emplace(static_cast<unsigned>(ll->sll_ifindex), text);
    }
    freeifaddrs(list);
    // The map is sorted by index, so the first entry is the adapter with the lowest one, whatever
    // order the list had.
    return found.empty() ? std::string() : found.begin()->second;
}

}  // namespace platform
