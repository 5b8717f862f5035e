// Text heads: the extension list and the capture of the first bytes of text files.
#include "registration/text_head.h"

#include <cstdlib>
#include <cstring>

#include "base/cp932_text.h"
#include "base/settings.h"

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
