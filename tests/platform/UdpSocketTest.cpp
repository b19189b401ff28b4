// Batched receives on the loopback (the tests run in a private namespace).
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>
#include <vector>

#include "common/platform/Socket.h"

namespace {

constexpr uint32_t kLoopback = 0x7F000001u;  // 127.0.0.1

TEST(UdpSocketTest, ReceiveManyTakesWhatIsQueuedAndShowsCutAndEmptyDatagrams) {
    auto receiver = platform::UdpSocket::Open();
    // Port 0 lets the system pick a free port, so the address to send to has to be read back with
    // LocalEndpoint() after the bind.
    ASSERT_TRUE(receiver.Bind({kLoopback, 0}));
    const auto to = *receiver.LocalEndpoint();
    auto sender = platform::UdpSocket::Open();
    ASSERT_TRUE(sender.Bind({kLoopback, 0}));
    const std::vector<std::string> sent = {"first", "", std::string(20, 'x'), "last"};
    for (const auto& payload : sent) ASSERT_EQ(sender.SendTo(payload, to), long(payload.size()));

    // The third payload is 20 bytes, four more than a slot: its text is cut to 16 while wire_size
    // still reports 20.
    constexpr size_t kSlot = 16;
    std::vector<char> buffer(8 * kSlot);
    std::array<platform::Datagram, 8> got{};
    ASSERT_EQ(receiver.ReceiveMany(buffer, kSlot, got), 4) << "one call takes all four";
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(got[i].wire_size, sent[i].size()) << i;
        EXPECT_EQ(got[i].from, *sender.LocalEndpoint()) << i;
        // Datagram i starts at i * kSlot whatever the earlier ones took. The empty one leaves slot
        // 1 unused and "last" begins at byte 48.
        EXPECT_EQ(std::string(buffer.data() + i * kSlot, got[i].size), sent[i].substr(0, kSlot))
            << i;
    }
    EXPECT_TRUE(got[2].Truncated());
    EXPECT_FALSE(got[3].Truncated());
    EXPECT_EQ(receiver.ReceiveMany(buffer, kSlot, got, /*wait=*/false), -1) << "nothing queued";
    EXPECT_EQ(platform::LastSocketError(), platform::sockerr::kWouldBlock);

    // No more than the room given, the rest stays queued.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(sender.SendTo("n", to), 1);
    // Two slots of buffer cap this call at two datagrams although got has eight entries; the next
    // call picks up the third.
    EXPECT_EQ(receiver.ReceiveMany(std::span<char>(buffer.data(), 2 * kSlot), kSlot, got), 2);
    EXPECT_EQ(receiver.ReceiveMany(buffer, kSlot, got), 1);
}

TEST(UdpSocketTest, ShutdownWakesABlockedReceiveMany) {
    auto receiver = platform::UdpSocket::Open();
    ASSERT_TRUE(receiver.Bind({kLoopback, 0}));
    std::vector<char> buffer(4 * 64);
    std::array<platform::Datagram, 4> got{};
    int result = 99;
    std::thread reader([&] { result = receiver.ReceiveMany(buffer, 64, got); });
    // Gives the reader time to block inside the call. Nothing is ever sent, so Shutdown() is what
    // has to end the wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    receiver.Shutdown();
    // result and got are plain variables written by the reader thread, so they may be read only
    // after the join.
    reader.join();
    // The system reports the shut-down socket as an empty datagram.
    ASSERT_LE(result, 1);
    if (result == 1) {
        EXPECT_EQ(got[0].wire_size, 0u);
    }
}

}  // namespace
