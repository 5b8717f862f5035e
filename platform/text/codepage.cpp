// CP932 <-> UTF-8/UTF-16 with glibc's iconv "CP932" (it has the NEC and IBM rows and maps
// 0x5C to the backslash, as Windows does). Conversion goes one character at a time past
// anything iconv refuses, so no input is ever lost whole. File names have a reversible
// escaped form of their own (ListedCp932Name).
#include "platform/text/codepage.h"

#include <cerrno>
#include <cstdio>
#include <iconv.h>
#include <mutex>

namespace {

// One converter per direction, opened on first use; iconv descriptors keep state, so the
// calls are serialised.
class Converter {
public:
    Converter(const char* to, const char* from) : to_(to), from_(from) {}
    ~Converter()
    {
        if (cd_ != reinterpret_cast<iconv_t>(-1))
            iconv_close(cd_);
    }

    // Converts in to out; on a sequence it cannot convert it calls onBad with the remaining
    // input, which returns how many input bytes to skip and appends its replacement.
    template <typename OnBad>
    std::string Run(std::string_view in, OnBad onBad)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            cd_ = iconv_open(to_, from_);
        std::string out;
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            return out;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        char buffer[4096];
        while (srcLeft > 0) {
            char* dst = buffer;
            size_t dstLeft = sizeof buffer;
            size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            out.append(buffer, static_cast<size_t>(dst - buffer));
            if (r != static_cast<size_t>(-1))
                continue;
            if (errno == E2BIG)
                continue;
            // EILSEQ or EINVAL: an unconvertible or cut sequence at src.
            size_t skip = onBad(std::string_view(src, srcLeft), out);
            if (skip == 0 || skip > srcLeft)
                skip = srcLeft;
            src += skip;
            srcLeft -= skip;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        return out;
    }

private:
    const char* to_;
    const char* from_;
    iconv_t cd_ = reinterpret_cast<iconv_t>(-1);
    std::mutex mutex_;
};

Converter& Cp932ToUtf8Converter()
{
    static Converter c("UTF-8", "CP932");
    return c;
}
Converter& Utf8ToCp932Converter()
{
    static Converter c("CP932", "UTF-8");
    return c;
}

void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

} // namespace

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size() * 3);
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t cp = NextUtf8(text, &i);
        if (cp == InvalidUtf8)
            cp = 0xFFFD;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string Cp932ToUtf8(std::string_view text)
{
    return Cp932ToUtf8Converter().Run(text, [](std::string_view bad, std::string& out) {
        out += "\xEF\xBF\xBD"; // U+FFFD
        // A lead byte with a bad trail byte: drop the lead alone, so the trail is read anew.
        (void)bad;
        return size_t(1);
    });
}

std::u16string Cp932ToUtf16(std::string_view text)
{
    return Utf8ToUtf16(Cp932ToUtf8(text));
}

namespace {

// The CP932 form of text, '?' for what has no form (each invalid UTF-8 byte alone); conversion only.
std::string ConvertToCp932(std::string_view text, bool* replaced)
{
    return Utf8ToCp932Converter().Run(text, [&](std::string_view bad, std::string& o) {
        *replaced = true;
        o.push_back('?');
        size_t n = 0;
        NextUtf8(bad, &n);
        return n;
    });
}

// The CP932 form of one non-ASCII character when it has one that is not ASCII, else "".
std::string NonAsciiForm(std::string_view character)
{
    bool bad = false;
    std::string form = ConvertToCp932(character, &bad);
    if (bad || form.empty() || static_cast<unsigned char>(form[0]) < 0x80)
        return std::string();
    return form;
}

}  // namespace

std::string Utf8ToCp932(std::string_view text, bool* lossy)
{
    bool replaced = false;
    std::string out = ConvertToCp932(text, &replaced);
    // Several characters share one CP932 form (U+301C and U+FF5E are both 81 60), and some
    // become ASCII (U+00A5 would be 5C, a backslash). A text that does not come back the same
    // is lossy; then each character is taken alone, so that no non-ASCII character turns
    // into an ASCII byte such as a separator.
    if (!replaced && Cp932ToUtf8(out) == text) {
        if (lossy)
            *lossy = false;
        return out;
    }
    out.clear();
    for (size_t i = 0; i < text.size();) {
        size_t start = i;
        char32_t cp = NextUtf8(text, &i);
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else {
            std::string form = cp == InvalidUtf8 ? std::string() : NonAsciiForm(text.substr(start, i - start));
            out += form.empty() ? std::string("?") : form;
        }
    }
    if (lossy)
        *lossy = true;
    return out;
}

std::string Utf16ToCp932(std::u16string_view text, bool* lossy)
{
    return Utf8ToCp932(Utf16ToUtf8(text), lossy);
}

