// The read-out of every device of a mixed fleet, over the command channel to camsim: the
// per-device values of the fleet file must come out as the list texts.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "lorvex/command/Broadcaster.h"
#include "lorvex/command/ConfigReadout.h"
#include "lorvex/i18n/MessageTable.h"
#include "lorvex/ui/ConfigDisplay.h"
#include "tests/net/support/Camsim.h"

namespace {

using nlohmann::json;
using testsupport::CamsimControl;

// The texts wanted for one device. A null channel or solution means the column is not compared,
// while an empty string demands an empty column. The other three are compared for each device and
// so must not be null.
struct Expected {
    const char* cpu;
    const char* sensor;
    const char* channel;
    const char* solution;
    const char* p2p;
};

// The wanted texts by device ID, built on the first call and kept for the rest of the run. The IDs
// must be the same set as in camsim's fleet, so a device added there needs an entry here. The
// texts are compared exactly, with their leading blanks and their spelling.
const std::map<std::string, Expected>& Fleet() {
    static const std::map<std::string, Expected> fleet = {
        {"G756",
         {"8135S", "SC2235", "stream1(1080P):2,stream2(VGA):1",
          "[ GRAIN ] ,NXP_1X_NORMAL, Flash=W25Q128, devtype=IPC, IRCUT=Not defined",
          "             Online (ID = DN-G756)"}},
        {"G439", {"8135S", "SC2235", nullptr, nullptr, ""}},
        {"G850", {"8136S", "SC2235", "stream1(720P):2,stream2(CIF):1", nullptr, ""}},
        {"G900", {"", "SC2235", nullptr, nullptr, ""}},
        {"M-NOCPU",
         {"313E", "IMX307", nullptr,
          "[ MSTAR ] ,NXP_1X_NORMAL, Flash=W25Q128, devtype=IPC, IRCUT=Large Len", ""}},
        {"M-CPU", {"SSC335", "IMX307", nullptr, nullptr, ""}},
        {"A1",
         {"3918E", "H62", nullptr,
          "[ ANYKA ] ,NXP_1X_3ZOOM_LENS, Flash=W25Q128, devtype=IPC-A, IRCUT=Not defined", ""}},
        {"I1",
         {"T20", "JXF23", nullptr,
          "[ INGENIC ] ,NXP_1X_NORMAL, Flash=W25Q128, devtype=IPC, IRCUT=Samll Len", ""}},
        {"N1",
         {"", "IMX222", nullptr,
          "NXP_1X_10ZOOM_LENS, Flash=W25Q128, devtype=IPC-N, IRCUT=Not defined",
          "             Offline (ID = DN-OFF)"}},
        {"V1",
         {"", "IMX222", "stream1:D1,stream2:CIF",
          "[ VATICS ] ,NXP_1X_NORMAL, Flash=W25Q128, "
          "devtype=, IRCUT=Not defined",
          ""}},
        {"H1", {"", "IMX122", nullptr, "TI", ""}},
    };
    return fleet;
}

class ReadoutNet : public ::testing::Test {
protected:
    // Fills only the fields known before the read-out: ID, address, solution and mode. Read adds
    // the rest. The map is keyed by ID, so two devices with the same ID would become one entry.
    void SetUp() override {
        ASSERT_EQ(testsupport::Env("LORVEX_TESTLAN"), "1") << "run me through tests/net/testlan";
        ASSERT_TRUE(discovery::InitLocalIP(interfaces));
        const json answer = CamsimControl({{"cmd", "get"}, {"device", "*"}});
        for (const auto& d : answer.value("devices", json::array())) {
            discovery::DeviceInfo copy;
            copy.ID = d.value("id", "");
            copy.IP = copy.Address = d.value("ip", "");
            copy.Solution = d.value("solution", "");
            copy.Mode = d.value("mode", "");
            devices[copy.ID] = copy;
        }
    }

