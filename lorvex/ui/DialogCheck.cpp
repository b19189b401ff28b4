/*
 * Turns typed text into checked values, or into a refusal that carries a localized message and the
 * control to focus. FieldReader holds one DialogCheck that starts out accepted; the first refusal
 * stays in it, and later reads return false and leave their output alone. A caller can therefore
 * read its controls in order and look at the result once at the end.
 */
#include "lorvex/ui/DialogCheck.h"

#include <cstdio>
#include <limits>

#include "lorvex/i18n/MessageTable.h"

namespace ui {
namespace {

enum class Language { kEnglish, kChinese, kTurkish };

// Both Chinese language indexes share one text, and an index without a translation here falls back
// to English.
Language CurrentLanguage() {
    switch (i18n::Messages().GetLanguageIndex()) {
        case i18n::kLangChinese:
        case i18n::kLangTraditionalChinese:
            return Language::kChinese;
        case i18n::kLangTurkish:
            return Language::kTurkish;
        default:
            return Language::kEnglish;
    }
}

// The format must hold exactly two %lld, one per argument. snprintf cuts a longer text at 255
// bytes and still terminates it.
std::string Format(const char* format, long long a, long long b) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, a, b);
    return buffer;
}

std::string Format(const char* format, long long a) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, a);
    return buffer;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

std::string IntegerRequiredMessage() {
    switch (CurrentLanguage()) {
        case Language::kChinese:
            return "请输入一个整数。";
        case Language::kTurkish:
            return "Lütfen bir tam sayı girin.";
        case Language::kEnglish:
            break;
    }
    return "Please enter an integer.";
}

std::string IntegerRangeMessage(long long min, long long max) {
    switch (CurrentLanguage()) {
        case Language::kChinese:
            return Format("请输入 %lld 到 %lld 之间的整数。", min, max);
        case Language::kTurkish:
            return Format("Lütfen %lld ile %lld arasında bir tam sayı girin.", min, max);
        case Language::kEnglish:
            break;
    }
    return Format("Please enter an integer between %lld and %lld.", min, max);
}

std::string TextTooLongMessage(size_t max_chars) {
    const auto max = static_cast<long long>(max_chars);
    switch (CurrentLanguage()) {
        case Language::kChinese:
            return Format("请输入不超过 %lld 个字符。", max);
        case Language::kTurkish:
            return Format("Lütfen en fazla %lld karakter girin.", max);
        case Language::kEnglish:
            break;
    }
    return Format("Please enter no more than %lld characters.", max);
}

size_t CharacterCount(std::string_view utf8) {
    size_t count = 0;
    for (char c : utf8) {
        // Bytes of the form 10xxxxxx continue a character and are skipped: "ü" is C3 BC, of which
        // only C3 counts, giving 1.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    }
    return count;
}

TypedInt ParseTypedInt(std::string_view text, long long& out) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    size_t end = text.size();
    while (end > i && IsBlank(text[end - 1])) --end;
    bool negative = false;
    if (i < end && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Empty text, blanks alone and a lone sign all end here.
    if (i == end) return TypedInt::kNotNumber;
    long long value = 0;
    bool too_large = false;
    // Kept a little under max / 10 so that value * 10 + 9 cannot overflow; numbers just below the
    // long long maximum therefore also count as too large.
    constexpr long long kLimit = std::numeric_limits<long long>::max() / 10 - 9;
    for (; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9') return TypedInt::kNotNumber;
        // Scanning goes on after this, so a later letter still gives kNotNumber: twenty nines
        // followed by "x" are not a number, rather than too large.
        if (value > kLimit) too_large = true;
        if (!too_large) value = value * 10 + (text[i] - '0');
    }
    if (too_large) return TypedInt::kTooLarge;
    out = negative ? -value : value;
    return TypedInt::kNumber;
}

bool FieldReader::Int(int control, std::string_view text, int min, int max, int& out) {
    if (Failed()) return false;
    long long value = 0;
    const TypedInt parsed = ParseTypedInt(text, value);
    if (parsed == TypedInt::kNotNumber) {
        m_check = DialogCheck::Refuse(control, IntegerRequiredMessage());
        return false;
    }
    // Compared as long long before the cast: 4294967297 would wrap to 1 in a 32-bit int and pass a
    // range of 1 to 10.
    if (parsed == TypedInt::kTooLarge || value < min || value > max) {
        m_check = DialogCheck::Refuse(control, IntegerRangeMessage(min, max));
        return false;
    }
    out = static_cast<int>(value);
    return true;
}

bool FieldReader::Check(bool ok, int control, const std::string& message) {
    if (Failed()) return false;
    if (!ok) m_check = DialogCheck::Refuse(control, message);
    return ok;
}

bool FieldReader::Text(int control, std::string_view text, size_t max_chars, std::string& out) {
    if (Failed()) return false;
    // The limit is in characters, so a text of multi-byte characters may take more bytes than
    // max_chars.
    if (CharacterCount(text) > max_chars) {
        m_check = DialogCheck::Refuse(control, TextTooLongMessage(max_chars));
        return false;
    }
    out = std::string(text);
    return true;
}

}  // namespace ui
