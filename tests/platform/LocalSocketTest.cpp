/*
 * Checks local datagram sockets and a line server that answers each line a client sends, using
 * real socket files in a sandbox. In the fixture the server runs on a reactor thread while the
 * test's thread acts as the client, so data shared with a handler needs a lock or must wait for
 * the join. Start opens the server before the thread begins, and Stop ends and joins the thread
 * before it closes the server. The tests cover framing, large answers, clients that leave early,
 * overlong lines, and stopping or closing from inside a handler.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/platform/LocalLineServer.h"
#include "common/platform/LocalSocket.h"
#include "common/platform/Reactor.h"
#include "tests/support/Sandbox.h"

namespace {

using platform::LocalDatagramSocket;
using platform::LocalLineServer;
using platform::LocalStreamSocket;
using platform::Reactor;

// lstat does not follow links, so a symbolic link to a socket does not count as one.
bool IsSocketFile(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// What a crashed owner leaves behind: a socket file nobody receives at.
void MakeStaleSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    std::strncpy(sa.sun_path, path.c_str(), sizeof sa.sun_path - 1);
    // Closing a bound socket does not remove its file; only an unlink does. That is why the path
    // stays behind without a receiver.
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa), 0);
    ::close(fd);
}

TEST(LocalDatagramSocketTest, BindReplacesAStaleSocketRefusesOtherFilesAndCleansUp) {
    testsupport::Sandbox sandbox;
    const std::string path = sandbox.Path() / "viewer";
    MakeStaleSocket(path);
    // Without this check, a Bind on a path that was free anyway would pass for a replacement.
    ASSERT_TRUE(IsSocketFile(path));
    {
        auto socket = LocalDatagramSocket::Open();
        EXPECT_EQ(socket.Bind(path), "");
        auto sender = LocalDatagramSocket::Open();
        ASSERT_TRUE(sender.Connect(path));
        // The length of 3 takes the NUL along, and the receiver must get it as part of the
        // datagram.
        EXPECT_EQ(sender.Send(std::string_view("hi\0", 3)), 3);
        char buffer[16];
        const auto n = socket.Receive(buffer, 1'000);
        ASSERT_TRUE(n);
        EXPECT_EQ(std::string(buffer, *n), std::string("hi\0", 3));
    }
    EXPECT_FALSE(std::filesystem::exists(path)) << "the bound socket removes its file";

    const auto file = sandbox.Write("notes.txt", "keep me");
    auto socket = LocalDatagramSocket::Open();
    // The refusal must come before anything is removed, so the file's content is checked as well.
    EXPECT_NE(socket.Bind(file), "");
    EXPECT_EQ(testsupport::ReadFile(file), "keep me");
    EXPECT_NE(socket.Bind(std::string(200, 'x')), "") << "longer than a socket path can be";
}

TEST(LocalDatagramSocketTest, GonePeerAndSilenceAreReportedAsSuch) {
    testsupport::Sandbox sandbox;
    const std::string path = sandbox.Path() / "viewer";
    auto sender = LocalDatagramSocket::Open();
    EXPECT_FALSE(sender.Connect(path)) << "nobody receives there";

    auto receiver = std::make_unique<LocalDatagramSocket>(LocalDatagramSocket::Open());
    ASSERT_EQ(receiver->Bind(path), "");
    char buffer[8];
    EXPECT_FALSE(receiver->Receive(buffer, 20));
    // The error is read straight after the failed call, since later socket calls may overwrite it.
    // This value tells silence apart from a real failure.
    EXPECT_EQ(platform::LastSocketError(), platform::sockerr::kTimedOut);

    ASSERT_TRUE(sender.Connect(path));
    // The receiver goes only after the sender has connected, so here the failure has to come from
    // Send and not from Connect as above.
    receiver.reset();
    EXPECT_LT(sender.Send("late"), 0);
    const int error = platform::LastSocketError();
    EXPECT_TRUE(error == platform::sockerr::kConnectionRefused ||
                error == platform::sockerr::kNotConnected)
        << error;
}

// A line server on its own reactor thread; the test speaks to it as a client would.
class LineServerTest : public ::testing::Test {
protected:
    void Start(LocalLineServer::LineHandler handler) {
        // Open runs while no other thread uses the reactor. The socket exists when Start returns,
        // so a client can connect at once, even before the loop turns.
        ASSERT_EQ(m_server.Open(m_path, std::move(handler)), "");
        m_thread = std::thread([this] { m_reactor.Run(); });
    }
    void TearDown() override { Stop(); }
    void Stop() {
        // Makes a second call harmless: tests may call Stop or join the thread themselves, and
        // TearDown still runs. It also covers a Start whose Open failed.
        if (!m_thread.joinable()) return;
        m_reactor.RequestStop();
        m_thread.join();
        // After the join, no other thread can be using the server while it closes.
        m_server.Close();
    }
    LocalStreamSocket Client() {
        auto client = LocalStreamSocket::Connect(m_path);
        EXPECT_TRUE(client.Valid());
        return client;
    }

    // The order of these members matters: the path is built from the sandbox and the server refers
    // to the reactor. Destruction runs the other way, so the server goes before both.
    testsupport::Sandbox m_sandbox;
    std::string m_path = m_sandbox.Path() / "control";
    Reactor m_reactor;
    LocalLineServer m_server{m_reactor};
    std::thread m_thread;
};

TEST_F(LineServerTest, LinesAreFramedWhateverPiecesTheyArriveIn) {
    std::mutex mutex;
    std::vector<std::string> seen;
    Start([&](std::string_view line) {
        std::lock_guard lock(mutex);
        seen.emplace_back(line);
        return "<" + std::string(line) + ">";
    });
    struct Case {
        std::vector<std::string> pieces;
        bool close_after;
        std::vector<std::string> lines;
    };
    // Lines of only blanks reach no handler and get no answer, so the number of answers to wait
    // for equals the number of expected lines.
    const std::vector<Case> cases = {
        {{"one\ntwo\n"}, false, {"one", "two"}},
        {{"crlf\r\n"}, false, {"crlf"}},
        {{"\n  \n\t\r\nafter blanks\n"}, false, {"after blanks"}},
        {{"par", "t", "ial\n"}, false, {"partial"}},
        {{"no newline at the end"}, true, {"no newline at the end"}},
        {{"kept\nlast"}, true, {"kept", "last"}},
    };
    for (const auto& c : cases) {
        {
            std::lock_guard lock(mutex);
            seen.clear();
        }
        auto client = Client();
        for (const auto& piece : c.pieces) {
            ASSERT_TRUE(client.SendAll(piece, 1'000));
            // The pause makes it likely that the server reads the pieces separately, so `par`, `t`
            // and `ial` have to be joined across reads.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Only the sending side is closed. The end of input completes a last line without a
        // newline, while the answer can still be read.
        if (c.close_after) client.ShutdownSend();
        std::vector<std::string> answers;
        for (size_t i = 0; i < c.lines.size(); ++i) {
            auto answer = client.ReadLine(5'000);
            ASSERT_TRUE(answer) << c.pieces.front();
            answers.push_back(*answer);
        }
        std::vector<std::string> expected;
        for (const auto& line : c.lines) expected.push_back("<" + line + ">");
        EXPECT_EQ(answers, expected) << c.pieces.front();
        std::lock_guard lock(mutex);
        EXPECT_EQ(seen, c.lines) << c.pieces.front();
    }
}

TEST_F(LineServerTest, ASlowReaderGetsEveryByteOfALargeAnswer) {
    std::string big;
    // Rising numbers make every part of the 4 MiB different, so a block that is lost, repeated or
    // moved changes the text.
    for (int i = 0; big.size() < (4u << 20); ++i) big += std::to_string(i) + ",";
    Start([&](std::string_view line) { return line == "big" ? big : std::string("small"); });
    auto client = Client();
    ASSERT_TRUE(client.SendAll("big\nafter\n", 1'000));
    // The server must keep the rest of the answer while the socket buffer is full.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Both lines were sent together, so the short answer must wait behind the whole large one.
    EXPECT_EQ(client.ReadLine(5'000), big);
    EXPECT_EQ(client.ReadLine(5'000), "small");
}

TEST_F(LineServerTest, AClientThatLeavesWithoutReadingHarmsNoOther) {
    std::string big(1u << 20, 'z');
    Start([&](std::string_view line) { return line == "big" ? big : std::string(line); });
    {
        auto rude = Client();
        ASSERT_TRUE(rude.SendAll("big\nbig\nbig\n", 1'000));
    }  // closed with the answers unread: writing to it must not end the server
    // Writing to a closed socket raises SIGPIPE or fails, depending on how it is done. Three new
    // clients show that the server outlived it and still accepts.
    for (int i = 0; i < 3; ++i) {
        auto client = Client();
        ASSERT_TRUE(client.SendAll("ping\n", 1'000));
        EXPECT_EQ(client.ReadLine(5'000), "ping");
    }
}

TEST_F(LineServerTest, AnOverlongLineEndsItsClientWithTheErrorAnswer) {
    int handled = 0;
    m_server.SetTooLongAnswer("too long");
    Start([&](std::string_view) {
        ++handled;
        return std::string("ok");
    });
    auto client = Client();
    const std::string chunk(1u << 20, 'a');
    // Sending has its own thread, so a blocked send cannot keep the test from reading the error
    // answer.
    std::thread writer([&] {
        // The `<=` takes the total past the limit: were the limit 4 chunks, five would be sent.
        // None holds a newline, so it all stays one line.
        for (size_t sent = 0; sent <= LocalLineServer::kMaxLineBytes; sent += chunk.size()) {
            if (!client.SendAll(chunk, 5'000)) break;  // the server may cut us off first
        }
    });
    EXPECT_EQ(client.ReadLine(10'000), "too long");
    writer.join();
    EXPECT_FALSE(client.ReadLine(5'000)) << "the server closed the connection";
    // The counter has no lock. Stop joins the reactor thread, and only then may the test read it.
    Stop();
    EXPECT_EQ(handled, 0) << "no part of the overlong line reached the handler";
}

TEST_F(LineServerTest, StopFromTheHandlerStillDeliversItsAnswerAndCloseRemovesTheFile) {
    Start([&](std::string_view line) {
        // This Stop is called on the reactor's own thread, before the answer exists. The loop must
        // still send what the handler returns.
        if (line == "quit") m_reactor.Stop();
        return std::string("bye");
    });
    auto client = Client();
    ASSERT_TRUE(client.SendAll("quit\n", 1'000));
    // The handler has ended the loop, so the join needs no stop request. TearDown then finds no
    // thread to join and does nothing.
    m_thread.join();
    m_server.Close();
    // The server is already closed, but bytes it sent before that remain readable in the client's
    // socket.
    EXPECT_EQ(client.ReadLine(5'000), "bye");
    EXPECT_FALSE(client.ReadLine(1'000));
    EXPECT_FALSE(std::filesystem::exists(m_path));
}

TEST_F(LineServerTest, CloseFromTheHandlerDropsItsClientsSafely) {
    Start([&](std::string_view) {
        m_server.Close();  // the client being served goes with it
        return std::string("never delivered");
    });
    auto client = Client();
    // Both lines go out together, so `two` may already be buffered when `one` closes the server.
    // It must not be answered either.
    ASSERT_TRUE(client.SendAll("one\ntwo\n", 1'000));
    EXPECT_FALSE(client.ReadLine(5'000)) << "closed without an answer";
    // Stop closes the server a second time, which has to be harmless after the close in the
    // handler.
    Stop();
    EXPECT_EQ(m_server.Clients(), 0u);
    EXPECT_FALSE(std::filesystem::exists(m_path));
}

TEST(LocalLineServerOpenTest, ReplacesAStaleSocketButNoOtherFile) {
    testsupport::Sandbox sandbox;
    Reactor reactor;
    const auto file = sandbox.Write("state.json", "{}");
    LocalLineServer refused(reactor);
    EXPECT_NE(refused.Open(file, [](std::string_view) { return std::string(); }), "");
    EXPECT_EQ(testsupport::ReadFile(file), "{}");

    const std::string path = sandbox.Path() / "control";
    MakeStaleSocket(path);
    LocalLineServer server(reactor);
    EXPECT_EQ(server.Open(path, [](std::string_view) { return std::string(); }), "");
    // No reactor runs here. The system completes the connection for a listening socket before
    // anyone accepts it.
    EXPECT_TRUE(LocalStreamSocket::Connect(path).Valid());
}

}  // namespace
