// The catalogue tree view Tree2: fills it from the catalogue, follows its selection,
// renames, makes and deletes folders and discs, and builds the shared small icons.
#include "browser/catalogue_view.h"

#include <string>

#include "base/progress.h"
#include "browser/contents_view.h"
#include "catalogue/index_file.h"
#include "listing/listing_file.h"
#include "listing/work_file.h"

HIMAGELIST SmallIcons = nullptr;
CatalogueFolder* SelectedFolder = nullptr;
int selectedFolderPosition = 0;
DiscEntry* SelectedDisc = nullptr;
int selectedDiscPosition = 0;
HTREEITEM RootItem = nullptr;
ItemId NextItemId = 1;
int LabelEditActive = 0;

namespace {

// Set while a selection change is handled: the listing's expansion lets messages through,
// and a selection change dispatched meanwhile must not start a second one.
int selectionGuard = 0;

// The main window's enabling of its buttons, or none.
void (*buttonUpdater)(HWND dialog) = nullptr;

// Hot key numbers of the view (WM_HOTKEY's wParam).
constexpr int RenameHotKeyF2 = 0;
constexpr int RenameHotKeyEnter = 1;

HTREEITEM AsItem(uintptr_t item)
{
    return reinterpret_cast<HTREEITEM>(item);
}

uintptr_t AsHandle(HTREEITEM item)
{
    return reinterpret_cast<uintptr_t>(item);
}

void SetItemText(HWND tree, uintptr_t item, const std::string& text)
{
    TVITEMA fields{};
    fields.mask = TVIF_HANDLE | TVIF_TEXT;
    fields.hItem = AsItem(item);
    fields.pszText = const_cast<char*>(text.c_str());
    SendMessageA(tree, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&fields));
}

void SelectItem(HWND tree, uintptr_t item)
{
    SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, static_cast<LPARAM>(item));
}

// The item right after which a folder's item goes: the item of the folder before it in
// its parent's sequence, or the first place when it is the first child folder.
HTREEITEM FolderPlace(const CatalogueFolder& parent, size_t position)
{
    return position > 0 ? AsItem(parent.folders[position - 1].treeItem) : TVI_FIRST;
}

// The parameter (ItemId) of the tree's selected item, or -1 when none is selected.
ItemId CaretId(HWND tree)
{
    LRESULT caret = SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0);
    if (!caret)
        return -1;
    TVITEMA fields{};
    fields.mask = TVIF_HANDLE | TVIF_PARAM;
    fields.hItem = reinterpret_cast<HTREEITEM>(caret);
    if (!SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&fields)))
        return -1;
    return static_cast<ItemId>(fields.lParam);
}

// The model's selection for item n, expanding a disc's listing when the details are shown.
void SelectNode(HWND window, ItemId n)
{
    SelectedFolder = nullptr;
    SelectedDisc = nullptr;
    if (n >= FolderIdBase) {
        SelectedFolder = FindFolderById(CatalogueRoot, n, &selectedFolderPosition);
    } else if (n > 0) {
        SelectedDisc = FindDiscById(CatalogueRoot, n, &selectedDiscPosition);
        if (SelectedDisc && DetailsShown && !ContentsViewShows(*SelectedDisc))
            ShowDiscContents(window, *SelectedDisc);
    }
    UpdateButtons(window);
}

LRESULT OnSelectionChanged(HWND window, const NMTREEVIEWA& change)
{
    if (selectionGuard)
        return FALSE;
    selectionGuard = 1;
    ItemId n = static_cast<ItemId>(change.itemNew.lParam);
    SelectNode(window, n);
    // A selection ignored while the guard was set leaves the view showing another item
    // than the one handled: follow the view now, so that the buttons act on what it shows.
    for (int rounds = 0; rounds < 8; ++rounds) {
        ItemId shown = CaretId(CatalogueTree(window));
        if (shown < 0 || shown == n)
            break;
        n = shown;
        SelectNode(window, n);
    }
    selectionGuard = 0;
    return FALSE;
}

