// The code page edge: program literals are CP932 bytes, and conversions keep Japanese text,
// NEC row characters, half-width katakana and 0x5C trail bytes, and never invent ASCII;
// listed file names decode back to exactly the names they stand for.
#include <gtest/gtest.h>

#include <cstring>

#include <string>

#include "platform/text/codepage.h"
#include "platform/win32.h"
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
        {"\xff\xfe.bin", "??.bin"},                   // one mark per invalid byte, the rest kept
        {"a\xe3\x80", "a??"},                         // a cut sequence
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

// Each row: a POSIX name (UTF-8 bytes, valid or not) and its listed CP932 form.
TEST(Codepage, ListedNamesEscapeWhatCp932CannotHoldAndDecodeBack)
{
    struct Case {
        std::string name;
        std::string listed;
    };
    const Case cases[] = {
        {"plain.txt", "plain.txt"},
        {Utf8(u8"表ソ①ｱ.txt"), "表ソ①ｱ.txt"},                 // CP932 holds them: as they are
        {Utf8(u8"\uff5e"), "\x81\x60"},                      // the character 81 60 decodes to
        {Utf8(u8"\uac00.txt"), "〓AC00.txt"},
        {Utf8(u8"caf\u00e9"), "caf〓00E9"},
        {Utf8(u8"\U0001F600.txt"), "〓+01F600.txt"},
        {Utf8(u8"\u301c"), "〓301C"},                          // shares 81 60 with U+FF5E
        {Utf8(u8"a\u00a5b"), "a〓00A5b"},                      // would be the backslash 5C
        {"back\\slash.txt", "back〓005Cslash.txt"},           // no separator in a name
        {Utf8(u8"〓.txt"), "〓3013.txt"},                       // the mark itself
        {Utf8(u8"〓AC00"), "〓3013AC00"},
        {"\xff\xfe.bin", "〓xFF〓xFE.bin"},                    // one escape per bad byte
        {"\xed\xa0\x80", "〓xED〓xA0〓x80"},                   // an encoded surrogate
        {"\xc0\xaf", "〓xC0〓xAF"},                            // an overlong "/"
        {"a\xe3\x80", "a〓xE3〓x80"},                          // a cut sequence
        {Utf8(u8"\u30c6\u3099"), "テ〓3099"},                 // no composing here
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listed);
        bool escaped = false;
        EXPECT_EQ(ListedCp932Name(c.name, &escaped), c.listed);
        EXPECT_EQ(escaped, c.listed.find("〓") != std::string::npos);
        EXPECT_EQ(UnescapeName(Cp932ToUtf8(c.listed)), c.name);
    }
    EXPECT_EQ(ListedCp932ToUtf16("〓AC00〓xFF\x95\x5C〓+01F600"), u"\uac00\ufffd表\U0001F600");
}

// A mark that begins no escape the listing writes is taken as it is (a user may type one).
TEST(Codepage, MarksBeginningNoEscapeStandForThemselves)
{
    for (const char* text : {"〓", "a〓", "〓AC0", "〓ac00", "〓0041", "〓x41", "〓xff", "〓D800",
                             "〓+00FFFF", "〓+110000", "〓x", "〓+"}) {
        SCOPED_TRACE(text);
        const std::string utf8 = Cp932ToUtf8(text);
        EXPECT_EQ(UnescapeName(utf8), utf8);
    }
    EXPECT_EQ(UnescapeName(Cp932ToUtf8("〓〓AC00")), Utf8(u8"〓\uac00"));
}

