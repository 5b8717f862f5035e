// The search's text folding, and the wildcard patterns of the search text with their
// matching against the names of listing records.
#include "search/text_match.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/cp932_text.h"

using namespace cp932;

SearchPatternList searchPatternList = {nullptr, 0};
int caseSensitiveSearch = 0;

// The fold table, searched from the first row; constexpr so that its look-up below is
// built at compile time.
constexpr SearchFoldRow SearchFoldTable[SearchFoldRowCount] = {
    // voiced
    {"ｶﾞ", "ガ", "が", 2},
    {"ｷﾞ", "ギ", "ぎ", 2},
    {"ｸﾞ", "グ", "ぐ", 2},
    {"ｹﾞ", "ゲ", "げ", 2},
    {"ｺﾞ", "ゴ", "ご", 2},
    {"ｻﾞ", "ザ", "ざ", 2},
    {"ｼﾞ", "ジ", "じ", 2},
    {"ｽﾞ", "ズ", "ず", 2},
    {"ｾﾞ", "ゼ", "ぜ", 2},
    {"ｿﾞ", "ゾ", "ぞ", 2},
    {"ﾀﾞ", "ダ", "だ", 2},
    {"ﾁﾞ", "ヂ", "ぢ", 2},
    {"ﾂﾞ", "ヅ", "づ", 2},
    {"ﾃﾞ", "デ", "で", 2},
    {"ﾄﾞ", "ド", "ど", 2},
    {"ﾊﾞ", "バ", "ば", 2},
    {"ﾋﾞ", "ビ", "び", 2},
    {"ﾌﾞ", "ブ", "ぶ", 2},
    {"ﾍﾞ", "ベ", "べ", 2},
    {"ﾎﾞ", "ボ", "ぼ", 2},
    // semi-voiced
    {"ﾊﾟ", "パ", "ぱ", 2},
    {"ﾋﾟ", "ピ", "ぴ", 2},
    {"ﾌﾟ", "プ", "ぷ", 2},
    {"ﾍﾟ", "ペ", "ぺ", 2},
    {"ﾎﾟ", "ポ", "ぽ", 2},
    // vu
    {"ｳﾞ", "ヴ", nullptr, 2},
    // small vowels and small ya yu yo
    {"ｧ", "ァ", "ぁ", 1},
    {"ｩ", "ゥ", "ぅ", 1},
    {"ｪ", "ェ", "ぇ", 1},
    {"ｫ", "ォ", "ぉ", 1},
    {"ｬ", "ャ", "ゃ", 1},
    {"ｭ", "ュ", "ゅ", 1},
    {"ｮ", "ョ", "ょ", 1},
    {"ｨ", "ィ", "ぃ", 1},
    // plain syllables
    {"ｱ", "ア", "あ", 1},
    {"ｲ", "イ", "い", 1},
    {"ｳ", "ウ", "う", 1},
    {"ｴ", "エ", "え", 1},
    {"ｵ", "オ", "お", 1},
    {"ｶ", "カ", "か", 1},
    {"ｷ", "キ", "き", 1},
    {"ｸ", "ク", "く", 1},
    {"ｹ", "ケ", "け", 1},
    {"ｺ", "コ", "こ", 1},
    {"ｻ", "サ", "さ", 1},
    {"ｼ", "シ", "し", 1},
    {"ｽ", "ス", "す", 1},
    {"ｾ", "セ", "せ", 1},
    {"ｿ", "ソ", "そ", 1},
    {"ﾀ", "タ", "た", 1},
    {"ﾁ", "チ", "ち", 1},
    {"ﾂ", "ツ", "つ", 1},
    {"ﾃ", "テ", "て", 1},
    {"ﾄ", "ト", "と", 1},
    {"ﾅ", "ナ", "な", 1},
    {"ﾆ", "ニ", "に", 1},
    {"ﾇ", "ヌ", "ぬ", 1},
    {"ﾈ", "ネ", "ね", 1},
    {"ﾉ", "ノ", "の", 1},
    {"ﾊ", "ハ", "は", 1},
    {"ﾋ", "ヒ", "ひ", 1},
    {"ﾌ", "フ", "ふ", 1},
    {"ﾍ", "ヘ", "へ", 1},
    {"ﾎ", "ホ", "ほ", 1},
    {"ﾏ", "マ", "ま", 1},
    {"ﾐ", "ミ", "み", 1},
    {"ﾑ", "ム", "む", 1},
    {"ﾒ", "メ", "め", 1},
    {"ﾓ", "モ", "も", 1},
    {"ﾔ", "ヤ", "や", 1},
    {"ﾕ", "ユ", "ゆ", 1},
    {"ﾖ", "ヨ", "よ", 1},
    {"ﾗ", "ラ", "ら", 1},
    {"ﾘ", "リ", "り", 1},
    {"ﾙ", "ル", "る", 1},
    {"ﾚ", "レ", "れ", 1},
    {"ﾛ", "ロ", "ろ", 1},
    {"ﾜ", "ワ", "わ", 1},
    {"ｦ", "ヲ", "を", 1},
    {"ﾝ", "ン", "ん", 1},
    // prolonged sound mark
    {"ｰ", "ー", "ー", 1},
    // digits: full width and circled
    {"0", "０", nullptr, 1},
    {"1", "１", "①", 1},
    {"2", "２", "②", 1},
    {"3", "３", "③", 1},
    {"4", "４", "④", 1},
    {"5", "５", "⑤", 1},
    {"6", "６", "⑥", 1},
    {"7", "７", "⑦", 1},
    {"8", "８", "⑧", 1},
    {"9", "９", "⑨", 1},
    // full-width lower-case letters
    {"a", "ａ", nullptr, 1},
    {"b", "ｂ", nullptr, 1},
    {"c", "ｃ", nullptr, 1},
    {"d", "ｄ", nullptr, 1},
    {"e", "ｅ", nullptr, 1},
    {"f", "ｆ", nullptr, 1},
    {"g", "ｇ", nullptr, 1},
    {"h", "ｈ", nullptr, 1},
    {"i", "ｉ", nullptr, 1},
    {"j", "ｊ", nullptr, 1},
    {"k", "ｋ", nullptr, 1},
    {"l", "ｌ", nullptr, 1},
    {"m", "ｍ", nullptr, 1},
    {"n", "ｎ", nullptr, 1},
    {"o", "ｏ", nullptr, 1},
    {"p", "ｐ", nullptr, 1},
    {"q", "ｑ", nullptr, 1},
    {"r", "ｒ", nullptr, 1},
    {"s", "ｓ", nullptr, 1},
    {"t", "ｔ", nullptr, 1},
    {"u", "ｕ", nullptr, 1},
    {"v", "ｖ", nullptr, 1},
    {"w", "ｗ", nullptr, 1},
    {"x", "ｘ", nullptr, 1},
    {"y", "ｙ", nullptr, 1},
    {"z", "ｚ", nullptr, 1},
    // full-width upper-case letters
    {"A", "Ａ", nullptr, 1},
    {"B", "Ｂ", nullptr, 1},
    {"C", "Ｃ", nullptr, 1},
    {"D", "Ｄ", nullptr, 1},
    {"E", "Ｅ", nullptr, 1},
    {"F", "Ｆ", nullptr, 1},
    {"G", "Ｇ", nullptr, 1},
    {"H", "Ｈ", nullptr, 1},
    {"I", "Ｉ", nullptr, 1},
    {"J", "Ｊ", nullptr, 1},
    {"K", "Ｋ", nullptr, 1},
    {"L", "Ｌ", nullptr, 1},
    {"M", "Ｍ", nullptr, 1},
    {"N", "Ｎ", nullptr, 1},
    {"O", "Ｏ", nullptr, 1},
    {"P", "Ｐ", nullptr, 1},
    {"Q", "Ｑ", nullptr, 1},
    {"R", "Ｒ", nullptr, 1},
    {"S", "Ｓ", nullptr, 1},
    {"T", "Ｔ", nullptr, 1},
    {"U", "Ｕ", nullptr, 1},
    {"V", "Ｖ", nullptr, 1},
    {"W", "Ｗ", nullptr, 1},
    {"X", "Ｘ", nullptr, 1},
    {"Y", "Ｙ", nullptr, 1},
    {"Z", "Ｚ", nullptr, 1},
};

