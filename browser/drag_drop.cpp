// Drag and drop in the catalogue tree: the drag's feedback while the main window has the
// mouse captured, the decision where the item under the pointer takes the dragged one, and
// the move in the catalogue with the items rebuilt at the new place.
#include "browser/drag_drop.h"

#include <cstring>
#include <string>

#include "base/progress.h"
#include "browser/catalogue_view.h"
#include "browser/contents_view.h"
#include "catalogue/index_file.h"

DragState dragState;

namespace {

uintptr_t AsHandle(HTREEITEM item)
{
    return reinterpret_cast<uintptr_t>(item);
}

HTREEITEM AsItem(uintptr_t item)
{
    return reinterpret_cast<HTREEITEM>(item);
}

HTREEITEM NextItem(HWND tree, UINT code, HTREEITEM item)
{
    return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
}

void SelectItem(HWND tree, UINT code, HTREEITEM item)
{
    SendMessageA(tree, TVM_SELECTITEM, code, reinterpret_cast<LPARAM>(item));
}

void SetInsertMark(HWND tree, HTREEITEM item, bool after)
{
    SendMessageA(tree, TVM_SETINSERTMARK, after ? TRUE : FALSE, reinterpret_cast<LPARAM>(item));
}

// Where a moved folder's item goes under its parent's: right after the item of the child
// folder that now precedes it, or first.
HTREEITEM FolderItemPlace(const CatalogueFolder& parent, size_t position)
{
    return position > 0 ? AsItem(parent.folders[position - 1].treeItem) : TVI_FIRST;
}

// Where a moved disc's item goes under its folder's: right after the item of the disc that
// now precedes it; for the first disc after the last child folder's item, or first.
HTREEITEM DiscItemPlace(const CatalogueFolder& folder, size_t position)
{
    if (position > 0)
        return AsItem(folder.discs[position - 1].treeItem);
    return folder.folders.empty() ? TVI_FIRST : AsItem(folder.folders.back().treeItem);
}

// The drop target shown and taken.
void Accept(HWND tree, HTREEITEM target)
{
    SelectItem(tree, TVGN_DROPHILITE, target);
    dragState.dropTarget = target;
}

void AcceptBeside(HWND tree, HTREEITEM target, DropMode mode)
{
    SetInsertMark(tree, target, mode == After);
    dragState.mode = mode;
    Accept(tree, target);
}

void AcceptInto(HWND tree, HTREEITEM target)
{
    SetInsertMark(tree, nullptr, false);
    dragState.mode = Into;
    Accept(tree, target);
}

// Decides, for the item T under the pointer at y, whether and how it takes the dragged
// item; where it cannot, target, mode and marks stay as they are.
void DecideDropTarget(HWND tree, HTREEITEM target, int y)
{
    uintptr_t dragged = AsHandle(dragState.draggedItem);
    CatalogueFolder* draggedFolder = FindFolderByItem(CatalogueRoot, dragged);
    DiscEntry* draggedDisc = draggedFolder ? nullptr : FindDiscByItem(CatalogueRoot, dragged);
    if ((!draggedFolder && !draggedDisc) || draggedFolder == &CatalogueRoot)
        return;
    RECT label{};
    std::memcpy(&label, &target, sizeof target);
    if (!SendMessageA(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&label)))
        return;
    int top = label.top;
    int h = label.bottom - label.top;

    if (FindDiscByItem(CatalogueRoot, AsHandle(target))) {
        if (draggedFolder)
            return;
        if (y < top + h / 2) {
            if (target != dragState.nextSibling)
                AcceptBeside(tree, target, Before);
        } else if (target != dragState.previousSibling) {
            AcceptBeside(tree, target, After);
        }
        return;
    }
    if (target == RootItem) {
        CatalogueFolder* parent = draggedFolder ? draggedFolder->parent : draggedDisc->parent;
        SetInsertMark(tree, nullptr, false);
        dragState.mode = Into;
        if (parent != &CatalogueRoot)
            Accept(tree, target);
        return;
    }
    CatalogueFolder* folder = FindFolderByItem(CatalogueRoot, AsHandle(target));
    if (!folder)
        return;
    if (draggedDisc) {
        if (draggedDisc->parent != folder)
            AcceptInto(tree, target);
        return;
    }
    if (IsItemInSubtree(*draggedFolder, AsHandle(target)))
        return;
    if (y < top + h / 3) {
        if (target == dragState.nextSibling)
            AcceptInto(tree, target);
        else
            AcceptBeside(tree, target, Before);
    } else if (y < top + (2 * h) / 3) {
        if (draggedFolder->parent != folder)
            AcceptInto(tree, target);
    } else if (target == dragState.previousSibling) {
        AcceptInto(tree, target);
    } else {
        AcceptBeside(tree, target, After);
    }
}