char32_t NextUtf8(std::string_view text, size_t* i)
{
    size_t at = (*i)++;
    unsigned char lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80)
        return lead;
    // The allowed range of the second byte keeps out overlong forms, surrogates and code
    // points beyond U+10FFFF; the later bytes are 80-BF.
    size_t n;
    char32_t cp;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        cp = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        cp = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return InvalidUtf8;
    }
    if (at + n > text.size())
        return InvalidUtf8;
    for (size_t k = 1; k < n; ++k) {
        unsigned char c = static_cast<unsigned char>(text[at + k]);
        if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF))
            return InvalidUtf8;
        cp = (cp << 6) | (c & 0x3F);
    }
    *i = at + n;
    return cp;
}

bool IsValidUtf8(std::string_view text)
{
    for (size_t i = 0; i < text.size();)
        if (NextUtf8(text, &i) == InvalidUtf8)
            return false;
    return true;
}

// ---- Listed file names --------------------------------------------------------------------

namespace {

constexpr std::string_view GetaMarkUtf8 = "\xE3\x80\x93";  // U+3013
constexpr std::string_view GetaMarkCp932 = "\x81\xAC";

void AppendEscape(std::string& out, const char* format, unsigned value)
{
    char digits[12];
    std::snprintf(digits, sizeof digits, format, value);
    out += GetaMarkCp932;
    out += digits;
}

void AppendEscapedCharacter(std::string& out, char32_t cp)
{
    AppendEscape(out, cp > 0xFFFF ? "+%06X" : "%04X", cp);
}

// The value of exactly `count` uppercase hex digits at the start of text, or -1.
long HexValue(std::string_view text, size_t count)
{
    if (text.size() < count)
        return -1;
    long value = 0;
    for (size_t k = 0; k < count; ++k) {
        char c = text[k];
        if (c >= '0' && c <= '9')
            value = value * 16 + (c - '0');
        else if (c >= 'A' && c <= 'F')
            value = value * 16 + (c - 'A' + 10);
        else
            return -1;
    }
    return value;
}

// Decodes the escape whose mark has just been read, from the text after the mark; returns
// how many bytes it took, or 0 (and appends the mark itself) when the mark is literal.
size_t DecodeEscape(std::string_view rest, std::string& out)
{
    long v;
    if (!rest.empty() && rest[0] == 'x' && (v = HexValue(rest.substr(1), 2)) >= 0x80) {
        out.push_back(static_cast<char>(v));
        return 3;
    }
    if (!rest.empty() && rest[0] == '+' && (v = HexValue(rest.substr(1), 6)) >= 0x10000 && v <= 0x10FFFF) {
        AppendUtf8(out, static_cast<char32_t>(v));
        return 7;
    }
    v = HexValue(rest, 4);
    if ((v >= 0x80 || v == '\\') && !(v >= 0xD800 && v < 0xE000)) {
        AppendUtf8(out, static_cast<char32_t>(v));
        return 4;
    }
    out += GetaMarkUtf8;
    return 0;
}

}  // namespace

std::string ListedCp932Name(std::string_view name, bool* escaped)
{
    if (escaped)
        *escaped = false;
    // Most names convert whole and come back the same: one conversion each way.
    if (name.find('\\') == std::string_view::npos && name.find(GetaMarkUtf8) == std::string_view::npos) {
        bool replaced = false;
        std::string out = ConvertToCp932(name, &replaced);
        if (!replaced && Cp932ToUtf8(out) == name)
            return out;
    }
    std::string out;
    for (size_t i = 0; i < name.size();) {
        size_t start = i;
        char32_t cp = NextUtf8(name, &i);
        if (cp == InvalidUtf8) {
            AppendEscape(out, "x%02X", static_cast<unsigned char>(name[start]));
        } else if (cp < 0x80 && cp != '\\') {
            out.push_back(static_cast<char>(cp));
            continue;
        } else {
            std::string_view character = name.substr(start, i - start);
            std::string form = cp == '\\' || cp == 0x3013 ? std::string() : NonAsciiForm(character);
            if (!form.empty() && Cp932ToUtf8(form) == character) {
                out += form;
                continue;
            }
            AppendEscapedCharacter(out, cp);
        }
        if (escaped)
            *escaped = true;
    }
    return out;
}

