/*
 * Translates between datagram text and the request and state structures. ParseRequest picks the
 * request kind by its header, splits the rest into fields and copies the values it needs out of
 * the payload. BuildSearchReply writes the other direction in a different syntax: requests use
 * "KEY=VALUE#" items, replies use "Key:Value" lines ending in CR LF.
 */
#include "tools/camsim/Wire.h"

#include <vector>

namespace camsim {

namespace {

constexpr std::string_view kSearchHeader = "SEARCH * KVT/1.0";
constexpr std::string_view kCommandHeader = "RZMMETHOD * KVT/1.0";
constexpr std::string_view kIpSetHeader = "IPSET * KVT/1.0";

struct Field {
    std::string_view key;
    std::string_view value;
};

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// "KEY=VALUE#" items after a header. A last item without '#' runs to the end.
std::vector<Field> SplitFields(std::string_view text) {
    // The fields are views into the text, so they are valid only as long as the payload is.
    // Whitespace is skipped only before the first item.
    std::vector<Field> fields;
    size_t pos = 0;
    while (pos < text.size() && IsSpace(text[pos])) ++pos;
    while (pos < text.size()) {
        size_t end = text.find('#', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view item = text.substr(pos, end - pos);
        // Splits at the first '=', so "RzmCmd=a=b" gives the value "a=b". An item without '=' is
        // dropped, which also covers the empty one in "##".
        const size_t eq = item.find('=');
        if (eq != std::string_view::npos)
            fields.push_back({item.substr(0, eq), item.substr(eq + 1)});
        // After a last item without '#' this is one past the size, which ends the loop.
        pos = end + 1;
    }
    return fields;
}

// The first of several equal keys wins, and case matters. The pointer leads into the vector, so
// the vector has to outlive it; null means the key is absent, unlike an empty value.
const std::string_view* FindField(const std::vector<Field>& fields, std::string_view key) {
    for (const auto& field : fields) {
        if (field.key == key) return &field.value;
    }
    return nullptr;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

// The kind is set before the fields are checked, so a request with a missing field still carries
// its kind along with the error. A search has no required fields and reports no error.
Request ParseRequest(std::string_view payload) {
    Request request;
    // Text ends at the first NUL, as a C string would.
    if (const size_t nul = payload.find('\0'); nul != std::string_view::npos)
        payload = payload.substr(0, nul);

    if (StartsWith(payload, kSearchHeader)) {
        request.kind = RequestKind::kSearch;
        const auto fields = SplitFields(payload.substr(kSearchHeader.size()));
        const std::string_view* ip = FindField(fields, "nLOCALIP");
        // Records which key the probe used, so it has to be set before the fallback to LOCALIP
        // changes the pointer. When both keys are present, nLOCALIP wins.
        request.search.broadcast_form = ip != nullptr;
        if (ip == nullptr) ip = FindField(fields, "LOCALIP");
        if (ip != nullptr) request.search.local_ip = std::string(*ip);
        if (const auto* port = FindField(fields, "LOCALPORT"))
            request.search.local_port = std::string(*port);
        if (const auto* mac = FindField(fields, "LOCALMAC"))
            request.search.local_mac = std::string(*mac);
        return request;
    }
    if (StartsWith(payload, kCommandHeader)) {
        request.kind = RequestKind::kCommand;
        const auto fields = SplitFields(payload.substr(kCommandHeader.size()));
        const auto* id = FindField(fields, "ID");
        const auto* command = FindField(fields, "RzmCmd");
        if (id == nullptr || command == nullptr) {
            request.error = id == nullptr ? "no ID field" : "no RzmCmd field";
            return request;
        }
        request.command = {std::string(*id), std::string(*command)};
        return request;
    }
    if (StartsWith(payload, kIpSetHeader)) {
        request.kind = RequestKind::kIpSet;
        const auto fields = SplitFields(payload.substr(kIpSetHeader.size()));
        const std::string_view keys[] = {"ID", "IP", "SubMask", "GateWay"};
        std::string* targets[] = {&request.ipset.id, &request.ipset.ip, &request.ipset.mask,
                                  &request.ipset.gateway};
        // Keys and targets are matched by position and have to stay in the same order. The error
        // names the first missing key, and targets before it are already filled by then, so the
        // error has to be checked before the values are used.
        for (size_t i = 0; i < 4; ++i) {
            const auto* value = FindField(fields, keys[i]);
            if (value == nullptr) {
                request.error = "no " + std::string(keys[i]) + " field";
                return request;
            }
            *targets[i] = std::string(*value);
        }
        return request;
    }
    // No header matched, so the request goes back just as it was constructed.
    return request;
}

std::string_view KindName(RequestKind kind) {
    switch (kind) {
        case RequestKind::kSearch:
            return "search";
        case RequestKind::kCommand:
            return "command";
        case RequestKind::kIpSet:
            return "ipset";
        case RequestKind::kUnknown:
            return "unknown";
    }
    return "unknown";
}

// Empty values still get their line, so the reply has the same keys in the same order for every
// device. An RTSP port of 554 gives "Device-RtspPort:554", with no space after the colon.
std::string BuildSearchReply(const DeviceState& state) {
    std::string reply;
    reply.reserve(512);
    auto add = [&reply](std::string_view key, std::string_view value) {
        reply.append(key).append(":").append(value).append("\r\n");
    };
    reply.append("SEARCH * KVT/1.0 200 OK\r\n");
    add("Device-ID", state.id);
    add("Device-Name", state.name);
    add("Device-IP", state.ip);
    add("Device-Mask", state.mask);
    add("Device-GateWay", state.gateway);
    add("Device-MAC", state.mac);
    add("Device-Channels", state.channels);
    add("Device-Mode", state.mode);
    add("Device-RtspPort", std::to_string(state.rtsp_port));
    add("Device-WebPort", std::to_string(state.web_port));
    add("Device-VerKernel", state.ver_kernel);
    add("Device-VerServer", state.ver_server);
    add("Device-VerWeb", state.ver_web);
    add("Device-NetType", state.net_type);
    add("Device-WIFI-IP", state.wifi_ip);
    add("Device-Config", state.config);
    add("Device-Update", state.update);
    add("Device-Solution", state.solution);
    return reply;
}

}  // namespace camsim