// Step 1 of the drag's end, whether it drops or not. The drag stops running first, so
// that the capture's loss told on the way is not taken for a cancel of it.
void StopDrag(HWND window)
{
    HWND tree = CatalogueTree(window);
    dragState.running = 0;
    ImageList_DragLeave(tree);
    ImageList_EndDrag();
    ReleaseCapture();
    SelectItem(tree, TVGN_DROPHILITE, nullptr);
    SetInsertMark(tree, nullptr, false);
    ShowCursor(FALSE);
    SetCursor(dragState.savedCursor);
}

// The folder moved to the target by the mode, its items rebuilt and selected; false when
// nothing moved.
bool DropFolder(HWND window, CatalogueFolder& folder, HTREEITEM target)
{
    HWND tree = CatalogueTree(window);
    if (FindDiscByItem(CatalogueRoot, AsHandle(target)))
        return false;  // a folder never goes onto a disc
    CatalogueFolder* destination = FindFolderByItem(CatalogueRoot, AsHandle(target));
    if (!destination || destination == &folder || IsItemInSubtree(folder, AsHandle(target)) ||
        (destination == &CatalogueRoot && dragState.mode != Into))
        return false;  // it would be lost below itself; the root has no siblings
    ItemId oldParentId = folder.parent->itemId;
    // The view's half of deleting the selection, without its removal from the catalogue,
    // which MoveFolder does without releasing anything.
    SendMessageA(tree, TVM_DELETEITEM, 0, static_cast<LPARAM>(folder.treeItem));
    CatalogueFolder* moved = MoveFolder(folder, destination->itemId, dragState.mode);
    if (CatalogueFolder* oldParent = FindFolderById(CatalogueRoot, oldParentId))
        SelectItem(tree, TVGN_CARET, AsItem(oldParent->treeItem));
    if (!moved || !moved->parent)
        return true;  // moved as far as storage allowed; the catalogue is whole
    CatalogueFolder& parent = *moved->parent;
    size_t position = static_cast<size_t>(moved - parent.folders.data());
    moved->itemId = FolderIdBase + NextItemId++;
    HTREEITEM item = InsertCatalogueItem(tree, AsItem(parent.treeItem), FolderItemPlace(parent, position), moved->name,
                                ClosedFolderIcon, moved->itemId);
    moved->treeItem = AsHandle(item);
    if (!item)
        return true;  // no item to hold its content: the catalogue has it all the same
    InsertFolderItems(window, *moved);
    // New items start collapsed, and selecting the item does not expand it.
    SelectItem(tree, TVGN_CARET, item);
    SetFocus(tree);
    return true;
}

// The disc moved into the target folder or beside the target disc, its item rebuilt and
// selected; false when nothing moved.
bool DropDisc(HWND window, DiscEntry& disc, HTREEITEM target)
{
    HWND tree = CatalogueTree(window);
    ItemId targetId = 0;
    DropMode mode = Into;
    if (DiscEntry* targetDisc = FindDiscByItem(CatalogueRoot, AsHandle(target))) {
        // A disc takes others only beside it. The mode is Into when the pointer last went
        // over the root item, where the disc already lies: then nothing moves.
        if (dragState.mode == Into || targetDisc == &disc)
            return false;
        targetId = targetDisc->itemId;
        mode = dragState.mode;
    } else if (CatalogueFolder* folder = FindFolderByItem(CatalogueRoot, AsHandle(target))) {
        targetId = folder->itemId;
    } else {
        return false;
    }
    ItemId oldFolderId = disc.parent->itemId;
    if (DetailsShown)
        ClearContentsView();
    SendMessageA(tree, TVM_DELETEITEM, 0, static_cast<LPARAM>(disc.treeItem));
    DiscEntry* moved = MoveDisc(disc, targetId, mode);
    if (CatalogueFolder* oldFolder = FindFolderById(CatalogueRoot, oldFolderId))
        SelectItem(tree, TVGN_CARET, AsItem(oldFolder->treeItem));
    if (!moved || !moved->parent)
        return true;
    CatalogueFolder& folder = *moved->parent;
    size_t position = static_cast<size_t>(moved - folder.discs.data());
    moved->itemId = NextItemId++;
    moved->treeItem = AsHandle(InsertCatalogueItem(tree, AsItem(folder.treeItem), DiscItemPlace(folder, position), moved->title,
                                          MediaTypeImage(moved->mediaType), moved->itemId));
    // With the details shown, the selection expands the listing again under its new number.
    SelectItem(tree, TVGN_CARET, AsItem(moved->treeItem));
    SetFocus(tree);
    return true;
}

}  // namespace

