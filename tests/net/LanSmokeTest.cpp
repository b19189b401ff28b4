// Proves the test LAN: a tiny client on the PC under test (two interfaces) probes, queries
// and re-addresses the devices camsim simulates on the camsim host, and scripts camsim
// through its control channel. Runs only under tests/net/testlan.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/platform/Ipv4.h"
#include "common/platform/Socket.h"

namespace {

using json = nlohmann::json;
using platform::FormatIpv4;
using platform::Ipv4Endpoint;
using platform::ParseIpv4;
using platform::UdpSocket;

constexpr uint16_t kDevicePort = 8002;
constexpr uint16_t kReplyPort = 2010;
constexpr uint32_t kGroup = 0xE6E6E6E6u;
// The PC's address on each of the two segments. SetUp compares TESTLAN_PC_ADDRS with the same
// values, so a change here must be made there too.
constexpr const char* kPc77 = "192.168.77.5";
constexpr const char* kPc10 = "10.77.0.7";

// An unset variable comes back as an empty string, because a std::string must not be built from a
// null pointer. Callers cannot tell unset from empty.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : value;
}

struct Reply {
    std::string payload;
    Ipv4Endpoint from;
    uint32_t local = 0;  // the PC address it arrived for
};

// Receives the search replies for both interfaces on one socket. As it is bound to any address, it
// asks for packet info to learn which PC address each reply arrived for. The constructor cannot
// return the result of the bind, so it is kept for Ok(), which the fixture checks before a test
// body runs.
class Listener {
public:
    // 65536 bytes is more than the largest UDP payload, so no datagram is cut. Address reuse must
    // be set before the bind to have an effect on it, and the 8 MiB receive buffer asked for lets
    // replies queue up until Collect reads them.
    explicit Listener(uint16_t port = kReplyPort) : m_socket(UdpSocket::Open()), m_buffer(65536) {
        m_socket.SetReuseAddress(true);
        m_socket.SetPacketInfo(true);
        m_socket.SetReceiveBufferBytes(8 << 20);
        m_ok = m_socket.Bind({platform::kIpv4Any, port});
    }
    bool Ok() const { return m_ok; }

    // Gathers replies for a fixed total time: each wait gets only what is left, so steady traffic
    // cannot stretch the window. With Collect(500), a reply after 120 ms leaves about 380 ms for
    // the next wait. Silence gives an empty vector, and a failed receive ends the collection early
    // with what it has. A datagram of zero bytes still counts as a reply.
    std::vector<Reply> Collect(uint32_t ms) {
        std::vector<Reply> replies;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            // The test for zero or less must come before the cast: a negative count turned into
            // uint32_t would become a wait of weeks.
            if (left.count() <= 0 ||
                !platform::WaitReadable(m_socket.Fd(), static_cast<uint32_t>(left.count())))
                break;
            Reply reply;
            int ifindex = 0;
            const auto datagram = m_socket.ReceiveFromTo(m_buffer, &reply.local, &ifindex);
            if (!datagram) break;
            reply.payload.assign(m_buffer.data(), datagram->size);
            reply.from = datagram->from;
            replies.push_back(std::move(reply));
        }
        return replies;
    }

private:
    UdpSocket m_socket;
    std::vector<char> m_buffer;
    bool m_ok = false;
};

// The two probes a client sends on one interface.
void SendProbes(const char* local_ip) {
    // The devices answer to port 2010 named in the text and not to these sockets, so a Listener
    // must be open before the probes go out.
    const uint32_t local = *ParseIpv4(local_ip);
    UdpSocket broadcast = UdpSocket::Open();
    broadcast.SetBroadcast(true);
    broadcast.SetReuseAddress(true);
    broadcast.Bind({local, kDevicePort});
    // This text has an n before LOCALIP that the multicast one lacks; the log check expects it
    // character for character.
    broadcast.SendTo(std::string("SEARCH * KVT/1.0 nLOCALIP=") + local_ip +
                         "#LOCALPORT=2010#LOCALMAC=02-00-00-00-00-05#",
                     {platform::kIpv4Broadcast, kDevicePort});
    UdpSocket multicast = UdpSocket::Open();
    // This socket is not bound, so this option alone ties the probe to the wanted interface.
    multicast.SetMulticastInterface(local);
    multicast.SendTo(std::string("SEARCH * KVT/1.0 LOCALIP=") + local_ip +
                         "#LOCALPORT=2010#LOCALMAC=02-00-00-00-00-05#",
                     {kGroup, kDevicePort});
}