namespace {

inline bool IsUpperHex(unsigned char b) { return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'F'); }

// A name that code page 932 cannot hold is listed with each such character escaped: the
// mark 〓 (81 AC), then four uppercase hex digits, or "+" and six, or "x" and two. The walk
// takes an escape as the one character it stands for, so "?" and a star's anchor meet the
// character a user typed; any other 〓 is a character of its own. Reads stop at the first
// byte that does not fit, so nothing past a terminator is read.
inline int EscapeLength(const unsigned char* s)
{
    int digits = 4;
    int at = 2;
    if (s[2] == '+' || s[2] == 'x') {
        digits = s[2] == '+' ? 6 : 2;
        at = 3;
    }
    for (int k = 0; k < digits; ++k)
        if (!IsUpperHex(s[at + k])) return 0;
    return at + digits;
}

// One character of a name as the walk steps: a whole escape, else as CharLength.
inline int NameCharLength(const unsigned char* s)
{
    const int length = CharLength(s);
    if (length == 2 && s[0] == 0x81 && s[1] == 0xAC)
        if (const int escape = EscapeLength(s)) return escape;
    return length;
}

// SearchFoldTable indexed by character, so that folding a character costs one look-up
// instead of a walk over 143 rows. Filled from the table in row order, keeping the first
// row that names a character, which is what the walk from the first row finds.
struct FoldLookup {
    static constexpr int SlotCount = 8;
    static constexpr uint8_t NoRow = 0xFF;  // no row has this lead byte
    uint8_t leadSlot[256];
    // Per slot and trail byte: 0 for no row, else length | result[0] << 8 | result[1] << 16.
    uint32_t folded[SlotCount][256];
};