void BeginDrag(HWND window, const NMTREEVIEWA& notification)
{
    HTREEITEM item = notification.itemNew.hItem;
    if (dragState.running || !item || item == RootItem || notification.itemNew.lParam <= 0)
        return;
    HWND tree = CatalogueTree(window);
    // The drag picture: a copy is taken, so the item's list goes at once.
    if (auto image = reinterpret_cast<HIMAGELIST>(SendMessageA(tree, TVM_CREATEDRAGIMAGE, 0, reinterpret_cast<LPARAM>(item)))) {
        ImageList_BeginDrag(image, 0, 0, 0);
        ImageList_Destroy(image);
        ImageList_DragEnter(tree, notification.ptDrag.x, notification.ptDrag.y);
    }
    dragState.savedCursor = SetCursor(LoadCursorA(nullptr, IDC_CROSS));
    ShowCursor(TRUE);
    SetCapture(window);
    dragState.running = 1;
    dragState.crossShowing = 1;
    dragState.inside = 1;
    dragState.draggedItem = item;
    dragState.nextSibling = NextItem(tree, TVGN_NEXT, item);
    dragState.previousSibling = NextItem(tree, TVGN_PREVIOUS, item);
    dragState.dropTarget = nullptr;
    dragState.mode = Into;
    SelectItem(tree, TVGN_CARET, item);
}

void DragMove(HWND window, int x, int y)
{
    if (!dragState.running)
        return;
    HWND tree = CatalogueTree(window);
    POINT point{static_cast<short>(x), static_cast<short>(y)};
    ClientToScreen(window, &point);
    ScreenToClient(tree, &point);
    x = static_cast<short>(point.x);
    y = static_cast<short>(point.y);

    RECT client{};
    GetClientRect(tree, &client);
    int inside = x >= 0 && x <= client.right && y >= 0 && y <= client.bottom;
    if (inside && !dragState.crossShowing) {
        SetCursor(LoadCursorA(nullptr, IDC_CROSS));
        dragState.crossShowing = 1;
    } else if (!inside && dragState.crossShowing) {
        SetCursor(LoadCursorA(nullptr, IDC_NO));
        dragState.crossShowing = 0;
    }
    dragState.inside = inside;

    // One item per move beyond the top or bottom edge.
    HTREEITEM first = NextItem(tree, TVGN_FIRSTVISIBLE, nullptr);
    HTREEITEM above = first ? NextItem(tree, TVGN_PREVIOUSVISIBLE, first) : nullptr;
    HTREEITEM below = first ? NextItem(tree, TVGN_NEXTVISIBLE, first) : nullptr;
    if (y <= 0 && above)
        SelectItem(tree, TVGN_FIRSTVISIBLE, above);
    else if (y >= client.bottom && below)
        SelectItem(tree, TVGN_FIRSTVISIBLE, below);

    ImageList_DragMove(x, y);

    TVHITTESTINFO hit{};
    hit.pt = POINT{x, y};
    auto target = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    if (!target || target == dragState.draggedItem)
        return;
    DecideDropTarget(tree, target, y);
}

void DragEnd(HWND window)
{
    if (!dragState.running)
        return;
    StopDrag(window);
    if (!dragState.inside)
        dragState.inside = 1;  // released outside the view: nothing moves
    else if (dragState.dropTarget)
        PerformDrop(window);
    dragState.dropTarget = nullptr;
}

void CancelDrag(HWND window)
{
    if (!dragState.running)
        return;
    StopDrag(window);
    dragState.dropTarget = nullptr;
}

void OnCatalogueTreeDragNotify(HWND window, NMHDR* notification)
{
    if (notification->code == TVN_BEGINDRAG)
        BeginDrag(window, *reinterpret_cast<NMTREEVIEWA*>(notification));
    else if (notification->code == NM_KILLFOCUS)
        CancelDrag(window);
}

void PerformDrop(HWND window)
{
    HTREEITEM target = dragState.dropTarget;
    if (!target || (!FindDiscByItem(CatalogueRoot, AsHandle(target)) && !FindFolderByItem(CatalogueRoot, AsHandle(target))))
        return;  // the target is gone: nothing moves, nothing is saved
    uintptr_t dragged = AsHandle(dragState.draggedItem);
    // The dragged node by its item: the selection may have moved since the drag began.
    bool moved = false;
    if (CatalogueFolder* folder = FindFolderByItem(CatalogueRoot, dragged)) {
        if (folder != &CatalogueRoot)
            moved = DropFolder(window, *folder, target);
    } else if (DiscEntry* disc = FindDiscByItem(CatalogueRoot, dragged)) {
        moved = DropDisc(window, *disc, target);
    }
    if (!moved)
        return;
    RelinkParents(CatalogueRoot, nullptr);
    SaveIndex();
}
