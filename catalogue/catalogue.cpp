// The catalogue tree model: insertion, removal (with the listing files), release, parent
// links, lookups by item id, tree item and listing name, and the moves of drag and drop.
#include "catalogue/catalogue.h"

#include <new>
#include <utility>

#include "base/cp932_text.h"
#include "base/data_folder.h"

CatalogueFolder CatalogueRoot;

namespace {

// Growing a sequence is the one place where storage can run out; the standard containers
// report that by throwing, and a single-element insert then leaves the sequence unchanged.
template <typename Node>
Node* InsertAt(std::vector<Node>& sequence, Node&& node, int position)
{
    size_t at = (position < 0 || static_cast<size_t>(position) > sequence.size())
                    ? sequence.size()
                    : static_cast<size_t>(position);
    try {
        auto it = sequence.insert(sequence.begin() + static_cast<std::ptrdiff_t>(at), std::move(node));
        return &*it;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void DeleteListingFile(const DiscEntry& disc)
{
    // A name that is not a plain file name names no file: nothing outside the data
    // folder can ever be deleted through a damaged or foreign index.
    if (!IsPlainListingName(disc.listingFile))
        return;
    char path[MAX_PATH];
    if (DataFilePath(path, disc.listingFile.c_str()))
        DeleteDataFile(path);  // a failed deletion is ignored; the orphan clean-up retries
}

}  // namespace

bool IsPlainListingName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (char c : name) {
        if (c == '\\' || c == '/' || c == ':' || c == '\0')
            return false;
    }
    return true;
}

DiscEntry* AppendDisc(CatalogueFolder& folder, DiscEntry disc)
{
    return InsertAt(folder.discs, std::move(disc), -1);
}

DiscEntry* InsertDisc(CatalogueFolder& folder, DiscEntry disc, int position)
{
    return InsertAt(folder.discs, std::move(disc), position);
}

CatalogueFolder* AppendFolder(CatalogueFolder& folder, CatalogueFolder child)
{
    return InsertAt(folder.folders, std::move(child), -1);
}

CatalogueFolder* InsertFolder(CatalogueFolder& folder, CatalogueFolder child, int position)
{
    // Relinking moves no node, so the stored child's address survives it.
    CatalogueFolder* stored = InsertAt(folder.folders, std::move(child), position);
    if (!stored)
        return nullptr;
    RelinkParents(CatalogueRoot, nullptr);
    return stored;
}

void RemoveDisc(CatalogueFolder& folder, int position)
{
    if (position < 0 || static_cast<size_t>(position) >= folder.discs.size())
        return;
    DeleteListingFile(folder.discs[position]);
    folder.discs.erase(folder.discs.begin() + position);
}

void RemoveFolder(CatalogueFolder& folder, int position)
{
    if (position < 0 || static_cast<size_t>(position) >= folder.folders.size())
        return;
    FreeFolder(folder.folders[position], 1);
    folder.folders.erase(folder.folders.begin() + position);
    RelinkParents(CatalogueRoot, nullptr);
}

void FreeFolder(CatalogueFolder& folder, int deleteListingFiles)
{
    folder.name.clear();
    for (DiscEntry& disc : folder.discs) {
        if (deleteListingFiles)
            DeleteListingFile(disc);
    }
    std::vector<DiscEntry>().swap(folder.discs);
    for (CatalogueFolder& child : folder.folders)
        FreeFolder(child, deleteListingFiles);
    std::vector<CatalogueFolder>().swap(folder.folders);
}

void ClearFolder(CatalogueFolder& folder)
{
    FreeFolder(folder, 0);
    folder.parent = nullptr;
    folder.treeItem = 0;
    folder.itemId = 0;
}

void ClearCatalogue()
{
    ClearFolder(CatalogueRoot);
}

int FolderDepth(const CatalogueFolder& folder)
{
    int deepest = 0;
    for (const CatalogueFolder& child : folder.folders) {
        int depth = FolderDepth(child) + 1;
        if (depth > deepest)
            deepest = depth;
    }
    return deepest;
}

void RelinkParents(CatalogueFolder& start, CatalogueFolder* parent)
{
    start.parent = parent;
    for (DiscEntry& disc : start.discs)
        disc.parent = &start;
    for (CatalogueFolder& child : start.folders)
        RelinkParents(child, &start);
}

namespace {

// The two lookup patterns, shared by the id, tree item and listing name searches.
template <typename Match>
CatalogueFolder* FindFolderWhere(CatalogueFolder& start, Match matches, int* position)
{
    if (matches(start))
        return &start;
    for (size_t i = 0; i < start.folders.size(); i++) {
        CatalogueFolder& child = start.folders[i];
        // The child itself answers first; its position is known only here.
        if (CatalogueFolder* found = FindFolderWhere(child, matches, position)) {
            if (found == &child && position)
                *position = static_cast<int>(i);
            return found;
        }
    }
    return nullptr;
}

template <typename Match>
DiscEntry* FindDiscWhere(CatalogueFolder& start, Match matches, int* position)
{
    for (CatalogueFolder& child : start.folders) {
        if (DiscEntry* found = FindDiscWhere(child, matches, position))
            return found;
    }
    for (size_t i = 0; i < start.discs.size(); i++) {
        if (matches(start.discs[i])) {
            if (position)
                *position = static_cast<int>(i);
            return &start.discs[i];
        }
    }
    return nullptr;
}

}  // namespace

CatalogueFolder* FindFolderById(CatalogueFolder& start, ItemId id, int* position)
{
    return FindFolderWhere(start, [id](const CatalogueFolder& f) { return f.itemId == id; }, position);
}

DiscEntry* FindDiscById(CatalogueFolder& start, ItemId id, int* position)
{
    return FindDiscWhere(start, [id](const DiscEntry& d) { return d.itemId == id; }, position);
}

CatalogueFolder* FindFolderByItem(CatalogueFolder& start, uintptr_t item, int* position)
{
    return FindFolderWhere(start, [item](const CatalogueFolder& f) { return f.treeItem == item; }, position);
}

DiscEntry* FindDiscByItem(CatalogueFolder& start, uintptr_t item, int* position)
{
    return FindDiscWhere(start, [item](const DiscEntry& d) { return d.treeItem == item; }, position);
}

DiscEntry* FindDiscByListingName(CatalogueFolder& start, const char* name)
{
    if (!name)
        return nullptr;
    return FindDiscWhere(
        start, [name](const DiscEntry& d) { return EqualIgnoringAsciiCase(d.listingFile.c_str(), name); },
        nullptr);
}

bool IsItemInSubtree(const CatalogueFolder& folder, uintptr_t item)
{
    for (const CatalogueFolder& child : folder.folders) {
        if (child.treeItem == item || IsItemInSubtree(child, item))
            return true;
    }
    return false;
}

CatalogueFolder* MoveFolder(CatalogueFolder& folder, ItemId target, DropMode mode)
{
    CatalogueFolder* oldParent = folder.parent;
    if (!oldParent)
        return nullptr;  // the root is never moved
    int oldPosition = static_cast<int>(&folder - oldParent->folders.data());

    // The copy takes over name and content; removing the emptied node frees nothing.
    CatalogueFolder moved = std::move(folder);
    folder.name.clear();
    folder.discs.clear();
    folder.folders.clear();
    RemoveFolder(*oldParent, oldPosition);

    int targetPosition = 0;
    CatalogueFolder* targetFolder = FindFolderById(CatalogueRoot, target, &targetPosition);
    CatalogueFolder* destination = nullptr;
    int position = 0;
    if (targetFolder && mode == Into) {
        destination = targetFolder;
        position = static_cast<int>(targetFolder->folders.size());
    } else if (targetFolder && targetFolder->parent) {
        destination = targetFolder->parent;
        position = mode == Before ? targetPosition : targetPosition + 1;
    }
    if (!destination) {
        // The caller guarantees a valid target; should it be gone, keep the folder at the top.
        destination = &CatalogueRoot;
        position = static_cast<int>(CatalogueRoot.folders.size());
    }
    // InsertFolder relinks; when it fails, RemoveFolder above has already relinked.
    return InsertFolder(*destination, std::move(moved), position);
}

DiscEntry* MoveDisc(DiscEntry& disc, ItemId target, DropMode mode)
{
    CatalogueFolder* oldParent = disc.parent;
    if (!oldParent)
        return nullptr;
    int oldPosition = static_cast<int>(&disc - oldParent->discs.data());

    // The copy carries title, listing file, media type and totals; the emptied old entry
    // names no listing file, so removing it deletes nothing.
    DiscEntry moved = std::move(disc);
    disc.title.clear();
    disc.listingFile.clear();
    RemoveDisc(*oldParent, oldPosition);

    CatalogueFolder* destination = nullptr;
    int position = 0;
    if (mode == Into) {
        destination = FindFolderById(CatalogueRoot, target);
        if (destination)
            position = static_cast<int>(destination->discs.size());
    } else {
        int targetPosition = 0;
        if (DiscEntry* targetDisc = FindDiscById(CatalogueRoot, target, &targetPosition)) {
            destination = targetDisc->parent;
            position = mode == Before ? targetPosition : targetPosition + 1;
        }
    }
    if (!destination) {
        // A target that vanished must not lose the disc: it goes to the end of the root.
        destination = &CatalogueRoot;
        position = static_cast<int>(CatalogueRoot.discs.size());
    }
    DiscEntry* inserted = InsertDisc(*destination, std::move(moved), position);
    RelinkParents(CatalogueRoot, nullptr);
    return inserted;
}
