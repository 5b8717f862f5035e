// Tests of the search's Shift-JIS text operations: the fold table and folding, parsing of
// the search text and wildcard matching of record names.
#include "search/text_match.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/cp932_text.h"
#include "tests/support/test_support.h"

namespace {

std::string Fold(const std::string& in, int limit = 519)
{
    std::string out(limit + 1, '\x7F');
    FoldSearchText(out.data(), in.c_str(), limit);
    return std::string(out.c_str());
}

// Parses the search text for one test and empties the list and the case flag afterwards.
class Patterns {
public:
    explicit Patterns(const char* searchText, int caseSensitive = 0)
    {
        caseSensitiveSearch = caseSensitive;
        ParseSearchPatterns(searchText);
    }
    ~Patterns()
    {
        ClearSearchPatterns();
        caseSensitiveSearch = 0;
    }
};

}  // namespace

TEST(TextMatch, SourceLiteralsAreCodePage932Bytes)
{
    EXPECT_EQ(Hex("表"), "95 5C");
    EXPECT_EQ(Hex("ソ"), "83 5C");
    EXPECT_EQ(Hex("①"), "87 40");
    EXPECT_EQ(Hex("ｶﾞ"), "B6 DE");
}

TEST(SearchFoldTable, HasItsRowsInOrder)
{
    ASSERT_EQ(sizeof SearchFoldTable / sizeof SearchFoldTable[0], 143u);
    struct Sample {
        int row;  // counted from 1
        const char* result;
        const char* first;
        const char* second;
    };
    const Sample samples[] = {
        {1, "ｶﾞ", "ガ", "が"},   {5, "ｺﾞ", "ゴ", "ご"},   {6, "ｻﾞ", "ザ", "ざ"},
        {12, "ﾁﾞ", "ヂ", "ぢ"},  {20, "ﾎﾞ", "ボ", "ぼ"},  {21, "ﾊﾟ", "パ", "ぱ"},
        {25, "ﾎﾟ", "ポ", "ぽ"},  {26, "ｳﾞ", "ヴ", nullptr}, {27, "ｧ", "ァ", "ぁ"},
        {34, "ｨ", "ィ", "ぃ"},   {35, "ｱ", "ア", "あ"},   {47, "ｽ", "ス", "す"},
        {52, "ﾂ", "ツ", "つ"},   {72, "ﾖ", "ヨ", "よ"},   {79, "ｦ", "ヲ", "を"},
        {80, "ﾝ", "ン", "ん"},   {81, "ｰ", "ー", "ー"},   {82, "0", "０", nullptr},
        {83, "1", "１", "①"},   {91, "9", "９", "⑨"},   {92, "a", "ａ", nullptr},
        {117, "z", "ｚ", nullptr}, {118, "A", "Ａ", nullptr}, {143, "Z", "Ｚ", nullptr},
    };
    for (const Sample& s : samples) {
        SCOPED_TRACE("row " + std::to_string(s.row));
        const SearchFoldRow& row = SearchFoldTable[s.row - 1];
        EXPECT_EQ(Hex(row.result), Hex(s.result));
        EXPECT_EQ(Hex(row.firstSource), Hex(s.first));
        EXPECT_EQ(row.secondSource ? Hex(row.secondSource) : "none", s.second ? Hex(s.second) : "none");
    }
    EXPECT_EQ(Hex(SearchFoldTable[80].firstSource), "81 5B");
    EXPECT_EQ(Hex(SearchFoldTable[80].result), "B0");
    EXPECT_EQ(Hex(SearchFoldTable[91].firstSource), "82 81");
    EXPECT_EQ(Hex(SearchFoldTable[116].firstSource), "82 9A");
    EXPECT_EQ(Hex(SearchFoldTable[117].firstSource), "82 60");
    EXPECT_EQ(Hex(SearchFoldTable[142].firstSource), "82 79");
}

