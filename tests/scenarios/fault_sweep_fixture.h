// Shared by the fault sweeps: a program folder copied fresh from a seed for every run, the
// index and listings as they are on disk after an operation, and the checks every run must
// pass, whichever of its calls failed.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "base/settings.h"
#include "catalogue/catalogue.h"
#include "catalogue/index_file.h"
#include "listing/listing_file.h"
#include "listing/work_file.h"
#include "platform/automation.h"
#include "tests/support/test_support.h"

namespace sweep {

// Every call of the file layer that writes or can fail on the way of a write. Looking names
// up (GetFileAttributesA) is left out: a look-up that fails counts as a name taken, which only
// changes the listing number chosen, and on a disk that stays failing the search for a free
// number would make every one of 100,000 names a point.
inline const char SweepCalls[] =
    "CreateFileA,WriteFile,ReadFile,FlushFileBuffers,SetEndOfFile,SetFilePointer,CloseHandle,"
    "CopyFileA,MoveFileExA,DeleteFileA,CreateDirectoryA,RemoveDirectoryA,OpenFile,_lcreat,"
    "FindFirstFileA,FindNextFileA,WritePrivateProfileStringA";

// The catalogue an index holds, read with the program's own reader: false unless the file
// is the magic, one whole root record and nothing after it.
inline bool ParseIndex(const std::string& posixPath, CatalogueFolder& root)
{
    std::string bytes = ReadFileBytes(posixPath);
    if (bytes.size() < 9 || bytes.compare(0, 7, "Tomelog") != 0)
        return false;
    // A copy outside the data folder, so nothing the program holds is opened.
    std::string copy = posixPath + ".check";
    WriteFileBytes(copy, bytes.substr(9));
    std::string win = "\\" + copy.substr(1);
    for (char& c : win)
        if (c == '/')
            c = '\\';
    HANDLE file = CreateFileA(win.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    FolderRecordResult first = ReadFolderRecord(file, root);
    CatalogueFolder rest;
    FolderRecordResult second = first == Read ? ReadFolderRecord(file, rest) : Damaged;
    CloseHandle(file);
    std::filesystem::remove(copy);
    return first == Read && second == NoRecord;
}

inline void ListingNames(const CatalogueFolder& folder, std::vector<std::string>& names)
{
    for (const DiscEntry& disc : folder.discs)
        names.push_back(disc.listingFile);
    for (const CatalogueFolder& child : folder.folders)
        ListingNames(child, names);
}

inline std::string FoldedName(std::string name)
{
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return name;
}

// The paths of a listing's records, expanded by the program (CRC checked) from the data
// folder of baseFolder; false when it does not expand.
inline bool ExpandedPaths(const std::string& name, std::vector<std::string>& paths)
{
    ForgetWorkFile();
    DiscEntry disc;
    disc.listingFile = name;
    disc.itemId = 99998;
    if (ExpandListing(nullptr, disc) != 1)
        return false;
    for (int n = 0; n < workFile.recordCount; ++n) {
        FileRecord* record = ReadRecord(n);
        if (!record)
            return false;
        paths.push_back(record->path);
        FreeRecord(record);
    }
    ForgetWorkFile();
    return true;
}

// An index on disk and what its listings hold.
struct DataState {
    std::string indexBytes;
    bool indexValid = false;
    std::vector<std::string> names;                          // in index order
    std::map<std::string, std::vector<std::string>> listings;  // the names that expand
};

// Reads the index of "<baseFolder>\data" and expands every listing it names.
inline DataState ReadDataState(const std::string& posixData)
{
    DataState state;
    state.indexBytes = ReadFileBytes(posixData + "/tomelog.bm");
    CatalogueFolder root;
    state.indexValid = ParseIndex(posixData + "/tomelog.bm", root);
    ListingNames(root, state.names);
    for (const std::string& name : state.names) {
        std::vector<std::string> paths;
        if (ExpandedPaths(name, paths))
            state.listings[name] = paths;
    }
    return state;
}

// What one run left: the data right after the operation (before the main window's close
// saves again), the messages it showed, and the data after the close.
struct RunResult {
    DataState afterOperation;
    DataState afterClose;
    std::vector<std::string> messages;
};

// The checks of every run. `old` is the data before the operation, `reference` a run
// without any fault; `what` names the run in a failure.
inline void ExpectSound(const RunResult& run, const DataState& old, const RunResult& reference, const std::string& what)
{
    for (const DataState* state : {&run.afterOperation, &run.afterClose}) {
        const char* when = state == &run.afterOperation ? " after the operation" : " after the close";
        EXPECT_TRUE(state->indexValid) << what << when << ": the index does not load";
        std::set<std::string> seen;
        for (const std::string& name : state->names) {
            EXPECT_TRUE(seen.insert(FoldedName(name)).second) << what << when << ": " << name << " named twice";
            EXPECT_TRUE(state->listings.count(name)) << what << when << ": " << name << " is missing or does not expand";
        }
    }
    EXPECT_TRUE(run.afterOperation.indexBytes == old.indexBytes ||
                run.afterOperation.indexBytes == run.afterClose.indexBytes)
        << what << ": the index is neither the old one nor the program's catalogue";
    // Nothing the old index named is lost (its name may have gone from the index only).
    for (const std::string& name : old.names) {
        auto found = run.afterClose.listings.find(name);
        bool stillNamed = std::find(run.afterClose.names.begin(), run.afterClose.names.end(), name) != run.afterClose.names.end();
        if (stillNamed)
            EXPECT_TRUE(found != run.afterClose.listings.end()) << what << ": the old listing " << name << " was lost";
        else
            ADD_FAILURE() << what << ": the old disc of " << name << " left the index";
    }
    // Without a message the operation must have done all it does without faults.
    if (run.messages.empty()) {
        EXPECT_EQ(run.afterClose.indexBytes, reference.afterClose.indexBytes) << what << ": a failure went untold";
        EXPECT_EQ(run.afterClose.listings, reference.afterClose.listings) << what << ": a failure went untold";
    }
}

inline std::vector<std::string> MessageTexts()
{
    std::vector<std::string> texts;
    for (const MessageBoxRecord& box : RecordedMessageBoxes())
        texts.push_back(box.text);
    return texts;
}

// Runs the main window with `actions` inside its loop, then closes it.
inline void RunMainWindow(std::function<void(HWND)> actions)
{
    OnDialogOpen("MAIN_DLG", [actions](HWND dialog) {
        ProcessPendingMessages();
        actions(dialog);
        if (IsWindowVisible(dialog))
            PressCloseBox(dialog);
    });
    DialogBoxParamA(nullptr, "MAIN_DLG", nullptr, MainDialogProc, 0);
}

inline void CopyTree(const std::string& from, const std::string& to)
{
    std::filesystem::remove_all(to);
    std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
}

}  // namespace sweep
