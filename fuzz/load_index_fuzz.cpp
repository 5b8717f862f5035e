// Fuzz target: the input is written as the index file and loaded; a catalogue that loads is
// saved, loaded and saved again, and both saves must give the same bytes.
#include <dirent.h>

#include <cstdint>
#include <cstring>

#include "catalogue/index_file.h"
#include "fuzz/fuzz_scratch.h"

namespace {

// Damaged indexes are kept aside by LoadIndex; remove them so each run starts alike.
void RemoveKeptIndexes()
{
    std::string folder = fuzz::scratchFolder + "/data";
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    while (dirent* entry = readdir(dir)) {
        if (strncmp(entry->d_name, DamagedIndexPrefix, strlen(DamagedIndexPrefix)) == 0)
            unlink((folder + "/" + entry->d_name).c_str());
    }
    closedir(dir);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SetUpScratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string index = fuzz::scratchFolder + "/data/tomelog.bm";
    fuzz::WriteWhole(index, data, size);
    if (LoadIndex()) {
        if (!SaveIndex())
            __builtin_trap();
        std::string first = fuzz::ReadWhole(index);
        if (!LoadIndex() || !SaveIndex())
            __builtin_trap();
        if (fuzz::ReadWhole(index) != first)
            __builtin_trap();
    } else if (!CatalogueRoot.discs.empty() || !CatalogueRoot.folders.empty()) {
        __builtin_trap();
    }
    ClearCatalogue();
    RemoveKeptIndexes();
    fuzz::ForgetMessageBoxes();
    return 0;
}
