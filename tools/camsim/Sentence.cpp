/*
 * Splits one line of command text into a command word and its options, in a single pass from left
 * to right. ParseSentence moves one position through the text with the blank and token helpers and
 * stops at the first problem, with error set and whatever was read before it still in the result.
 * Callers check Ok() first, then look options up with Find.
 */
#include "tools/camsim/Sentence.h"

namespace camsim {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Needs pos < text.size(). With "-id" the answer is true; "-5", "--x", a lone "-" and "- " are all
// taken as values.
bool IsKeyToken(std::string_view text, size_t pos) {
    if (text[pos] != '-' || pos + 1 >= text.size()) return false;
    const char next = text[pos + 1];
    return !IsBlank(next) && !(next >= '0' && next <= '9') && next != '-';
}

size_t SkipBlanks(std::string_view text, size_t pos) {
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    return pos;
}

size_t TokenEnd(std::string_view text, size_t pos) {
    while (pos < text.size() && !IsBlank(text[pos])) ++pos;
    return pos;
}

}  // namespace

const std::string* Sentence::Find(std::string_view key) const {
    for (const auto& option : options) {
        if (option.key == key) return &option.value;
    }
    return nullptr;
}

Sentence ParseSentence(std::string_view text) {
    Sentence sentence;
    size_t pos = SkipBlanks(text, 0);
    if (pos == text.size()) {
        sentence.error = "empty command";
        return sentence;
    }
    if (text[pos] == '-') {
        sentence.error = "command word missing";
        return sentence;
    }
    size_t end = TokenEnd(text, pos);
    sentence.word = std::string(text.substr(pos, end - pos));
    pos = SkipBlanks(text, end);

    while (pos < text.size()) {
        if (!IsKeyToken(text, pos)) {
            sentence.error = "expected an option at '" +
                             std::string(text.substr(pos, TokenEnd(text, pos) - pos)) + "'";
            return sentence;
        }
        end = TokenEnd(text, pos);
        SentenceOption option;
        option.key = std::string(text.substr(pos + 1, end - pos - 1));
        pos = SkipBlanks(text, end);
        if (pos < text.size() && !IsKeyToken(text, pos)) {
            if (text[pos] == '"') {
                // The closing quote is searched in the raw text, so a quoted value may hold " -id"
                // without starting a new option.
                const size_t close = text.find('"', pos + 1);
                if (close == std::string_view::npos) {
                    sentence.error = "unterminated quote in -" + option.key;
                    return sentence;
                }
                option.value = std::string(text.substr(pos + 1, close - pos - 1));
                pos = SkipBlanks(text, close + 1);
            } else {
                const size_t start = pos;
                size_t last_end = TokenEnd(text, pos);
                pos = SkipBlanks(text, last_end);
                while (pos < text.size() && !IsKeyToken(text, pos)) {
                    last_end = TokenEnd(text, pos);
                    pos = SkipBlanks(text, last_end);
                }
                // Ends at the last token, not at pos, so trailing blanks are dropped while inner
                // ones stay: `-name Front  Door -id 3` gives "Front  Door".
                option.value = std::string(text.substr(start, last_end - start));
            }
        }
        sentence.options.push_back(std::move(option));
    }
    return sentence;
}

}  // namespace camsim
