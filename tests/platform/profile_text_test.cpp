// SPDX-License-Identifier: MIT
#include "platform/profile_text.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/support/gbk.h"

namespace marvanel::platform {
namespace {

using testing::gbk;

// Tests the pure text functions behind the settings store. find_profile_value looks a key up in
// file contents, and set_profile_value returns new contents with one value set. The cases pin the
// parsing rules: names match without case, values are trimmed and unquoted, only the first section
// of a name is read, and LF or CRLF ends a line. They also pin the editing rules: replace in
// place, append after the section's last line, keep foreign lines and a line's LF ending. Any
// input, however malformed, must neither crash either function nor lose a value just written.
TEST(FindProfileValue, LooksUpByTheFileRules) {
    // The file mixes CRLF and bare LF, spaces inside a header, several quoting styles and a
    // repeated section, so each row below checks one rule.
    const std::string file =
        "; comment\r\n"
        "[Sequence]\r\n"
        "Seq=yes\r\n"
        "  start =  999 \t\r\n"
        "PrefixContent=\"quoted\"\r\n"
        "[part1]\r\n"
        "select=\r\n"
        "long='2.9'\r\n"
        "type=\"mismatched'\r\n"
        "Prefix=\"\"\r\n"
        "inner= a \"b\" c \r\n"
        "[ PART2 ]\n"
        "long=3\n"
        "[part1]\r\n"
        "late=second section of the same name is not read\r\n";
    const struct {
        const char* section;
        const char* key;
        // nullopt means not found, unlike an empty string, which means a key present with an empty
        // value.
        std::optional<std::string> expected;
    } cases[] = {
        {"Sequence", "Seq", "yes"},
        {"sequence", "SEQ", "yes"},
        {"Sequence", "start", "999"},
        {"Sequence", "PrefixContent", "quoted"},
        {"Sequence", "missing", std::nullopt},
        {"part1", "select", ""},
        {"part1", "long", "2.9"},
        {"part1", "type", "\"mismatched'"},
        {"part1", "Prefix", ""},
        {"part1", "inner", "a \"b\" c"},
        {"part1", "late", std::nullopt},
        {"part2", "long", "3"},
        {"part3", "long", std::nullopt},
        {"; comment", "x", std::nullopt},
    };
    // Spaces and tabs around key and value are trimmed, so "  start =  999" with a trailing tab
    // reads 999. Quotes are stripped only as a matching pair around the whole value, so mismatched
    // or inner quotes stay. [ PART2 ] answers to part2, and the second [part1] is never searched.
    for (const auto& c : cases) {
        EXPECT_EQ(find_profile_value(file, c.section, c.key), c.expected)
            << c.section << "/" << c.key;
    }
}

// A 20000-byte value comes back cut to profile_value_limit bytes rather than whole or missing.
TEST(FindProfileValue, CutsLongValues) {
    const std::string value(20000, 'x');
    const auto found = find_profile_value("[s]\r\nk=" + value + "\r\n", "s", "k");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->size(), profile_value_limit);
}

TEST(SetProfileValue, EditsOnlyWhatItMust) {
    const struct {
        const char* name;
        std::string before;
        const char* section;
        const char* key;
        std::string value;
        // Each case gives the exact text before and after, so any change beyond the intended lines
        // fails the comparison.
        std::string after;
    } cases[] = {
        {"creates_the_first_section", "", "Connector", "Content", "-",
         "[Connector]\r\nContent=-\r\n"},
        {"new_section_at_the_end", "[a]\r\nk=1\r\n", "b", "k", "2", "[a]\r\nk=1\r\n[b]\r\nk=2\r\n"},
        {"new_section_after_unterminated_line", "[a]\r\nk=1", "b", "k", "2",
         "[a]\r\nk=1\r\n[b]\r\nk=2\r\n"},
        {"replaces_in_place_keeping_case_of_others", "[A]\r\nX=1\r\nk=old\r\nY=3\r\n", "a", "K",
         "new", "[A]\r\nX=1\r\nK=new\r\nY=3\r\n"},
        {"keeps_a_lone_lf_ending", "[a]\nk=1\n;c\n", "a", "k", "22", "[a]\nk=22\n;c\n"},
        {"new_key_after_last_line_of_its_section", "[a]\r\nk=1\r\n\r\n[b]\r\nz=0\r\n", "a", "n",
         "v", "[a]\r\nk=1\r\nn=v\r\n\r\n[b]\r\nz=0\r\n"},
        {"new_key_in_empty_last_section", "[a]", "a", "n", "v", "[a]\r\nn=v\r\n"},
        {"empty_value_keeps_the_key", "[a]\r\nk=1\r\n", "a", "k", "", "[a]\r\nk=\r\n"},
        {"foreign_lines_survive", "junk\r\n[x]\r\nfoo = bar\r\n;note\r\n[a]\r\nk=1\r\n", "a", "k",
         "2", "junk\r\n[x]\r\nfoo = bar\r\n;note\r\n[a]\r\nk=2\r\n"},
        {"gbk_value", "", "part1", "PrefixContent", gbk("防伪"),
         "[part1]\r\nPrefixContent=" + gbk("防伪") + "\r\n"},
    };
    for (const auto& c : cases) {
        // Other rules shown here: a new key goes after the last line of its section and before the
        // blank line that ends it, an unterminated last line gets CRLF before a new section, and a
        // replaced line takes the caller's key case.
        EXPECT_EQ(set_profile_value(c.before, c.section, c.key, c.value), c.after) << c.name;
    }
}

TEST(SetProfileValue, RoundTripsGbkBytesWhoseTrailBytesLookLikeAscii) {
    // 乇 is 0x81 0x5D and 媒 is 0xC3 0xBD: trail bytes "]" and non-ASCII.
    const std::string value = gbk("乇媒 防伪 ") + "\x81\x5D";
    const std::string file = set_profile_value("", "part2", "PrefixContent", value);
    EXPECT_EQ(find_profile_value(file, "part2", "PrefixContent"), gbk("乇媒 防伪 ") + "\x81\x5D");
}

// CR, LF and NUL are dropped from the value, so "a\rb\nc" is stored and read back as abc, and lone
// CRs already in the content are not left standing alone.
TEST(SetProfileValue, LineBreaksNeverSplitALineAndAWrittenValueReadsBack) {
    const struct {
        const char* name;
        std::string content;
        std::string value;
        std::string expected;
    } cases[] = {
        {"section header ending in a lone CR", "[part1\r", "1trap[", "1trap["},
        {"last line ending in a lone CR", "[part1]\r\nlong=4\r", "ok", "ok"},
        {"CR and LF inside the value", "", "a\rb\nc", "abc"},
        {"NUL inside the value", "", std::string("a\0b", 3), "ab"},
        {"a value ending in CR", "[part1]\r\nPrefixContent=x\r\n", "ok\r", "ok"},
    };
    for (const auto& c : cases) {
        const std::string file = set_profile_value(c.content, "part1", "PrefixContent", c.value);
        EXPECT_EQ(find_profile_value(file, "part1", "PrefixContent"), c.expected) << c.name;
        // No NUL from the value may reach the file.
        EXPECT_EQ(file.find('\0'), std::string::npos) << c.name;
        // Every CR of the file now stands before an LF.
        for (std::size_t at = file.find('\r'); at != std::string::npos;
             at = file.find('\r', at + 1))
            EXPECT_EQ(file[at + 1], '\n') << c.name;
    }
}

// Random and mutated files must never crash either operation, and a written value must read
// back (trimmed and unquoted) whatever surrounds it.
TEST(ProfileTextFuzz, SurvivesAnyInput) {
    // A fixed seed makes every run try the same 3000 inputs, so a failure repeats.
    std::mt19937 random(1234);
    const std::string seeds[] = {
        "[part1]\r\nlong=4\r\n[Sequence]\r\nSeq=yes\r\n", "",
        std::string("[a\0b]\r\nk\0=\0v\r\n", 15),         "[[[[\r\n]]]]\r\n====\r\n\r\r\r\n\n\n[",
        "no line ends at all [part1] long=3 = = =",
    };
    // The alphabet holds the bytes the parser reacts to, plus NUL and two high bytes. sizeof minus
    // one drops the literal's closing NUL but keeps the one written inside it.
    const char alphabet[] = "[]=;\r\n \t\"'abkAB\0\x81\xFF";
    for (int round = 0; round < 3000; ++round) {
        std::string content = seeds[round % std::size(seeds)];
        const int edits = static_cast<int>(random() % 20);
        for (int e = 0; e < edits; ++e) {
            // at may equal the size, so inserts can go at the very end; with empty content at is 0
            // and only an insert can happen.
            const std::size_t at = content.empty() ? 0 : random() % (content.size() + 1);
            const char c = alphabet[random() % (sizeof alphabet - 1)];
            if (random() % 3 == 0 && at < content.size())
                content.erase(at, 1);
            else
                content.insert(at, 1, c);
        }
        // Every 500th round appends 1 MiB or, one time in three, 10 MiB of x, testing long lines
        // and the value limit.
        if (round % 500 == 0) content += std::string(random() % 3 ? 1 << 20 : 10 << 20, 'x');
        (void)find_profile_value(content, "part1", "long");
        const std::string written = set_profile_value(content, "part1", "long", "7");
        // Whatever surrounds it, the value just set must be the one found, even in content with
        // NULs, stray brackets or no line ends.
        EXPECT_EQ(find_profile_value(written, "part1", "long"), "7") << round;
    }
}

}  // namespace
}  // namespace marvanel::platform
