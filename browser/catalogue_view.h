// The catalogue tree view Tree2 (1012) of the main window: the catalogue model shown item
// for item, its selection, label editing, new folders and deletion, and the small icons
// shared with the disc contents view.
#pragma once

#include "catalogue/catalogue.h"
#include "platform/win32.h"
#include "resources/control_ids.h"

// The small-icon list shared by Tree1, Tree2 and List1; null before BuildSmallIcons.
extern HIMAGELIST SmallIcons;

// Indexes into SmallIcons, in the order BuildSmallIcons adds them.
enum SmallIconIndex {
    ClosedFolderIcon = 0,
    OpenFolderIcon = 1,
    DocumentIcon = 2,
    TextHeadIcon = 3,
    CdRomIcon = 4,
    DvdIcon = 5,
    FloppyIcon = 6,
    MoIcon = 7,
    ZipIcon = 8,
    PictureIcon = 9,
    PlainFileIcon = 10,
};

// The selection: a folder, a disc, or neither (the root item). At most one is set; each
// comes with its position in its parent. Valid until the next change to the catalogue,
// after which the view selects again.
extern CatalogueFolder* SelectedFolder;
extern int selectedFolderPosition;
extern DiscEntry* SelectedDisc;
extern int selectedDiscPosition;
// The root item "全体" (also CatalogueRoot's treeItem).
extern HTREEITEM RootItem;
// The counter of new ItemIds: a folder gets FolderIdBase + NextItemId, a disc NextItemId.
extern ItemId NextItemId;
// 1 while a label of the view is being edited.
extern int LabelEditActive;

// The control numbers of the main window's views.
constexpr int CatalogueTreeId = IDC_MAIN_CATALOGUE_TREE;
constexpr int DirectoryTreeId = IDC_MAIN_DIRECTORY_TREE;
constexpr int FileListId = IDC_MAIN_FILE_LIST;

// Enables the main window's buttons for the selection and the search text, through the
// function the main window gave SetButtonUpdater when it opened; nothing before that.
void UpdateButtons(HWND dialog);
void SetButtonUpdater(void (*update)(HWND dialog));

// The image of a disc's medium; a media type outside 0 to 4 shows as a CD-ROM.
int MediaTypeImage(int16_t mediaType);
// The catalogue tree view (control 1012) of the main window.
HWND CatalogueTree(HWND window);
// Inserts an item with its text, its image as both images, and the node's ItemId as its
// parameter, under parent after `after`; the new item, or null.
HTREEITEM InsertCatalogueItem(HWND tree, HTREEITEM parent, HTREEITEM after, const std::string& text, int image,
                              ItemId id);

// Forgets the selection (the catalogue is about to be released).
void ForgetSelection();
// Builds SmallIcons once and gives it to Tree1 and Tree2 (normal) and List1 (small images).
void BuildSmallIcons(HWND window);
// Destroys SmallIcons (the application frame, after the main window has closed).
void DestroySmallIcons();
// Rebuilds the whole view from CatalogueRoot, numbering every node anew from 1.
void FillCatalogueView(HWND window);
// Inserts the items of the folder's child folders (with their content) and discs under its item.
void InsertFolderItems(HWND window, CatalogueFolder& folder);
// Inserts the item of a folder just appended to CatalogueRoot after the root's other
// folder items, then its content. The selection does not change.
void InsertMergedFolder(HWND window, CatalogueFolder& folder);
// Makes "新しいフォルダ" at the end of the selected folder's (or the selected disc's folder's,
// or the root's) child folders, selects it and starts editing its name.
void NewFolder(HWND window);
// Deletes the selected folder with everything below it, or the selected disc, with their
// listing files; when ask is true the user confirms first. Nothing for the root item.
void DeleteSelection(HWND window, bool ask);
// WM_NOTIFY from Tree2 but for its drags (OnCatalogueTreeDragNotify); the answer the
// control expects (TRUE only to refuse an edit).
LRESULT OnCatalogueTreeNotify(HWND window, NMHDR* notification);
// Starts editing the label of the item.
void StartLabelEdit(HWND window, HTREEITEM item);
// Expands the disc's listing and shows it in the contents view; on failure "読取失敗" and
// no disc is expanded. 1 on success.
int ShowDiscContents(HWND window, DiscEntry& disc);
// Registers the view's two hot keys (F2, Enter) and forgets them.
void RegisterLabelHotKeys(HWND window);
void UnregisterLabelHotKeys(HWND window);