TEST(SearchFoldTable, RowsAreWellFormedAndNameEachCharacterOnce)
{
    std::vector<std::string> seen;
    for (int i = 0; i < SearchFoldRowCount; ++i) {
        SCOPED_TRACE("row " + std::to_string(i + 1));
        const SearchFoldRow& row = SearchFoldTable[i];
        EXPECT_EQ(row.resultLength, i < 26 ? 2 : 1);
        EXPECT_EQ(std::strlen(row.result), static_cast<size_t>(row.resultLength));
        for (const char* source : {row.firstSource, row.secondSource}) {
            if (!source) continue;
            ASSERT_EQ(std::strlen(source), 2u);
            const std::string s(source);
            // ー is its own second source; any other repeat would shadow a later row.
            if (!(source == row.secondSource && s == row.firstSource)) {
                for (const std::string& other : seen) EXPECT_NE(Hex(other), Hex(s));
                seen.push_back(s);
            }
        }
    }
}

TEST(FoldSearchText, FoldsKanaDigitsAndLetters)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"ぱそこん", "ﾊﾟｿｺﾝ"},
        {"パソコン", "ﾊﾟｿｺﾝ"},
        {"ﾊﾟｿｺﾝ", "ﾊﾟｿｺﾝ"},                     // half-width input passes unchanged
        {"がっこう", "ｶﾞっｺｳ"},                  // small tsu has no row
        {"ガッコウ", "ｶﾞッｺｳ"},
        {"ヴァイオリン", "ｳﾞｧｲｵﾘﾝ"},
        {"ぎゃらりー", "ｷﾞｬﾗﾘｰ"},
        {"ぽぷら", "ﾎﾟﾌﾟﾗ"},
        {"ヵヶヮゎヰゐヱゑ", "ヵヶヮゎヰゐヱゑ"},   // never folded
        {"①②③０９", "12309"},
        {"ＡＢＣａｂｃ", "ABCabc"},             // case is kept
        {"ABCabc", "ABCabc"},
        {"写真　表ソ。", "写真　表ｿ。"},        // kanji, full-width space and punctuation stay
        {"a\x95", "a\x95"},                     // a lead byte before the end is copied alone
        {"\x95\x30ア", "\x95\x30ｱ"},            // a lead byte without trail byte is a single byte
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(Hex(Fold(c.in)), Hex(c.out));
    }
}

TEST(FoldSearchText, StopsBeforeLimitMinusOneAndMayReachLimit)
{
    struct Case {
        const char* in;
        int limit;
        const char* out;
    };
    const Case cases[] = {
        {"abcdef", 4, "abc"},
        {"ab表cd", 4, "ab表"},      // the last two-byte copy brings out to limit bytes
        {"abcパ", 4, "abc"},
        {"aがb", 3, "aｶﾞ"},         // a two-byte result likewise
        {"abc", 1, ""},
        {"abc", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.in) + " limit " + std::to_string(c.limit));
        EXPECT_EQ(Hex(Fold(c.in, c.limit)), Hex(c.out));
    }
    // Only limit + 1 bytes are written, the terminator included.
    char out[6];
    std::memset(out, 'X', sizeof out);
    FoldSearchText(out, "ab表cdefgh", 4);
    EXPECT_EQ(Hex(std::string(out, 6)), Hex(std::string("ab\x95\x5C\0X", 6)));
}