constexpr int CountFoldLeadBytes()
{
    bool seen[256] = {};
    int count = 0;
    for (const SearchFoldRow& row : SearchFoldTable) {
        for (const char* source : {row.firstSource, row.secondSource}) {
            if (!source) continue;
            bool& lead = seen[static_cast<unsigned char>(source[0])];
            if (!lead) ++count;
            lead = true;
        }
    }
    return count;
}
static_assert(CountFoldLeadBytes() <= FoldLookup::SlotCount, "the fold look-up needs more lead byte slots");

constexpr FoldLookup BuildFoldLookup()
{
    FoldLookup lookup{};
    for (uint8_t& slot : lookup.leadSlot) slot = FoldLookup::NoRow;
    int slots = 0;
    for (const SearchFoldRow& row : SearchFoldTable) {
        uint32_t packed = static_cast<uint32_t>(row.resultLength) |
                          static_cast<uint32_t>(static_cast<unsigned char>(row.result[0])) << 8;
        if (row.resultLength == 2) packed |= static_cast<uint32_t>(static_cast<unsigned char>(row.result[1])) << 16;
        for (const char* source : {row.firstSource, row.secondSource}) {
            if (!source) continue;
            uint8_t& slot = lookup.leadSlot[static_cast<unsigned char>(source[0])];
            if (slot == FoldLookup::NoRow) slot = static_cast<uint8_t>(slots++);
            uint32_t& entry = lookup.folded[slot][static_cast<unsigned char>(source[1])];
            if (entry == 0) entry = packed;
        }
    }
    return lookup;
}
constexpr FoldLookup foldLookup = BuildFoldLookup();

inline uint32_t FindFold(unsigned char lead, unsigned char trail)
{
    const uint8_t slot = foldLookup.leadSlot[lead];
    return slot == FoldLookup::NoRow ? 0 : foldLookup.folded[slot][trail];
}

