// The index file "tomelog.bm" in the data folder: the catalogue tree between runs, its
// reader and writer, and the start-up clean-up of listing files no disc names any more.
#pragma once

#include "catalogue/catalogue.h"
#include "platform/win32.h"

// What ReadFolderRecord found: the record with its subtree, no record at all (the data
// ended where the record should begin), or a damaged record.
enum FolderRecordResult { Read = 0, NoRecord = 1, Damaged = 2 };

// Folders nested below the root deeper than this are taken for damage: it keeps a hostile
// file from exhausting the stack of the recursive reader (and of every walk of the tree
// after it). So no catalogue may be made deeper, or its next start could not read it.
constexpr int MaxFolderDepth = 1000;

// Reads one folder record with its subtree from the file's current position into folder
// (its name is replaced, discs and child folders are appended). Fewer than four bytes left
// give NoRecord; a child record missing or cut off is Damaged, since the writer never leaves
// one out. Every text ends at its first zero byte; a text longer than any save writes is
// Damaged.
FolderRecordResult ReadFolderRecord(HANDLE file, CatalogueFolder& folder);
// Reads an index file from its start: "Tomelog", two reserved bytes, then root records until
// the data ends, each read into root with ReadFolderRecord and counted in rootsRead. 1 when
// the file is an index whose records are whole; 0 for a foreign or damaged file.
int ReadIndexFile(HANDLE file, CatalogueFolder& root, int& rootsRead);
// Writes the folder's record with its subtree; 1 when every byte was written.
int WriteFolderRecord(HANDLE file, const CatalogueFolder& folder);

// Clears the catalogue and loads the index file; 1 on success (a missing file too), 0 for
// a damaged file, which is kept aside under a name of its own and reported with that name.
int LoadIndex();
// Writes the catalogue to a temporary file in the data folder, flushes it to the disk and
// puts it in place of the index; on any failure (a read-only index among them) the old
// index stays and "ファイル書き込み失敗。" is shown.
int SaveIndex();
// The clean-up of listing files no disc names, none of it while a damaged index is kept
// aside in the data folder. After an index read with its root record, such "*.cpf" files are
// deleted. After one without (no index file, or one that ends before its root record), none
// is: the whole listing files come back as discs in a folder of their own at the end of the
// root, the user is told and the index is saved. After an index that could not be read,
// nothing happens.
void RemoveOrphanListings();

// File names in the data folder.
extern const char IndexFileName[];         // "tomelog.bm"
extern const char IndexTempFileName[];     // the save is written here, then put in place
extern const char DamagedIndexPrefix[];    // a damaged index is kept as "<prefix><n>"

// What the last LoadIndex found: the index with its root record; no root record (no index
// file, or one that ends before it); or an index that could not be read (damaged, or there
// but not opened), which may name any listing.
enum IndexLoadState { IndexRootRead, IndexWithoutRoot, IndexUnread };
extern IndexLoadState indexLoadState;
// 1 when an index exists that could not be read and could not be put aside: saving over
// it is refused for the rest of the run.
extern int indexSaveBlocked;
