/*
 * Runs InitLocalIP on canned interface lists, so that no result depends on the adapters of the
 * machine. The query built by Fixed takes the place of the system's, and the tests read the
 * outcome from the return value, the list and the captured log.
 */
#include <gtest/gtest.h>

#include "lorvex/discovery/LocalInterfaces.h"
#include "tests/support/LogCapture.h"

namespace discovery {
namespace {

// A non-zero error hides the list, so a failing query hands over the code and no entries.
InterfaceQuery Fixed(std::vector<platform::InterfaceAddress> list, int error = 0) {
    return [list, error](int* e) {
        *e = error;
        return error != 0 ? std::vector<platform::InterfaceAddress>{} : list;
    };
}

TEST(InitLocalIP, KeepsSystemOrderSkipsUnsetAddressesAndStopsAtTwelve) {
    std::vector<platform::InterfaceAddress> system = {
        {"eth0", "0.0.0.0", "0.0.0.0"},  // adapter without an address yet
        {"eth0", "192.168.1.5", "255.255.255.0"},
        {"eth0", "192.168.2.5", "255.255.0.0"},  // second address of one adapter
    };
    for (int i = 0; i < 14; ++i)
        system.push_back({"eth1", "10.0.0." + std::to_string(i + 1), "255.0.0.0"});
    LocalIpList list;
    ASSERT_TRUE(InitLocalIP(list, Fixed(system)));
    ASSERT_EQ(list.size(), 12u);
    EXPECT_EQ(list[0].address, "192.168.1.5");
    EXPECT_EQ(list[1].address, "192.168.2.5");
    EXPECT_EQ(list[1].mask, "255.255.0.0");
    EXPECT_EQ(list[11].address, "10.0.0.10");
}

TEST(InitLocalIP, QueryFailureIsLoggedAndLeavesTheListEmpty) {
    testsupport::LogCapture capture;
    // Filled beforehand, so that an empty list afterwards proves that a failure clears old
    // entries.
    LocalIpList list = {{"1.2.3.4", "255.0.0.0"}};
    EXPECT_FALSE(InitLocalIP(list, Fixed({}, 12)));
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(capture.Count("GetAdaptersInfo failed with error: 12\n"), 1);
}

TEST(InitLocalIP, AMaskOfZeroIsSkipped) {
    LocalIpList list;
    EXPECT_FALSE(InitLocalIP(list, Fixed({{"eth0", "192.168.1.5", "0.0.0.0"}})));
}

}  // namespace
}  // namespace discovery
