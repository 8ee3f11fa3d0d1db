// GUID text forms and generation; UTF-8/UTF-16 conversion.
#include <gtest/gtest.h>

#include <set>

#include "component/guid.h"
#include "component/text.h"

namespace {

TEST(Guid, FormatsUpperCaseAndParsesEitherCase) {
    const GUID g = PT_GUID(0x514B2369, 0x0767, 0x4A20, 0xBC, 0xFB, 0x03, 0x0C, 0x57, 0xD0, 0x98, 0x8F);
    EXPECT_EQ(pt::formatGuid(g), "{514B2369-0767-4A20-BCFB-030C57D0988F}");
    EXPECT_EQ(pt::formatGuid16(g), u"{514B2369-0767-4A20-BCFB-030C57D0988F}");
    EXPECT_EQ(pt::parseGuid("{514b2369-0767-4a20-bcfb-030c57d0988f}"), g);
    EXPECT_EQ(pt::parseGuid(u"{514B2369-0767-4A20-BCFB-030C57D0988F}"), g);
}

TEST(Guid, RejectsMalformedText) {
    for (const char* bad : {"", "514B2369-0767-4A20-BCFB-030C57D0988F", "{514B2369-0767-4A20-BCFB-030C57D0988F",
                            "{514B2369-0767-4A20-BCFB-030C57D0988G}", "{514B2369+0767-4A20-BCFB-030C57D0988F}",
                            "{514B2369-0767-4A20-BCFB-030C57D0988F}x", "{514B236-90767-4A20-BCFB-030C57D0988F}"})
        EXPECT_FALSE(pt::parseGuid(bad).has_value()) << bad;
}

TEST(Guid, NewGuidsAreVersion4AndDistinct) {
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        GUID g = pt::newGuid();
        EXPECT_EQ(g.Data3 >> 12, 4);
        EXPECT_EQ(g.Data4[0] >> 6, 2);
        std::string s = pt::formatGuid(g);
        EXPECT_EQ(pt::parseGuid(s), g);
        seen.insert(s);
    }
    EXPECT_EQ(seen.size(), 1000u);
}

TEST(Text, RoundTripsNonAscii) {
    const std::string utf8 = "Caf\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x8E\xAC";
    const std::u16string utf16 = u"Café 中文 🎬";
    EXPECT_EQ(pt::toUtf16(utf8), utf16);
    EXPECT_EQ(pt::toUtf8(utf16), utf8);
    EXPECT_EQ(pt::toUtf8(static_cast<const char16_t*>(nullptr)), "");
}

TEST(Text, IllFormedInputBecomesReplacementCharacters) {
    EXPECT_EQ(pt::toUtf16("a\xFF"
                          "b"),
              u"a\uFFFDb");
    EXPECT_EQ(pt::toUtf16("a\xE4\xB8"), u"a\uFFFD");            // truncated sequence
    EXPECT_EQ(pt::toUtf16("\xC0\xAF"), u"\uFFFD");               // overlong form of '/'
    EXPECT_EQ(pt::toUtf16("\xE4" "A"), u"\uFFFDA");             // a lead byte followed by ASCII keeps it
    EXPECT_EQ(pt::toUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD"); // lone surrogate
}

TEST(Text, CaseInsensitiveComparisonOfAsciiLetters) {
    EXPECT_TRUE(pt::equalsNoCase(u"SourceData", u"sourcedata"));
    EXPECT_FALSE(pt::equalsNoCase(u"Source", u"Sources"));
    EXPECT_TRUE(pt::equalsNoCase(std::string_view("A.SO"), std::string_view("a.so")));
}

TEST(Text, TerminalTextEscapesControlsAndBrokenUtf8) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain name.mp4", "plain name.mp4"},
        {"Grüße 日本.jpg", "Grüße 日本.jpg"},
        {"two\nlines\tand\r", "two\\nlines\\tand\\r"},
        {"\x1b]0;owned\x07title", "\\e]0;owned\\x07title"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"del\x7f", "del\\x7F"},
        {"c1 \xc2\x9b"
         "31m",
         "c1 \\xC2\\x9B31m"},                       // a C1 control sequence introducer
        {"bad \xff\xfe end", "bad \\xFF\\xFE end"}, // not UTF-8
        {"cut \xe6\x97", "cut \\xE6\\x97"},         // a sequence cut short
        {"over \xc0\xaf", "over \\xC0\\xAF"},       // an overlong '/'
        {"back\\slash", "back\\slash"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pt::escapeForTerminal(c.in), c.out) << c.in;
}

} // namespace
