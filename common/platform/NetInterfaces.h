#pragma once
// The machine's IPv4 interfaces and a hardware address, as the system reports them.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct InterfaceAddress {
    std::string interface_name;
    std::string address;  // dotted decimal
    std::string mask;     // dotted decimal
};

// Every IPv4 address of every interface that is up and not a loopback, interfaces in the
// system's order and each interface's addresses in the order listed. Unfiltered otherwise
// (addresses of 0.0.0.0 included, no limit): the caller applies its own rules.
// `error` receives the system's error code when the query fails (the list is then empty).
std::vector<InterfaceAddress> ListIPv4Interfaces(int* error = nullptr);

// The system's index of a named interface; 0 when there is none.
int InterfaceIndex(const std::string& name);

// Whether an IPv4 address is one of this host's, so a datagram may leave with it as source.
bool IsLocalAddress(uint32_t address);

// "%02X-%02X-%02X-%02X-%02X-%02X" of the first interface with a six-byte hardware address
// that is not all zero; empty when none can be read.
std::string ReadAdapterMacText();

}  // namespace platform
