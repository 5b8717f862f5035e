// Shift-JIS character scanning, the search's text folding, and the wildcard patterns of the
// search text with their matching against the names of listing records.
#include "search/text_match.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

SearchPatternList searchPatternList = {nullptr, 0};
int caseSensitiveSearch = 0;

namespace {

// Byte classes of code page 932.
constexpr uint8_t LeadClass = 1;
constexpr uint8_t TrailClass = 2;

constexpr std::array<uint8_t, 256> MakeByteClasses()
{
    std::array<uint8_t, 256> classes{};
    for (int b = 0; b < 256; ++b) {
        if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) classes[b] |= LeadClass;
        if ((b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC)) classes[b] |= TrailClass;
    }
    return classes;
}
constexpr std::array<uint8_t, 256> byteClasses = MakeByteClasses();

inline bool IsLeadByte(unsigned char b) { return byteClasses[b] & LeadClass; }
inline bool IsTrailByte(unsigned char b) { return byteClasses[b] & TrailClass; }

// One character of the data model: a lead byte with a trail byte is two bytes, any other
// byte one. A lead byte before the terminator is a single byte, so nothing reads past it.
inline int CharLength(const unsigned char* s)
{
    return (IsLeadByte(s[0]) && IsTrailByte(s[1])) ? 2 : 1;
}

inline unsigned char LowerAscii(unsigned char b)
{
    return (b >= 'A' && b <= 'Z') ? static_cast<unsigned char>(b + ('a' - 'A')) : b;
}

// SearchFoldTable indexed by character, so that folding a character costs one look-up
// instead of a walk over 143 rows. Filled from the table in row order, keeping the first
// row that names a character, which is what the walk from the first row finds.
struct FoldLookup {
    static constexpr int SlotCount = 8;
    static constexpr uint8_t NoRow = 0xFF;     // no row has this lead byte
    static constexpr uint8_t WalkRows = 0xFE;  // more lead bytes than slots: walk the table
    uint8_t leadSlot[256];
    // Per slot and trail byte: 0 for no row, else length | result[0] << 8 | result[1] << 16.
    uint32_t folded[SlotCount][256];
};

uint32_t PackResult(const SearchFoldRow& row)
{
    const unsigned char* r = reinterpret_cast<const unsigned char*>(row.result);
    uint32_t packed = static_cast<uint32_t>(row.resultLength) | static_cast<uint32_t>(r[0]) << 8;
    if (row.resultLength == 2) packed |= static_cast<uint32_t>(r[1]) << 16;
    return packed;
}

uint32_t WalkFoldTable(unsigned char lead, unsigned char trail)
{
    for (const SearchFoldRow& row : SearchFoldTable) {
        for (const char* source : {row.firstSource, row.secondSource}) {
            if (source && static_cast<unsigned char>(source[0]) == lead &&
                static_cast<unsigned char>(source[1]) == trail)
                return PackResult(row);
        }
    }
    return 0;
}

FoldLookup BuildFoldLookup()
{
    FoldLookup lookup;
    std::memset(lookup.leadSlot, FoldLookup::NoRow, sizeof lookup.leadSlot);
    std::memset(lookup.folded, 0, sizeof lookup.folded);
    int slots = 0;
    for (const SearchFoldRow& row : SearchFoldTable) {
        for (const char* source : {row.firstSource, row.secondSource}) {
            if (!source) continue;
            const unsigned char lead = static_cast<unsigned char>(source[0]);
            const unsigned char trail = static_cast<unsigned char>(source[1]);
            uint8_t& slot = lookup.leadSlot[lead];
            if (slot == FoldLookup::NoRow) slot = slots < FoldLookup::SlotCount ? slots++ : FoldLookup::WalkRows;
            if (slot == FoldLookup::WalkRows) continue;
            uint32_t& entry = lookup.folded[slot][trail];
            if (entry == 0) entry = PackResult(row);
        }
    }
    return lookup;
}

const FoldLookup& TheFoldLookup()
{
    static const FoldLookup lookup = BuildFoldLookup();
    return lookup;
}

inline uint32_t FindFold(const FoldLookup& lookup, unsigned char lead, unsigned char trail)
{
    const uint8_t slot = lookup.leadSlot[lead];
    if (slot == FoldLookup::NoRow) return 0;
    if (slot == FoldLookup::WalkRows) return WalkFoldTable(lead, trail);
    return lookup.folded[slot][trail];
}