void CompileLastPattern();

// Appends one pattern made from segment, cut at its first dot. False when memory runs out.
bool AppendSearchPattern(const char* segment)
{
    const char* dot = MbFindChar(segment, '.');
    const size_t nameLength = dot ? static_cast<size_t>(dot - segment) : std::strlen(segment);
    const char* extension = dot ? dot + 1 : "";
    const size_t extensionLength = std::strlen(extension);

    char* namePart = static_cast<char*>(std::calloc(nameLength + 1, 1));
    char* extensionPart = static_cast<char*>(std::calloc(extensionLength + 1, 1));
    SearchPattern* grown = nullptr;
    if (namePart && extensionPart)
        grown = static_cast<SearchPattern*>(std::realloc(
            searchPatternList.patterns, (searchPatternList.count + 1) * sizeof(SearchPattern)));
    if (!grown) {
        std::free(namePart);
        std::free(extensionPart);
        return false;
    }
    std::memcpy(namePart, segment, nameLength);
    std::memcpy(extensionPart, extension, extensionLength);
    searchPatternList.patterns = grown;
    grown[searchPatternList.count] = SearchPattern{namePart, extensionPart};
    ++searchPatternList.count;
    CompileLastPattern();
    return true;
}

// The offset of the own name in a path of length bytes: just after its last "\" as
// MbFindLastChar finds it, or 0. Searched from the end: a 0x5C is a character of its own
// when an even number of lead bytes comes right before it, since the byte before such a
// run always ends a character and the run pairs up from there.
size_t OwnNameOffset(const char* path, size_t length)
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(path);
    size_t i = length;  // s[i] and beyond hold no separator
    while (i > 0) {
        size_t at;
        if (wordScans && i >= 8) {
            const uint64_t mask = BytesEqual(LoadWord(s + i - 8), '\\');
            if (!mask) {
                i -= 8;
                continue;
            }
            at = i - 8 + LastFlaggedByte(mask);
        } else {
            at = --i;
            if (s[at] != '\\') continue;
        }
        size_t run = at;
        while (run > 0 && IsLeadByte(s[run - 1])) --run;
        if (((at - run) & 1) == 0) return at + 1;
        i = run;  // a trail byte; the lead bytes before it hold no "\"
    }
    return 0;
}

// FoldSearchText of the name s to end (where its text ends; no terminator comes before),
// which fits the fold buffer whole; also gives the position in out of its last "." as
// MbFindLastChar would find it there, or null, and in *folded the terminator written.
char* FoldOwnName(char* out, const unsigned char* s, const unsigned char* end, char** folded)
{
    char* dot = nullptr;
    for (;;) {
        // Runs of ASCII, eight bytes at a time: copied unchanged.
        while (wordScans && end - s >= 8) {
            const uint64_t word = LoadWord(s);
            if (word & EveryByte(0x80)) break;
            std::memcpy(out, &word, sizeof word);
            if (const uint64_t dots = BytesEqual(word, '.')) dot = out + LastFlaggedByte(dots);
            out += 8;
            s += 8;
        }
        if (s == end) break;
        const unsigned char b = *s;
        if (b < 0x80) {
            if (b == '.') dot = out;
            *out++ = static_cast<char>(b);
            ++s;
            continue;
        }
        if (IsLeadByte(b)) {
            // A lead byte at the end takes the terminator as its second byte.
            const unsigned char t = end - s >= 2 ? s[1] : '\0';
            if (IsTrailByte(t)) {
                const uint32_t fold = FindFold(b, t);
                if (fold) {
                    *out++ = static_cast<char>(fold >> 8);
                    if ((fold & 0xFF) == 2) *out++ = static_cast<char>(fold >> 16);
                } else {
                    *out++ = static_cast<char>(b);
                    *out++ = static_cast<char>(t);
                }
            } else {
                // Copied as two single bytes; MbFindLastChar still pairs them, so the second,
                // even a ".", is never a character of its own.
                *out++ = static_cast<char>(b);
                if (t == '\0') break;
                *out++ = static_cast<char>(t);
            }
            s += 2;
            continue;
        }
        *out++ = static_cast<char>(b);
        ++s;
    }
    *out = '\0';
    *folded = out;
    return dot;
}

