// The batch operations' output and exit code, without a network.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "lorvex/cli/Commands.h"
#include "lorvex/cli/ResultOutput.h"

namespace cli {
namespace {

using operations::DeviceResult;
using operations::Status;

// Success needs at least one result and no failure; one refused text turns the code into
// kExitBadInput even beside a missing reply, and an empty list counts as failure.
TEST(ResultOutput, TheExitCodeSaysWhetherEveryDeviceSucceeded) {
    struct Case {
        const char* name;
        std::vector<Status> statuses;
        int exit_code;
    };
    const std::vector<Case> cases = {
        {"all succeeded", {Status::kSucceeded, Status::kSucceeded}, kExitOk},
        {"one without reply", {Status::kSucceeded, Status::kNoReply}, kExitFailure},
        {"one not reached", {Status::kSucceeded, Status::kNotReached}, kExitFailure},
        {"one not sent", {Status::kSendFailed}, kExitFailure},
        {"a refused text", {Status::kSucceeded, Status::kRefused, Status::kNoReply}, kExitBadInput},
        {"nothing done", {}, kExitFailure},
    };
    for (const Case& c : cases) {
        std::vector<DeviceResult> results;
        // Only the status varies within a case, so it alone has to decide the code.
        for (const Status s : c.statuses) results.push_back({"X", "10.0.0.1", s, 0, ""});
        EXPECT_EQ(ExitCodeOf(results), c.exit_code) << c.name;
    }
}

TEST(ResultOutput, TheTableAlignsItsColumnsAndEscapesDeviceTexts) {
    // Message ID 10068 is shown as its sentence, while 0 leaves the Message cell blank. The
    // escaped ID is 11 characters and sets the column's width, and the CR and LF in the detail
    // stay on one row as visible text.
    const std::vector<DeviceResult> results = {
        {"CAM-1", "10.0.0.1", Status::kSucceeded, 10068, ""},
        {"EVIL\x1b[2J", "10.0.0.22", Status::kFailed, 0, "[Error]\r\nfake line"},
    };
    EXPECT_EQ(FormatResultTable(results),
              "ID           Address    Result  Message                Detail\n"
              "CAM-1        10.0.0.1   ok      Succeeded to set DHCP\n"
              "EVIL\\x1b[2J  10.0.0.22  failed                         [Error]\\r\\nfake line\n");
}

TEST(ResultOutput, JsonCarriesEveryFieldAndSurvivesBytesThatAreNotUtf8) {
    const std::vector<DeviceResult> results = {
        {"CAM-1", "10.0.0.1", Status::kSucceeded, 10026, "10.0.0.215"},
        {"CAM-2", "10.0.0.2", Status::kNoReply, 10027, "\xff"},
    };
    // Parsed back, so neither key order nor layout is fixed.
    const auto parsed = nlohmann::json::parse(FormatResultJson(results));
    ASSERT_EQ(parsed.size(), 2u);
    // Compares the whole object, so an added or missing key fails too.
    EXPECT_EQ(parsed[0], (nlohmann::json{{"id", "CAM-1"},
                                         {"address", "10.0.0.1"},
                                         {"result", "ok"},
                                         {"ok", true},
                                         {"message_id", 10026},
                                         {"message", "Succeeded to restored default"},
                                         {"detail", "10.0.0.215"}}));
    EXPECT_EQ(parsed[1]["result"], "no reply");
    EXPECT_FALSE(parsed[1]["ok"]);
    // The lone 0xFF byte has become U+FFFD; the dump() of nlohmann::json throws by default on
    // invalid UTF-8.
    EXPECT_EQ(parsed[1]["detail"], "\xEF\xBF\xBD");
}

TEST(ResultOutput, OnlyWellFormedUtf8IsTakenAsText) {
    struct Case {
        const char* text;
        bool utf8;
    };
    // The refused texts are a sequence cut short, an overlong form of /, the surrogate U+D800,
    // U+110000 just past the last code point, a byte that never occurs in UTF-8 and a stray
    // continuation byte.
    const std::vector<Case> cases = {
        {"Gate", true},
        {"Kapı 北门", true},
        {"\xF0\x9F\x93\xB7", true},
        {"\xC3", false},
        {"\xC0\xAF", false},
        {"\xED\xA0\x80", false},
        {"\xF4\x90\x80\x80", false},
        {"\xFF", false},
        {"a\x80"
         "b",
         false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsUtf8(c.text), c.utf8) << c.text;
}

}  // namespace
}  // namespace cli
