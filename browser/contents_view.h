// The disc contents view: the directory tree Tree1 (1008), the file list List1 (1040), the
// file name line (1023) and the size status (1042) of the disc whose listing the work file holds.
#pragma once

#include <cstdint>

#include "catalogue/catalogue.h"
#include "listing/work_file.h"
#include "platform/win32.h"

// Whether the main window shows its right-hand part (directory tree, file list, preview);
// 0 at start. Only the main window's details button changes it.
extern int DetailsShown;

// The files shown in List1, in list order; the array owns its entries' paths and attachments,
// which lie in its own blocks (ClearFileList releases them with it).
// A List1 item's parameter is its index here.
struct FileListArray {
    FileRecord* entries;  // zero-filled block of at least count entries, or null
    int32_t count;
};
extern FileListArray FileList;

// The Tree1 item of the disc's root folder (also entry 0's directoryItem), 0 when none.
extern uintptr_t rootDirectoryItem;
// The ItemId of the disc the view was last filled for, -1 while it shows none.
extern ItemId shownDisc;
// Whether the view shows the disc from the listing the work file still holds: a search or
// an update may have replaced the work file, or emptied the view, since it was filled.
bool ContentsViewShows(const DiscEntry& disc);
// The file last selected while the details were shown; a double-click acts on it.
extern int32_t selectedFileIndex;
// 1 from a refill of FileList until its first selection.
extern int freshFileList;
// The sum of the 64-bit sizes of the files in FileList.
extern uint64_t folderFileSize;
// The shown disc's totalSize.
extern uint64_t discTotalSize;
// 1 while the view clears or fills itself: Tree1 selection changes are ignored and List1
// texts are answered empty.
extern int viewUpdating;

// Inserts List1's three columns "ファイル名", "サイズ" and "更新日時", stopping at the first
// failure; TRUE when all three were inserted.
BOOL InitFileListColumns(HWND window);
// Fills Tree1 with the folders of the expanded listing under an item titled with the disc's
// title, and List1 with the root folder's files. Nothing when the work file holds no listing.
void FillDirectoryTree(HWND window, const DiscEntry& disc);
// Sorts the children of every Tree1 item, one level at a time.
void SortDirectoryTree(HWND window);
// Refills List1 (and FileList) with the files directly inside the folder record.
void FillFileList(int32_t folderIndex);
// FileList := the files directly inside the folder record, sorted by path ignoring ASCII case.
void CollectFolderFiles(int32_t folderIndex);
// Sets the size status 1042 from folderFileSize and discTotalSize.
void ShowSizeStatus(HWND window);
// Shows FileList[index] (or nothing when there is no such entry) in the name line and the
// preview; with the details shown it becomes the selected file.
void SelectFileEntry(HWND window, int32_t index);
// The name line 1023: the entry's own name, or the empty text for none.
void ShowFileName(HWND window, const FileRecord* entry);
// WM_NOTIFY from Tree1 and from List1; both answer 0.
LRESULT OnDirectoryTreeNotify(HWND window, NMHDR* notification);
LRESULT OnFileListNotify(HWND window, NMHDR* notification);
// Writes the entry's text head to ViewerTempFile and has the shell open it; nothing when
// the file cannot be created.
void OpenTextHead(const FileRecord& entry);
// Empties Tree1 and List1, the name line, the preview and FileList (whose storage stays for
// the next fill).
void ClearContentsView();
// Empties FileList and releases its array and the blocks of its texts.
void ClearFileList();

// The decimal text of value with a comma between groups of three digits and a leading "-"
// for a negative value. out holds FormatThousandsSize bytes; a 32-bit value takes at most 14
// characters.
constexpr int FormatThousandsSize = 28;
void FormatThousands(char* out, int64_t value);

// List1's texts of a file, each into a buffer of FileTextSize bytes: the size ("%d" up to
// 10,000 bytes, then KB up to 10,000,000, then MB, from all 64 bits) and the last-write
// time "yy/mm/dd hh:mm" ("--/--/-- --:--" for a time with no DOS form).
constexpr int FileTextSize = 40;
void FormatFileSize(char* out, const FileInfoBlock& info);
void FormatFileDate(char* out, const FileInfoBlock& info);
// The size status text for the folder's and the disc's sizes, into SizeStatusTextSize bytes.
constexpr int SizeStatusTextSize = 80;
void FormatSizeStatus(char* out, uint64_t folderSize, uint64_t discSize);
