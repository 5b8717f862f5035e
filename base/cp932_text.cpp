// Shift-JIS character scanning: finding, counting and comparing without regard to ASCII case.
#include "base/cp932_text.h"

using namespace cp932;

namespace {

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

// The common case of MbCountChar: from the start of s, while its bytes are ASCII without a
// terminator (so that each is a character of its own), adds the bytes equal to wanted (ASCII,
// not NUL) to count, eight at a time, the last eight overlapping those before. Returns the
// offset reached: length when all bytes were such, else the start of the word that was not.
size_t CountInAsciiRun(const unsigned char* s, size_t length, unsigned char wanted, int& count)
{
    // A byte outside 0x01-0x7F sets its high bit in (w - 1) | w; a borrow from a zero byte
    // only adds false alarms, which go to the exact walk. Among ASCII bytes, x + 0x7F has the
    // high bit exactly when x is not 0, and never carries into the next byte.
    auto notAsciiRun = [](uint64_t w) { return ((w - EveryByte(1)) | w) & EveryByte(0x80); };
    auto equalLanes = [wanted](uint64_t w) {
        return (~((w ^ EveryByte(wanted)) + EveryByte(0x7F)) & EveryByte(0x80)) >> 7;
    };
    // The eight byte lanes of the counts added up, at most 255 each.
    auto laneSum = [](uint64_t lanes) {
        const uint64_t pairs = (lanes & 0x00FF00FF00FF00FFull) + ((lanes >> 8) & 0x00FF00FF00FF00FFull);
        return static_cast<int>((pairs * 0x0001000100010001ull) >> 48);
    };
    if (length < 8) return 0;
    uint64_t lanes = 0;
    int words = 0;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        const uint64_t w = LoadWord(s + i);
        if (notAsciiRun(w)) {
            count += laneSum(lanes);
            return i;
        }
        lanes += equalLanes(w);
        if (++words == 255) {
            count += laneSum(lanes);
            lanes = 0;
            words = 0;
        }
    }
    if (i < length) {
        // The last bytes: the final eight of the text, shifted so the ones counted drop out.
        // The zero bytes shifted in are no terminator of the text, and never equal wanted.
        const int drop = static_cast<int>(8 - (length - i)) * 8;
        const uint64_t w = LoadWord(s + length - 8) >> drop;
        if (notAsciiRun(w) & (~uint64_t{0} >> drop)) {
            count += laneSum(lanes);
            return i;
        }
        lanes += equalLanes(w);
    }
    count += laneSum(lanes);
    return length;
}

}  // namespace

bool EqualIgnoringAsciiCase(const char* a, const char* b)
{
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    for (;;) {
        int length = CharLength(x);
        if (length != CharLength(y))
            return false;
        if (length == 2) {
            if (x[0] != y[0] || x[1] != y[1])
                return false;
        } else if (LowerAscii(*x) != LowerAscii(*y)) {
            return false;
        } else if (*x == 0) {
            return true;
        }
        x += length;
        y += length;
    }
}

const char* MbFindChar(const char* text, int ch) { return FindChar(text, ch, false); }
char* MbFindChar(char* text, int ch) { return FindChar(text, ch, false); }
const char* MbFindLastChar(const char* text, int ch) { return FindChar(text, ch, true); }
char* MbFindLastChar(char* text, int ch) { return FindChar(text, ch, true); }

int MbCountChar(const char* text, size_t length, int ch)
{
    if (!text) return 0;
    const unsigned char wanted = static_cast<unsigned char>(ch);
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    int count = 0;
    size_t i = 0;
    if (wordScans && wanted != '\0' && wanted < 0x80) i = CountInAsciiRun(s, length, wanted, count);
    while (i < length) {
        // Eight single-byte characters without a terminator at a time: only lead bytes
        // (all at or above 0x80) pair bytes up.
        if (wordScans && length - i >= 8) {
            const uint64_t word = LoadWord(s + i);
            if (!(word & EveryByte(0x80)) && !BytesEqual(word, '\0')) {
                // One high bit per equal byte, summed into the top byte (a popcount
                // without needing the instruction).
                count += static_cast<int>(((BytesEqual(word, wanted) >> 7) * EveryByte(1)) >> 56);
                i += 8;
                continue;
            }
        }
        const unsigned char b = s[i];
        if (b == '\0') break;
        if (IsLeadByte(b)) {
            // The byte after a lead byte is its second byte; a terminator there, or the
            // end of the bytes, ends the scan as in MbFindChar.
            if (i + 1 >= length || s[i + 1] == '\0') break;
            i += 2;
            continue;
        }
        if (b == wanted) ++count;
        ++i;
    }
    return count;
}