std::string TypedTextToCp932(std::u16string_view text, size_t limit, size_t* taken)
{
    // Most texts convert whole and come back the same: one conversion each way.
    const std::string utf8 = Utf16ToUtf8(text);
    bool replaced = false;
    std::string out = ConvertToCp932(utf8, &replaced);
    if (!replaced && out.size() <= limit && Cp932ToUtf8(out) == utf8) {
        if (taken)
            *taken = text.size();
        return out;
    }
    out.clear();
    size_t i = 0;
    while (i < text.size()) {
        size_t start = i;
        char32_t cp = text[i++];
        if (cp >= 0xD800 && cp < 0xDC00 && i < text.size() && text[i] >= 0xDC00 && text[i] < 0xE000)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i++] - 0xDC00);
        else if (cp >= 0xD800 && cp < 0xE000)
            cp = 0xFFFD;
        std::string form;
        if (cp < 0x80) {
            form.push_back(static_cast<char>(cp));
        } else if (cp == 0x3013) {
            form = GetaMarkCp932;
        } else {
            std::string character;
            AppendUtf8(character, cp);
            form = NonAsciiForm(character);
            if (form.empty() || Cp932ToUtf8(form) != character) {
                form.clear();
                AppendEscapedCharacter(form, cp);
            }
        }
        if (out.size() + form.size() > limit) {
            i = start;
            break;
        }
        out += form;
    }
    if (taken)
        *taken = i;
    return out;
}

std::string UnescapeName(std::string_view utf8)
{
    std::string out;
    size_t i = 0;
    for (;;) {
        size_t mark = utf8.find(GetaMarkUtf8, i);
        if (mark == std::string_view::npos) {
            out.append(utf8.substr(i));
            return out;
        }
        out.append(utf8.substr(i, mark - i));
        i = mark + GetaMarkUtf8.size();
        i += DecodeEscape(utf8.substr(i), out);
    }
}

std::u16string ListedCp932ToUtf16(std::string_view cp932)
{
    return Utf8ToUtf16(UnescapeName(Cp932ToUtf8(cp932)));
}

// ---- Texts for the viewer ---------------------------------------------------------------

namespace {

// text with each byte that is not part of valid UTF-8 as U+FFFD.
std::string ValidUtf8(std::string_view text)
{
    if (IsValidUtf8(text))
        return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size();) {
        char32_t cp = NextUtf8(text, &i);
        AppendUtf8(out, cp == InvalidUtf8 ? 0xFFFD : cp);
    }
    return out;
}

// The length of text without a UTF-8 sequence that its end cuts short: a lead byte followed
// by fewer continuation bytes than it announces.
size_t WithoutCutUtf8(std::string_view text)
{
    size_t start = text.size();
    while (start > 0 && text.size() - start < 3 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80)
        --start;
    if (start == 0)
        return text.size();
    unsigned char lead = static_cast<unsigned char>(text[start - 1]);
    size_t needed = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    bool cut = lead >= 0xC2 && lead <= 0xF4 && text.size() - (start - 1) < needed;
    return cut ? start - 1 : text.size();
}

// The length of CP932 text without a lead byte that its end cuts from its trail byte.
size_t WithoutCutCp932(std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        if (IsCp932LeadByte(static_cast<unsigned char>(text[i])) && i + 1 == text.size())
            return i;
        i += IsCp932LeadByte(static_cast<unsigned char>(text[i])) ? 2 : 1;
    }
    return text.size();
}

// UTF-16 of either byte order to UTF-8: an odd last byte (a head's terminator) is dropped, so
// are trailing zero units and a high surrogate cut from its low one.
std::string Utf16BytesToUtf8(std::string_view bytes, bool bigEndian)
{
    std::u16string units(bytes.size() / 2, u'\0');
    for (size_t k = 0; k < units.size(); ++k) {
        auto byte = [&](size_t at) { return static_cast<char16_t>(static_cast<unsigned char>(bytes[at])); };
        units[k] = bigEndian ? static_cast<char16_t>(byte(2 * k) << 8 | byte(2 * k + 1))
                             : static_cast<char16_t>(byte(2 * k + 1) << 8 | byte(2 * k));
    }
    while (!units.empty() && units.back() == u'\0')
        units.pop_back();
    if (!units.empty() && units.back() >= 0xD800 && units.back() < 0xDC00)
        units.pop_back();
    return Utf16ToUtf8(units);
}

}  // namespace

std::string TextToViewerUtf8(std::string_view bytes)
{
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"))
        return Utf16BytesToUtf8(bytes.substr(2), bytes[0] == '\xFE');
    while (!bytes.empty() && bytes.back() == '\0')
        bytes.remove_suffix(1);
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
        return ValidUtf8(bytes.substr(0, WithoutCutUtf8(bytes)));
    }
    std::string_view uncut = bytes.substr(0, WithoutCutUtf8(bytes));
    if (IsValidUtf8(uncut))
        return std::string(uncut);
    return ValidUtf8(UnescapeName(Cp932ToUtf8(bytes.substr(0, WithoutCutCp932(bytes)))));
}
