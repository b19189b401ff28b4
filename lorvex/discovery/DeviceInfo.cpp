/*
 * Transfers one fixed set of DeviceInfo fields member by member, and turns leading decimal text
 * into an int. The two transfer functions list the same fields and must be kept alike:
 * CDeviceTable refreshes existing rows with the copy but may fill a new row with either. Fields
 * outside the list, such as ConfigDone and Streams, stay as they are in the target.
 */
#include "lorvex/discovery/DeviceInfo.h"

#include <cctype>
#include <climits>
#include <utility>

namespace discovery {

void CopyDiscoveryFields(const DeviceInfo& from, DeviceInfo& to) {
    to.Address = from.Address;
    to.ID = from.ID;
    to.Channels = from.Channels;
    to.Name = from.Name;
    to.Mode = from.Mode;
    to.RtspPort = from.RtspPort;
    to.WebPort = from.WebPort;
    to.VerKernel = from.VerKernel;
    to.VerServer = from.VerServer;
    to.VerWeb = from.VerWeb;
    to.NetType = from.NetType;
    to.Solution = from.Solution;
    to.IP = from.IP;
    to.WifiIP = from.WifiIP;
    to.LastSeen = from.LastSeen;
    to.Config = from.Config;
    to.Update = from.Update;
    to.Upgrading = from.Upgrading;
    to.MainVencSize = from.MainVencSize;
    to.SubVencSize = from.SubVencSize;
    to.NxpType = from.NxpType;
    to.P2pQueried = from.P2pQueried;
    to.MissedPolls = from.MissedPolls;
    to.Rescue = from.Rescue;
}

// Leaves the texts of `from` valid but unspecified, so a caller that still needs its ID or IP has
// to copy them beforehand.
void MoveDiscoveryFields(DeviceInfo&& from, DeviceInfo& to) {
    to.Address = std::move(from.Address);
    to.ID = std::move(from.ID);
    to.Channels = std::move(from.Channels);
    to.Name = std::move(from.Name);
    to.Mode = std::move(from.Mode);
    to.RtspPort = std::move(from.RtspPort);
    to.WebPort = std::move(from.WebPort);
    to.VerKernel = std::move(from.VerKernel);
    to.VerServer = std::move(from.VerServer);
    to.VerWeb = std::move(from.VerWeb);
    to.NetType = std::move(from.NetType);
    to.Solution = std::move(from.Solution);
    to.IP = std::move(from.IP);
    to.WifiIP = std::move(from.WifiIP);
    to.LastSeen = from.LastSeen;
    to.Config = std::move(from.Config);
    to.Update = std::move(from.Update);
    to.Upgrading = from.Upgrading;
    to.MainVencSize = from.MainVencSize;
    to.SubVencSize = from.SubVencSize;
    to.NxpType = from.NxpType;
    to.P2pQueried = from.P2pQueried;
    to.MissedPolls = from.MissedPolls;
    to.Rescue = from.Rescue;
}

int TextToInt(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Capping after each digit keeps the product far inside long long however long the text
        // is. The cap is one above INT_MAX so that "-2147483648" still yields INT_MIN, while
        // "99999999999" ends as INT_MAX.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

}  // namespace discovery
