// Text heads: the extension list and the capture of the first bytes of text files.
#include "registration/text_head.h"

#include <cstdlib>
#include <cstring>

#include "base/settings.h"
#include "search/text_match.h"

std::vector<std::string> textExtensionList;

void AddTextExtension(const char* text)
{
    textExtensionList.emplace_back(text);
}

void ReleaseTextExtensionList()
{
    textExtensionList.clear();
    textExtensionList.shrink_to_fit();
}

void BuildTextExtensionList()
{
    ReleaseTextExtensionList();
    std::string copy = settings.textExtensions;
    char* piece = copy.data();
    // The ";" is found double-byte aware, so a trail byte 0x3B never cuts an extension.
    while (char* separator = MbFindChar(piece, ';')) {
        *separator = '\0';
        AddTextExtension(piece);
        piece = separator + 1;
    }
    // The rest after the last ";" is the last piece, also when it is empty: the default
    // list's closing ";;" gives two empty entries.
    AddTextExtension(piece);
}

int CaptureTextHead(FileRecord* record, const char* path)
{
    // The whole path is searched, so a name without a dot in a folder "src.old" takes
    // "old\name" as its extension and matches no ordinary entry.
    const char* dot = MbFindLastChar(path, '.');
    const char* extension = dot ? dot + 1 : "";
    for (const std::string& entry : textExtensionList)
        if (EqualIgnoringAsciiCase(extension, entry.c_str()))
            return ReadTextHead(record, path);
    return 0;
}

int ReadTextHead(FileRecord* record, const char* path)
{
    HANDLE file = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    int limit = settings.textHeadBytes;
    uint8_t* head = limit > 0 ? static_cast<uint8_t*>(std::calloc(static_cast<size_t>(limit) + 1, 1)) : nullptr;
    if (!head) {
        CloseHandle(file);
        return 0;
    }
    DWORD r = 0;
    if (!ReadFile(file, head, static_cast<DWORD>(limit), &r, nullptr))
        r = 0;
    CloseHandle(file);
    // An empty file has no head, and a zero byte marks a file that is not text after all.
    if (r == 0 || std::memchr(head, 0, r) != nullptr) {
        std::free(head);
        return 0;
    }
    // head[r] is already the terminating zero; give back what the read did not fill.
    if (r < static_cast<DWORD>(limit))
        if (uint8_t* shrunk = static_cast<uint8_t*>(std::realloc(head, r + 1)))
            head = shrunk;
    std::free(record->attachment);
    record->attachment = head;
    record->attachmentLength = static_cast<int32_t>(r + 1);
    record->attachmentKind = TextHead;
    return 1;
}

namespace {

// bytes converted from a code page of MultiByteToWideChar; an empty text for bytes that are
// not text of it (when flags holds MB_ERR_INVALID_CHARS).
std::u16string Widened(UINT codePage, DWORD flags, const uint8_t* bytes, size_t length)
{
    const char* text = reinterpret_cast<const char*>(bytes);
    int count = length ? MultiByteToWideChar(codePage, flags, text, static_cast<int>(length), nullptr, 0) : 0;
    std::u16string wide(static_cast<size_t>(count), u'\0');
    if (count > 0)
        MultiByteToWideChar(codePage, flags, text, static_cast<int>(length), wide.data(), count);
    return wide;
}

// The length of UTF-8 bytes without a sequence their end cuts short: a lead byte with fewer
// continuation bytes (10xxxxxx) after it than it announces.
size_t WithoutCutUtf8(const uint8_t* bytes, size_t length)
{
    size_t start = length;
    while (start > 0 && length - start < 3 && (bytes[start - 1] & 0xC0) == 0x80)
        --start;
    if (start == 0)
        return length;
    uint8_t lead = bytes[start - 1];
    size_t announced = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    return lead >= 0xC2 && lead <= 0xF4 && length - (start - 1) < announced ? start - 1 : length;
}

// The length of CP932 bytes without a lead byte whose trail byte the end cut off.
size_t WithoutCutCp932(const uint8_t* bytes, size_t length)
{
    size_t i = 0;
    while (i < length) {
        bool lead = (bytes[i] >= 0x81 && bytes[i] <= 0x9F) || (bytes[i] >= 0xE0 && bytes[i] <= 0xFC);
        if (lead && i + 1 == length)
            return i;
        i += lead ? 2 : 1;
    }
    return length;
}

// UTF-16 units of either byte order; an odd last byte and a high surrogate cut from its low
// one are left out, and the text ends at a zero unit.
std::u16string Utf16Units(const uint8_t* bytes, size_t length, bool bigEndian)
{
    std::u16string units;
    for (size_t i = 0; i + 1 < length; i += 2) {
        char16_t unit = bigEndian ? static_cast<char16_t>(bytes[i] << 8 | bytes[i + 1])
                                  : static_cast<char16_t>(bytes[i + 1] << 8 | bytes[i]);
        if (unit == 0)
            break;
        units.push_back(unit);
    }
    if (!units.empty() && units.back() >= 0xD800 && units.back() < 0xDC00)
        units.pop_back();
    return units;
}

}  // namespace

std::u16string TextHeadToUnicode(const uint8_t* bytes, size_t length)
{
    if (length >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF)))
        return Utf16Units(bytes + 2, length - 2, bytes[0] == 0xFE);
    if (const void* zero = std::memchr(bytes, 0, length))
        length = static_cast<size_t>(static_cast<const uint8_t*>(zero) - bytes);
    if (length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        return Widened(CP_UTF8, 0, bytes + 3, WithoutCutUtf8(bytes + 3, length - 3));
    const size_t uncut = WithoutCutUtf8(bytes, length);
    std::u16string text = Widened(CP_UTF8, MB_ERR_INVALID_CHARS, bytes, uncut);
    if (!text.empty() || uncut == 0)
        return text;
    return Widened(932, 0, bytes, WithoutCutCp932(bytes, length));
}