void OnItemExpanded(HWND window, const NMTREEVIEWA& change)
{
    ItemId n = static_cast<ItemId>(change.itemNew.lParam);
    if (n > 0 && n < FolderIdBase)
        return;  // discs have no children
    TVITEMA fields{};
    fields.mask = TVIF_HANDLE | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    fields.hItem = change.itemNew.hItem;
    fields.iImage = fields.iSelectedImage = change.action == TVE_EXPAND ? OpenFolderIcon : ClosedFolderIcon;
    SendMessageA(CatalogueTree(window), TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&fields));
}

// The edit's own item decides: the root's label never changes.
LRESULT OnBeginLabelEdit(const NMTVDISPINFOA& edit)
{
    if (edit.item.lParam <= 0)
        return TRUE;
    LabelEditActive = 1;
    return FALSE;
}

LRESULT OnEndLabelEdit(HWND window, const NMTVDISPINFOA& edit)
{
    LabelEditActive = 0;
    HWND tree = CatalogueTree(window);
    ItemId n = static_cast<ItemId>(edit.item.lParam);
    if (n <= 0) {
        SetFocus(tree);
        return FALSE;  // the root's label stays as it is
    }
    if (!edit.item.pszText)
        return FALSE;  // cancelled
    std::string typed = edit.item.pszText;
    std::string* text = nullptr;
    uintptr_t item = 0;
    if (n >= FolderIdBase) {
        if (CatalogueFolder* folder = FindFolderById(CatalogueRoot, n)) {
            text = &folder->name;
            item = folder->treeItem;
        }
    } else if (DiscEntry* disc = FindDiscById(CatalogueRoot, n)) {
        text = &disc->title;
        item = disc->treeItem;
    }
    // The view keeps its old label (FALSE); a changed name is set on the item and saved.
    if (!text || *text == typed)
        return FALSE;
    *text = typed;
    SetItemText(tree, item, typed);
    SaveIndex();
    return FALSE;
}

}  // namespace

HWND CatalogueTree(HWND window)
{
    return GetDlgItem(window, CatalogueTreeId);
}

HTREEITEM InsertCatalogueItem(HWND tree, HTREEITEM parent, HTREEITEM after, const std::string& text, int image, ItemId id)
{
    TVINSERTSTRUCTA insert{};
    insert.hParent = parent;
    insert.hInsertAfter = after;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
    insert.item.pszText = const_cast<char*>(text.c_str());
    insert.item.iImage = image;
    insert.item.iSelectedImage = image;
    insert.item.lParam = id;
    return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
}

int MediaTypeImage(int16_t mediaType)
{
    switch (mediaType) {
    case Mo: return MoIcon;
    case Zip: return ZipIcon;
    case Floppy: return FloppyIcon;
    case Dvd: return DvdIcon;
    default: return CdRomIcon;  // CdRom, and a type only a damaged or foreign index holds
    }
}

void UpdateButtons(HWND dialog)
{
    if (buttonUpdater)
        buttonUpdater(dialog);
}

void SetButtonUpdater(void (*update)(HWND dialog))
{
    buttonUpdater = update;
}

void ForgetSelection()
{
    SelectedFolder = nullptr;
    SelectedDisc = nullptr;
}

void BuildSmallIcons(HWND window)
{
    if (SmallIcons)
        return;
    int width = GetSystemMetrics(SM_CXSMICON);
    int height = GetSystemMetrics(SM_CYSMICON);
    SmallIcons = ImageList_Create(width, height, ILC_MASK | ILC_COLOR32, 11, 20);
    if (!SmallIcons)
        return;
    const int resources[] = {102, 103, 110, 109, 104, 108, 105, 107, 106, 112, 113};
    for (int resource : resources) {
        auto icon = static_cast<HICON>(LoadImageA(nullptr, MAKEINTRESOURCEA(resource), IMAGE_ICON, width, height, LR_DEFAULTCOLOR));
        ImageList_AddIcon(SmallIcons, icon);
        if (icon)
            DestroyIcon(icon);
    }
    auto list = reinterpret_cast<LPARAM>(SmallIcons);
    SendDlgItemMessageA(window, DirectoryTreeId, TVM_SETIMAGELIST, TVSIL_NORMAL, list);
    SendDlgItemMessageA(window, CatalogueTreeId, TVM_SETIMAGELIST, TVSIL_NORMAL, list);
    SendDlgItemMessageA(window, FileListId, LVM_SETIMAGELIST, LVSIL_SMALL, list);
}

