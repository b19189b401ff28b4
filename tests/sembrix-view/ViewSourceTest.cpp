/*
 * Checks how one line of text becomes a camera or recorder source, with tables of accepted and
 * refused inputs run through ParseViewSource. The result holds either a source or an error text,
 * and the tests look at the source before they use it. The same text rules for login, address and
 * port serve both kinds; what follows the slash is a channel name for a camera, but a number with
 * optional words for a recorder. Two more tests cover the printed description and the check of a
 * source built by hand.
 */
#include <gtest/gtest.h>

#include <string>

#include "tools/sembrix-view/ViewSource.h"

namespace {

using sembrixview::ParseViewSource;
using sembrixview::ViewSource;
using Kind = ViewSource::Kind;

struct Good {
    const char* text;
    Kind kind;
    const char* user;
    const char* password;
    bool has_password;
    const char* address;
    int port;
    const char* channel;
    int recorder_channel;
    int level;
    bool playback;
};

TEST(ViewSource, ParsesTheSourcesAUserWrites) {
    // Rows without a login expect the user "admin", rows without a port expect 554. The login is
    // split before its escapes are decoded: in "a%3Ab:p@ss" the plain colon ends the user, and %3A
    // then becomes part of the name "a:b".
    const Good cases[] = {
        {"192.168.1.20", Kind::kCamera, "admin", "", false, "192.168.1.20", 554, "", 0, 0, false},
        {"op:secret@cam.local:8554/stream2", Kind::kCamera, "op", "secret", true, "cam.local", 8554,
         "stream2", 0, 0, false},
        {"admin:@10.0.0.1", Kind::kCamera, "admin", "", true, "10.0.0.1", 554, "", 0, 0, false},
        // The last "@" ends the login; escapes for what the syntax uses.
        {"a%3Ab:p@ss@10.0.0.1", Kind::kCamera, "a:b", "p@ss", true, "10.0.0.1", 554, "", 0, 0,
         false},
        {"u:%40%3a@10.0.0.1", Kind::kCamera, "u", "@:", true, "10.0.0.1", 554, "", 0, 0, false},
        {"admin:pw@10.0.0.9/3", Kind::kRecorder, "admin", "pw", true, "10.0.0.9", 554, "", 3, 0,
         false},
        {"10.0.0.9:9000/0/sub/playback", Kind::kRecorder, "admin", "", false, "10.0.0.9", 9000, "",
         0, 1, true},
    };
    for (const Good& c : cases) {
        const auto parsed = ParseViewSource(c.text, c.kind);
        // Stops the test at the first text that is refused, since the lines below read through the
        // optional.
        ASSERT_TRUE(parsed.source) << c.text << ": " << parsed.error;
        const ViewSource& s = *parsed.source;
        EXPECT_EQ(s.kind, c.kind) << c.text;
        EXPECT_EQ(s.user, c.user) << c.text;
        EXPECT_EQ(s.password, c.password) << c.text;
        EXPECT_EQ(s.has_password, c.has_password) << c.text;
        EXPECT_EQ(s.address, c.address) << c.text;
        EXPECT_EQ(s.port, c.port) << c.text;
        EXPECT_EQ(s.channel, c.channel) << c.text;
        EXPECT_EQ(s.recorder_channel, c.recorder_channel) << c.text;
        EXPECT_EQ(s.level, c.level) << c.text;
        EXPECT_EQ(s.playback, c.playback) << c.text;
    }
}

TEST(ViewSource, RefusesWhatTheLibraryCannotTakeWithTheReason) {
    struct Bad {
        const char* text;
        Kind kind;
        const char* reason;
    };
    // Several rows sit just past a limit: port 0 and 65536, channel 256 and -1. The long names
    // have 33 characters where 31 are allowed. An escape is refused when it is cut short (%4), is
    // not hexadecimal (%zz) or gives a control character (%0a).
    const Bad cases[] = {
        {"", Kind::kCamera, "no address"},
        {"admin:pw@", Kind::kCamera, "no address"},
        {"10.0.0.1:0", Kind::kCamera, "port"},
        {"10.0.0.1:65536", Kind::kCamera, "port"},
        {"10.0.0.1:80a", Kind::kCamera, "port"},
        {"10.0.0.1:", Kind::kCamera, "port"},
        {"cam one", Kind::kCamera, "no host name"},
        {"10.0.0.1;rm", Kind::kCamera, "no host name"},
        {"u:%4@10.0.0.1", Kind::kCamera, "escape in the password"},
        {"%zz@10.0.0.1", Kind::kCamera, "escape in the user"},
        {"u:%0a@10.0.0.1", Kind::kCamera, "control character"},
        {"abcdefghijklmnopqrstuvwxyz0123456@10.0.0.1", Kind::kCamera, "longer than 31"},
        {"u:abcdefghijklmnopqrstuvwxyz0123456@10.0.0.1", Kind::kCamera, "longer than 31"},
        {"10.0.0.9", Kind::kRecorder, "channel number"},
        {"10.0.0.9/", Kind::kRecorder, "channel number"},
        {"10.0.0.9/256", Kind::kRecorder, "channel number"},
        {"10.0.0.9/-1", Kind::kRecorder, "channel number"},
        {"10.0.0.9/1/fast", Kind::kRecorder, "none of sub, main and playback"},
    };
    for (const Bad& c : cases) {
        const auto parsed = ParseViewSource(c.text, c.kind);
        EXPECT_FALSE(parsed.source) << c.text;
        // `reason` is a part of the message, so the wording around it may change without breaking
        // the test.
        EXPECT_NE(parsed.error.find(c.reason), std::string::npos) << c.text << ": " << parsed.error;
        EXPECT_NE(parsed.error.find(std::string("\"") + c.text + "\""), std::string::npos)
            << "the message quotes what was given: " << parsed.error;
    }
}

TEST(ViewSource, DescriptionLeavesThePasswordOut) {
    const auto camera = ParseViewSource("op:hunter2@10.0.0.1:8554/main", Kind::kCamera);
    ASSERT_TRUE(camera.source);
    // The port is printed even when the text left it out, as the recorder below shows with 554.
    // Level 1 is printed as the word "sub", the way it is typed.
    EXPECT_EQ(camera.source->Describe(), "op@10.0.0.1:8554/main");
    const auto recorder = ParseViewSource("op:hunter2@10.0.0.9/2/sub/playback", Kind::kRecorder);
    ASSERT_TRUE(recorder.source);
    EXPECT_EQ(recorder.source->Describe(), "op@10.0.0.9:554/2/sub/playback");
}

TEST(ViewSource, OnlyARecorderPlaysBack) {
    ViewSource source;
    source.address = "10.0.0.1";
    source.playback = true;
    // An empty string means the source is accepted. The two checks differ in `kind` alone, so the
    // refusal comes from playback on a source of the default kind.
    EXPECT_NE(sembrixview::CheckViewSource(source), "");
    source.kind = Kind::kRecorder;
    EXPECT_EQ(sembrixview::CheckViewSource(source), "");
}

}  // namespace
