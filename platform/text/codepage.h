// The code page edge of the layer: the program's CP932 bytes to UTF-8 (file names) and
// UTF-16 (widgets), and back, and the escaped form in which file names reach the program.
// Used inside platform/ only.
#pragma once

#include <string>
#include <string_view>

// CP932 to UTF-8 / UTF-16. Bytes that are not valid CP932 become U+FFFD.
std::string Cp932ToUtf8(std::string_view text);
std::u16string Cp932ToUtf16(std::string_view text);

// UTF-8 / UTF-16 to CP932 in its best form: a character CP932 cannot hold becomes '?' (each
// invalid UTF-8 byte too), and no non-ASCII character ever becomes an ASCII byte (U+00A5 is
// '?', never the backslash 5C). *lossy (when given) tells whether the result fails to decode
// back to the same text.
std::string Utf8ToCp932(std::string_view text, bool* lossy = nullptr);
std::string Utf16ToCp932(std::u16string_view text, bool* lossy = nullptr);

// The code point of the UTF-8 sequence at text[*i], moving *i past it. A byte that starts no
// valid sequence (a stray, overlong, surrogate or cut one) is taken alone: InvalidUtf8.
constexpr char32_t InvalidUtf8 = 0xFFFFFFFF;
char32_t NextUtf8(std::string_view text, size_t* i);
bool IsValidUtf8(std::string_view text);
// UTF-8 to UTF-16, each byte that is not part of valid UTF-8 as U+FFFD; and back, each lone
// surrogate as U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// File names as the program sees them. A POSIX name (UTF-8 bytes, valid or not) is listed in
// CP932 with a reversible escape, so that every name keeps a form of its own, free of
// separators, that decodes back to exactly that name:
//   〓XXXX     the character U+XXXX (U+0000..U+FFFF, four uppercase hex digits)
//   〓+XXXXXX  a character above U+FFFF
//   〓xHH      one byte that is not part of valid UTF-8
// 〓 is U+3013 GETA MARK (CP932 81 AC), the customary mark of a character that cannot be
// shown. Escaped are the characters whose CP932 form does not decode back to the same
// character (no form; a form shared with another, as U+301C with U+FF5E; a form that would
// be ASCII, as U+00A5), the backslash, and 〓 itself; everything else is its CP932 form.
// *escaped (when given) tells whether any escape was written.
std::string ListedCp932Name(std::string_view name, bool* escaped = nullptr);
// The real name bytes of a listed name already decoded from CP932 to UTF-8 (escapes still in
// it). A 〓 that begins none of the forms above, or one the listing never writes (an ASCII
// character or byte, a surrogate, a code point beyond U+10FFFF), stands for itself.
std::string UnescapeName(std::string_view utf8);
// A listed CP932 name or path as UTF-16 for showing the real name: escapes decoded, each
// byte that is not part of valid UTF-8 shown as U+FFFD.
std::u16string ListedCp932ToUtf16(std::string_view cp932);

// Text the user typed (a widget's UTF-16) in the program's CP932, nothing lost: a character
// that CP932 cannot hold as itself becomes the escape ListedCp932Name writes for it, so "café"
// typed is the listed name "caf〓00E9" and finds that file. Unlike a name, a typed backslash
// stays the separator and a typed 〓 stays 81 AC, so a typed path stays a path and an escape
// can be typed as its text. A lone surrogate is taken as U+FFFD. The result ends before the
// first character whose form would pass `limit` bytes; *taken (when given) is how many UTF-16
// units of text it holds.
std::string TypedTextToCp932(std::u16string_view text, size_t limit = std::string::npos,
                             size_t* taken = nullptr);

// A text document as the user's viewer reads it: valid UTF-8 holding the same text. Its
// encoding is told by its content: a byte order mark (UTF-8, UTF-16 LE or BE) decides and is
// dropped; else text that is valid UTF-8 is UTF-8; anything else is the program's CP932,
// with listed-name escapes decoded to the real characters. A character cut off by the end
// (a text head ends anywhere) is dropped, and so are trailing zeros (a stored head's
// terminator); every other byte or unit that is not text in its encoding becomes U+FFFD.
std::string TextToViewerUtf8(std::string_view bytes);

// Whether a CP932 byte starts a double-byte character (0x81-0x9F, 0xE0-0xFC).
inline bool IsCp932LeadByte(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}
