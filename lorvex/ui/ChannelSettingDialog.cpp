/*
 * Turns channel settings into control texts and, on OK, turns the texts back into checked values.
 * Opening and Accept mirror each other around ChannelSettingControls, and the sync timer may
 * rewrite the time text in between. Accept works on a copy: both streams and the time go through
 * one FieldReader, and the caller's values change only when no check has failed. The message
 * functions choose their wording by the current language index.
 */
#include "lorvex/ui/ChannelSettingDialog.h"

#include <cctype>
#include <cstdio>

#include "lorvex/command/ReplyParsing.h"
#include "lorvex/i18n/MessageTable.h"

namespace ui {
namespace {

StreamControls OpenStream(const StreamSetting& stream) {
    return StreamControls{stream.enabled,
                          stream.resolution,
                          std::to_string(stream.bit_rate),
                          std::to_string(stream.frame_rate),
                          std::to_string(stream.i_interval),
                          stream.bit_rate_mode,
                          stream.preference};
}

std::string Trimmed(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t");
    // For blanks only, npos would otherwise reach substr as the start position and make it throw.
    if (begin == std::string::npos) return {};
    size_t end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The size name of the encoder size table that `typed` names, ignoring case and blanks.
std::string KnownSize(const std::string& typed) {
    std::string name = Trimmed(typed);
    if (name.empty()) return {};
    // Every name of the table is upper case.
    name = Upper(name);
    const int code = command::ResolutionCode(name);
    // Only a name that survives the trip to a code and back is accepted: " cif " is looked up as
    // "CIF" and has to come back as "CIF". A code given to an unknown name leads back to a
    // different name, so the result is empty.
    return command::ResolutionName(code) == name ? name : std::string();
}

// The control ids that failed checks are reported with, which lets ReadStream serve both streams.
// The brace lists in Accept have to follow this member order, as all four are plain ints.
struct StreamIds {
    int size, i_interval, frame_rate, bit_rate;
};

void ReadStream(FieldReader& reader, const StreamControls& controls, const StreamIds& ids,
                StreamSetting& out) {
    const std::string size = KnownSize(controls.resolution);
    reader.Check(!size.empty(), ids.size, UnknownChoiceMessage(controls.resolution));
    // The numbers are read into locals so that a failed check leaves `out` as it was.
    int i_interval = 0, frame_rate = 0, bit_rate = 0;
    reader.Int(ids.i_interval, controls.i_interval, ChannelSettingDialog::kMinIInterval,
               ChannelSettingDialog::kMaxIInterval, i_interval);
    reader.Int(ids.frame_rate, controls.frame_rate, ChannelSettingDialog::kMinFrameRate,
               ChannelSettingDialog::kMaxFrameRate, frame_rate);
    reader.Int(ids.bit_rate, controls.bit_rate, ChannelSettingDialog::kMinBitRate,
               ChannelSettingDialog::kMaxBitRate, bit_rate);
    // The reader is shared, so a failure in stream 1 also ends stream 2 here, after its own fields
    // have been checked.
    if (reader.Failed()) return;
    out.enabled = controls.enabled;
    out.resolution = size;
    // Code and name are both derived from the checked size, which keeps the three in step: "720P"
    // gives the name "1/720P".
    out.code = command::ResolutionCode(size);
    out.name = "1/" + size;
    out.i_interval = i_interval;
    out.frame_rate = frame_rate;
    out.bit_rate = bit_rate;
    out.bit_rate_mode = controls.bit_rate_mode != 0 ? 1 : 0;
    out.preference = controls.preference != 0 ? 1 : 0;
}

}  // namespace

ChannelSettingValues ChannelSettingValues::Defaults(int64_t now_s) {
    ChannelSettingValues values;
    values.time = LocalDateTimeFromEpoch(now_s);
    return values;
}

ChannelSettingControls ChannelSettingDialog::Opening(const ChannelSettingValues& values) {
    return ChannelSettingControls{
        values.apply_channels, OpenStream(values.stream1),       OpenStream(values.stream2),
        values.apply_time,     FormatLocalDateTime(values.time), values.sync_with_pc};
}

std::string ChannelSettingDialog::Caption() {
    return i18n::GetMessage(kCaptionMessage);
}

DialogCheck ChannelSettingDialog::Accept(const ChannelSettingControls& controls,
                                         ChannelSettingValues& values) {
    ChannelSettingValues result = values;
    FieldReader reader;
    ReadStream(reader, controls.stream1,
               {kStream1Size, kStream1IInterval, kStream1FrameRate, kStream1BitRate},
               result.stream1);
    ReadStream(reader, controls.stream2,
               {kStream2Size, kStream2IInterval, kStream2FrameRate, kStream2BitRate},
               result.stream2);
    const std::optional<LocalDateTime> time = ParseLocalDateTime(controls.time);
    reader.Check(time.has_value(), kTimePicker, DateTimeFormatMessage());
    if (reader.Failed()) return reader.Result();
    result.apply_channels = controls.apply_channels;
    result.apply_time = controls.apply_time;
    // `time` holds a value here, because an empty one has failed its check and led to the return
    // above.
    result.time = *time;
    result.sync_with_pc = controls.sync_with_pc;
    values = result;
    return DialogCheck::Accept();
}

void ChannelSettingDialog::OnSyncTimer(ChannelSettingControls& controls, int64_t now_s) {
    // The clock is written as text, so Accept later parses it like a typed time.
    if (controls.sync_with_pc) controls.time = FormatLocalDateTime(LocalDateTimeFromEpoch(now_s));
}

// Each text spells out the format and the years itself, so a change to what ParseLocalDateTime
// accepts has to be carried into all of them.
std::string DateTimeFormatMessage() {
    switch (i18n::Messages().GetLanguageIndex()) {
        case i18n::kLangChinese:
        case i18n::kLangTraditionalChinese:
            return "请按 yyyy-MM-dd HH:mm:ss 格式输入 1970 到 2037 年间的日期和时间。";
        case i18n::kLangTurkish:
            return "Lütfen 1970 ile 2037 arasında bir tarih ve saati yyyy-MM-dd HH:mm:ss biçiminde "
                   "girin.";
        default:
            return "Please enter a date and time from 1970 to 2037 as yyyy-MM-dd HH:mm:ss.";
    }
}

std::string UnknownChoiceMessage(const std::string& typed) {
    const char* format = "\"%s\" is not one of the values offered.";
    switch (i18n::Messages().GetLanguageIndex()) {
        case i18n::kLangChinese:
        case i18n::kLangTraditionalChinese:
            format = "“%s”不是可选的值。";
            break;
        case i18n::kLangTurkish:
            format = "\"%s\" sunulan değerlerden biri değil.";
            break;
        default:
            break;
    }
    char buffer[512];
    // The typed text is passed as an argument, so a % in it is printed as it stands. A long result
    // is cut to 511 bytes and the NUL.
    std::snprintf(buffer, sizeof buffer, format, typed.c_str());
    return buffer;
}

}  // namespace ui
