// On the loopback only (the tests run in a private namespace): arrival information, batched
// sends in order, source addresses and a datagram that cannot go out.
#include <gtest/gtest.h>
#include <poll.h>

#include <string>
#include <vector>

#include "common/platform/DatagramPort.h"
#include "common/platform/Ipv4.h"
#include "common/platform/NetInterfaces.h"
#include "common/platform/Socket.h"

namespace {

using platform::DatagramArrival;
using platform::DatagramOut;
using platform::DatagramPort;
using platform::Ipv4Endpoint;

constexpr uint32_t kLoopback = 0x7F000001u;  // 127.0.0.1

// The payload is a string of its own because the receive handler gets only a view, and the tests
// look at it long after that call has returned.
struct Received {
    DatagramArrival arrival;
    std::string payload;
};

// Everything that reaches `port` until `count` datagrams came or a quiet second passed.
std::vector<Received> Collect(DatagramPort& port, size_t count) {
    std::vector<Received> got;
    // One call may hand over more datagrams than are still wanted, so the result can be longer
    // than `count`. The callers compare exact sizes or whole lists, which makes such extras
    // visible.
    while (got.size() < count) {
        pollfd pfd{port.Fd(), POLLIN, 0};
        // Zero means that the second passed in silence, a negative value that poll failed. Either
        // ends the loop, so a lost datagram gives a short list instead of a hanging test.
        if (::poll(&pfd, 1, 1'000) <= 0) break;
        const size_t taken =
            port.ReceiveWaiting([&](const DatagramArrival& arrival, std::string_view payload) {
                got.push_back({arrival, std::string(payload)});
            });
        EXPECT_LE(taken, 1024u) << "one call takes a bounded number";
    }
    return got;
}

TEST(DatagramPortTest, ArrivalsCarryTheirSenderDestinationAndInterface) {
    DatagramPort port;
    // Open reports by text, and an empty text is success. Port 0 leaves the choice to the system,
    // so Port() must give the number really bound.
    ASSERT_EQ(port.Open(0, 0), "");
    ASSERT_NE(port.Port(), 0);
    EXPECT_NE(port.Open(0, 0), "") << "a second open is refused";

    auto sender = platform::UdpSocket::Open();
    ASSERT_TRUE(sender.Bind({kLoopback, 0}));
    ASSERT_EQ(sender.SendTo("hello", {kLoopback, port.Port()}), 5);
    const auto got = Collect(port, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].payload, "hello");
    EXPECT_EQ(got[0].arrival.from, *sender.LocalEndpoint());
    EXPECT_EQ(got[0].arrival.destination, kLoopback);
    EXPECT_EQ(got[0].arrival.local, kLoopback);
    EXPECT_EQ(got[0].arrival.ifindex, platform::InterfaceIndex("lo"));
}

TEST(DatagramPortTest, ALargeBatchArrivesCompleteAndInOrder) {
    DatagramPort receiver;
    DatagramPort sender;
    ASSERT_EQ(receiver.Open(kLoopback, 0), "");
    ASSERT_EQ(sender.Open(kLoopback, 0), "");
    // More than one send call's worth and more than one receive call's bound.
    std::vector<std::string> payloads;
    for (int i = 0; i < 1500; ++i) payloads.push_back("datagram " + std::to_string(i));
    std::vector<DatagramOut> batch;
    for (const auto& payload : payloads)
        batch.push_back({{kLoopback, receiver.Port()}, 0, payload});
    // The result counts the datagrams that did not go out: 0 here, 1 in the test with an oversized
    // payload.
    EXPECT_EQ(sender.Send(batch), 0u);
    EXPECT_EQ(sender.Sent(), payloads.size());

    // With at most 1,024 datagrams a call, 1,500 need two rounds of Collect or more, for example
    // 1,024 and then 476.
    const auto got = Collect(receiver, payloads.size());
    std::vector<std::string> texts;
    for (const auto& r : got) texts.push_back(r.payload);
    // Each text carries its own number, so comparing the whole lists finds loss, duplicates and
    // wrong order at once.
    EXPECT_EQ(texts, payloads);
}

TEST(DatagramPortTest, SourcesTheHostOwnsAreUsedOthersFallBackAndTooLargeIsSkipped) {
    DatagramPort receiver;
    DatagramPort sender;
    ASSERT_EQ(receiver.Open(0, 0), "");
    ASSERT_EQ(sender.Open(0, 0), "");
    const Ipv4Endpoint to{kLoopback, receiver.Port()};
    const uint32_t owned = 0x7F000005u;    // the whole of 127/8 is the host's
    const uint32_t foreign = 0x0A010203u;  // 10.1.2.3, nobody's here
    // A UDP payload over IPv4 ends at 65,507 bytes (65,535 less 20 for the IP header and 8 for
    // UDP), so the system refuses these 70,000. It stands third in the batch so that the fourth
    // shows that sending goes on after a failure.
    const std::string too_large(70'000, 'x');
    const std::vector<DatagramOut> batch = {
        {to, owned, "from owned"},
        {to, foreign, "from foreign"},
        {to, 0, too_large},
        {to, 0, "after the large one"},
    };
    // Only the oversized datagram counts as failed. The one with the foreign source still goes
    // out, from another address, so three of the four arrive.
    EXPECT_EQ(sender.Send(batch), 1u);
    EXPECT_EQ(sender.SendErrors(), 1u);
    EXPECT_NE(sender.LastSendError().find("127.0.0.1"), std::string::npos)
        << sender.LastSendError();

    const auto got = Collect(receiver, 3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].payload, "from owned");
    EXPECT_EQ(got[0].arrival.from.address, owned);
    EXPECT_EQ(got[1].payload, "from foreign");
    EXPECT_EQ(got[1].arrival.from.address, kLoopback) << "left from the host's own address";
    EXPECT_EQ(got[2].payload, "after the large one");
}

TEST(DatagramPortTest, BindingAnAddressTheHostLacksFailsWithAReason) {
    DatagramPort port;
    const std::string error = port.Open(0x0A010203u, 0);
    EXPECT_NE(error.find("10.1.2.3"), std::string::npos) << error;
    EXPECT_FALSE(platform::IsLocalAddress(0x0A010203u));
    EXPECT_TRUE(platform::IsLocalAddress(kLoopback));
}

}  // namespace