// Each row: a text as a widget holds it and the CP932 the program reads back. Characters CP932
// cannot hold take the escape a listed name gives them, so a typed name finds its file;
// a typed backslash and a typed mark stay themselves.
TEST(Codepage, TypedTextKeepsWhatCp932CannotHoldInTheEscapedForm)
{
    struct Case {
        std::u16string typed;
        std::string cp932;
    };
    const Case cases[] = {
        {u"plain.txt", "plain.txt"},
        {u"表ソ①ｱ", "表ソ①ｱ"},
        {u"café.jpg", "caf〓00E9.jpg"},
        {u"한글.txt", "〓D55C〓AE00.txt"},
        {u"😀smile", "〓+01F600smile"},
        {u"中文简体", "中文〓7B80体"},
        {u"Café 한글 😀", "Caf〓00E9 〓D55C〓AE00 〓+01F600"},
        {u"\\media\\cdrom", "\\media\\cdrom"},  // the separator, not an escaped name character
        {u"*〓00E9*", "*〓00E9*"},                    // the escape typed as its text
        {u"a¥b", "a〓00A5b"},                         // never the backslash
        {u"\u301c\uff5e", "〓301C\x81\x60"},          // 81 60 is U+FF5E's own form
        {u"\xd800x\xdc00", "〓FFFDx〓FFFD"},            // lone surrogates
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cp932);
        size_t taken = 0;
        EXPECT_EQ(TypedTextToCp932(c.typed, std::string::npos, &taken), c.cp932);
        EXPECT_EQ(taken, c.typed.size());
        if (c.typed.find_first_of(u"\\〓\xd800") == std::u16string::npos) {
            EXPECT_EQ(ListedCp932ToUtf16(c.cp932), c.typed);  // shown as typed
        }
    }
}

// A byte limit (an edit's EM_LIMITTEXT, a label's buffer) cuts before the first character
// whose whole form does not fit, an escape counted by its bytes.
TEST(Codepage, TypedTextCutsAtWholeCharactersOfItsEscapedForm)
{
    struct Case {
        std::u16string typed;
        size_t limit;
        std::string cp932;
        size_t taken;
    };
    const Case cases[] = {
        {u"café!", 8, "caf", 3},
        {u"café!", 9, "caf〓00E9", 4},
        {u"表表", 3, "表", 1},
        {u"a😀", 9, "a", 1},
        {u"a😀", 10, "a〓+01F600", 3},
        {u"abc", 0, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cp932);
        size_t taken = 99;
        EXPECT_EQ(TypedTextToCp932(c.typed, c.limit, &taken), c.cp932);
        EXPECT_EQ(taken, c.taken);
    }
}

}  // namespace

// What the viewer is handed: each row's bytes (a head or a report, the terminating zero a
// head is stored with included) and the UTF-8 text the viewer must read.
TEST(Codepage, TextsForTheViewerAreUtf8ToldByTheirContent)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::string utf8;
    };
    const Case cases[] = {
        {"CP932 with an escaped name", std::string("表\\\x81\xAC" "00E9\x81\xAC+01F600") + '\0',
         Utf8(u8"表\\é😀")},
        {"CP932 cut in a character", "ソフト\x83", Utf8(u8"ソフト")},
        {"CP932 with a byte escape", "a\x81\xACxFFb", Utf8(u8"a\uFFFDb")},
        {"UTF-8 cut in a character", std::string("\xE6\x97\xA5\xE6\x9C", 5), Utf8(u8"日")},
        {"UTF-8 escapes stay text", Utf8(u8"〓00E9"), Utf8(u8"〓00E9")},
        {"UTF-8 with BOM", std::string("\xEF\xBB\xBF" "\xED\x95\x9C!") + '\0', Utf8(u8"한!")},
        {"UTF-16 LE, zero ended", std::string("\xFF\xFE\x42\x30\x0D\x00\x0A\x00\x3D\xD8\x00\xDE\0", 13),
         Utf8(u8"あ\r\n😀")},
        {"UTF-16 BE, cut surrogate", std::string("\xFE\xFF\x30\x42\xD8\x3D", 6), Utf8(u8"あ")},
        {"zeros at the end", std::string("end\0\0", 5), "end"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextToViewerUtf8(c.bytes), c.utf8) << c.what;
}