void DestroySmallIcons()
{
    if (SmallIcons)
        ImageList_Destroy(SmallIcons);
    SmallIcons = nullptr;
}

void FillCatalogueView(HWND window)
{
    HWND tree = CatalogueTree(window);
    NextItemId = 1;
    SendMessageA(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    ForgetSelection();  // every node is numbered anew: no earlier selection survives
    RootItem = InsertCatalogueItem(tree, TVI_ROOT, TVI_LAST, "全体", ClosedFolderIcon, 0);
    CatalogueRoot.treeItem = AsHandle(RootItem);
    InsertFolderItems(window, CatalogueRoot);
    SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(RootItem));
}

void InsertFolderItems(HWND window, CatalogueFolder& folder)
{
    HWND tree = CatalogueTree(window);
    for (CatalogueFolder& child : folder.folders) {
        child.itemId = FolderIdBase + NextItemId++;
        child.treeItem = AsHandle(InsertCatalogueItem(tree, AsItem(folder.treeItem), TVI_LAST, child.name,
                                             ClosedFolderIcon, child.itemId));
        InsertFolderItems(window, child);
    }
    for (DiscEntry& disc : folder.discs) {
        disc.itemId = NextItemId++;
        disc.treeItem = AsHandle(InsertCatalogueItem(tree, AsItem(folder.treeItem), TVI_LAST, disc.title,
                                            MediaTypeImage(disc.mediaType), disc.itemId));
    }
}

void InsertMergedFolder(HWND window, CatalogueFolder& folder)
{
    size_t position = 0;
    while (position < CatalogueRoot.folders.size() && &CatalogueRoot.folders[position] != &folder)
        ++position;
    if (position == CatalogueRoot.folders.size())
        return;  // not a child folder of the root
    folder.itemId = FolderIdBase + NextItemId++;
    folder.treeItem = AsHandle(InsertCatalogueItem(CatalogueTree(window), RootItem, FolderPlace(CatalogueRoot, position),
                                          folder.name, ClosedFolderIcon, folder.itemId));
    InsertFolderItems(window, folder);
}

void NewFolder(HWND window)
{
    HWND tree = CatalogueTree(window);
    CatalogueFolder* parent = SelectedFolder ? SelectedFolder
                            : SelectedDisc && SelectedDisc->parent ? SelectedDisc->parent
                            : &CatalogueRoot;
    ItemId parentId = parent->itemId;
    CatalogueFolder folder;
    folder.name = "新しいフォルダ";
    int position = static_cast<int>(parent->folders.size());
    if (!InsertFolder(*parent, std::move(folder), position))
        return;
    // The insertion may have moved nodes: find them again by their numbers.
    parent = FindFolderById(CatalogueRoot, parentId);
    if (!parent)
        return;
    CatalogueFolder& added = parent->folders[static_cast<size_t>(position)];
    added.itemId = FolderIdBase + NextItemId++;
    HTREEITEM item = InsertCatalogueItem(tree, AsItem(parent->treeItem), FolderPlace(*parent, static_cast<size_t>(position)),
                                added.name, ClosedFolderIcon, added.itemId);
    if (!item) {
        RemoveFolder(*parent, position);  // no item, no folder: the view and the model agree
        SelectNode(window, CaretId(tree));
        return;
    }
    added.treeItem = AsHandle(item);
    SelectItem(tree, added.treeItem);
    SetFocus(tree);
    StartLabelEdit(window, item);
}