    // Reads one copy through a Broadcaster per query, as the poller does.
    void Read(discovery::DeviceInfo& copy) {
        // The lambda holds references to copy and the fixture, which is fine because it is used
        // only during this call. Returning nullopt for a failed query keeps it apart from an empty
        // reply.
        const command::ConfigQuery query =
            [&](const std::string& sentence) -> std::optional<std::string> {
            command::Broadcaster channel(command::kGroupAddress, command::kCommandPort, interfaces);
            std::string reply;
            if (!channel.QueryCommand(copy.ID, copy.Address, sentence, reply)) return std::nullopt;
            return reply;
        };
        // A failed ASSERT leaves only Read and not the test that called it, so the column checks
        // for this device still run.
        ASSERT_TRUE(command::ReadDeviceConfig(copy, query, command::NameLanguage::kEnglish));
    }

    discovery::LocalIpList interfaces;
    std::map<std::string, discovery::DeviceInfo> devices;
};

TEST_F(ReadoutNet, EveryDeviceOfAMixedFleetFillsItsColumns) {
    // The equal sizes and the lookup of each ID below together show that both sets of IDs are the
    // same; either check alone would miss a device.
    ASSERT_EQ(devices.size(), Fleet().size());
    for (auto& [id, copy] : devices) {
        SCOPED_TRACE(id);
        // Checked first because at() throws for an unknown ID, which would end the test without
        // naming the cause as clearly.
        ASSERT_EQ(Fleet().count(id), 1u);
        const Expected& want = Fleet().at(id);
        Read(copy);
        const ui::RowTexts texts = ui::DeviceRowTexts(copy, copy, i18n::kLangEnglish);
        EXPECT_EQ(texts[22], want.cpu);
        EXPECT_EQ(texts[18], want.sensor);
        // The guard is needed for more than skipping: a string must not be compared with a null
        // pointer.
        if (want.channel != nullptr) {
            EXPECT_EQ(texts[9], want.channel);
        }
        if (want.solution != nullptr) {
            EXPECT_EQ(texts[5], want.solution);
        }
        EXPECT_EQ(texts[24], want.p2p);
        // Nothing the read-out fills stays empty: every device answered every group.
        for (const int column : {12, 13, 14, 15, 16, 17, 23, 25, 26, 27, 28, 29})
            EXPECT_FALSE(texts[static_cast<size_t>(column)].empty()) << column;
        if (copy.IsSocFamily()) {
            EXPECT_EQ(texts[19], "1080");
            EXPECT_NE(copy.MainVencSize, -1);
        }
    }
    // What only some devices have.
    const auto row = [&](const char* id) {
        return ui::DeviceRowTexts(devices.at(id), devices.at(id), i18n::kLangEnglish);
    };
    EXPECT_EQ(row("H1")[12], "Yes");  // wiper
    EXPECT_EQ(row("H1")[14], "No");   // IR light
    EXPECT_EQ(row("H1")[16], "Yes");  // GPS
    EXPECT_EQ(row("H1")[25], "Yes");  // DHCP
    EXPECT_EQ(row("H1")[28], "No");   // audio
    EXPECT_EQ(row("H1")[29], "NTSC");
    EXPECT_EQ(row("V1")[20], "IC ILI9432");
    EXPECT_EQ(row("V1")[21], "Police");
    // Compares only the end of the column: the expected text is 27 characters long with its two
    // closing blanks, and what stands before it is left open.
    EXPECT_EQ(row("V1")[23].substr(row("V1")[23].size() - 27), "itype:0,level:2,profile:1  ");
    EXPECT_EQ(row("A1")[27], "Yes");  // PTZ
    EXPECT_EQ(row("G756")[29], "PAL");
    // V1's empty column 24 alone would not show that the P2P query was made, so the two fields
    // behind it are checked as well.
    EXPECT_EQ(devices.at("V1").P2pQueried, 1);
    EXPECT_EQ(devices.at("V1").P2pStatus, command::kP2pNoId) << "an empty P2P ID: no button";
}

}  // namespace
