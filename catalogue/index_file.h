// The index file "tomelog.bm" in the data folder: the catalogue tree between runs, its
// reader and writer, and the start-up clean-up of listing files no disc names any more.
#pragma once

#include "catalogue/catalogue.h"
#include "platform/win32.h"

// What ReadFolderRecord found: the record with its subtree, no record at all (the data
// ended where the record should begin), or a damaged record.
enum FolderRecordResult { Read = 0, NoRecord = 1, Damaged = 2 };

// Reads one folder record with its subtree from the file's current position into folder
// (its name is replaced, discs and child folders are appended). A child record cut off
// entirely counts as Damaged, since the writer never leaves one out.
FolderRecordResult ReadFolderRecord(HANDLE file, CatalogueFolder& folder);
// Writes the folder's record with its subtree; 1 when every byte was written.
int WriteFolderRecord(HANDLE file, const CatalogueFolder& folder);

// Clears the catalogue and loads the index file; 1 on success (a missing file too), 0 for
// a damaged file, which is kept aside under a name of its own and reported.
int LoadIndex();
// Writes the catalogue to a temporary file in the data folder and puts it in place of the
// index; on any failure the old index stays and "ファイル書き込み失敗。" is shown.
int SaveIndex();
// Deletes the "*.cpf" files of the data folder that no disc names, only when the last
// LoadIndex read the whole catalogue and no damaged index is kept aside there.
void RemoveOrphanListings();

// File names in the data folder.
extern const char IndexFileName[];         // "tomelog.bm"
extern const char IndexTempFileName[];     // the save is written here, then put in place
extern const char DamagedIndexPrefix[];    // a damaged index is kept as "<prefix><n>"

// 1 when the last LoadIndex read the index whole, or found none to read.
extern int indexReadWhole;
// 1 when an index exists that could not be read and could not be put aside: saving over
// it is refused for the rest of the run.
extern int indexSaveBlocked;
