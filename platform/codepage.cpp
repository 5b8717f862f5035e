// CP932 <-> UTF-8/UTF-16 with glibc's iconv "CP932" (it has the NEC and IBM rows and maps
// 0x5C to the backslash, as Windows does). Conversion goes one character at a time past
// anything iconv refuses, so no input is ever lost whole.
#include "platform/codepage.h"

#include <cerrno>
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

// Length of the UTF-8 sequence that starts with lead (1 for a stray byte).
size_t Utf8SequenceLength(unsigned char lead)
{
    if (lead >= 0xF0 && lead < 0xF8)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        size_t n = Utf8SequenceLength(c);
        if (i + n > text.size())
            n = 1;
        char32_t cp;
        if (n == 1)
            cp = c < 0x80 ? c : 0xFFFD;
        else if (n == 2)
            cp = ((c & 0x1F) << 6) | (text[i + 1] & 0x3F);
        else if (n == 3)
            cp = ((c & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F);
        else
            cp = ((c & 0x07) << 18) | ((text[i + 1] & 0x3F) << 12) | ((text[i + 2] & 0x3F) << 6) |
                 (text[i + 3] & 0x3F);
        i += n;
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
    return out;
}

} // namespace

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

// The CP932 form of text, '?' for what has no form; conversion only.
std::string ConvertToCp932(std::string_view text, bool* replaced)
{
    return Utf8ToCp932Converter().Run(text, [&](std::string_view bad, std::string& o) {
        *replaced = true;
        o.push_back('?');
        size_t n = Utf8SequenceLength(static_cast<unsigned char>(bad[0]));
        return n <= bad.size() ? n : bad.size();
    });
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
        unsigned char c = static_cast<unsigned char>(text[i]);
        size_t n = Utf8SequenceLength(c);
        if (i + n > text.size())
            n = text.size() - i;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            bool bad = false;
            std::string one = ConvertToCp932(text.substr(i, n), &bad);
            if (bad || one.empty() || static_cast<unsigned char>(one[0]) < 0x80)
                out.push_back('?');
            else
                out += one;
        }
        i += n;
    }
    if (lossy)
        *lossy = true;
    return out;
}

std::string Utf16ToCp932(std::u16string_view text, bool* lossy)
{
    return Utf8ToCp932(Utf16ToUtf8(text), lossy);
}
