// The code page edge: program literals are CP932 bytes, and conversions keep Japanese text,
// NEC row characters, half-width katakana and 0x5C trail bytes, and never invent ASCII.
#include <gtest/gtest.h>

#include <string>

#include "platform/codepage.h"
#include "tests/support/test_support.h"

namespace {

TEST(Codepage, ProgramLiteralsAreCp932Bytes)
{
    EXPECT_EQ(std::string("検索"), "\x8C\x9F\x8D\xF5");
    EXPECT_EQ(std::string("①"), "\x87\x40");
    EXPECT_EQ(std::string("表"), "\x95\x5C");
}

TEST(Codepage, RoundTripsBetweenCp932AndUnicode)
{
    struct Case {
        std::string cp932;
        std::string utf8;
    };
    const Case cases[] = {
        {"\x87\x40", Utf8(u8"①")},                // NEC row 13
        {"\x95\x5C", Utf8(u8"表")},                // trail byte 0x5C
        {"\x83\x5C\x83\x74\x83\x67", Utf8(u8"ソフト")},
        {"\xB1\xB2\xDE", Utf8(u8"ｱｲﾞ")},           // half-width katakana
        {"a\\b~", "a\\b~"},                        // 5C is the backslash, 7E the tilde
        {"\xFA\x40", Utf8(u8"ⅰ")},                 // IBM extension row
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Cp932ToUtf8(c.cp932), c.utf8);
        bool lossy = true;
        EXPECT_EQ(Utf8ToCp932(c.utf8, &lossy), c.cp932);
        EXPECT_FALSE(lossy);
        EXPECT_EQ(Utf16ToCp932(Cp932ToUtf16(c.cp932)), c.cp932);
    }
    EXPECT_EQ(Cp932ToUtf16("\x95\x5C" "A"), u"表A");
}

TEST(Codepage, WhatCp932CannotHoldBecomesAQuestionMark)
{
    struct Case {
        std::string utf8;
        std::string cp932;
    };
    const Case cases[] = {
        {Utf8(u8"caf\u00e9"), "caf?"},
        {Utf8(u8"\u2603x"), "?x"},
        {Utf8(u8"\ud55c\uae00"), "??"},              // Hangul
        {Utf8(u8"\U0001F600"), "?"},                  // outside the BMP: one mark
        {Utf8(u8"a\u00a5b"), "a?b"},                  // the yen sign never becomes a backslash
        {Utf8(u8"\u203e"), "?"},                      // nor the overline a tilde
        {Utf8(u8"\u301c"), "\x81\x60"},               // best form shared with U+FF5E: lossy
    };
    for (const Case& c : cases) {
        bool lossy = false;
        EXPECT_EQ(Utf8ToCp932(c.utf8, &lossy), c.cp932) << c.utf8;
        EXPECT_TRUE(lossy) << c.utf8;
    }
    // A cut or invalid CP932 sequence becomes U+FFFD and the text after it survives.
    EXPECT_EQ(Cp932ToUtf8("\x95"), "\xEF\xBF\xBD");
    EXPECT_EQ(Cp932ToUtf8("\x81\x20z"), "\xEF\xBF\xBD z");
}

}  // namespace
