// TCP on the loopback (the tests run in a private namespace).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "common/platform/Socket.h"

namespace {

constexpr uint32_t kLoopback = 0x7F000001u;  // 127.0.0.1

// Waits until the count holds still: the loopback acknowledges within microseconds.
long SettledUnacknowledged(int fd) {
    long last = platform::UnacknowledgedBytes(fd);
    for (int i = 0; i < 100; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const long now = platform::UnacknowledgedBytes(fd);
        if (now == last) return now;
        last = now;
    }
    return last;
}

// The upgrade takes "nothing unacknowledged once the device closed" as a complete package;
// our own FIN, still unacknowledged, must not count as a byte the device lacks.
TEST(TcpSocketTest, UnacknowledgedBytesCountDataButNotOurFin) {
    auto listener = platform::TcpSocket::Open();
    ASSERT_TRUE(listener.SetReceiveBufferBytes(4096));  // the accepted socket inherits it
    ASSERT_TRUE(listener.Bind({kLoopback, 0}));
    ASSERT_TRUE(listener.Listen(1));
    auto client = platform::TcpSocket::Open();
    ASSERT_TRUE(client.Connect(*listener.LocalEndpoint(), 2000));
    auto peer = listener.Accept();
    ASSERT_TRUE(peer.Valid());
    ASSERT_TRUE(client.SetSendTimeoutMs(20));

    // The peer reads nothing: its window closes and our bytes wait in our queue, and so
    // does our FIN behind them (a closed window lets no FIN through).
    const std::vector<std::byte> chunk(64 * 1024, std::byte{0x5A});
    long sent = 0;
    for (int i = 0; i < 1000; ++i) {
        const auto io = platform::SendOn(client.Fd(), chunk);
        if (io.bytes <= 0) break;
        sent += io.bytes;
    }
    const long queued = SettledUnacknowledged(client.Fd());
    ASSERT_GT(queued, 0);
    platform::ShutdownSending(client.Fd());
    EXPECT_EQ(SettledUnacknowledged(client.Fd()), queued);

    // The peer takes it all and closes: nothing is left, our FIN included.
    std::vector<std::byte> buffer(64 * 1024);
    long got = 0;
    for (;;) {
        const long n = peer.Receive(buffer);
        if (n <= 0) break;
        got += n;
    }
    EXPECT_EQ(got, sent);
    peer.Close();
    ASSERT_TRUE(platform::WaitReadable(client.Fd(), 2000));
    EXPECT_EQ(client.Receive(buffer), 0);
    EXPECT_EQ(SettledUnacknowledged(client.Fd()), 0);
}

}  // namespace
