// The disc contents view: the directory tree, the file list, the name line and the size
// status of the disc whose listing the work file holds.
#include "browser/contents_view.h"

#include <cstdio>

FileListArray FileList = {nullptr, 0};
uintptr_t rootDirectoryItem = 0;
int32_t selectedFileIndex = 0;
int freshFileList = 0;
uint64_t folderFileSize = 0;
uint64_t discTotalSize = 0;
int viewUpdating = 0;

BOOL InitFileListColumns(HWND)
{
    return FALSE;
}

void FillDirectoryTree(HWND, const DiscEntry&)
{
}

void SortDirectoryTree(HWND)
{
}

void FillFileList(int32_t)
{
}

void CollectFolderFiles(int32_t)
{
}

void ShowSizeStatus(HWND)
{
}

void SelectFileEntry(HWND, int32_t)
{
}

void ShowFileName(HWND, const FileRecord*)
{
}

LRESULT OnDirectoryTreeNotify(HWND, NMHDR*)
{
    return 0;
}

LRESULT OnFileListNotify(HWND, NMHDR*)
{
    return 0;
}

void OpenTextHead(const FileRecord&)
{
}

void ClearContentsView()
{
}

void ClearFileList()
{
}

void FormatThousands(char* out, int64_t value)
{
    std::snprintf(out, FormatThousandsSize, "%lld", static_cast<long long>(value));
}

void FormatFileSize(char* out, const FileInfoBlock&)
{
    out[0] = 0;
}

void FormatFileDate(char* out, const FileInfoBlock&)
{
    out[0] = 0;
}

void FormatSizeStatus(char* out, uint64_t, uint64_t)
{
    out[0] = 0;
}
