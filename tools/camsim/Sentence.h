#pragma once
// A sentence of the device command language: a command word, then options written as
// "-key value". The word and the options are what the device acts on; blanks between them
// are not significant.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace camsim {

struct SentenceOption {
    std::string key;    // without the leading '-'
    std::string value;  // quotes removed; empty when the key is followed by another key
};

struct Sentence {
    std::string word;
    std::vector<SentenceOption> options;  // in sentence order; a key may repeat ("-id")
    std::string error;                    // not empty: the sentence could not be read

    bool Ok() const { return error.empty(); }
    // The value of the first option with this key, or nullptr.
    const std::string* Find(std::string_view key) const;
};

// Splits a sentence. A value is the token after its key; a value in double quotes may hold
// blanks; an unquoted value also takes the tokens after it that are not options, so that a
// name such as `Front Door` survives without quotes. A token of '-' and a digit is a value
// (negative numbers), never a key.
Sentence ParseSentence(std::string_view text);

}  // namespace camsim
