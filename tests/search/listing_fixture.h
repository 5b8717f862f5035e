// Shared by the search tests: a listing written with the program's own writers from plain
// entries, the root's record first as a scan makes it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "listing/listing_file.h"
#include "listing/work_file.h"

namespace search_fixture {

struct Entry {
    std::string path;
    bool folder;
    uint64_t size;
    FILETIME written;
};

// Writes "<data>\<name>": the root's record (written rootWritten), the entries, then
// `padding` files "\pad\fileN.dat" of one byte written rootWritten, which no test names.
inline void WriteEntryListing(const std::string& name, const std::vector<Entry>& entries, FILETIME rootWritten = {},
                         int padding = 0)
{
    ForgetWorkFile();
    std::vector<Entry> all = {{"", true, 0, rootWritten}};
    all.insert(all.end(), entries.begin(), entries.end());
    for (int i = 0; i < padding; ++i)
        all.push_back({"\\pad\\file" + std::to_string(i) + ".dat", false, 1, rootWritten});
    for (const Entry& e : all) {
        FileRecord record = {};
        record.path = static_cast<char*>(std::calloc(e.path.size() + 1, 1));
        std::memcpy(record.path, e.path.data(), e.path.size());
        record.info.dwFileAttributes = e.folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
        record.info.ftLastWriteTime = e.written;
        record.info.nFileSizeHigh = static_cast<uint32_t>(e.size >> 32);
        record.info.nFileSizeLow = static_cast<uint32_t>(e.size);
        ASSERT_NE(AppendRecord(&record, e.folder, PathDepth(e.path.c_str())), nullptr);
    }
    ASSERT_EQ(WriteListingFile(name.c_str()), 1);
    ForgetWorkFile();
}

}  // namespace search_fixture
