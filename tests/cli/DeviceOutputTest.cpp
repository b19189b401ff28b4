#include <gtest/gtest.h>

#include "lorvex/cli/DeviceOutput.h"

namespace cli {
namespace {

std::vector<discovery::DeviceInfo> Fleet() {
    discovery::DeviceInfo a;
    a.ID = "CAM0001";
    a.IP = "192.168.1.9";
    a.Address = a.IP;
    a.Name = "北门";
    a.VerKernel = "3.4.35";
    a.VerServer = "V2.1.0";
    a.VerWeb = "1.0";
    a.RtspPort = "554";
    a.WebPort = "80";
    a.Solution = "grain";
    a.NetType = "0";
    discovery::DeviceInfo b;
    b.ID = "W2";
    b.IP = "10.0.0.3";
    b.WifiIP = "10.0.0.3";
    b.Address = b.IP;
    b.Name = "bad\xFF";
    b.NetType = "2";
    return {a, b};
}

TEST(DeviceOutput, TableIsAlignedForWideCharacters) {
    EXPECT_EQ(
        FormatDeviceTable(Fleet()),
        "IP           ID       Name  Kernel  Platform  WebVer  RTSP  WEB  WiFi IP   Solution  "
        "NetType\n"
        "192.168.1.9  CAM0001  北门  3.4.35  V2.1.0    1.0     554   80             grain     0\n"
        "10.0.0.3     W2       bad\xFF                                       10.0.0.3            "
        "2\n");
    EXPECT_EQ(FormatDeviceTable({}),
              "IP  ID  Name  Kernel  Platform  WebVer  RTSP  WEB  WiFi IP  Solution  NetType\n");
}

TEST(DeviceOutput, JsonUsesFieldNamesAndSurvivesBadUtf8) {
    const std::string json = FormatDeviceJson(Fleet());
    EXPECT_NE(json.find("\"ID\": \"CAM0001\""), std::string::npos);
    EXPECT_NE(json.find("\"WifiIP\": \"10.0.0.3\""), std::string::npos);
    EXPECT_NE(json.find("\"Name\": \"bad\xEF\xBF\xBD\""), std::string::npos);
    EXPECT_EQ(FormatDeviceJson({}), "[]\n");
}

}  // namespace
}  // namespace cli
