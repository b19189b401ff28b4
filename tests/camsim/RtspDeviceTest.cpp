// camsim's RTSP control service without sockets: requests as bytes, answers as text.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "common/platform/Clock.h"
#include "common/platform/Ipv4.h"
#include "tools/camsim/RtspDevice.h"

namespace camsim {
namespace {

using json = nlohmann::json;
using platform::ParseIpv4;

// A complete request is cut from the front of the buffer, so the next call starts at the following
// one, while kNeedMore leaves the partial bytes where they are. The caller can therefore append
// whatever arrives next and call again.
TEST(RtspRequestParse, TakesWholeRequestsOneAtATime) {
    // Two whole requests and the start of a third, cut in the middle of a header name. The 7
    // counts the five letters of "color" plus CR and LF.
    std::string buffer =
        "GET_PARAMETER rtsp://10.0.0.2:554/main RTSP/1.0\r\nCSeq: 3\r\ncontent-length: 7\r\n\r\n"
        "color\r\nOPTIONS * RTSP/1.0\r\nCSeq: 4\r\n\r\nDESCRIBE rtsp://x/ RTSP/1.0\r\nCSe";
    RtspRequest request;
    ASSERT_EQ(ParseRtspRequest(buffer, request), RtspParse::kComplete);
    EXPECT_EQ(request.method, "GET_PARAMETER");
    EXPECT_EQ(request.uri, "rtsp://10.0.0.2:554/main");
    // Header lookup ignores case: the header was sent as "CSeq" and is found as "CSEQ", just as
    // the lower-case "content-length" was honoured.
    EXPECT_EQ(request.Header("CSEQ"), "3");
    EXPECT_EQ(request.body, "color\r\n");
    ASSERT_EQ(ParseRtspRequest(buffer, request), RtspParse::kComplete);
    EXPECT_EQ(request.method, "OPTIONS");
    // The same request object is reused, so this also shows that the body of the previous request
    // does not leak into one without Content-Length.
    EXPECT_TRUE(request.body.empty());
    EXPECT_EQ(ParseRtspRequest(buffer, request), RtspParse::kNeedMore);
    // Completes the cut name to "CSeq: 5". The head is now whole but only 2 of the 4 announced
    // body bytes are here, so a finished head alone must not count as a request.
    buffer += "q: 5\r\nContent-Length: 4\r\n\r\nab";
    EXPECT_EQ(ParseRtspRequest(buffer, request), RtspParse::kNeedMore);  // body not all here
    buffer += "cd";
    ASSERT_EQ(ParseRtspRequest(buffer, request), RtspParse::kComplete);
    EXPECT_EQ(request.body, "abcd");
    EXPECT_TRUE(buffer.empty());
}

// These inputs must give kBad and not kNeedMore: no later bytes could turn them into a request, so
// waiting would keep a connection open for nothing.
TEST(RtspRequestParse, RefusesWhatIsNoRequest) {
    // One byte over the limit. No body follows in the case that uses it, so the refusal has to
    // come from the announced length alone, before any of the body is collected.
    const std::string big_body = std::to_string(kRtspMaxBodyBytes + 1);
    // In order: another protocol, a request line without URI and version, a header without colon,
    // then lengths that are negative, have trailing text or are too large. The last head has no
    // closing blank line and is already longer than kRtspMaxHeaderBytes, so it is refused where a
    // shorter one would wait for more.
    const std::string cases[] = {
        "OPTIONS * HTTP/1.1\r\nCSeq: 1\r\n\r\n",
        "OPTIONS\r\nCSeq: 1\r\n\r\n",
        "OPTIONS * RTSP/1.0\r\nno colon here\r\n\r\n",
        "SET_PARAMETER / RTSP/1.0\r\nCSeq: 1\r\nContent-Length: -1\r\n\r\n",
        "SET_PARAMETER / RTSP/1.0\r\nCSeq: 1\r\nContent-Length: 12x\r\n\r\n",
        "SET_PARAMETER / RTSP/1.0\r\nCSeq: 1\r\nContent-Length: " + big_body + "\r\n\r\n",
        "OPTIONS * RTSP/1.0\r\nX: " + std::string(kRtspMaxHeaderBytes, 'a'),
    };
    for (const auto& text : cases) {
        std::string buffer = text;
        RtspRequest request;
        // The message shows only 60 characters because the last case is longer than the whole
        // header limit.
        EXPECT_EQ(ParseRtspRequest(buffer, request), RtspParse::kBad) << text.substr(0, 60);
    }
}

// RtspPath drops scheme, host and port, then the query and a trailing slash. "*" and a URI without
// a path both become "/", and text with neither a scheme nor a leading slash gives an empty path.
TEST(RtspRequestParse, PathsOfRequestUris) {
    const std::pair<const char*, const char*> cases[] = {
        {"*", "/"},
        {"rtsp://10.0.0.2:554", "/"},
        {"rtsp://10.0.0.2:554/", "/"},
        {"rtsp://10.0.0.2/main/", "/main"},
        {"rtsp://10.0.0.2/main?x=1", "/main"},
        {"/sub", "/sub"},
        {"main", ""},
    };
    for (const auto& [uri, path] : cases) EXPECT_EQ(RtspPath(uri), path) << uri;
}

// DigestFor below hashes with the same Md5Hex as the logins it tests, so a wrong hash could agree
// with itself on both sides. These fixed digests rule that out.
TEST(RtspDigest, Md5MatchesKnownDigests) {
    EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Md5Hex("The quick brown fox jumps over the lazy dog"),
              "9e107d9d372bb6826bd81d3542a419d6");
}

// Runs requests against a small simulated fleet without a network: SetUp builds the devices, Ask
// parses a text and hands it to one of them by index, and DigestFor and SessionOf supply what a
// logged-in client sends back. Index 0 is A, 1 is B and 2 is C.
class RtspDevicesTest : public ::testing::Test {
protected:
    // A and B share port 554 on different addresses while C is alone on 8554, which is what the
    // address lookup test depends on. A has two channels and no rtsp block of its own; B is
    // switched to Basic with the password "b".
    void SetUp() override {
        const json fleet = {
            {"devices",
             {{{"id", "A"}, {"ip", "10.1.0.2"}, {"rtsp_port", 554}, {"mode", "main,sub"}},
              {{"id", "B"},
               {"ip", "10.1.0.3"},
               {"rtsp_port", 554},
               {"rtsp", {{"auth", "basic"}, {"password", "b"}}}},
              {{"id", "C"}, {"ip", "10.1.0.4"}, {"rtsp_port", 8554}}}}};
        // The devices object is built from *sim, so sim has to be filled first.
        sim.emplace(BuildFleet(fleet).devices, std::vector<Link>{}, SimulatorOptions{}, clock);
        devices.emplace(*sim, 7);
    }

