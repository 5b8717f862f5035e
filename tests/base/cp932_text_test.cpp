// Tests of the Shift-JIS character scanning: finding and counting single-byte characters
// past trail bytes, and comparing without regard to ASCII case.
#include "base/cp932_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "tests/support/test_support.h"

namespace {

// Offset of a found character, or -1.
long Offset(const char* text, const char* found) { return found ? found - text : -1; }

}  // namespace

TEST(MbFindChar, StepsOverDoubleByteCharacters)
{
    struct Case {
        const char* text;
        char ch;
        long first;
        long last;
    };
    const Case cases[] = {
        {"a\\b\\c", '\\', 1, 3},
        {"表", '\\', -1, -1},                  // 95 5C: the trail byte is not a separator
        {"ソフト\\表\\x", '\\', 6, 9},
        {"\\ソ", '\\', 0, 0},
        {"a.b.txt", '.', 1, 3},
        {"noext", '.', -1, -1},
        {"", '\\', -1, -1},
        {"a;b;", ';', 1, 3},
        {"ab\x95", '\\', -1, -1},              // a lead byte before the end ends the scan
        {"\x95;x;", ';', 3, 3},                // a lead byte takes whatever follows as its second byte
        {"abc", '\0', -1, -1},                 // the terminator is never found
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.text) + " ch " + Hex(std::string(1, c.ch)));
        EXPECT_EQ(Offset(c.text, MbFindChar(c.text, c.ch)), c.first);
        EXPECT_EQ(Offset(c.text, MbFindLastChar(c.text, c.ch)), c.last);
    }
    EXPECT_EQ(MbFindChar(static_cast<const char*>(nullptr), '\\'), nullptr);
}

TEST(MbCountChar, AgreesWithWalkingCharacterByCharacter)
{
    // The count takes runs of ASCII eight bytes at a time; compare it with the plain walk on
    // random texts of ASCII runs of every length, double-byte characters whose trail byte is
    // the character counted, lone lead bytes, terminators and bytes next to "\" (0x5B, 0x5D),
    // counting within the first length bytes only.
    auto walk = [](const std::string& text, size_t length, unsigned char ch) {
        auto lead = [](unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); };
        int count = 0;
        for (size_t i = 0; i < length && text[i] != '\0';) {
            const unsigned char b = static_cast<unsigned char>(text[i]);
            if (lead(b)) {
                if (i + 1 >= length || text[i + 1] == '\0') break;
                i += 2;
                continue;
            }
            count += b == ch;
            ++i;
        }
        return count;
    };
    const char* pieces[] = {"\\", "\\\\", ".", ";", "[", "]", "\x7F", "\x01", "表", "ソ", "\x95", "\xA0", "ｶ"};
    std::mt19937 random(2024);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const int n = static_cast<int>(random() % 8);
        for (int i = 0; i < n; ++i) {
            text.append(random() % 40, "abcdefgh\\\\\\IMG_0012.JPG"[random() % 24]);
            text += round % 7 == 0 && random() % 4 == 0 ? std::string(1, '\0') : pieces[random() % 13];
        }
        const size_t length = text.empty() ? 0 : random() % (text.size() + 1);
        const unsigned char ch = "\\.;"[round % 3];
        SCOPED_TRACE(Hex(text) + " length " + std::to_string(length));
        ASSERT_EQ(MbCountChar(text.data(), length, ch), walk(text, length, ch));
    }
    EXPECT_EQ(MbCountChar(std::string(3000, '\\').data(), 3000, '\\'), 3000);  // more than a byte holds
    EXPECT_EQ(MbCountChar("abcdefghij", 10, '\0'), 0);  // the terminator is never counted
    EXPECT_EQ(MbCountChar(nullptr, 5, '\\'), 0);
}

TEST(EqualIgnoringAsciiCase, FoldsOnlySingleByteLetters)
{
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    const Case cases[] = {
        {"0000.CPF", "0000.cpf", true},
        {"", "", true},
        {"abc", "abcd", false},
        {"表\\Data", "表\\data", true},   // 95 5C: the trail byte is no separator or letter
        {"ア", "ヂ", false},               // 83 41 and 83 61 differ only as a letter would
        {"\x83", "\x83", true},           // a lone lead byte before the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(EqualIgnoringAsciiCase(c.a, c.b), c.equal);
        EXPECT_EQ(EqualIgnoringAsciiCase(c.b, c.a), c.equal);
    }
}
