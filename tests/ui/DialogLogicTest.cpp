/*
 * Checks the logic of several settings dialogs and of the toolbar tips. The dialogs share one
 * pattern: values are turned into control contents, and Accept reads the controls, then either
 * writes the values or returns a refusal with a message and the control to focus. FieldReader does
 * this for single typed fields and keeps the first failure. Messages come from the shared message
 * table, so the tests depend on the language set at the moment of the call.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "common/platform/Ipv4.h"
#include "lorvex/i18n/MessageTable.h"
#include "lorvex/ui/AudioDialog.h"
#include "lorvex/ui/ChannelSettingDialog.h"
#include "lorvex/ui/EnableDialog.h"
#include "lorvex/ui/IpSettingDialog.h"
#include "lorvex/ui/LowLightDialog.h"
#include "lorvex/ui/NvrSettingDialog.h"
#include "lorvex/ui/Toolbar.h"
#include "lorvex/ui/VideoStandardDialog.h"

namespace ui {
namespace {

// Only for texts that are valid addresses, since the result is unwrapped without a check.
uint32_t Ip(const char* text) {
    return platform::ParseIpv4(text).value();
}

// Starts and ends each test in English, because several tests switch the shared table and the
// others compare English sentences.
class DialogLogicTest : public ::testing::Test {
protected:
    void SetUp() override { i18n::Messages().SetLanguageIndex(i18n::kLangEnglish); }
    void TearDown() override { i18n::Messages().SetLanguageIndex(i18n::kLangEnglish); }
};

TEST_F(DialogLogicTest, FieldReaderReadsTypedIntegersLikeDataExchange) {
    struct Case {
        const char* typed;
        bool accepted;
        int value;
        const char* message;
    };
    // Both bounds are included: 1 and 3600 pass, 0 and 3601 do not. Blanks around the number and a
    // plus sign are accepted. A number too long for an int still counts as out of range, while 12a
    // and an empty field get the other message because they are no integers.
    const std::array<Case, 10> cases = {{
        {"5", true, 5, ""},
        {"  42 ", true, 42, ""},
        {"+7", true, 7, ""},
        {"1", true, 1, ""},
        {"3600", true, 3600, ""},
        {"0", false, 0, "Please enter an integer between 1 and 3600."},
        {"3601", false, 0, "Please enter an integer between 1 and 3600."},
        {"99999999999999999999999", false, 0, "Please enter an integer between 1 and 3600."},
        {"12a", false, 0, "Please enter an integer."},
        {"", false, 0, "Please enter an integer."},
    }};
    for (const auto& c : cases) {
        FieldReader reader;
        int value = -1;
        EXPECT_EQ(reader.Int(1068, c.typed, 1, 3600, value), c.accepted) << "\"" << c.typed << "\"";
        if (c.accepted) {
            EXPECT_EQ(value, c.value) << "\"" << c.typed << "\"";
        } else {
            EXPECT_EQ(reader.Result().message, c.message) << "\"" << c.typed << "\"";
            EXPECT_EQ(reader.Result().focus_control, 1068);
        }
    }
}

TEST_F(DialogLogicTest, FieldReaderStopsAtTheFirstFailure) {
    FieldReader reader;
    int a = 0, b = 0;
    reader.Int(1, "x", 0, 10, a);
    // This field would fail as well, with 99 above 10, but it must not replace the control and
    // message of the first failure.
    reader.Int(2, "99", 0, 10, b);
    EXPECT_EQ(reader.Result().focus_control, 1);
    EXPECT_EQ(reader.Result().message, "Please enter an integer.");
}

TEST_F(DialogLogicTest, StandardMessagesFollowTheMessageLanguage) {
    i18n::Messages().SetLanguageIndex(i18n::kLangChinese);
    EXPECT_EQ(IntegerRangeMessage(1, 3600), "请输入 1 到 3600 之间的整数。");
    i18n::Messages().SetLanguageIndex(i18n::kLangTurkish);
    // The limit is put into the sentence as a number, here 16.
    EXPECT_EQ(TextTooLongMessage(16), "Lütfen en fazla 16 karakter girin.");
}

TEST_F(DialogLogicTest, IpSettingProposesMaskAndGatewayFromTheAddress) {
    const IpSettingValues opened = IpSettingDialog::Opening(Ip("10.1.2.77"));
    EXPECT_EQ(opened, (IpSettingValues{Ip("10.1.2.77"), Ip("255.255.255.0"), Ip("10.1.2.1")}));

    struct Prefill {
        const char* row_ip;
        const char* expected;
    };
    // The length of the text decides first: below seven characters, the length of the shortest
    // dotted address, the default is used. A longer text is converted, and one that is no address
    // then shows as 255.255.255.255.
    const std::array<Prefill, 5> prefills = {{
        {"1.2.3.4", "1.2.3.4"},  // seven characters: converted
        {"192.168.1.88", "192.168.1.88"},
        {"1.2.34", "192.168.2.2"},  // six characters: the default
        {"", "192.168.2.2"},
        {"not an address", "255.255.255.255"},
    }};
    for (const auto& p : prefills) {
        EXPECT_EQ(platform::FormatIpv4(IpSettingDialog::PrefillAddress(p.row_ip)), p.expected)
            << p.row_ip;
    }
}

// Address fields as typed in the IP-setting and NVR dialogs: a field that is no byte is
// refused naming its control, never read as 0 or 255.
TEST_F(DialogLogicTest, AddressFieldsThatAreNoByteAreRefusedNamingTheControl) {
    using Fields = operations::IpFields;
    const Fields good_mask{"255", "255", "255", "0"};
    const Fields good_gateway{"10", "1", "2", "1"};
    struct Case {
        const char* what;
        Fields address;
        Fields mask;
        Fields gateway;
        int focus;  // 0: accepted
        uint32_t message;
    };
    // Each refused case has its fault in a known field, so the focus and message show which
    // control was blamed. In the last case address and mask are both wrong, and the address must
    // win because it is read first.
    const std::array<Case, 7> cases = {{
        {"all bytes", {"10", "1", "2", "77"}, good_mask, good_gateway, 0, 0},
        {"octet above 255",
         {"10", "1", "2", "256"},
         good_mask,
         good_gateway,
         IpSettingDialog::kAddressCtrl,
         operations::kMsgAddressInvalid},
        {"letters",
         {"10", "1", "x2", "7"},
         good_mask,
         good_gateway,
         IpSettingDialog::kAddressCtrl,
         operations::kMsgAddressInvalid},
        {"blank field",
         {"10", "", "2", "7"},
         good_mask,
         good_gateway,
         IpSettingDialog::kAddressCtrl,
         operations::kMsgAddressInvalid},
        {"mask 999",
         {"10", "1", "2", "7"},
         {"255", "255", "999", "0"},
         good_gateway,
         IpSettingDialog::kMaskCtrl,
         operations::kMsgMaskInvalid},
        {"gateway four digits",
         {"10", "1", "2", "7"},
         good_mask,
         {"10", "1", "2", "1000"},
         IpSettingDialog::kGatewayCtrl,
         operations::kMsgGatewayInvalid},
        {"first control read wins",
         {"300", "1", "2", "7"},
         {"", "", "", ""},
         good_gateway,
         IpSettingDialog::kAddressCtrl,
         operations::kMsgAddressInvalid},
    }};
    for (const auto& c : cases) {
        // Recognisable numbers that no case would produce, so a partly written result after a
        // refusal is noticed.
        IpSettingValues values{1, 2, 3};
        const DialogCheck check =
            IpSettingDialog::Accept(IpSettingControls{c.address, c.mask, c.gateway}, values);
        EXPECT_EQ(check.accepted, c.focus == 0) << c.what;
        EXPECT_EQ(check.focus_control, c.focus) << c.what;
        if (c.focus == 0) {
            EXPECT_EQ(values,
                      (IpSettingValues{Ip("10.1.2.77"), Ip("255.255.255.0"), Ip("10.1.2.1")}))
                << c.what;
            continue;
        }
        // Looked up by number, so this checks that the right message was chosen, not how it is
        // worded.
        EXPECT_EQ(check.message, i18n::GetMessage(c.message)) << c.what;
        EXPECT_EQ(values, (IpSettingValues{1, 2, 3})) << c.what << ": a refused OK changes nothing";
    }

    NvrSettingValues nvr;
    NvrSettingControls controls = NvrSettingDialog::Opening(nvr);
    // The default server address is split into four texts, one for each field.
    EXPECT_EQ(controls.server, (Fields{"192", "168", "1", "212"}));
    // Just above the largest byte; the other three fields stay valid, so this one alone must cause
    // the refusal.
    controls.server[2] = "256";
    const DialogCheck check = NvrSettingDialog::Accept(controls, nvr);
    EXPECT_FALSE(check.accepted);
    EXPECT_EQ(check.focus_control, NvrSettingDialog::kServerCtrl);
    EXPECT_EQ(check.message,
              "The server address must be four numbers from 0 to 255 separated by dots.");
    EXPECT_EQ(nvr, NvrSettingValues{});
}

// The refusals of typed input exist in each language, the field named in each.
TEST_F(DialogLogicTest, InputRefusalsSpeakEveryLanguage) {
    struct Case {
        int language;
        uint32_t message;
        const char* names;
    };
    const std::array<Case, 6> cases = {{
        {i18n::kLangEnglish, operations::kMsgRtspPortInvalid, "RTSP port"},
        {i18n::kLangChinese, operations::kMsgRtspPortInvalid, "RTSP 端口"},
        {i18n::kLangTurkish, operations::kMsgWebPortInvalid, "Web bağlantı noktası"},
        {i18n::kLangChinese, operations::kMsgGatewayInvalid, "网关"},
        {i18n::kLangTurkish, operations::kMsgMaskInvalid, "Alt ağ maskesi"},
        {i18n::kLangTurkish, operations::kMsgOsdNameOption, "OSD adı"},
    }};
    for (const auto& c : cases) {
        i18n::Messages().SetLanguageIndex(c.language);
        // Only the name of the field is searched for, so the rest of the sentence may be reworded.
        // A message missing in one language fails too, as the name cannot be found in an empty
        // text.
        EXPECT_NE(i18n::GetMessage(c.message).find(c.names), std::string::npos)
            << c.message << " in language " << c.language;
    }
}

TEST_F(DialogLogicTest, IpSettingCaptionIsNeverEmpty) {
    // Message 2060, or the command's name while the table has no text for it.
    EXPECT_EQ(IpSettingDialog::Caption(),
              i18n::GetMessage(2060).empty() ? "Set IP" : i18n::GetMessage(2060));
}

TEST_F(DialogLogicTest, EnableDialogStartsClearedWithTheCallersCaption) {
    // The caption given by the caller is kept in the values, and the switch starts off.
    EnableValues values = EnableDialog::Defaults("DHCP");
    EXPECT_EQ(values, (EnableValues{"DHCP", false}));
    EXPECT_TRUE(EnableDialog::Accept(true, values).accepted);
    EXPECT_TRUE(values.enabled);
}

TEST_F(DialogLogicTest, AudioDialogInputTypes) {
    EXPECT_EQ(AudioValues{}, (AudioValues{false, "MIC"}));
    struct Case {
        const char* typed;
        bool accepted;
        const char* input_type;
        int code;
    };
    // The typed text is trimmed and put in capitals before it is stored. Code 0 stands for MIC
    // alone; other texts give 1, even SPDIF, which is neither of the two named inputs. The last
    // entry is one character over the limit of 16.
    const std::array<Case, 6> cases = {{
        {"MIC", true, "MIC", 0},
        {"LINE-IN", true, "LINE-IN", 1},
        {" mic ", true, "MIC", 0},  // not line input because of the case
        {"line-in", true, "LINE-IN", 1},
        {"SPDIF", true, "SPDIF", 1},
        {"ABCDEFGHIJKLMNOPQ", false, "", 0},  // 17 characters
    }};
    for (const auto& c : cases) {
        // Made anew for each case, so that a refusal can be compared with untouched defaults.
        AudioValues values;
        const DialogCheck check = AudioDialog::Accept(true, c.typed, values);
        EXPECT_EQ(check.accepted, c.accepted) << c.typed;
        if (!c.accepted) {
            EXPECT_EQ(check.message, "Please enter no more than 16 characters.");
            EXPECT_EQ(check.focus_control, AudioDialog::kInputTypeCtrl);
            EXPECT_EQ(values, AudioValues{}) << "a refused OK changes nothing";
            continue;
        }
        EXPECT_EQ(values.input_type, c.input_type) << c.typed;
        EXPECT_EQ(AudioDialog::InputTypeCode(values), c.code) << c.typed;
        EXPECT_TRUE(values.enabled);
    }
}

TEST_F(DialogLogicTest, LowLightLevelIsTheLastSliderPosition) {
    LowLightValues values;
    EXPECT_EQ(values.level, 50);
    // A stored level above the slider's range is brought down to its end, 100.
    EXPECT_EQ(LowLightDialog::SliderPosition(LowLightValues{250}), 100);
    EXPECT_EQ(LowLightDialog::LevelLabel(73), "73");
    EXPECT_TRUE(LowLightDialog::Accept(73, values).accepted);
    EXPECT_EQ(values.level, 73);
}

TEST_F(DialogLogicTest, VideoStandardOpensOnTheCallersStandard) {
    // The two numbers are the standard and the frame rate. Standard 1 opens with PAL checked and 0
    // without it.
    EXPECT_TRUE(VideoStandardDialog::Opening(VideoStandardValues{1, 25}).pal_checked);
    EXPECT_FALSE(VideoStandardDialog::Opening(VideoStandardValues{0, 25}).pal_checked);

    // Opened with NTSC and confirmed as it is: standard 0, frame rate 25.
    VideoStandardValues values{0, 25};
    const VideoStandardControls controls = VideoStandardDialog::Opening(values);
    EXPECT_TRUE(VideoStandardDialog::Accept(controls, values).accepted);
    EXPECT_EQ(values, (VideoStandardValues{0, 25}));

    // Accept overwrites the standard, so the 0 left from the NTSC part above has to become 1.
    VideoStandardControls pal{true, "25"};
    EXPECT_TRUE(VideoStandardDialog::Accept(pal, values).accepted);
    EXPECT_EQ(values.standard, 1);
}

TEST_F(DialogLogicTest, NvrSettingChecksHeartbeatAndPort) {
    const NvrSettingValues defaults;
    EXPECT_EQ(defaults, (NvrSettingValues{false, Ip("192.168.1.212"), 554, 5}));
    EXPECT_EQ(NvrSettingDialog::Caption(), "NVR Platform Setting");

    struct Case {
        const char* port;
        const char* heartbeat;
        bool accepted;
        int focus;
    };
    // The heartbeat runs from 1 to 3600, and for the port 0 and 65536 are refused. In the last
    // case both fields are wrong, and the focus on the port shows that it is read before the
    // heartbeat.
    const std::array<Case, 8> cases = {{
        {"554", "0", false, NvrSettingDialog::kHeartbeatEdit},
        {"554", "3601", false, NvrSettingDialog::kHeartbeatEdit},
        {"554", "1", true, 0},
        {"554", "3600", true, 0},
        {"9000", "30", true, 0},
        {"0", "30", false, NvrSettingDialog::kPortEdit},
        {"65536", "30", false, NvrSettingDialog::kPortEdit},
        {"abc", "0", false, NvrSettingDialog::kPortEdit},  // the first control read wins
    }};
    for (const auto& c : cases) {
        NvrSettingValues values;
        // The controls start from the defaults and are then overwritten, so a case differs from a
        // valid dialog only in its port and heartbeat.
        NvrSettingControls controls = NvrSettingDialog::Opening(values);
        controls.port = c.port;
        controls.heartbeat = c.heartbeat;
        // Split into fields here and joined again by Accept, so the address must survive the way
        // there and back.
        controls.server = operations::IpFieldsOf(Ip("10.0.0.5"));
        controls.enabled = true;
        const DialogCheck check = NvrSettingDialog::Accept(controls, values);
        EXPECT_EQ(check.accepted, c.accepted) << c.port << " / " << c.heartbeat;
        EXPECT_EQ(check.focus_control, c.focus) << c.port << " / " << c.heartbeat;
        if (c.accepted) {
            EXPECT_EQ(values.server, Ip("10.0.0.5"));
            EXPECT_TRUE(values.enabled);
        } else {
            EXPECT_EQ(values, NvrSettingValues{}) << "a refused OK changes nothing";
        }
    }
}

TEST_F(DialogLogicTest, ChannelSettingDefaults) {
    const ChannelSettingValues values = ChannelSettingValues::Defaults(1'700'000'000);
    EXPECT_FALSE(values.apply_channels);
    EXPECT_FALSE(values.apply_time);
    EXPECT_FALSE(values.sync_with_pc);
    // Compared with the conversion and not with a written date, because the local time for this
    // moment depends on the time zone of the machine.
    EXPECT_EQ(values.time, LocalDateTimeFromEpoch(1'700'000'000));
    const auto& s1 = values.stream1;
    const auto& s2 = values.stream2;
    // Tying the members into tuples compares all seven at once; their order must match the
    // expected values below.
    EXPECT_EQ(std::tie(s1.enabled, s1.resolution, s1.bit_rate, s1.frame_rate, s1.i_interval,
                       s1.bit_rate_mode, s1.preference),
              std::make_tuple(true, std::string("720P"), 8192, 25, 25, 0, 0));
    EXPECT_EQ(std::tie(s2.enabled, s2.resolution, s2.bit_rate, s2.frame_rate, s2.i_interval,
                       s2.bit_rate_mode, s2.preference),
              std::make_tuple(true, std::string("VGA"), 512, 15, 15, 0, 0));
}

TEST_F(DialogLogicTest, ChannelSettingRangesAndSizes) {
    struct Case {
        const char* name;
        // A plain function pointer, so the edits in the table must be lambdas without captures.
        void (*edit)(ChannelSettingControls&);
        bool accepted;
        int focus;
    };
    const std::array<Case, 13> cases = {{
        {"defaults", [](ChannelSettingControls&) {}, true, 0},
        {"stream 1 fps 61", [](ChannelSettingControls& c) { c.stream1.frame_rate = "61"; }, false,
         1093},
        {"stream 1 fps 60", [](ChannelSettingControls& c) { c.stream1.frame_rate = "60"; }, true,
         0},
        {"stream 2 fps 4", [](ChannelSettingControls& c) { c.stream2.frame_rate = "4"; }, false,
         1096},
        {"stream 1 bit rate 9", [](ChannelSettingControls& c) { c.stream1.bit_rate = "9"; }, false,
         1094},
        {"stream 2 bit rate 80001", [](ChannelSettingControls& c) { c.stream2.bit_rate = "80001"; },
         false, 1097},
        {"stream 2 bit rate 80000", [](ChannelSettingControls& c) { c.stream2.bit_rate = "80000"; },
         true, 0},
        {"stream 1 I interval 1001",
         [](ChannelSettingControls& c) { c.stream1.i_interval = "1001"; }, false, 1092},
        {"stream 2 I interval 5", [](ChannelSettingControls& c) { c.stream2.i_interval = "5"; },
         true, 0},
        {"off part still checked",
         [](ChannelSettingControls& c) {
             c.apply_channels = false;
             c.stream2.i_interval = "4";
         },
         false, 1095},
        {"typed size unknown", [](ChannelSettingControls& c) { c.stream2.resolution = "HUGE"; },
         false, 1063},
        {"typed size empty", [](ChannelSettingControls& c) { c.stream2.resolution = " "; }, false,
         1063},
        {"time not a date", [](ChannelSettingControls& c) { c.time = "2024-02-30 10:00:00"; },
         false, 1124},
    }};
    for (const auto& c : cases) {
        // Fresh values and controls for each case, because the edit changes the controls in place.
        ChannelSettingValues values = ChannelSettingValues::Defaults(0);
        ChannelSettingControls controls = ChannelSettingDialog::Opening(values);
        c.edit(controls);
        const DialogCheck check = ChannelSettingDialog::Accept(controls, values);
        EXPECT_EQ(check.accepted, c.accepted) << c.name;
        EXPECT_EQ(check.focus_control, c.focus) << c.name;
        if (!c.accepted) {
            // The wording is left open here; a refusal only has to say something.
            EXPECT_FALSE(check.message.empty()) << c.name;
        }
    }
}

TEST_F(DialogLogicTest, ChannelSettingReturnsNamesCodesAndTheOffPartsValues) {
    ChannelSettingValues values = ChannelSettingValues::Defaults(0);
    ChannelSettingControls controls = ChannelSettingDialog::Opening(values);
    controls.apply_channels = false;  // disabled, but still read
    controls.stream1.resolution = "1080P";
    controls.stream1.bit_rate = "4096";
    controls.stream1.bit_rate_mode = 1;
    controls.stream2.resolution = "cif ";  // typed into the editable list
    controls.stream2.preference = 1;
    controls.apply_time = true;
    controls.time = " 2024-05-01 08:30:00";
    ASSERT_TRUE(ChannelSettingDialog::Accept(controls, values).accepted);
    EXPECT_FALSE(values.apply_channels);
    // Accept fills in the name and the code from the chosen size: 1080P becomes "1/1080P" with
    // code 5. The typed "cif " is trimmed and put in capitals first, so it gives "1/CIF" with code
    // 1.
    EXPECT_EQ(values.stream1.name, "1/1080P");
    EXPECT_EQ(values.stream1.code, 5);
    EXPECT_EQ(values.stream1.bit_rate, 4096);
    EXPECT_EQ(values.stream1.bit_rate_mode, 1);
    EXPECT_EQ(values.stream2.name, "1/CIF");
    EXPECT_EQ(values.stream2.code, 1);
    EXPECT_EQ(values.stream2.preference, 1);
    EXPECT_TRUE(values.apply_time);
    // The blank in front of the typed time is dropped, and the parts are year, month, day, hour,
    // minute and second.
    EXPECT_EQ(values.time, (LocalDateTime{2024, 5, 1, 8, 30, 0}));
}

TEST_F(DialogLogicTest, ChannelSettingSyncTimerFollowsTheClockOnlyWhenChecked) {
    ChannelSettingControls controls =
        ChannelSettingDialog::Opening(ChannelSettingValues::Defaults(1'000'000));
    // The box is not checked yet, so this tick must leave the opening time alone; otherwise it
    // would overwrite what the user typed.
    ChannelSettingDialog::OnSyncTimer(controls, 2'000'000);
    EXPECT_EQ(controls.time, FormatLocalDateTime(LocalDateTimeFromEpoch(1'000'000)));
    controls.sync_with_pc = true;
    ChannelSettingDialog::OnSyncTimer(controls, 2'000'000);
    // Reads the text back and compares the moment, not the text, so the result does not hang on
    // the machine's time zone.
    EXPECT_EQ(EpochFromLocalDateTime(ParseLocalDateTime(controls.time).value()), 2'000'000);
}

TEST_F(DialogLogicTest, DateAndTimeReadInThePickerFormat) {
    struct Case {
        const char* text;
        bool valid;
    };
    // Years from 1970 up to, but not including, 2038 are accepted, which is also why 2100-02-28
    // fails although the day exists. The calendar is checked: February 29 passes in 2024 and fails
    // in 2023, and April has no day 31. Months, days and hours need two digits, and blanks around
    // the text are ignored.
    const std::array<Case, 12> cases = {{
        {"2024-05-01 08:30:00", true},
        {"  2024-05-01 08:30:00 ", true},
        {"2024-02-29 23:59:59", true},
        {"2023-02-29 12:00:00", false},
        {"2100-02-28 12:00:00", false},
        {"1970-01-01 00:00:00", true},
        {"1969-12-31 23:59:59", false},
        {"2038-01-01 00:00:00", false},
        {"2024-13-01 00:00:00", false},
        {"2024-04-31 00:00:00", false},
        {"2024-05-01 24:00:00", false},
        {"2024-5-1 8:30:00", false},
    }};
    for (const auto& c : cases) {
        const auto parsed = ParseLocalDateTime(c.text);
        EXPECT_EQ(parsed.has_value(), c.valid) << c.text;
        if (parsed) {
            const std::string text = c.text;
            // Formatting must give back the typed text without its blanks. The format is 19
            // characters long, and the search for the first character that is not a blank finds
            // where it starts.
            EXPECT_EQ(FormatLocalDateTime(*parsed), text.substr(text.find_first_not_of(' '), 19))
                << "round trip";
        }
    }
}

TEST_F(DialogLogicTest, ToolTipsAreTheCommandMessagesCutAt79Characters) {
    EXPECT_EQ(ToolbarToolTip(32777), "Set IP");
    EXPECT_EQ(ToolbarToolTip(32785), "Refresh");
    // A number that belongs to no toolbar command gives an empty tip.
    EXPECT_EQ(ToolbarToolTip(1), "");
    // Plain letters take one byte, so here 79 characters are also 79 bytes.
    EXPECT_EQ(CutToCharacters(std::string(100, 'x'), kToolTipMaxChars), std::string(79, 'x'));
    std::string chinese;
    // This character takes three bytes in UTF-8, so a cut that counted bytes would stop after 26
    // of them and leave a broken one if the limit did not fall between two characters.
    for (int i = 0; i < 100; ++i) chinese += "刷";
    const std::string cut = CutToCharacters(chinese, kToolTipMaxChars);
    EXPECT_EQ(cut.size(), 79u * 3) << "79 whole characters of three bytes";
    // A text shorter than the limit comes back unchanged.
    EXPECT_EQ(CutToCharacters("刷新", 79), "刷新");
}

}  // namespace
}  // namespace ui