// One command datagram from a socket bound to `local_ip`; the first answer within `wait_ms`.
std::optional<Reply> Query(const char* local_ip, const std::string& payload,
                           uint32_t to = platform::kIpv4Broadcast, uint32_t wait_ms = 1000) {
    UdpSocket socket = UdpSocket::Open();
    socket.SetBroadcast(true);
    // Port 0 lets the system pick a free port. The answer comes back to this socket, so it never
    // mixes with the search replies on port 2010.
    socket.Bind({*ParseIpv4(local_ip), 0});
    if (to == kGroup) socket.SetMulticastInterface(*ParseIpv4(local_ip));
    socket.SendTo(payload, {to, kDevicePort});
    if (!platform::WaitReadable(socket.Fd(), wait_ms)) return std::nullopt;
    std::vector<char> buffer(65536);
    const auto datagram = socket.ReceiveFrom(buffer);
    if (!datagram) return std::nullopt;
    // The last field stays 0 because packet info is not asked for here; only replies from Listener
    // carry the local address.
    return Reply{std::string(buffer.data(), datagram->size), datagram->from, 0};
}

// A command may go to the whole segment, so the ID in the text is what picks the device that
// answers.
std::string Command(const std::string& id, const std::string& command) {
    return "RZMMETHOD * KVT/1.0\r\nID=" + id + "#RzmCmd=" + command + "#";
}

std::string Field(const std::string& reply, const std::string& key) {
    const size_t at = reply.find(key + ":");
    if (at == std::string::npos) return "(none)";
    const size_t start = at + key.size() + 1;
    const size_t end = reply.find('\r', start);
    return end == std::string::npos ? "(no CR)" : reply.substr(start, end - start);
}

// Uses a new connection for each command and reads the answer byte by byte up to the newline,
// waiting at most 5 s for each byte. Text that does not parse becomes a discarded value, not an
// exception.
json Control(const json& command) {
    const std::string path = Env("CAMSIM_CONTROL");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    // The struct is zeroed and the copy stops one byte short of the field, so the path keeps its
    // closing null.
    std::strncpy(sa.sun_path, path.c_str(), sizeof sa.sun_path - 1);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return {{"ok", false}, {"error", "cannot connect to " + path}};
    }
    // The newline ends the command. MSG_NOSIGNAL makes a send to a closed peer return an error
    // where SIGPIPE would end the whole test program.
    const std::string line = command.dump() + "\n";
    ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
    std::string answer;
    char c = 0;
    while (platform::WaitReadable(fd, 5000) && ::recv(fd, &c, 1, 0) == 1 && c != '\n') answer += c;
    ::close(fd);
    return json::parse(answer, nullptr, false);
}

class LanSmokeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Env("LORVEX_TESTLAN"), "1") << "run me through tests/net/testlan";
        ASSERT_EQ(Env("TESTLAN_PC_ADDRS"), "192.168.77.5/24 10.77.0.7/24");
        ASSERT_TRUE(listener.Ok()) << "cannot listen on port 2010";
    }

    // Built with the fixture, so port 2010 is already open when a test sends its first probe.
    Listener listener;
};