    // The text is taken by value because parsing eats it. The check is an EXPECT since an ASSERT
    // cannot be used in a function that returns a value; an incomplete text therefore fails the
    // test but is still passed on.
    RtspAnswer Ask(size_t device, std::string text) {
        RtspRequest request;
        EXPECT_EQ(ParseRtspRequest(text, request), RtspParse::kComplete);
        return devices->Answer(device, request);
    }

    // An authorised Digest line for device A (admin/admin).
    std::string DigestFor(const std::string& method, const std::string& uri,
                          const std::string& password = "admin") {
        // Digest without qop: the response is MD5(ha1:nonce:ha2), where ha1 covers user, realm and
        // password and ha2 covers method and URI. A header made for one method or URI thus does
        // not fit another, and each request needs its own.
        const std::string ha1 = Md5Hex("admin:camsim:" + password);
        const std::string ha2 = Md5Hex(method + ":" + uri);
        // The nonce is asked from device 0, so the header is meant for requests to A.
        const std::string nonce = devices->Nonce(sim->Devices()[0]);
        return "Authorization: Digest username=\"admin\", realm=\"camsim\", nonce=\"" + nonce +
               "\", uri=\"" + uri + "\", response=\"" + Md5Hex(ha1 + ":" + nonce + ":" + ha2) +
               "\"\r\n";
    }

