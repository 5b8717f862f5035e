// Shift-JIS (code page 932) text at the byte level: its lead and trail bytes, finding and
// counting single-byte characters without mistaking trail bytes, and comparing names
// without regard to ASCII case. The base of every floor that walks a name or a path.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The first single-byte character equal to ch in text, or null. A lead byte takes the byte
// after it as its second byte, so a trail byte 0x5C (表, ソ) is never found as "\".
// A lead byte directly before the terminator ends the scan. Null text gives null.
const char* MbFindChar(const char* text, int ch);
char* MbFindChar(char* text, int ch);
// The last single-byte character equal to ch in text, stepping as MbFindChar does, or null.
const char* MbFindLastChar(const char* text, int ch);
char* MbFindLastChar(char* text, int ch);

// Whether a and b are the same text when the single-byte letters A to Z are taken as their
// small forms, the program's one way of comparing names without regard to case. The second
// byte of a double-byte character is compared as it is, so ア (83 41) and ヂ (83 61) differ.
bool EqualIgnoringAsciiCase(const char* a, const char* b);

// The number of single-byte characters equal to ch among the first length bytes of text,
// stepping as MbFindChar does and stopping at a terminator within them.
int MbCountChar(const char* text, size_t length, int ch);

// The byte-level pieces the scans above share with the search's matching.
namespace cp932 {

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

// Eight bytes at a time, for scans over names and paths. Loads stay inside
// the text; on a big-endian machine the scans go byte by byte.
constexpr bool wordScans = std::endian::native == std::endian::little;
constexpr uint64_t EveryByte(unsigned char b) { return 0x0101010101010101ull * b; }

inline uint64_t LoadWord(const unsigned char* p)
{
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// The high bit of every byte of word equal to b, and no other bit.
inline uint64_t BytesEqual(uint64_t word, unsigned char b)
{
    const uint64_t low7 = EveryByte(0x7F);
    const uint64_t x = word ^ EveryByte(b);
    return ~(((x & low7) + low7) | x | low7);
}

// The index of the last byte flagged by BytesEqual (mask not 0).
inline int LastFlaggedByte(uint64_t mask) { return (63 - std::countl_zero(mask)) >> 3; }

}  // namespace cp932