// The subject bytes that the pattern's literal character at p takes at s, or 0 when the
// characters differ. A double-byte character equals only the same character, and a 〓 that
// begins an escape on either side only the same escape whole; a single byte equals only a
// single-byte character, A-Z as a-z unless caseSensitive. Either way the pattern's
// character has as many bytes as the subject's.
inline int LiteralLength(const unsigned char* p, const unsigned char* s, bool caseSensitive)
{
    const unsigned char c = *p;
    if (IsLeadByte(c) && IsTrailByte(p[1])) {
        if (s[0] != c || s[1] != p[1]) return 0;
        if (c != 0x81 || p[1] != 0xAC) return 2;
        const int length = NameCharLength(p);
        return NameCharLength(s) == length && std::memcmp(s + 2, p + 2, length - 2) == 0 ? length : 0;
    }
    const unsigned char t = *s;
    if (t != c && (caseSensitive || LowerAscii(t) != LowerAscii(c))) return 0;
    // Only a lone lead byte of the pattern can equal a lead byte: it never takes the first
    // half of a subject's character.
    if (IsLeadByte(t) && IsTrailByte(s[1])) return 0;
    return 1;
}

// MatchWildcardPart with the case flag read once per name. A star takes any run of whole
// characters: the walk goes on after it taking none, and whenever the rest fails, the last
// star met takes one character more and the rest is tried again from there. Retrying only
// the last star finds every match, since between two stars each pattern character takes
// exactly one character and a later star can take whatever an earlier one would have; so a
// part costs at most its length times the subject's, never more.
inline int WalkWildcardPart(const unsigned char* p, const unsigned char* s, bool caseSensitive)
{
    const unsigned char* retryPattern = nullptr;  // just after the last star met
    const unsigned char* retrySubject = nullptr;  // where the run that star takes ends now
    for (;;) {
        const unsigned char c = *p;
        if (c == '*') {
            while (*p == '*') ++p;  // a run of stars takes what one would
            if (*p == '\0') return 1;
            retryPattern = p;
            retrySubject = s;
            continue;
        }
        int taken = 0;
        if (c == '\0') {
            if (*s == '\0') return 1;
        } else if (c == '?') {
            if (*s != '\0') taken = NameCharLength(s);
        } else {
            taken = LiteralLength(p, s, caseSensitive);
        }
        if (taken) {
            s += taken;
            p += c == '?' ? 1 : taken;
            continue;
        }
        if (!retryPattern || *retrySubject == '\0') return 0;
        retrySubject += NameCharLength(retrySubject);
        p = retryPattern;
        s = retrySubject;
    }
}

// The literal head of a pattern part: its bytes up to the first "?" or "*", at most 16 and
// ending on a whole character. The walk compares such bytes one for one (a double-byte
// character exactly, a single-byte letter in either case), so two masked word compares
// settle them at once, and most names fail there. The head ends before a 〓 and before a
// lone lead byte, which the walk compares with whole characters of the name.
struct LiteralHead {
    uint64_t bytes[2];
    uint64_t used[2];     // 0xFF in each byte of the head
    uint64_t letters[2];  // 0x20 in each byte that is a single-byte letter
    size_t length;
};

// The heads of searchPatternList, kept beside it by AppendSearchPattern and
// ClearSearchPatterns; a pattern whose parts are not the ones compiled is walked whole.
struct CompiledPattern {
    const char* namePart;
    const char* extensionPart;
    LiteralHead name;
    LiteralHead extension;
};
CompiledPattern* compiledPatterns = nullptr;
int compiledCount = 0;