TEST_F(LanSmokeTest, EachInterfaceFindsTheDevicesOfItsLink) {
    struct Expected {
        const char* ip;
        const char* wifi_ip;
        const char* from;  // the reply's source: the device itself where the host owns it
    };
    struct Case {
        const char* pc;
        std::map<std::string, Expected> devices;
    };
    // DUAL1 stands in both cases: it reports the same two addresses on either link but answers
    // from the one that belongs to the probed link. FACTORY reports an address outside both
    // subnets, so its replies are expected from 10.77.0.254.
    const std::array cases{
        Case{kPc77,
             {{"L77-000001", {"192.168.77.200", "", "192.168.77.200"}},
              {"L77-000002", {"192.168.77.201", "", "192.168.77.201"}},
              {"L77-000003", {"192.168.77.202", "", "192.168.77.202"}},
              {"WIFI1", {"", "192.168.77.240", "192.168.77.240"}},
              {"DUAL1", {"192.168.77.241", "10.77.0.241", "192.168.77.241"}}}},
        Case{kPc10,
             {{"L10-000004", {"10.77.0.200", "", "10.77.0.200"}},
              {"L10-000005", {"10.77.0.201", "", "10.77.0.201"}},
              {"DUAL1", {"192.168.77.241", "10.77.0.241", "10.77.0.241"}},
              {"FACTORY", {"192.168.1.168", "", "10.77.0.254"}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("probes from ") + c.pc);
        SendProbes(c.pc);
        std::map<std::string, int> seen;
        for (const auto& reply : listener.Collect(500)) {
            const std::string id = Field(reply.payload, "Device-ID");
            ++seen[id];
            EXPECT_EQ(FormatIpv4(reply.local), c.pc) << id << " answered to another interface";
            const auto it = c.devices.find(id);
            if (it == c.devices.end()) {
                ADD_FAILURE() << "unexpected answer from " << id;
                // Without an entry there is nothing to compare, and it must not be dereferenced.
                continue;
            }
            EXPECT_EQ(Field(reply.payload, "Device-IP"), it->second.ip) << id;
            EXPECT_EQ(Field(reply.payload, "Device-WIFI-IP"), it->second.wifi_ip) << id;
            EXPECT_EQ(FormatIpv4(reply.from.address), it->second.from) << id;
        }
        // Walks the expected devices and not the replies, so a silent device is caught too:
        // seen[id] creates a count of 0 for it.
        for (const auto& [id, expected] : c.devices) {
            EXPECT_EQ(seen[id], 2)
                << id << " should answer the broadcast and the multicast probe once each";
        }
    }
}

TEST_F(LanSmokeTest, CommandsReachTheAddressedDeviceByBroadcastAndByTheGroup) {
    const auto version = Query(kPc77, Command("L77-000002", "version -act list"));
    ASSERT_TRUE(version) << "no answer to a broadcast query";
    EXPECT_NE(version->payload.find("[Success]"), std::string::npos) << version->payload;
    EXPECT_NE(version->payload.find("devname=Camera 2;"), std::string::npos) << version->payload;
    EXPECT_EQ(FormatIpv4(version->from.address), "192.168.77.201");

    const auto video = Query(kPc77, Command("L77-000001", "vicfg -act list"), kGroup);
    ASSERT_TRUE(video) << "no answer to a query sent to the group";
    EXPECT_EQ(video->payload, "[Success]lampfrequency=1;");

    // Neither query may be answered: the first ID does not exist, and the second belongs to the
    // other segment. A query without an answer uses up its whole wait, hence 300 ms in place of
    // the default second.
    EXPECT_FALSE(
        Query(kPc77, Command("NOBODY", "version -act list"), platform::kIpv4Broadcast, 300));
    EXPECT_FALSE(
        Query(kPc10, Command("L77-000001", "version -act list"), platform::kIpv4Broadcast, 300))
        << "a device must not hear the other segment";
}

TEST_F(LanSmokeTest, AddressChangeShowsInTheNextSearchAndRestoreUndoesIt) {
    {
        UdpSocket socket = UdpSocket::Open();
        socket.SetBroadcast(true);
        socket.Bind({*ParseIpv4(kPc77), 0});
        // No answer is awaited; the next search shows whether the device took the address.
        socket.SendTo(
            "IPSET * "
            "KVT/"
            "1.0\r\nID=L77-000003#IP=192.168.77.150#SubMask=255.255.255.0#GateWay=192.168.77.1#",
            {platform::kIpv4Broadcast, kDevicePort});
    }
    // Collect empties the socket for the full 400 ms before a reply is picked. Returning at the
    // first match would leave the answer to the second probe queued, and the next search could
    // then read the old address.
    auto find = [this](const char* id) -> std::optional<Reply> {
        SendProbes(kPc77);
        for (auto& reply : listener.Collect(400)) {
            if (Field(reply.payload, "Device-ID") == id) return reply;
        }
        return std::nullopt;
    };
    auto moved = find("L77-000003");
    ASSERT_TRUE(moved);
    EXPECT_EQ(Field(moved->payload, "Device-IP"), "192.168.77.150");
    EXPECT_EQ(FormatIpv4(moved->from.address), "192.168.77.150")
        << "it answers from its new address";

    const auto restored = Query(kPc77, Command("L77-000003", "sysctrl -act set -cmd 2"));
    ASSERT_TRUE(restored);
    EXPECT_NE(restored->payload.find("[Success]"), std::string::npos);
    auto back = find("L77-000003");
    ASSERT_TRUE(back);
    EXPECT_EQ(Field(back->payload, "Device-IP"), "192.168.77.202");
}

TEST_F(LanSmokeTest, ControlChannelScriptsTheDevices) {
    ASSERT_TRUE(Control({{"cmd", "silence"}, {"device", "L77-000001"}}).value("ok", false));
    SendProbes(kPc77);
    for (const auto& reply : listener.Collect(400))
        EXPECT_NE(Field(reply.payload, "Device-ID"), "L77-000001");
    // Camsim outlives the test, so the device is switched back on for the tests that follow.
    ASSERT_TRUE(Control({{"cmd", "answer"}, {"device", "L77-000001"}}).value("ok", false));

    ASSERT_TRUE(Control({{"cmd", "inject"}, {"to", "192.168.77.5:2010"}, {"kind", "empty"}})
                    .value("ok", false));
    ASSERT_TRUE(Control({{"cmd", "inject"}, {"to", "192.168.77.5:2010"}, {"kind", "oversized"}})
                    .value("ok", false));
    const auto garbage = listener.Collect(400);
    // Both datagrams must arrive, in the order sent: the empty one counts as a reply of size 0,
    // and the large one comes through uncut.
    ASSERT_EQ(garbage.size(), 2u);
    EXPECT_EQ(garbage[0].payload.size(), 0u);
    EXPECT_EQ(garbage[1].payload.size(), 20000u);

    const json dump = Control({{"cmd", "dump"}, {"inline", false}});
    ASSERT_TRUE(dump.value("ok", false)) << dump.dump();
    // Read only after the dump command has succeeded, since that is what brings the file up to
    // date.
    std::ifstream state_file(Env("CAMSIM_STATE"));
    const json state = json::parse(state_file, nullptr, false);
    ASSERT_TRUE(state.is_object()) << "no state in " << Env("CAMSIM_STATE");
    // The two search cases name five and four devices; DUAL1 is in both, which leaves eight.
    EXPECT_EQ(state["devices"].size(), 8u);

    // The log holds every probe exactly as sent, with the interface it came in on.
    SendProbes(kPc10);
    // The replies are not looked at. The wait gives camsim time to log the probe before the file
    // is read.
    listener.Collect(300);
    std::ifstream log(Env("CAMSIM_LOG"));
    bool found = false;
    for (std::string line; std::getline(log, line);) {
        const json entry = json::parse(line, nullptr, false);
        // The source port tells the two probes apart: only the broadcast one is bound to 8002.
        if (entry.value("kind", "") == "search" && entry.value("if", "") == "cam1" &&
            entry.value("from", "") == "10.77.0.7:8002") {
            EXPECT_EQ(entry.value("to", ""), "255.255.255.255:8002");
            EXPECT_EQ(
                entry.value("payload", ""),
                "SEARCH * KVT/1.0 nLOCALIP=10.77.0.7#LOCALPORT=2010#LOCALMAC=02-00-00-00-00-05#");
            found = true;
        }
    }
    EXPECT_TRUE(found) << "no broadcast probe from 10.77.0.7 on cam1 in " << Env("CAMSIM_LOG");
}

}  // namespace
