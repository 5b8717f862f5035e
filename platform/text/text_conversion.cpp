// MultiByteToWideChar and WideCharToMultiByte over the layer's code page edge: CP932 through
// iconv, UTF-8 by hand.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/text/codepage.h"
#include "platform/win32.h"

// Converts text between code pages and UTF-16 under the Win32 calling contract. Both directions
// check the arguments, then the flags, and convert the whole input into a temporary string before
// looking at the caller's room. A count of 0 therefore asks for the size needed, and a buffer that
// is too small stays unwritten. Failures return 0 with the reason left in SetLastError.
int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length, LPWSTR wide, int wideCount)
{
    if (!text || length == 0 || length < -1 || wideCount < 0 || (wideCount > 0 && !wide)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const bool utf8 = codePage == CP_UTF8;
    if (!utf8 && codePage != CP_ACP && codePage != 932) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // MB_PRECOMPOSED is accepted for CP932 but changes nothing; with UTF-8 it fails as an invalid
    // flag.
    const DWORD allowed = utf8 ? MB_ERR_INVALID_CHARS : MB_ERR_INVALID_CHARS | MB_PRECOMPOSED;
    if (flags & ~allowed) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    // -1 takes the terminating zero along, as Windows counts it.
    const std::string_view bytes(text, length == -1 ? std::strlen(text) + 1 : static_cast<size_t>(length));
    bool invalid;
    std::u16string units;
    if (utf8) {
        invalid = !IsValidUtf8(bytes);
        units = Utf8ToUtf16(bytes);
    } else {
        // CP932 maps nothing to U+FFFD, so one in the result marks a byte that is no character
        // (or an escaped byte of a name that is no UTF-8).
        units = ListedCp932ToUtf16(bytes);
        invalid = units.find(u'\uFFFD') != std::u16string::npos;
    }
    if (invalid && (flags & MB_ERR_INVALID_CHARS)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    if (wideCount == 0)
        return static_cast<int>(units.size());
    // Room is counted in UTF-16 units: "abc" with length -1 needs 4, so a wideCount of 3 fails
    // here. With an explicit length no terminator is added.
    if (units.size() > static_cast<size_t>(wideCount)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(units.begin(), units.end(), wide);
    return static_cast<int>(units.size());
}

// Writes UTF-8 only: any other code page, CP_ACP included, or a non-null default-character
// argument is refused.
int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideLength, LPSTR text, int textCount,
                               LPCSTR defaultChar, LPBOOL usedDefaultChar)
{
    if (!wide || wideLength == 0 || wideLength < -1 || textCount < 0 || (textCount > 0 && !text) ||
        codePage != CP_UTF8 || defaultChar || usedDefaultChar) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (flags & ~WC_ERR_INVALID_CHARS) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    // A length of -1 turns into a huge value here, which the count below replaces before it is
    // used.
    size_t length = static_cast<size_t>(wideLength);
    if (wideLength == -1)
        for (length = 0; wide[length];)
            ++length;
    const std::u16string_view units(wide, wideLength == -1 ? length + 1 : length);
    // Looks for unpaired surrogates: D83D DE00 passes as a pair, while D83D 0041 or a lone DE00
    // fails. Stepping over the low half keeps it from being taken for a lone one.
    if (flags & WC_ERR_INVALID_CHARS) {
        for (size_t i = 0; i < units.size(); ++i) {
            const bool high = units[i] >= 0xD800 && units[i] < 0xDC00;
            const bool low = units[i] >= 0xDC00 && units[i] < 0xE000;
            if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000)
                ++i;
            else if (high || low) {
                SetLastError(ERROR_NO_UNICODE_TRANSLATION);
                return 0;
            }
        }
    }
    const std::string bytes = Utf16ToUtf8(units);
    if (textCount == 0)
        return static_cast<int>(bytes.size());
    // Room is counted in bytes here, not units: the single unit U+3042 needs 3.
    if (bytes.size() > static_cast<size_t>(textCount)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(bytes.begin(), bytes.end(), text);
    return static_cast<int>(bytes.size());
}
