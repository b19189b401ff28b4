#pragma once
// Checks of what a person typed before anything goes to a device, shared by the window's
// dialogs and panel and by lorvex-cli. Each check gives 0 when the input may be used, else
// the message that names the field (the texts are in the message table).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace operations {

constexpr uint32_t kMsgRtspPortInvalid = 13001;
constexpr uint32_t kMsgWebPortInvalid = 13002;
constexpr uint32_t kMsgAddressInvalid = 13003;
constexpr uint32_t kMsgMaskInvalid = 13004;
constexpr uint32_t kMsgGatewayInvalid = 13005;
constexpr uint32_t kMsgServerInvalid = 13006;
constexpr uint32_t kMsgOsdNameOption = 13007;

// A port as typed: digits only (blanks around them allowed), 1 … 65535.
std::optional<int> ParsePort(std::string_view text);
// The RTSP port before the web port: the first one refused names its field.
uint32_t CheckPorts(std::string_view rtsp, std::string_view web);

// The four fields of an address control: each 1 … 3 digits worth 0 … 255. A blank field,
// a letter or a value above 255 gives nothing: it is never read as 0 or as 255.
using IpFields = std::array<std::string, 4>;
std::optional<uint32_t> ParseIpFields(const IpFields& fields);
IpFields IpFieldsOf(uint32_t address);
// A dotted address as typed in one edit: four such fields, nothing else.
std::optional<uint32_t> ParseDottedIpv4(std::string_view text);

}  // namespace operations
