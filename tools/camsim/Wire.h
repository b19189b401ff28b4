#pragma once
// The datagrams a device takes on its port and the search reply it sends back, read and
// written from the wire formats alone.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tools/camsim/DeviceState.h"

namespace camsim {

constexpr uint16_t kDevicePort = 8002;
constexpr uint16_t kDefaultReplyPort = 2010;
constexpr uint32_t kSearchGroup = 0xE6E6E6E6u;  // 230.230.230.230

enum class RequestKind { kSearch, kCommand, kIpSet, kUnknown };

struct SearchProbe {
    bool broadcast_form = false;  // "nLOCALIP=" rather than "LOCALIP="
    std::string local_ip;         // as written in the probe
    std::string local_port;
    std::string local_mac;
};

struct CommandRequest {
    std::string id;
    std::string command;
};

struct IpSetRequest {
    std::string id;
    std::string ip;
    std::string mask;
    std::string gateway;
};

struct Request {
    RequestKind kind = RequestKind::kUnknown;
    SearchProbe search;
    CommandRequest command;
    IpSetRequest ipset;
    std::string error;  // kind is known but its fields are not usable
};

Request ParseRequest(std::string_view payload);
std::string_view KindName(RequestKind kind);

// Key-colon-value fields, each ended by CR LF, under a first line.
std::string BuildSearchReply(const DeviceState& state);

}  // namespace camsim