void SetHeadByte(LiteralHead& head, size_t at, unsigned char b, bool letter)
{
    const int shift = static_cast<int>(at % 8) * 8;
    head.bytes[at / 8] |= static_cast<uint64_t>(b) << shift;
    head.used[at / 8] |= uint64_t{0xFF} << shift;
    if (letter) head.letters[at / 8] |= uint64_t{0x20} << shift;
}

LiteralHead MakeLiteralHead(const char* part)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(part);
    LiteralHead head{};
    size_t at = 0;
    while (p[at] != '\0' && p[at] != '?' && p[at] != '*') {
        if (IsLeadByte(p[at]) && IsTrailByte(p[at + 1])) {
            if (at + 2 > 16 || (p[at] == 0x81 && p[at + 1] == 0xAC)) break;
            SetHeadByte(head, at, p[at], false);
            SetHeadByte(head, at + 1, p[at + 1], false);
            at += 2;
        } else {
            if (at + 1 > 16 || IsLeadByte(p[at])) break;
            const unsigned char lower = LowerAscii(p[at]);
            SetHeadByte(head, at, p[at], lower >= 'a' && lower <= 'z');
            at += 1;
        }
    }
    head.length = at;
    return head;
}

// The eight bytes of a text at p, those at or beyond end taken as zeros, reading nothing
// outside [begin, end).
inline uint64_t WordWithin(const unsigned char* p, const unsigned char* begin, const unsigned char* end)
{
    if (end - p >= 8) return LoadWord(p);
    if (p >= end) return 0;
    if (end - begin >= 8) return LoadWord(end - 8) >> (8 * (8 - (end - p)));
    uint64_t word = 0;
    for (int i = 0; p + i < end; ++i) word |= static_cast<uint64_t>(p[i]) << (8 * i);
    return word;
}

// Whether the part [part, partEnd) of a text [begin, end) begins with the head, compared in
// two words read where the part lies; the bytes beyond the head are masked off.
inline bool HeadMatches(const LiteralHead& head, const unsigned char* part, const unsigned char* partEnd,
                        const unsigned char* begin, const unsigned char* end, bool caseSensitive)
{
    if (head.length == 0) return true;
    if (static_cast<size_t>(partEnd - part) < head.length) return false;  // the walk would meet the end
    const uint64_t words[2] = {WordWithin(part, begin, end), head.length > 8 ? WordWithin(part + 8, begin, end) : 0};
    for (int i = 0; i < 2; ++i) {
        uint64_t differ = (words[i] ^ head.bytes[i]) & head.used[i];
        if (!caseSensitive) differ &= ~head.letters[i];
        if (differ) return false;
    }
    return true;
}

// Keeps the heads of the pattern just appended; without memory the pattern is walked whole.
void CompileLastPattern()
{
    const SearchPattern& pattern = searchPatternList.patterns[searchPatternList.count - 1];
    if (compiledCount != searchPatternList.count - 1) return;
    auto* grown = static_cast<CompiledPattern*>(
        std::realloc(compiledPatterns, static_cast<size_t>(compiledCount + 1) * sizeof(CompiledPattern)));
    if (!grown) return;
    compiledPatterns = grown;
    compiledPatterns[compiledCount++] = CompiledPattern{pattern.namePart, pattern.extensionPart,
                                                        MakeLiteralHead(pattern.namePart),
                                                        MakeLiteralHead(pattern.extensionPart)};
}

}  // namespace


void FoldSearchText(char* out, const char* in, int limit)
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(in ? in : "");
    int written = 0;
    // The check comes before each character, so a last two-byte copy may reach limit bytes.
    while (*s && written < limit - 1) {
        const unsigned char b = *s;
        if (IsLeadByte(b) && IsTrailByte(s[1])) {
            const uint32_t fold = FindFold(b, s[1]);
            if (fold) {
                out[written++] = static_cast<char>(fold >> 8);
                if ((fold & 0xFF) == 2) out[written++] = static_cast<char>(fold >> 16);
            } else {
                out[written++] = static_cast<char>(b);
                out[written++] = static_cast<char>(s[1]);
            }
            s += 2;
        } else {
            out[written++] = static_cast<char>(b);
            ++s;
        }
    }
    out[written] = '\0';
}