template <typename Char>
Char* FindChar(Char* text, int ch, bool last)
{
    if (!text) return nullptr;
    const unsigned char wanted = static_cast<unsigned char>(ch);
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* found = nullptr;
    while (*s) {
        if (IsLeadByte(*s)) {
            // The byte after a lead byte is its second byte, whatever it is; the terminator
            // taken as a second byte ends the scan.
            if (!s[1]) break;
            s += 2;
            continue;
        }
        if (*s == wanted) {
            found = s;
            if (!last) break;
        }
        ++s;
    }
    return reinterpret_cast<Char*>(const_cast<unsigned char*>(found));
}

// Appends one pattern made from segment, cut at its first dot. 0 when memory runs out.
int AppendSearchPattern(const char* segment)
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
        return 0;
    }
    std::memcpy(namePart, segment, nameLength);
    std::memcpy(extensionPart, extension, extensionLength);
    searchPatternList.patterns = grown;
    grown[searchPatternList.count] = SearchPattern{namePart, extensionPart};
    ++searchPatternList.count;
    return 1;
}

}  // namespace

const char* MbFindChar(const char* text, int ch) { return FindChar(text, ch, false); }
char* MbFindChar(char* text, int ch) { return FindChar(text, ch, false); }
const char* MbFindLastChar(const char* text, int ch) { return FindChar(text, ch, true); }
char* MbFindLastChar(char* text, int ch) { return FindChar(text, ch, true); }

void FoldSearchText(char* out, const char* in, int limit)
{
    const FoldLookup& lookup = TheFoldLookup();
    const unsigned char* s = reinterpret_cast<const unsigned char*>(in ? in : "");
    int written = 0;
    // The check comes before each character, so a last two-byte copy may reach limit bytes.
    while (*s && written < limit - 1) {
        const unsigned char b = *s;
        if (IsLeadByte(b) && IsTrailByte(s[1])) {
            const uint32_t fold = FindFold(lookup, b, s[1]);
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

int MatchSearchPatterns(const char* path)
{
    // Only the record's own name takes part. Folding keeps every "\" and "." where it is and
    // never makes one, so folding just the text after the last "\" gives the same subject
    // as folding the whole path, as long as the whole path would not have been cut short.
    const unsigned char* start = reinterpret_cast<const unsigned char*>(path ? path : "");
    const unsigned char* name = start;
    const unsigned char* s = start;
    while (*s) {
        if (IsLeadByte(*s)) {
            if (!s[1]) {
                ++s;
                break;
            }
            s += 2;
        } else {
            if (*s == '\\') name = s + 1;
            ++s;
        }
    }

    char folded[520];
    char* subject = folded;
    if (s - start <= 518) {
        FoldSearchText(folded, reinterpret_cast<const char*>(name), 519);
    } else {
        FoldSearchText(folded, reinterpret_cast<const char*>(start), 519);
        if (char* separator = MbFindLastChar(folded, '\\')) subject = separator + 1;
    }

    // Split at the last dot in place: the buffer is ours, and a name of any length fits.
    const char* extension = "";
    if (char* dot = MbFindLastChar(subject, '.')) {
        *dot = '\0';
        extension = dot + 1;
    }

    for (int i = 0; i < searchPatternList.count; ++i) {
        const SearchPattern& pattern = searchPatternList.patterns[i];
        if (MatchWildcardPart(pattern.extensionPart, extension) &&
            MatchWildcardPart(pattern.namePart, subject))
            return 1;
    }
    return 0;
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
}

int MatchWildcardPart(const char* pattern, const char* subject)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pattern);
    const unsigned char* s = reinterpret_cast<const unsigned char*>(subject);
    const bool caseSensitive = caseSensitiveSearch == 1;
    for (;;) {
        const unsigned char c = *p;
        if (c == '\0') return *s == '\0';

        if (c == '?') {
            if (*s == '\0') return 0;
            s += CharLength(s);
            ++p;
            continue;
        }

        if (c == '*') {
            const unsigned char* anchor = p + 1;
            if (*anchor == '\0') return 1;
            // The character after the star is taken literally and located exactly, at the
            // first whole character that equals it; there is no second try further on.
            const int anchorLength = CharLength(anchor);
            for (;;) {
                if (*s == '\0') return 0;
                const int length = CharLength(s);
                const bool hit = length == anchorLength && s[0] == anchor[0] &&
                                 (length == 1 || s[1] == anchor[1]);
                s += length;
                if (hit) break;
            }
            p = anchor + anchorLength;
            continue;
        }

        if (IsLeadByte(c) && IsTrailByte(p[1])) {
            if (s[0] != c || s[1] != p[1]) return 0;
            s += 2;
            p += 2;
            continue;
        }

        const unsigned char t = *s;
        if (t == '\0') return 0;
        if (t != c && (caseSensitive || LowerAscii(t) != LowerAscii(c))) return 0;
        ++s;
        ++p;
    }
}
