// The code page edge of the layer: the program's CP932 bytes to UTF-8 (file names) and
// UTF-16 (widgets), and back. Used inside platform/ only.
#pragma once

#include <string>
#include <string_view>

// CP932 to UTF-8 / UTF-16. Bytes that are not valid CP932 become U+FFFD.
std::string Cp932ToUtf8(std::string_view text);
std::u16string Cp932ToUtf16(std::string_view text);

// UTF-8 / UTF-16 to CP932 in its best form: a character CP932 cannot hold becomes '?', and
// no non-ASCII character ever becomes an ASCII byte (U+00A5 is '?', never the backslash 5C).
// *lossy (when given) tells whether the result fails to decode back to the same text.
std::string Utf8ToCp932(std::string_view text, bool* lossy = nullptr);
std::string Utf16ToCp932(std::u16string_view text, bool* lossy = nullptr);

// Whether a CP932 byte starts a double-byte character (0x81-0x9F, 0xE0-0xFC).
inline bool IsCp932LeadByte(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}