void ParseSearchPatterns(const char* searchText)
{
    char folded[520];
    FoldSearchText(folded, searchText, 519);
    char* segment = folded;
    for (;;) {
        char* semicolon = MbFindChar(segment, ';');
        if (semicolon) *semicolon = '\0';
        if (!AppendSearchPattern(segment) || !semicolon) return;
        segment = semicolon + 1;
    }
}

namespace {

// The offset of the first terminator among the first length bytes of s, or length.
size_t TextLength(const unsigned char* s, size_t length)
{
    size_t i = 0;
    // A zero byte sets its high bit in (w - 1) & ~w, and no byte before the first zero does.
    while (wordScans && length - i >= 8) {
        const uint64_t w = LoadWord(s + i);
        if (const uint64_t zeros = (w - EveryByte(1)) & ~w & EveryByte(0x80))
            return i + (static_cast<size_t>(std::countr_zero(zeros)) >> 3);
        i += 8;
    }
    while (i < length && s[i] != '\0') ++i;
    return i;
}

// Whether no pattern can match the own name [name, end) of the text from begin, when that
// name is ASCII: folding leaves such a name as it is, so the patterns' heads are compared
// with the text itself, and most names are refused before anything is folded or copied.
// false when some pattern has to be walked (or the name is not ASCII).
bool AsciiNameFailsEveryHead(const unsigned char* begin, const unsigned char* name, const unsigned char* end,
                             bool caseSensitive)
{
    if (compiledCount != searchPatternList.count) return false;
    const unsigned char* dot = nullptr;
    for (ptrdiff_t at = 0; at < end - name; at += 8) {
        const uint64_t word = WordWithin(name + at, begin, end);
        if (word & EveryByte(0x80)) return false;
        if (const uint64_t dots = BytesEqual(word, '.')) dot = name + at + LastFlaggedByte(dots);
    }
    const unsigned char* nameEnd = dot ? dot : end;
    const unsigned char* extension = dot ? dot + 1 : end;
    for (int i = 0; i < searchPatternList.count; ++i) {
        const CompiledPattern& heads = compiledPatterns[i];
        if (heads.namePart != searchPatternList.patterns[i].namePart ||
            heads.extensionPart != searchPatternList.patterns[i].extensionPart)
            return false;
        if (HeadMatches(heads.extension, extension, end, begin, end, caseSensitive) &&
            HeadMatches(heads.name, name, nameEnd, begin, end, caseSensitive))
            return false;
    }
    return true;
}

// MatchSearchPatterns of the length bytes of text, none of them a terminator; a text longer
// than the own name's fold allows (518 bytes) is terminated at length.
bool MatchPathOfLength(const char* text, size_t length)
{
    char folded[520];
    char* subject = folded;
    char* end;
    char* dot = nullptr;
    if (length <= 518) {
        // Folding keeps every "\" and "." where it is and never makes one, and a path this
        // short is never cut, so folding only the own name gives the subject that folding
        // the whole path would.
        const unsigned char* start = reinterpret_cast<const unsigned char*>(text);
        const unsigned char* ownName = start + OwnNameOffset(text, length);
        if (AsciiNameFailsEveryHead(start, ownName, start + length, caseSensitiveSearch == 1)) return false;
        dot = FoldOwnName(folded, ownName, start + length, &end);
    } else {
        FoldSearchText(folded, text, 519);
        if (char* separator = MbFindLastChar(folded, '\\')) subject = separator + 1;
        dot = MbFindLastChar(subject, '.');
        end = subject + std::strlen(subject);
    }

    // Split at the last dot in place: the buffer is ours, and a name of any length fits.
    const char* extension = end;
    if (dot) {
        *dot = '\0';
        extension = dot + 1;
    }

    const bool caseSensitive = caseSensitiveSearch == 1;
    const unsigned char* name = reinterpret_cast<const unsigned char*>(subject);
    const unsigned char* ext = reinterpret_cast<const unsigned char*>(extension);
    const size_t nameLength = static_cast<size_t>((dot ? dot : end) - subject);
    const size_t extensionLength = static_cast<size_t>(end - extension);
    const unsigned char* buffer = reinterpret_cast<const unsigned char*>(folded);
    const unsigned char* bufferEnd = reinterpret_cast<const unsigned char*>(end);
    const bool compiled = compiledCount == searchPatternList.count;
    for (int i = 0; i < searchPatternList.count; ++i) {
        const SearchPattern& pattern = searchPatternList.patterns[i];
        const unsigned char* namePart = reinterpret_cast<const unsigned char*>(pattern.namePart);
        const unsigned char* extensionPart = reinterpret_cast<const unsigned char*>(pattern.extensionPart);
        size_t nameHead = 0;
        size_t extensionHead = 0;
        if (compiled && compiledPatterns[i].namePart == pattern.namePart &&
            compiledPatterns[i].extensionPart == pattern.extensionPart) {
            const CompiledPattern& heads = compiledPatterns[i];
            if (!HeadMatches(heads.extension, ext, ext + extensionLength, buffer, bufferEnd, caseSensitive) ||
                !HeadMatches(heads.name, name, name + nameLength, buffer, bufferEnd, caseSensitive))
                continue;
            nameHead = heads.name.length;
            extensionHead = heads.extension.length;
        }
        if (WalkWildcardPart(extensionPart + extensionHead, ext + extensionHead, caseSensitive) &&
            WalkWildcardPart(namePart + nameHead, name + nameHead, caseSensitive))
            return true;
    }
    return false;
}

}  // namespace

