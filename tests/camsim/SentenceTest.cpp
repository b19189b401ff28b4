/*
 * Splits command lines into a word and a list of -key value options, and checks the result as one
 * flat text. ParseSentence either fills word and options or sets an error, and Describe renders
 * whichever applies, so order, repeated keys and empty values all show in a single comparison.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tools/camsim/Sentence.h"

namespace camsim {
namespace {

std::string Describe(const Sentence& sentence) {
    if (!sentence.Ok()) return "error: " + sentence.error;
    std::string out = sentence.word;
    for (const auto& option : sentence.options) out += " [" + option.key + "=" + option.value + "]";
    return out;
}

TEST(SentenceTest, SplitsWordsOptionsAndValues) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // A dash starts an option only where a key follows: in "-lensIRCut  -1" the -1 is a value.
    // Unquoted values keep inner blanks but lose those at the end, a key without a value gets an
    // empty one, and repeated keys stay separate, in order.
    const std::array cases{
        Case{"ethcfg -act list", "ethcfg [act=list]"},
        Case{"  timecfg  -act set -time 1700000000", "timecfg [act=set] [time=1700000000]"},
        Case{"portcfg -act set -rtsp 554 -web 80 ", "portcfg [act=set] [rtsp=554] [web=80]"},
        Case{"osdcfg -act set -nameen 1 -name \"Front Door\"",
             "osdcfg [act=set] [nameen=1] [name=Front Door]"},
        Case{"osdcfg -act set -name \"\"", "osdcfg [act=set] [name=]"},
        // Unquoted names keep their blanks, up to the next option.
        Case{"osdcfg -act set -name Back  Yard -nameen 1",
             "osdcfg [act=set] [name=Back  Yard] [nameen=1]"},
        Case{"osdcfg -act set -nameen 1 -name", "osdcfg [act=set] [nameen=1] [name=]"},
        Case{"bootargs -act set  -sensor IMX122  -lensIRCut  -1 ",
             "bootargs [act=set] [sensor=IMX122] [lensIRCut=-1]"},
        Case{"devvecfg -act set  -id 0 -enable 1  -id 1 -enable 0 ",
             "devvecfg [act=set] [id=0] [enable=1] [id=1] [enable=0]"},
        Case{"devvecfg -act set  -chns 2,5,0,0,;2,7,0,0,;",
             "devvecfg [act=set] [chns=2,5,0,0,;2,7,0,0,;]"},
        Case{"", "error: empty command"},
        Case{"-act list", "error: command word missing"},
        Case{"osdcfg list", "error: expected an option at 'list'"},
        Case{"osdcfg -act set -name \"open", "error: unterminated quote in -name"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Describe(ParseSentence(c.text)), c.expected) << "sentence: '" << c.text << "'";
    }
}

TEST(SentenceTest, FindGivesTheFirstOfRepeatedKeys) {
    // Both groups remain in options; Find sees only the first, so grouped settings have to be read
    // by walking the list.
    const Sentence sentence = ParseSentence("devvecfg -act set -id 0 -bps 1 -id 1 -bps 2");
    ASSERT_NE(sentence.Find("id"), nullptr);
    EXPECT_EQ(*sentence.Find("id"), "0");
    EXPECT_EQ(sentence.Find("fps"), nullptr);
}

}  // namespace
}  // namespace camsim
