// Catalogue fixtures for the browser tests: a catalogue as plain values, the index bytes
// it must give, its model, and listing files written with the program's own writers.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "listing/listing_file.h"
#include "listing/work_file.h"
#include "platform/win32.h"
#include "tests/support/test_support.h"

namespace fixture {

// A catalogue as plain values: what the fixture writes and what the index must hold.
struct Disc {
    std::string title;
    std::string file;
    int16_t type;
};
struct Folder {
    std::string name;
    std::vector<Disc> discs;
    std::vector<Folder> folders;
};

// format: "Tomelog" | 2 zero bytes | root folder record; a folder record is
// L | name | D | D disc records (T | title | N | file | type (2)) | F | F folder records.
inline std::string Counted(const std::string& text)
{
    return Le32(static_cast<uint32_t>(text.size())) + text;
}

inline std::string FolderRecord(const Folder& folder)
{
    std::string out = Counted(folder.name) + Le32(static_cast<uint32_t>(folder.discs.size()));
    for (const Disc& disc : folder.discs) {
        out += Counted(disc.title) + Counted(disc.file);
        out += std::string{static_cast<char>(disc.type & 0xFF), static_cast<char>((disc.type >> 8) & 0xFF)};
    }
    out += Le32(static_cast<uint32_t>(folder.folders.size()));
    for (const Folder& child : folder.folders)
        out += FolderRecord(child);
    return out;
}

inline std::string IndexBytes(const Folder& root)
{
    return std::string("Tomelog") + std::string(2, '\0') + FolderRecord(root);
}

inline CatalogueFolder ToModel(const Folder& folder)
{
    CatalogueFolder node;
    node.name = folder.name;
    for (const Disc& disc : folder.discs) {
        DiscEntry entry;
        entry.title = disc.title;
        entry.listingFile = disc.file;
        entry.mediaType = disc.type;
        node.discs.push_back(entry);
    }
    for (const Folder& child : folder.folders)
        node.folders.push_back(ToModel(child));
    return node;
}

// One record of a listing: its path below the disc's root, folder or file, its size.
struct Entry {
    std::string path;
    bool folder = false;
    uint64_t size = 0;
};

// Writes a listing of the root folder and the entries through the work file and the
// container, as registration does; `padding` more files make it as large as needed.
inline void WriteListingEntries(const std::string& name, const std::vector<Entry>& entries, int padding = 0)
{
    ASSERT_TRUE(CreateWorkFile());
    auto append = [](const Entry& entry) {
        FileRecord record{};
        record.path = static_cast<char*>(std::calloc(entry.path.size() + 1, 1));
        std::memcpy(record.path, entry.path.data(), entry.path.size());
        record.info.dwFileAttributes = entry.folder ? 0x10 : 0x20;
        record.info.nFileSizeHigh = static_cast<uint32_t>(entry.size >> 32);
        record.info.nFileSizeLow = static_cast<uint32_t>(entry.size);
        // 2003-08-15 12:34 UTC as a FILETIME.
        const uint64_t time = 127054244400000000ull;
        record.info.ftLastWriteTime = FILETIME{static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
        ASSERT_NE(AppendRecord(&record, entry.folder ? 1 : 0, PathDepth(entry.path.c_str())), nullptr);
    };
    append(Entry{"", true, 0});
    for (const Entry& entry : entries)
        append(entry);
    for (int i = 0; i < padding; ++i)
        append(Entry{"\\" + std::string(120, 'p') + std::to_string(i) + ".txt", false, 1234});
    ASSERT_EQ(WriteListingFile(name.c_str()), 1);
    ForgetWorkFile();
}

// A listing of files directly in the disc's root.
inline void WriteListing(const std::string& name, const std::vector<std::string>& files, int padding = 0)
{
    std::vector<Entry> entries;
    for (const std::string& file : files)
        entries.push_back(Entry{file, false, 1234});
    WriteListingEntries(name, entries, padding);
}

}  // namespace fixture