void DeleteSelection(HWND window, bool ask)
{
    HWND tree = CatalogueTree(window);
    if (SelectedDisc) {
        DiscEntry& disc = *SelectedDisc;
        if (ask) {
            MessageBeep(MB_OK);
            std::string question = disc.title + "\rを削除してよいですか？";
            if (MessageBoxA(window, question.c_str(), "確認", MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
                return;
        }
        int position = 0;
        if (!FindDiscById(CatalogueRoot, disc.itemId, &position) || !disc.parent)
            return;
        CatalogueFolder* folder = disc.parent;
        uintptr_t item = disc.treeItem;
        if (DetailsShown)
            ClearContentsView();
        // Deleting the selected item leaves none selected (the handler hears of it).
        SendMessageA(tree, TVM_DELETEITEM, 0, static_cast<LPARAM>(item));
        RemoveDisc(*folder, position);
        SelectItem(tree, folder->treeItem);
        SetFocus(tree);
    } else if (SelectedFolder) {
        CatalogueFolder& chosen = *SelectedFolder;
        if (ask) {
            MessageBeep(MB_OK);
            std::string question = chosen.name + "\r以下をすべて削除してよいですか？";
            if (MessageBoxA(window, question.c_str(), "確認", MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
                return;
        }
        int position = 0;
        if (!FindFolderById(CatalogueRoot, chosen.itemId, &position) || !chosen.parent)
            return;
        CatalogueFolder* parent = chosen.parent;
        ItemId parentId = parent->itemId;
        SendMessageA(tree, TVM_DELETEITEM, 0, static_cast<LPARAM>(chosen.treeItem));
        RemoveFolder(*parent, position);
        if (CatalogueFolder* found = FindFolderById(CatalogueRoot, parentId))
            SelectItem(tree, found->treeItem);
        SetFocus(tree);
    }
}

LRESULT OnCatalogueTreeNotify(HWND window, NMHDR* notification)
{
    if (!notification)
        return FALSE;
    switch (notification->code) {
    case TVN_SELCHANGED:
        return OnSelectionChanged(window, *reinterpret_cast<NMTREEVIEWA*>(notification));
    case TVN_ITEMEXPANDED:
        OnItemExpanded(window, *reinterpret_cast<NMTREEVIEWA*>(notification));
        return FALSE;
    case TVN_BEGINLABELEDIT:
        return OnBeginLabelEdit(*reinterpret_cast<NMTVDISPINFOA*>(notification));
    case TVN_ENDLABELEDIT:
        return OnEndLabelEdit(window, *reinterpret_cast<NMTVDISPINFOA*>(notification));
    case NM_SETFOCUS:
        RegisterLabelHotKeys(window);
        return FALSE;
    case NM_KILLFOCUS:
        UnregisterLabelHotKeys(window);
        return FALSE;
    default:
        return FALSE;
    }
}

void StartLabelEdit(HWND window, HTREEITEM item)
{
    HWND tree = CatalogueTree(window);
    SetFocus(tree);  // TVM_EDITLABEL wants the view focused
    SendMessageA(tree, TVM_EDITLABELA, 0, reinterpret_cast<LPARAM>(item));
}

int ShowDiscContents(HWND window, DiscEntry& disc)
{
    if (!ExpandListing(window, disc)) {
        ShowWarning(window, "読取失敗");
        workFile.expandedDisc = -1;
        return 0;
    }
    FillDirectoryTree(window, disc);
    SortDirectoryTree(window);
    return 1;
}

void RegisterLabelHotKeys(HWND window)
{
    RegisterHotKey(window, RenameHotKeyF2, 0, VK_F2);
    RegisterHotKey(window, RenameHotKeyEnter, 0, VK_RETURN);
}

void UnregisterLabelHotKeys(HWND window)
{
    UnregisterHotKey(window, RenameHotKeyF2);
    UnregisterHotKey(window, RenameHotKeyEnter);
}