TEST(Codepage, MultiByteToWideCharCountsConvertsAndRefusesAsWin32Does)
{
    WCHAR wide[8];
    // -1 counts the terminating zero; 0 units asks for the count only.
    EXPECT_EQ(MultiByteToWideChar(932, 0, "表ソ", -1, nullptr, 0), 3);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "表ソ", -1, wide, 8), 3);
    EXPECT_EQ(std::u16string(wide), u"表ソ");
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xF0\x9F\x98\x80", 4, wide, 8), 2);  // a surrogate pair
    EXPECT_EQ(std::u16string(wide, 2), u"\U0001F600");
    // Bytes that are no character: U+FFFD, or a failure with MB_ERR_INVALID_CHARS.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a\x95\x5C", 3, wide, 8), 3);
    EXPECT_EQ(std::u16string(wide, 3), u"a\uFFFD\\");
    struct Refusal {
        UINT codePage;
        DWORD flags;
        const char* text;
        int length;
        int units;
        DWORD error;
    } refusals[] = {
        {CP_UTF8, MB_ERR_INVALID_CHARS, "a\x95\x5C", 3, 8, ERROR_NO_UNICODE_TRANSLATION},
        {932, MB_ERR_INVALID_CHARS, "\x81\x20", 2, 8, ERROR_NO_UNICODE_TRANSLATION},
        {932, 0, "abc", 3, 2, ERROR_INSUFFICIENT_BUFFER},
        {932, 0, "abc", 0, 8, ERROR_INVALID_PARAMETER},
        {1252, 0, "abc", 3, 8, ERROR_INVALID_PARAMETER},
        {CP_UTF8, MB_PRECOMPOSED, "abc", 3, 8, ERROR_INVALID_FLAGS},
    };
    for (const Refusal& r : refusals) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(MultiByteToWideChar(r.codePage, r.flags, r.text, r.length, wide, r.units), 0) << r.text;
        EXPECT_EQ(GetLastError(), r.error) << r.text;
    }
}

// The program's text reaches Unicode as it is shown: a listed name's escapes are its real
// characters, a mark that begins no escape stands for itself.
TEST(Codepage, MultiByteToWideCharDecodesTheEscapesOfListedNames)
{
    const struct {
        const char* cp932;
        std::u16string wide;
    } cases[] = {
        {"\\caf\x81\xAC" "00E9.txt", u"\\café.txt"},
        {"\x81\xAC+01F600\x81\xAC" "D55C", u"\U0001F600\uD55C"},
        {"\x81\xAC" "xFF", u"\uFFFD"},  // a byte of a name that is no UTF-8
        {"\x81\xAC" "ZZ", u"\u3013ZZ"},
    };
    for (const auto& c : cases) {
        WCHAR wide[16];
        int units = MultiByteToWideChar(CP_ACP, 0, c.cp932, static_cast<int>(std::strlen(c.cp932)), wide, 16);
        EXPECT_EQ(std::u16string(wide, units > 0 ? units : 0), c.wide) << c.cp932;
    }
}

TEST(Codepage, WideCharToMultiByteWritesUtf8AsWin32Does)
{
    char text[16];
    // -1 counts the terminating zero; 0 bytes asks for the count only.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"表\U0001F600", -1, nullptr, 0, nullptr, nullptr), 8);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"表\U0001F600", -1, text, 16, nullptr, nullptr), 8);
    EXPECT_EQ(std::string(text), "\xE8\xA1\xA8\xF0\x9F\x98\x80");
    const WCHAR lone[] = {u'a', 0xD800, u'b'};
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, 3, text, 16, nullptr, nullptr), 5);
    EXPECT_EQ(std::string(text, 5), "a\xEF\xBF\xBD" "b");
    BOOL used = FALSE;
    struct Refusal {
        UINT codePage;
        DWORD flags;
        const WCHAR* wide;
        int length;
        int bytes;
        const char* defaultChar;
        BOOL* usedDefault;
        DWORD error;
    } refusals[] = {
        {CP_UTF8, WC_ERR_INVALID_CHARS, lone, 3, 16, nullptr, nullptr, ERROR_NO_UNICODE_TRANSLATION},
        {CP_UTF8, 0, u"abc", 3, 2, nullptr, nullptr, ERROR_INSUFFICIENT_BUFFER},
        {CP_UTF8, 0, u"abc", 0, 16, nullptr, nullptr, ERROR_INVALID_PARAMETER},
        {932, 0, u"abc", 3, 16, nullptr, nullptr, ERROR_INVALID_PARAMETER},
        {CP_UTF8, 0, u"abc", 3, 16, "?", nullptr, ERROR_INVALID_PARAMETER},
        {CP_UTF8, 0, u"abc", 3, 16, nullptr, &used, ERROR_INVALID_PARAMETER},
        {CP_UTF8, MB_PRECOMPOSED, u"abc", 3, 16, nullptr, nullptr, ERROR_INVALID_FLAGS},
    };
    for (const Refusal& r : refusals) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(WideCharToMultiByte(r.codePage, r.flags, r.wide, r.length, text, r.bytes, r.defaultChar, r.usedDefault), 0);
        EXPECT_EQ(GetLastError(), r.error) << r.error;
    }
}
