#pragma once
// One discovered device: what its search reply says and what the configuration read-out
// learns about it. Texts are bytes as received (UTF-8 for names).

#include <array>
#include <cstdint>
#include <string>

namespace discovery {

struct StreamProfile {
    int Profile = 3;
    int Level = 5;  // a level code (index), see the command catalogue
    int IdrEnable = 2;
    friend bool operator==(const StreamProfile&, const StreamProfile&) = default;
};

constexpr int kStreamSizeCodes = 6;  // encoder size codes 0 … 5

struct DeviceInfo {
    int ConfigDone = 0;
    int PtzWiper = 0;
    int IrCut = 0;
    int IrLight = 0;
    int AlarmHost = 0;
    int Gps = 0;
    int IrColor = 0;
    int EthDhcp = 0;
    int IpAdaptive = 0;
    int Ptz = 0;
    int AudioIn = 0;
    int LampFrequency = 1;
    std::string LcdTypeName;
    int LcdLogo = 0;
    int SensorType = 0;
    std::string SensorName;
    std::string MaxHeight;
    std::string Cpu;
    std::string Flash;
    std::string DevType;
    int LensIrCut = 0;
    int MissedPolls = 0;
    std::string ID;
    std::string Channels;
    std::string Name;
    std::string Mode;
    std::string RtspPort;
    std::string WebPort;
    std::string VerKernel;
    std::string VerServer;
    std::string VerWeb;
    std::string NetType;
    std::string IP;
    std::string WifiIP;
    std::string Address;
    std::string Config;
    std::string Update;
    std::string Solution;
    std::array<StreamProfile, kStreamSizeCodes> Streams{};
    std::string P2pId;
    int MainVencSize = -1;
    int SubVencSize = -1;
    int NxpType = 0;
    int P2pQueried = 0;
    // What the last P2P read gave: -1 no ID came back, else 1 online or 0 offline.
    int P2pStatus = -1;
    int Upgrading = 0;
    int Rescue = 0;
    uint32_t LastSeen = 0;

    bool IsNxp() const { return Solution == "nxp"; }
    bool IsGrain() const { return Solution == "grain"; }
    bool IsIngenic() const { return Solution == "ingenic"; }
    bool IsAnyka() const { return Solution == "anyka"; }
    bool IsMstar() const { return Solution == "mstar"; }
    bool IsVatics() const { return Solution == "vatics"; }
    // The SoC families whose upgrades end with "Device-Update" 0 ("vatics" is not one).
    bool IsSocFamily() const {
        return IsNxp() || IsGrain() || IsIngenic() || IsAnyka() || IsMstar();
    }
};

// The discovery copy: copies exactly the discovery fields from `from` into `to`; every
// other field of `to` keeps its value.
void CopyDiscoveryFields(const DeviceInfo& from, DeviceInfo& to);
// The same copy, taking the texts of a record that is not needed afterwards.
void MoveDiscoveryFields(DeviceInfo&& from, DeviceInfo& to);

// The C library's decimal conversion of the leading part of a text (0 when it does not
// start with a number), without its undefined behaviour on overflow.
int TextToInt(const std::string& text);

}  // namespace discovery