    // Cuts out what stands between "Session: " and the next semicolon; the 9 is the length of that
    // label. "Session: 12ab;timeout=60" would give "12ab". An answer without the header gives an
    // empty string, which callers can test for.
    std::string SessionOf(const RtspAnswer& answer) {
        const size_t at = answer.text.find("Session: ");
        if (at == std::string::npos) return {};
        return answer.text.substr(at + 9, answer.text.find(';', at) - at - 9);
    }

    // Members are destroyed in reverse order, so devices goes before the sim it was built from,
    // and sim before its clock.
    platform::VirtualClock clock;
    std::optional<Simulator> sim;
    std::optional<RtspDevices> devices;
};

TEST_F(RtspDevicesTest, ConnectionsReachTheDeviceAtTheirAddressAndPort) {
    EXPECT_EQ(devices->DeviceFor(*ParseIpv4("10.1.0.2"), 554), 0u);
    EXPECT_EQ(devices->DeviceFor(*ParseIpv4("10.1.0.3"), 554), 1u);
    // The address is A's, yet the port decides: when a single device listens on a port, a
    // connection there reaches it under any of these addresses.
    EXPECT_EQ(devices->DeviceFor(*ParseIpv4("10.1.0.2"), 8554), 2u);  // C is alone on 8554
    // No device has this address and two share the port, so there is no answer rather than a
    // guess.
    EXPECT_EQ(devices->DeviceFor(*ParseIpv4("127.0.0.1"), 554), std::nullopt);  // A or B?
    EXPECT_EQ(devices->DeviceFor(*ParseIpv4("10.1.0.2"), 555), std::nullopt);
}

// A right Digest login on DESCRIBE opens a session, and later parameter calls need both a digest
// of their own and that session. A failed login gives 401, a missing or foreign session 454.
TEST_F(RtspDevicesTest, DigestLoginOpensASessionThatParameterCallsNeed) {
    const std::string uri = "rtsp://10.1.0.2/";
    // No credentials, a wrong password, a digest of another URI or of another method.
    for (const std::string& auth :
         {std::string(), DigestFor("DESCRIBE", uri, "wrong"), DigestFor("DESCRIBE", uri + "x"),
          DigestFor("GET_PARAMETER", uri)}) {
        const auto refused = Ask(0, "DESCRIBE " + uri + " RTSP/1.0\r\nCSeq: 2\r\n" + auth + "\r\n");
        // rfind with position 0 can match only at the very start, so a result of 0 means "starts
        // with". The same form is used for the status checks below.
        EXPECT_EQ(refused.text.rfind("RTSP/1.0 401", 0), 0u) << auth;
        EXPECT_NE(refused.text.find("WWW-Authenticate: Digest realm=\"camsim\", nonce="),
                  std::string::npos);
    }
    const auto login = Ask(
        0, "DESCRIBE " + uri + " RTSP/1.0\r\nCSeq: 3\r\n" + DigestFor("DESCRIBE", uri) + "\r\n");
    ASSERT_EQ(login.text.rfind("RTSP/1.0 200 OK\r\nCSeq: 3\r\n", 0), 0u) << login.text;
    const std::string session = SessionOf(login);
    ASSERT_FALSE(session.empty());

    // Stops before the blank line that ends the head, so each call below can add its own Session
    // header first. The length 7 is that of "ports\r\n".
    const std::string get = "GET_PARAMETER " + uri + " RTSP/1.0\r\nCSeq: 4\r\n" +
                            DigestFor("GET_PARAMETER", uri) + "Content-Length: 7\r\n";
    // The digest is right here, so the 454 comes from the missing session and not from the login.
    EXPECT_EQ(Ask(0, get + "\r\nports\r\n").text.rfind("RTSP/1.0 454", 0), 0u);
    EXPECT_EQ(Ask(0, get + "Session: other\r\n\r\nports\r\n").text.rfind("RTSP/1.0 454", 0), 0u);
    const auto answer = Ask(0, get + "Session: " + session + "\r\n\r\nports\r\n");
    EXPECT_EQ(answer.text.rfind("RTSP/1.0 200", 0), 0u);
    EXPECT_NE(answer.text.find("ports.upgrade: 8008\r\n"), std::string::npos);
    // The session is A's: B does not take it.
    EXPECT_EQ(Ask(1,
                  "GET_PARAMETER / RTSP/1.0\r\nCSeq: 5\r\nAuthorization: Basic YWRtaW46Yg==\r\n"
                  "Session: " +
                      session + "\r\nContent-Length: 7\r\n\r\nports\r\n")
                  .text.rfind("RTSP/1.0 454", 0),
              0u);
}

// A body of "alarms" asks for the next alarm number, while "alarms.from: n" asks for the alarms
// from n on. If there are some, they come at once; if not, the answer carries alarm_from and only
// the start of a reply, which FinishAlarmPoll completes later.
TEST_F(RtspDevicesTest, AlarmPollsAreAnsweredFromTheirNumberOrHeld) {
    const std::string uri = "rtsp://10.1.0.2/main";
    const auto login = Ask(
        0, "DESCRIBE " + uri + " RTSP/1.0\r\nCSeq: 1\r\n" + DigestFor("DESCRIBE", uri) + "\r\n");
    const std::string session = SessionOf(login);
    ASSERT_FALSE(session.empty());
    auto get = [&](const std::string& body) {
        return Ask(0, "GET_PARAMETER " + uri + " RTSP/1.0\r\nCSeq: 2\r\n" +
                          DigestFor("GET_PARAMETER", uri) + "Session: " + session +
                          "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    };
    // Numbers start at 1, so before any alarm the next one is 1.
    EXPECT_NE(get("alarms\r\n").text.find("alarms.next: 1\r\n"), std::string::npos);
    // Nothing raised yet: the poll is held with its head ready.
    const auto held = get("alarms.from: 1\r\n");
    ASSERT_TRUE(held.alarm_from.has_value());
    EXPECT_EQ(*held.alarm_from, 1u);
    EXPECT_EQ(held.text.rfind("RTSP/1.0 200 OK\r\nCSeq: 2\r\n", 0), 0u);
    // The size of the body is not known until the hold ends, so the prepared head must not name
    // one.
    EXPECT_EQ(held.text.find("Content-Length"), std::string::npos);

    const Device& device = sim->Devices()[0];
    // RaiseAlarm returns the number it gave. The text holds ';' and '=' on purpose: both must
    // reach the client unchanged.
    EXPECT_EQ(devices->RaiseAlarm(device, 8, "Motion DATE=2027-01-02;zone 1"), 1u);
    EXPECT_EQ(devices->RaiseAlarm(device, 4096, "Disk full"), 2u);
    const std::string finished = devices->FinishAlarmPoll(device, held.text, *held.alarm_from);
    EXPECT_NE(finished.find("\r\n\r\nalarms.alarm: 1 8 Motion DATE=2027-01-02;zone 1\r\n"
                            "alarms.alarm: 2 4096 Disk full\r\nalarms.next: 3\r\n"),
              std::string::npos)
        << finished;
    // From a later number on only the newer alarm, at once; past the newest it is held.
    const auto later = get("alarms.from: 2\r\n");
    EXPECT_FALSE(later.alarm_from.has_value());
    EXPECT_EQ(later.text.find("alarms.alarm: 1 "), std::string::npos);
    EXPECT_NE(later.text.find("alarms.alarm: 2 4096 Disk full\r\n"), std::string::npos);
    // 3 is the next number, not yet given to an alarm, so the poll is held again.
    EXPECT_TRUE(get("alarms.from: 3\r\n").alarm_from.has_value());
    // The end of a hold with nothing new names the same number again.
    EXPECT_NE(devices->FinishAlarmPoll(device, held.text, 3).find("\r\n\r\nalarms.next: 3\r\n"),
              std::string::npos);
    // Numbers count from 1, so 0 is refused in the same way as text that is no number.
    for (const char* bad : {"alarms.from: 0\r\n", "alarms.from: x\r\n"})
        EXPECT_EQ(get(bad).text.rfind("RTSP/1.0 400", 0), 0u) << bad;
    // Only the newest 16 are kept: an old number gets what is left.
    for (int i = 0; i < 20; ++i) devices->RaiseAlarm(device, 4, "n" + std::to_string(i));
    // Two alarms before and twenty now make 22, of which 7 to 22 remain. "n4" is the fifth of the
    // loop and so has number 2 + 5 = 7, the oldest one kept.
    const auto kept = get("alarms.from: 1\r\n").text;
    // The space after the 2 matters: without it the search would also hit alarms 20, 21 and 22.
    EXPECT_EQ(kept.find("alarms.alarm: 2 "), std::string::npos);
    EXPECT_NE(kept.find("alarms.alarm: 7 4 n4\r\n"), std::string::npos) << kept;
    EXPECT_NE(kept.find("alarms.next: 23\r\n"), std::string::npos);
}

// A wrong password, text that is not Base64 and a Digest header all get the same 401 from a device
// set to Basic, and its challenge names Basic too.
TEST_F(RtspDevicesTest, BasicDeviceTakesOnlyBasic) {
    const char* base = "DESCRIBE rtsp://10.1.0.3/ RTSP/1.0\r\nCSeq: 1\r\n";
    const std::pair<std::string, const char*> cases[] = {
        {"Authorization: Basic YWRtaW46Yg==\r\n", "RTSP/1.0 200"},  // admin:b
        {"Authorization: Basic YWRtaW46Yw==\r\n", "RTSP/1.0 401"},  // admin:c
        {"Authorization: Basic !!!\r\n", "RTSP/1.0 401"},
        {"Authorization: Digest username=\"admin\"\r\n", "RTSP/1.0 401"},
    };
    for (const auto& [auth, status] : cases) {
        const auto answer = Ask(1, base + auth + "\r\n");
        EXPECT_EQ(answer.text.rfind(status, 0), 0u) << auth << answer.text;
    }
    EXPECT_NE(Ask(1, std::string(base) + "\r\n").text.find("WWW-Authenticate: Basic realm="),
              std::string::npos);
}

TEST_F(RtspDevicesTest, CameraCommandsTakeOnlyTheirRangesAndAllOrNothing) {
    const std::string uri = "rtsp://10.1.0.2/";
    const auto login = Ask(
        0, "DESCRIBE " + uri + " RTSP/1.0\r\nCSeq: 1\r\n" + DigestFor("DESCRIBE", uri) + "\r\n");
    const std::string session = SessionOf(login);
    ASSERT_FALSE(session.empty());
    // Returns only the first 12 characters, "RTSP/1.0 " and the three-digit status, which is what
    // the table compares.
    auto set = [&](const std::string& body) {
        return Ask(0, "SET_PARAMETER " + uri + " RTSP/1.0\r\nCSeq: 2\r\n" +
                          DigestFor("SET_PARAMETER", uri) + "Session: " + session +
                          "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body)
            .text.substr(0, 12);
    };
    // A known name with a bad value gives 400, an unknown name 451. Two bodies begin with a valid
    // line before the bad one, to show that the valid line is not applied either.
    const std::pair<const char*, const char*> cases[] = {
        {"ptz.action: 0\r\n", "RTSP/1.0 400"},  // actions count from 1
        {"ptz.action: 17\r\n", "RTSP/1.0 400"},
        {"ptz.action: 2\r\nptz.speed: x\r\n", "RTSP/1.0 400"},
        {"ptz.zoom: 1\r\n", "RTSP/1.0 451"},
        {"position3d.window_width: 5\r\n", "RTSP/1.0 451"},  // the wire spells it with '-'
        {"talk.enable: 2\r\n", "RTSP/1.0 400"},
        {"talk.enable: 1\r\nptz.action: 99\r\n", "RTSP/1.0 400"},
    };
    for (const auto& [body, status] : cases) EXPECT_EQ(set(body), status) << body;
    // A reference to the live state, so the checks after the next SET_PARAMETER see what it wrote.
    const RtspState& rtsp = sim->Devices()[0].state.rtsp;
    // Still -1, the value for "never set", although refused bodies contained a valid "ptz.action:
    // 2" and "talk.enable: 1".
    EXPECT_EQ(rtsp.ptz_action, -1);
    EXPECT_EQ(rtsp.talk_enable, -1);
    // 16 is the highest action taken, as 17 was refused above; a negative ptz.value is allowed.
    EXPECT_EQ(set("ptz.action: 16\r\nptz.value: -4\r\nposition3d.window-width: 704\r\n"),
              "RTSP/1.0 200");
    EXPECT_EQ(rtsp.ptz_action, 16);
    EXPECT_EQ(rtsp.ptz_value, -4);
    EXPECT_EQ(rtsp.position3d_window_width, 704);
}

TEST_F(RtspDevicesTest, StreamsAreSetUpOnlyInterleavedOnAKnownChannel) {
    devices->EnableVideo(true);
    const std::string uri = "rtsp://10.1.0.2/main/";
    const auto described = Ask(
        0, "DESCRIBE " + uri + " RTSP/1.0\r\nCSeq: 1\r\n" + DigestFor("DESCRIBE", uri) + "\r\n");
    ASSERT_EQ(described.text.rfind("RTSP/1.0 200", 0), 0u);
    EXPECT_NE(described.text.find("a=fmtp:96 packetization-mode=1;profile-level-id="),
              std::string::npos);
    // Base64 of an H.264 SPS starts with 'Z', because its first byte is 0x67.
    EXPECT_NE(described.text.find(";sprop-parameter-sets=Z"), std::string::npos);  // an SPS
    const std::string session = SessionOf(described);
    // With login set to false the Authorization header is left out, while the session stays valid;
    // that separates the 401 case from the others.
    auto setup = [&](const std::string& track, const std::string& transport, bool login = true) {
        return Ask(0, "SETUP " + track + " RTSP/1.0\r\nCSeq: 2\r\n" +
                          (login ? DigestFor("SETUP", track) : "") + "Session: " + session +
                          "\r\nTransport: " + transport + "\r\n\r\n");
    };
    const std::string tcp = "RTP/AVP/TCP;unicast;interleaved=4-5";
    struct Case {
        std::string track, transport;
        bool login;
        const char* status;
    };
    // The track URI is the channel's path followed by the track's name, so "/main/main" is the
    // video of main, and an unknown channel or a missing track name gives 404. The pair 255-256 is
    // refused because the channel number of an interleaved frame is a single byte.
    const Case cases[] = {
        {uri + "main", "RTP/AVP;unicast;client_port=5000-5001", true, "RTSP/1.0 461"},
        {uri + "main", "RTP/AVP/TCP;unicast;interleaved=255-256", true, "RTSP/1.0 461"},
        {uri + "main", tcp, false, "RTSP/1.0 401"},
        {"rtsp://10.1.0.2/other/main", tcp, true, "RTSP/1.0 404"},
        {"rtsp://10.1.0.2/", tcp, true, "RTSP/1.0 404"},
    };
    for (const auto& c : cases) {
        const auto answer = setup(c.track, c.transport, c.login);
        EXPECT_EQ(answer.text.rfind(c.status, 0), 0u) << c.track << " " << c.transport;
        // A refused SETUP must not ask the connection to do anything with media.
        EXPECT_EQ(answer.media, MediaStep::kNone);
    }
    const auto taken = setup(uri + "main", tcp);
    ASSERT_EQ(taken.text.rfind("RTSP/1.0 200", 0), 0u) << taken.text;
    EXPECT_NE(taken.text.find("Transport: RTP/AVP/TCP;unicast;interleaved=4-5\r\n"),
              std::string::npos);
    EXPECT_EQ(taken.media, MediaStep::kSetup);
    EXPECT_EQ(taken.channel, "main");
    // The first number of the pair "4-5" is the one reported.
    EXPECT_EQ(taken.interleaved, 4);
    // PLAY needs the session as every call after the login does.
    const auto play = Ask(0, "PLAY " + uri + " RTSP/1.0\r\nCSeq: 3\r\n" + DigestFor("PLAY", uri) +
                                 "Session: other\r\n\r\n");
    EXPECT_EQ(play.text.rfind("RTSP/1.0 454", 0), 0u);
    EXPECT_EQ(play.media, MediaStep::kNone);
}

// Samples of equal size and opposite sign differ only in the top bit: 100 gives 0xF2 and -100
// gives 0x72. The louder the sample, the smaller the other seven bits, down to 0 at both ends of
// the range.
TEST(RtspMedia, MuLawOfKnownSamples) {
    const std::pair<int16_t, uint8_t> cases[] = {
        {0, 0xFF},      {-1, 0x7E},    {5, 0xFE},     {100, 0xF2},   {-100, 0x72},
        {1000, 0xCE},   {-1000, 0x4E}, {4000, 0xAF},  {-4000, 0x2F}, {20000, 0x8C},
        {-20000, 0x0C}, {32767, 0x80}, {-32768, 0x00}};
    for (const auto& [sample, code] : cases) EXPECT_EQ(MuLaw(sample), code) << sample;
}

// The smallest A-law step is 16 wide on the 16-bit scale, so 0 and 8 share the code 0xD5, and -1
// and -9 share 0x55. As with mu-law, the sign is the top bit.
TEST(RtspMedia, ALawOfKnownSamples) {
    const std::pair<int16_t, uint8_t> cases[] = {
        {0, 0xD5},     {-1, 0x55},     {8, 0xD5},     {-9, 0x55},    {100, 0xD3},
        {-100, 0x53},  {1000, 0xFA},   {-1000, 0x7A}, {4000, 0x9A},  {-4000, 0x1A},
        {20000, 0xA6}, {-20000, 0x26}, {32767, 0xAA}, {-32768, 0x2A}};
    for (const auto& [sample, code] : cases) EXPECT_EQ(ALaw(sample), code) << sample;
}

TEST_F(RtspDevicesTest, ChannelsDescribeTheirCodecAndTheAudioTrack) {
    devices->EnableVideo(true);
    RtspState& rtsp = sim->Devices()[0].state.rtsp;
    // ApplyJson returns an error text, and an empty one means the patch was taken. The video list
    // goes by channel order: its first codec is for main, its second for sub.
    ASSERT_EQ(ApplyJson(rtsp, {{"video", {"h264", "h265"}}, {"audio", "pcmu"}}), "");
    EXPECT_EQ(ChannelProfile(sim->Devices()[0].state, "main").codec, VideoCodec::kH264);
    EXPECT_EQ(ChannelProfile(sim->Devices()[0].state, "sub").codec, VideoCodec::kH265);
    const std::string uri = "rtsp://10.1.0.2/sub";
    const auto described = Ask(
        0, "DESCRIBE " + uri + " RTSP/1.0\r\nCSeq: 1\r\n" + DigestFor("DESCRIBE", uri) + "\r\n");
    ASSERT_EQ(described.text.rfind("RTSP/1.0 200", 0), 0u);
    EXPECT_NE(described.text.find("a=rtpmap:96 H265/90000\r\na=fmtp:96 sprop-vps="),
              std::string::npos)
        << described.text;
    EXPECT_NE(described.text.find(";sprop-sps="), std::string::npos);
    EXPECT_NE(described.text.find(";sprop-pps="), std::string::npos);
    // PCMU and PCMA have the fixed RTP payload types 0 and 8, so the number in the m= line has to
    // change together with the codec name.
    EXPECT_NE(described.text.find("m=audio 0 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n"
                                  "a=control:sub/audio\r\n"),
              std::string::npos);
    const std::string session = SessionOf(described);
    auto setup = [&](size_t device, const std::string& track) {
        return Ask(device, "SETUP " + track + " RTSP/1.0\r\nCSeq: 2\r\n" +
                               DigestFor("SETUP", track) + "Session: " + session +
                               "\r\nTransport: RTP/AVP/TCP;unicast;interleaved=2-3\r\n\r\n");
    };
    // The control value "sub/audio" is appended to the described URI, which gives the path
    // /sub/sub/audio. The ending picks the audio track and the part before it the channel.
    const auto audio = setup(0, uri + "/sub/audio");
    ASSERT_EQ(audio.text.rfind("RTSP/1.0 200", 0), 0u) << audio.text;
    EXPECT_TRUE(audio.audio);
    EXPECT_EQ(audio.channel, "sub");
    const auto video = setup(0, uri + "/sub");
    EXPECT_FALSE(video.audio);
    EXPECT_EQ(video.profile.codec, VideoCodec::kH265);
    EXPECT_FALSE(audio.alaw);
    ASSERT_EQ(ApplyJson(rtsp, {{"audio", "pcma"}}), "");
    const auto alaw = Ask(
        0, "DESCRIBE " + uri + " RTSP/1.0\r\nCSeq: 1\r\n" + DigestFor("DESCRIBE", uri) + "\r\n");
    EXPECT_NE(alaw.text.find("m=audio 0 RTP/AVP 8\r\na=rtpmap:8 PCMA/8000\r\n"
                             "a=control:sub/audio\r\n"),
              std::string::npos)
        << alaw.text;
    // The same session still works after the codec change, and the new SETUP follows the new
    // codec.
    EXPECT_TRUE(setup(0, uri + "/sub/audio").alaw);
    EXPECT_NE(ApplyJson(rtsp, {{"audio", "g726"}}), "");
    // Without audio there is no such track.
    ASSERT_EQ(ApplyJson(rtsp, {{"audio", "none"}}), "");
    EXPECT_EQ(setup(0, uri + "/sub/audio").text.rfind("RTSP/1.0 404", 0), 0u);

    // Each patch is paired with a piece of the error it must give. The sizes cover a height one
    // above 1080, a picture of 8x8 and text left over after the numbers.
    const std::pair<json, const char*> bad[] = {
        {{{"video", "mpeg2"}}, "video: expected"},
        {{{"video", json::array()}}, "at least one codec"},
        {{{"audio", "aac"}}, "audio: expected"},
        {{{"size", "1920x1081"}}, "size: expected"},
        {{{"size", "8x8"}}, "size: expected"},
        {{{"size", "1920x1080p"}}, "size: expected"},
        {{{"bitrate", 1}}, "bitrate: 1 is outside"},
    };
    for (const auto& [patch, error] : bad)
        EXPECT_NE(ApplyJson(rtsp, patch).find(error), std::string::npos) << patch.dump();
}

TEST_F(RtspDevicesTest, OtherRequestsAndStates) {
    EXPECT_EQ(
        Ask(0, "OPTIONS * RTSP/1.0\r\nCSeq: 9\r\n\r\n").text.rfind("RTSP/1.0 200 OK\r\nCSeq: 9", 0),
        0u);  // OPTIONS needs no login
    // Without CSeq there is no number to echo, so even OPTIONS is refused.
    EXPECT_EQ(Ask(0, "OPTIONS * RTSP/1.0\r\n\r\n").text.rfind("RTSP/1.0 400", 0), 0u);
    EXPECT_EQ(Ask(0, "RECORD / RTSP/1.0\r\nCSeq: 1\r\n\r\n").text.rfind("RTSP/1.0 405", 0), 0u);
    // The virtual clock is not moved afterwards, so A is still rebooting when it is asked: it
    // gives no text at all and wants the connection closed.
    sim->Reboot(0, 5000, "");
    const auto down = Ask(0, "OPTIONS * RTSP/1.0\r\nCSeq: 9\r\n\r\n");
    EXPECT_TRUE(down.close);
    EXPECT_TRUE(down.text.empty());
}

}  // namespace
}  // namespace camsim
