// The program's narrow literals are Shift-JIS (CP932) bytes, as its stored files expect.
#include <gtest/gtest.h>

#include <string>

TEST(ProgramCharset, LiteralsAreCp932Bytes)
{
    struct Case {
        const char* literal;
        std::string bytes;
    };
    const Case cases[] = {
        {"検索", "\x8C\x9F\x8D\xF5"},
        {"①", "\x87\x40"},
        {"表", "\x95\x5C"},
        {"ソ", "\x83\x5C"},
        {"ｱ", "\xB1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(c.literal), c.bytes) << c.bytes;
}
