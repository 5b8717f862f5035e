// The catalogue tree in memory: folders and registered discs under the one root folder,
// and the operations that add, remove, move, find and release them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32.h"

// Kind of medium, stored as a signed 16-bit number; other values are kept as read.
enum MediaType : int16_t { CdRom = 0, Mo = 1, Zip = 2, Floppy = 3, Dvd = 4 };

// ItemId: 0 the root, 1 to FolderIdBase - 1 a disc, FolderIdBase and above a folder. The
// numbers live only while the catalogue is in memory (the index stores none), and discs and
// folders share one counter, so the folders' range starts far enough up for a catalogue of
// any size the index can hold: with it at 100000, the 100000th item made a disc a folder.
typedef int32_t ItemId;
constexpr ItemId FolderIdBase = 1 << 30;

struct CatalogueFolder;

// One registered disc. Texts are Shift-JIS bytes; an empty text stands for none.
struct DiscEntry {
    std::string title;
    std::string listingFile;    // file name in the data folder, no folder part
    uintptr_t treeItem = 0;     // the HTREEITEM of its item in the catalogue tree view
    int16_t mediaType = CdRom;  // a MediaType, or whatever the index file held
    CatalogueFolder* parent = nullptr;
    ItemId itemId = 0;
    uint32_t lowSizeSum = 0;    // run time only: sum of the low size words, wrapping
    uint64_t totalSize = 0;     // run time only: sum of the 64-bit sizes
};

// One folder. Nodes are held by value in their parent's sequences, so a change to a
// sequence may move every node in it: keep an ItemId, not a pointer, across changes.
struct CatalogueFolder {
    std::string name;
    std::vector<DiscEntry> discs;
    std::vector<CatalogueFolder> folders;
    CatalogueFolder* parent = nullptr;
    uintptr_t treeItem = 0;     // the HTREEITEM of its item in the catalogue tree view
    ItemId itemId = 0;
};

// The root: empty name, no parent, itemId 0; never removed.
extern CatalogueFolder CatalogueRoot;

enum DropMode { Into = 0, Before = 1, After = 2 };

// Insertions return the stored node, or null when storage cannot be had (the folder is
// then unchanged). A position past the end appends. Only InsertFolder relinks parents.
DiscEntry* AppendDisc(CatalogueFolder& folder, DiscEntry disc);
DiscEntry* InsertDisc(CatalogueFolder& folder, DiscEntry disc, int position);
CatalogueFolder* AppendFolder(CatalogueFolder& folder, CatalogueFolder child);
CatalogueFolder* InsertFolder(CatalogueFolder& folder, CatalogueFolder child, int position);

// Removes the disc at the position and deletes its listing file in the data folder.
void RemoveDisc(CatalogueFolder& folder, int position);
// Removes the child folder at the position with its subtree, deleting every listing file
// in it, then relinks parents from CatalogueRoot.
void RemoveFolder(CatalogueFolder& folder, int position);
// Empties the folder (name, discs, child folders); deletes listing files when asked.
void FreeFolder(CatalogueFolder& folder, int deleteListingFiles);
// FreeFolder without deleting files, then every field back to empty/none/0.
void ClearFolder(CatalogueFolder& folder);
void ClearCatalogue();
void RelinkParents(CatalogueFolder& start, CatalogueFolder* parent);
// How many levels of folders lie below the folder: 0 without child folders.
int FolderDepth(const CatalogueFolder& folder);

// Lookups, depth-first from start. FindFolderById answers the start folder itself for its
// own id (position then untouched); FindDiscById searches the child folders' subtrees before
// the start folder's own discs. position, when given, receives the node's index.
CatalogueFolder* FindFolderById(CatalogueFolder& start, ItemId id, int* position = nullptr);
DiscEntry* FindDiscById(CatalogueFolder& start, ItemId id, int* position = nullptr);
CatalogueFolder* FindFolderByItem(CatalogueFolder& start, uintptr_t item, int* position = nullptr);
DiscEntry* FindDiscByItem(CatalogueFolder& start, uintptr_t item, int* position = nullptr);
// Compares listing file names ignoring the case of ASCII letters.
DiscEntry* FindDiscByListingName(CatalogueFolder& start, const char* name);
// True when a folder strictly below folder has that tree item.
bool IsItemInSubtree(const CatalogueFolder& folder, uintptr_t item);

// Moves a folder (with its content) or a disc to the target; no listing file is deleted.
// Returns the node at its new place, or null when the target is gone or storage failed.
CatalogueFolder* MoveFolder(CatalogueFolder& folder, ItemId target, DropMode mode);
DiscEntry* MoveDisc(DiscEntry& disc, ItemId target, DropMode mode);

// Whether a listing file name read from an index may name a file in the data folder: not
// empty, no "\", "/" or ":", and no ".." component. Anything else names no file.
bool IsPlainListingName(const std::string& name);