TEST(ParseSearchPatterns, SplitsAtSemicolonsAndTheFirstDot)
{
    struct Case {
        const char* text;
        std::vector<std::pair<std::string, std::string>> parts;
    };
    const Case cases[] = {
        {"*.jpg", {{"*", "jpg"}}},
        {"", {{"", ""}}},
        {"a.b.c", {{"a", "b.c"}}},
        {"readme", {{"readme", ""}}},
        {"a.txt;", {{"a", "txt"}, {"", ""}}},
        {"a.txt;;b", {{"a", "txt"}, {"", ""}, {"b", ""}}},
        {"a.txt; b.txt ", {{"a", "txt"}, {" b", "txt "}}},
        {"ＡＢ.ＴＸＴ；ぱそ;①", {{"AB", "TXT；ﾊﾟｿ"}, {"1", ""}}},  // the full-width ； separates nothing
        {"表.ソ;x", {{"表", "ｿ"}, {"x", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Patterns patterns(c.text);
        ASSERT_EQ(searchPatternList.count, static_cast<int>(c.parts.size()));
        for (int i = 0; i < searchPatternList.count; ++i) {
            EXPECT_EQ(Hex(searchPatternList.patterns[i].namePart), Hex(c.parts[i].first));
            EXPECT_EQ(Hex(searchPatternList.patterns[i].extensionPart), Hex(c.parts[i].second));
        }
    }
}

TEST(ParseSearchPatterns, AppendsUntilCleared)
{
    ParseSearchPatterns("a;b");
    ParseSearchPatterns("c");
    ASSERT_EQ(searchPatternList.count, 3);
    EXPECT_STREQ(searchPatternList.patterns[2].namePart, "c");
    ClearSearchPatterns();
    EXPECT_EQ(searchPatternList.count, 0);
    EXPECT_EQ(searchPatternList.patterns, nullptr);
    ClearSearchPatterns();  // an empty list stays empty
    EXPECT_EQ(searchPatternList.count, 0);
    EXPECT_EQ(MatchSearchPatterns("\\a"), 0);
}

TEST(MatchWildcardPart, StarsTakeAnyRunOfWholeCharacters)
{
    struct Case {
        const char* pattern;
        const char* subject;
        int caseSensitive;
        int expected;
    };
    const Case cases[] = {
        {"", "", 0, 1},
        {"", "a", 0, 0},
        {"abc", "abc", 0, 1},
        {"abc", "ab", 0, 0},
        {"ab", "abc", 0, 0},
        {"?", "a", 0, 1},
        {"?", "", 0, 0},
        {"abc?", "abc", 0, 0},
        {"?", "表", 0, 1},           // one double-byte character is one character
        {"??", "表", 0, 0},
        {"?x", "表x", 0, 1},
        {"*", "", 0, 1},
        {"*", "anything", 0, 1},
        {"*a", "banana", 0, 1},      // when the rest fails after one a, the next is tried
        {"*a*", "banana", 0, 1},
        {"*abc*", "xaabc", 0, 1},
        {"*na", "banana", 0, 1},
        {"*nab", "banana", 0, 0},
        {"b*n*n*", "banana", 0, 1},
        {"a*b", "ab", 0, 1},         // a star may take nothing
        {"a*b", "a", 0, 0},
        {"*x", "", 0, 0},
        {"*a*b*c", "aXbXcXbc", 0, 1},
        {"*a*b*c", "acb", 0, 0},
        {"*?", "ab", 0, 1},          // "?" and "*" after a star are wildcards too
        {"*?", "", 0, 0},
        {"*??", "表", 0, 0},
        {"?*", "表", 0, 1},
        {"**", "ab", 0, 1},
        {"*E", "右", 0, 0},          // 89 45: a star's run ends only at whole characters
        {"*E", "右E", 0, 1},
        {"*\\", "表", 0, 0},
        {"*ソ", "表ソ", 0, 1},       // 95 5C 83 5C
        {"*表", "ソ表", 0, 1},
        {"*表", "\x95", 0, 0},
        {"*ア", "ヂア", 0, 1},       // 83 61 83 41: double-byte characters are compared whole,
        {"*ア", "ヂ", 0, 0},         // never as letters
        {"\x95*", "表", 0, 0},       // a lone lead byte never takes half a character
        {"\x95*", "\x95", 0, 1},
        {"表", "表", 0, 1},
        {"表", "\x95\x5D", 0, 0},
        {"readme", "README", 0, 1},
        {"readme", "README", 1, 0},
        {"README", "README", 1, 1},
        {"x?z", "XYZ", 0, 1},
        {"x*z", "XYZ", 0, 1},        // the character after a star ignores case as any other
        {"x*Z", "XYZ", 0, 1},
        {"x*z", "XYZ", 1, 0},
        {"*readme*", "xREADxReadMe", 0, 1},
        {"*README*", "xreadme", 1, 0},
        {"*ab", "ABAB", 0, 1},
        {"[", "{", 0, 0},            // only A-Z and a-z are equal ignoring case
        {"@", "`", 0, 0},
        {"ｱ", "ｱ", 0, 1},
        // A name's character outside code page 932 is listed as an escape, which "?" and a
        // star's anchor take whole; a mark that begins no escape is a character of its own.
        {"caf?", "caf〓00E9", 0, 1},
        {"?00E9", "〓00E9", 0, 0},
        {"?smile", "〓+01F600smile", 0, 1},
        {"?.bin", "〓xFF.bin", 0, 1},
        {"*〓AE00", "〓D55C〓AE00", 0, 1},  // found at the second escape, not the first mark
        {"*〓AE00", "〓D55C〓AE01", 0, 0},
        {"*〓+01F600*", "x〓+01F600smile", 0, 1},
        {"*〓*", "caf〓00E9", 0, 0},        // a bare mark is not the escaped character
        {"〓*", "〓00E9x", 0, 0},
        {"*00E9", "〓00E9", 0, 0},          // nor is a run of the escape's digits
        {"*〓", "a〓", 0, 1},
        {"?00e9", "〓00e9", 0, 1},          // lower-case digits: no escape
        {"CAF〓00E9", "caf〓00E9", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " / " + c.subject + " cs " + std::to_string(c.caseSensitive));
        caseSensitiveSearch = c.caseSensitive;
        EXPECT_EQ(MatchWildcardPart(c.pattern, c.subject), c.expected);
    }
    caseSensitiveSearch = 0;
}

TEST(MatchSearchPatterns, MatchesTheRecordsOwnName)
{
    struct Case {
        const char* searchText;
        int caseSensitive;
        const char* path;
        int expected;
    };
    const Case cases[] = {
        {"*.*", 0, "\\dir\\a.txt", 1},
        {"*.*", 0, "\\dir\\README", 1},       // also names without a dot
        {"*.*", 0, "", 1},
        {"*", 0, "\\README", 1},
        {"*", 0, "\\a.txt", 0},               // only names without a dot
        {"*.txt", 0, "\\a.b.txt", 1},         // name 'a.b', extension 'txt'
        {"a.b.*", 0, "\\a.b.d", 0},           // the pattern's name part is 'a'
        {"a.b", 0, "\\x\\a.b", 1},
        {"readme.txt", 0, "\\README.TXT", 1},
        {"readme.txt", 1, "\\README.TXT", 0},
        {"x?z", 0, "\\XYZ", 1},
        {"x*z", 0, "\\XYZ", 1},
        {"*abc*.*", 0, "\\xaabc.txt", 1},
        {"*a", 0, "\\banana", 1},
        {"*readme*.*", 0, "\\DOCS\\README.TXT", 1},
        {"*readme*.*", 0, "\\ReadMe.md", 1},
        {"*readme*.*", 0, "\\old_readme", 1},
        {"*readme*.*", 1, "\\README.TXT", 0},
        {"*README*.*", 1, "\\README.TXT", 1},
        {"*fullwidth*.*", 0, "\\ＦＵＬＬＷＩＤＴＨ.TXT", 1},
        {"*ｆｕｌｌ*.*", 0, "\\xFULLWIDTH.TXT", 1},
        {"*fullwidth*.*", 1, "\\ＦＵＬＬＷＩＤＴＨ.TXT", 0},
        {"*ぱそ*.*", 0, "\\ﾊﾟﾊﾟｿｺﾝ.txt", 1},   // found at the second ﾊﾟ, after folding
        {"*.t*t", 0, "\\a.TEXT", 1},
        {"*.txt", 0, "\\txt.txt.bak", 0},     // still cut at the name's last dot
        {"ＡＢＣ.txt", 0, "\\abc.TXT", 1},
        {"ＡＢＣ.txt", 1, "\\ABC.txt", 1},
        {"ＡＢＣ.txt", 1, "\\abc.txt", 0},
        {"ぱそこん", 0, "\\パソコン", 1},
        {"ぱそこん", 0, "\\ﾊﾟｿｺﾝ", 1},
        {"ﾊﾟｿｺﾝ", 0, "\\ぱそこん", 1},
        {"*ソフト*", 0, "\\ｿﾌﾄ", 1},
        {"がっこう", 0, "\\ガッコウ", 0},     // っ and ッ are not folded
        {"ガッコウ", 0, "\\がっこう", 0},
        {"がっこう", 0, "\\ｶﾞっｺｳ", 1},
        {"file①", 0, "\\file1", 1},
        {"file０.txt", 0, "\\file0.txt", 1},
        {"file1", 0, "\\file①", 1},          // names are folded too
        {"表", 0, "\\資料\\表", 1},            // 95 5C is no separator
        {"*フト", 0, "\\ソフト", 1},
        {"readme", 0, "\\ソ\\表\\readme", 1},
        {"フト", 0, "\\ソフト", 0},
        {"資料", 0, "\\資料\\表", 0},          // folders never take part
        {"*写真*", 0, "\\写真\\a", 0},
        {"*写真*", 0, "\\旅行\\写真", 1},
        {"*写真*", 0, "\\写真.jpg", 0},        // the extension must be empty
        {"a.txt;", 0, "", 1},                  // the empty pattern matches the root folder
        {"a.txt;", 0, "\\a", 0},
        {"a.txt;", 0, "\\A.TXT", 1},
        {"a.txt; b.txt", 0, "\\b.txt", 0},     // the leading space belongs to the pattern
        {"a.txt; b.txt", 0, "\\ b.txt", 1},
        {"*.jpg;*写真*", 0, "\\DCIM\\IMG_0001.JPG", 1},
        {"*.jpg;*写真*", 0, "\\家族写真", 1},
        {"*.jpg;*写真*", 0, "\\写真\\memo.txt", 0},
        {".", 0, "\\.", 1},
        {".", 0, "\\a", 0},
        // Typed names outside code page 932 arrive escaped as the listed names are, and
        // folding leaves the escapes whole.
        {"*〓00E9*.*", 0, "\\caf〓00E9.jpg", 1},
        {"ｃａｆ〓００Ｅ９.ＪＰＧ", 0, "\\caf〓00E9.jpg", 1},
        {"caf〓00E9.jpg", 1, "\\CAF〓00E9.JPG", 0},
        {"*〓AE00.txt", 0, "\\〓D55C〓AE00.txt", 1},
        {"中文?体.txt", 0, "\\中文〓7B80体.txt", 1},
        {"?smile.*", 0, "\\〓+01F600smile.txt", 1},
        {"〓*.*", 0, "\\〓00E9.txt", 0},         // a bare mark is not the escaped character
        {"〓00E9*.*", 0, "\\〓00E9〓AE00.txt", 1},
        {"\x95*.*", 0, "\\表.txt", 0},          // nor is a lone lead byte half of one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.searchText) + " / " + c.path + " cs " + std::to_string(c.caseSensitive));
        Patterns patterns(c.searchText, c.caseSensitive);
        EXPECT_EQ(MatchSearchPatterns(c.path), c.expected);
    }
}

TEST(MatchSearchPatterns, ManyStarsAgainstALongNameAnswerAtOnce)
{
    // Thirty stars before characters that occur everywhere in a 250-byte name: a walk that
    // tried each star's every run would never finish.
    auto repeat = [](const std::string& piece, int times) {
        std::string text;
        while (times-- > 0) text += piece;
        return text;
    };
    const std::string stars = repeat("*a", 30);
    const std::string longName = "\\" + repeat("a", 249);
    struct Case {
        std::string searchText;
        std::string path;
        int expected;
    };
    const Case cases[] = {
        {stars, longName, 1},
        {stars + "b", longName, 0},
        {stars + "b", longName + "b", 1},
        {stars + "*?b", longName, 0},
        {stars + "*.*b", longName + ".aab", 1},
        {stars + ".*b", longName + ".aaa", 0},
        {repeat("*表", 30) + "*ソ", "\\" + repeat("表", 124), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.searchText + " / " + std::to_string(c.path.size()) + " bytes");
        Patterns patterns(c.searchText.c_str());
        for (int round = 0; round < 100; ++round) ASSERT_EQ(MatchSearchPatterns(c.path.c_str()), c.expected);
    }
}

TEST(MatchWildcardPart, AgreesWithTryingEveryRunOfEveryStar)
{
    // The walk retries only the last star; compare it with a matcher that tries every run of
    // every star, on random parts cut into characters the same way: a double-byte character,
    // a listed name's escape, or one byte.
    auto isLead = [](unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); };
    auto isTrail = [](unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); };
    auto characters = [&](const std::string& text) {
        std::vector<std::string> out;
        for (size_t i = 0; i < text.size();) {
            size_t length = 1;
            if (isLead(text[i]) && i + 1 < text.size() && isTrail(text[i + 1])) length = 2;
            if (text.compare(i, 2, "〓") == 0) {
                auto hex = [&](size_t at, size_t n) {  // n upper-case hex digits at at
                    if (at + n > text.size()) return false;
                    for (size_t k = 0; k < n; ++k)
                        if (!std::isxdigit(static_cast<unsigned char>(text[at + k])) || std::islower(text[at + k]))
                            return false;
                    return true;
                };
                if (i + 2 < text.size() && text[i + 2] == '+' && hex(i + 3, 6)) length = 9;
                else if (i + 2 < text.size() && text[i + 2] == 'x' && hex(i + 3, 2)) length = 5;
                else if (hex(i + 2, 4)) length = 6;
            }
            out.push_back(text.substr(i, length));
            i += length;
        }
        return out;
    };
    auto same = [](const std::string& p, const std::string& s, bool caseSensitive) {
        if (p.size() != s.size()) return false;
        if (p.size() > 1 || caseSensitive) return p == s;
        return std::tolower(static_cast<unsigned char>(p[0])) == std::tolower(static_cast<unsigned char>(s[0]));
    };
    const char* pieces[] = {"a", "A", "b", "B", "*", "*", "?", "表", "ソ", "ア", "ヂ", "\x95", "\\", "E",
                            "〓", "〓00E9", "〓AE00", "〓xFF", "〓+01F600", "0"};
    std::mt19937 random(4242);
    auto randomText = [&](int maxPieces) {
        std::string text;
        const int n = static_cast<int>(random() % maxPieces);
        for (int i = 0; i < n; ++i) text += pieces[random() % (sizeof pieces / sizeof pieces[0])];
        return text;
    };
    for (int round = 0; round < 50000; ++round) {
        const std::string pattern = randomText(7);
        std::string subject = randomText(9);
        subject.erase(std::remove_if(subject.begin(), subject.end(), [](char c) { return c == '*' || c == '?'; }),
                      subject.end());
        const bool caseSensitive = round % 2;
        const std::vector<std::string> p = characters(pattern);
        const std::vector<std::string> s = characters(subject);
        // Whether p from i matches s from j.
        auto everyRun = [&](auto& self, size_t i, size_t j) -> bool {
            if (i == p.size()) return j == s.size();
            if (p[i] == "*") return self(self, i + 1, j) || (j < s.size() && self(self, i, j + 1));
            if (j == s.size()) return false;
            return (p[i] == "?" || same(p[i], s[j], caseSensitive)) && self(self, i + 1, j + 1);
        };
        caseSensitiveSearch = caseSensitive;
        SCOPED_TRACE(Hex(pattern) + " / " + Hex(subject) + " cs " + std::to_string(caseSensitive));
        ASSERT_EQ(MatchWildcardPart(pattern.c_str(), subject.c_str()), everyRun(everyRun, 0, 0));
    }
    caseSensitiveSearch = 0;
}

TEST(MatchSearchPatterns, LongPathsAreCutAndNeverOverflow)
{
    // A path longer than the fold buffer is folded to 519 bytes; its own name can be longer
    // than 259 bytes and is still matched in place.
    const std::string longName(400, 'n');
    Patterns patterns("*.x");
    EXPECT_EQ(MatchSearchPatterns(("\\dir\\" + longName + ".x").c_str()), 1);
    EXPECT_EQ(MatchSearchPatterns(("\\" + std::string(300, 'd') + "\\" + longName + ".x").c_str()), 0);
    EXPECT_EQ(MatchSearchPatterns(("\\" + std::string(100, 'd') + "\\" + longName + ".x").c_str()), 1);
    // A search text over the limit is cut the same way: single bytes stop at limit - 1.
    ClearSearchPatterns();
    ParseSearchPatterns((std::string(600, 'a') + ";b").c_str());
    ASSERT_EQ(searchPatternList.count, 1);
    EXPECT_EQ(std::strlen(searchPatternList.patterns[0].namePart), 518u);
}

TEST(MatchSearchPatterns, AgreesWithFoldingTheWholePath)
{
    // MatchSearchPatterns folds only the own name, found from the end of the path; compare it
    // with the plain walk (fold the whole path, cut at the last "\" and the last ".") on random
    // Shift-JIS-like paths, with runs of lead bytes (亜 is 88 9F) and lead bytes without trail.
    const char* pieces[] = {"\\", ".", "a", "B", "表", "ソ", "が", "ガ", "ｶﾞ", "①", "１",
                            "ー", "っ", "\x95", "\x81\x30", "\x81.", "亜", "写真", "*", "?", "Ｚ", "z", "Img_0012",
                            "〓", "〓00E9", "〓+01F600", "〓xFF", "〓AC0"};
    std::mt19937 random(12345);
    auto randomText = [&](int maxPieces) {
        std::string text;
        const int n = static_cast<int>(random() % maxPieces);
        for (int i = 0; i < n; ++i) text += pieces[random() % (sizeof pieces / sizeof pieces[0])];
        return text;
    };
    for (int round = 0; round < 20000; ++round) {
        const std::string searchText = randomText(6);
        if (searchText.find('\\') != std::string::npos) continue;
        std::string path = randomText(14);
        if (round % 50 == 0) path = std::string(510 + round % 12, 'p') + path;  // around the cut
        Patterns patterns(searchText.c_str(), round % 2);

        char folded[520];
        FoldSearchText(folded, path.c_str(), 519);
        char* subject = MbFindLastChar(folded, '\\');
        subject = subject ? subject + 1 : folded;
        char* dot = MbFindLastChar(subject, '.');
        const char* extension = "";
        if (dot) {
            *dot = '\0';
            extension = dot + 1;
        }
        int expected = 0;
        for (int i = 0; i < searchPatternList.count && !expected; ++i)
            expected = MatchWildcardPart(searchPatternList.patterns[i].namePart, subject) &&
                       MatchWildcardPart(searchPatternList.patterns[i].extensionPart, extension);

        SCOPED_TRACE(Hex(searchText) + " / " + Hex(path));
        ASSERT_EQ(MatchSearchPatterns(path.c_str()), expected);
    }
}

TEST(MatchSearchPatterns, APathGivenByItsLengthMatchesAsItsTerminatedCopy)
{
    // As a listing stores it: the bytes after the path (here a name that would match) are
    // never read, and a terminator inside ends the path, as in the record read back.
    const std::string pieces[] = {"\\", ".", "a", "表", "ソ", "が", "\x95", "Img_0012", ".jpg", std::string(1, '\0'), "写真"};
    std::mt19937 random(777);
    Patterns patterns("img*.jpg;*写真*;a");
    for (int round = 0; round < 20000; ++round) {
        std::string path;
        const int n = static_cast<int>(random() % 12);
        for (int i = 0; i < n; ++i) {
            path += pieces[random() % (sizeof pieces / sizeof pieces[0])];
        }
        if (round % 40 == 0) path = std::string(500 + round % 700, 'p') + path;  // past both cuts
        const size_t length = path.size();
        const std::string stored = path + "\\img.jpg";
        SCOPED_TRACE(Hex(path));
        ASSERT_EQ(MatchSearchPatterns(stored.data(), length), MatchSearchPatterns(path.c_str()));
    }
    EXPECT_EQ(MatchSearchPatterns(nullptr, 3), MatchSearchPatterns(nullptr));
}