int MatchSearchPatterns(const char* path)
{
    const char* text = path ? path : "";
    return MatchPathOfLength(text, std::strlen(text));
}

int MatchSearchPatterns(const char* path, size_t length)
{
    if (!path) return MatchSearchPatterns(nullptr);
    length = TextLength(reinterpret_cast<const unsigned char*>(path), length);
    if (length <= 518) return MatchPathOfLength(path, length);
    // A longer path is folded whole, up to 518 bytes out, which reads at most 1037 bytes in
    // (two a character, and the byte after): a terminated copy of as many folds the same.
    char copy[1038];
    const size_t copied = length < sizeof copy - 1 ? length : sizeof copy - 1;
    std::memcpy(copy, path, copied);
    copy[copied] = '\0';
    return MatchPathOfLength(copy, copied);
}

void ClearSearchPatterns()
{
    for (int i = 0; i < searchPatternList.count; ++i) {
        std::free(searchPatternList.patterns[i].namePart);
        std::free(searchPatternList.patterns[i].extensionPart);
    }
    std::free(searchPatternList.patterns);
    searchPatternList.patterns = nullptr;
    searchPatternList.count = 0;
    std::free(compiledPatterns);
    compiledPatterns = nullptr;
    compiledCount = 0;
}

int MatchWildcardPart(const char* pattern, const char* subject)
{
    return WalkWildcardPart(reinterpret_cast<const unsigned char*>(pattern),
                            reinterpret_cast<const unsigned char*>(subject), caseSensitiveSearch == 1);
}

int FoldCaselessName(char* out, const char* path, size_t length, int limit)
{
    length = TextLength(reinterpret_cast<const unsigned char*>(path), length);
    const size_t start = OwnNameOffset(path, length);
    // Folded from a terminated copy: a name is at most a path long.
    char name[1038];
    const size_t copied = std::min(length - start, sizeof name - 1);
    std::memcpy(name, path + start, copied);
    name[copied] = '\0';
    FoldSearchText(out, name, limit);
    // Only single-byte characters are letters: a trail byte in A-Z stays as it is.
    int n = 0;
    for (auto* s = reinterpret_cast<unsigned char*>(out); s[n];) {
        const int step = CharLength(s + n);
        if (step == 1)
            s[n] = LowerAscii(s[n]);
        n += step;
    }
    return n;
}
