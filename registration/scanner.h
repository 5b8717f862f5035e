// The drive scanner: reads a folder and everything below it, depth first, into the work
// file, one record per folder and file.
#pragma once

#include "listing/work_file.h"

// The folder the scan starts from (no trailing backslash); cut from the front of every full
// path to make the records' paths. Set by the caller before the scan.
extern char scanRoot[MAX_PATH];

// Set when the scan met an entry whose full path (or a folder's search pattern) would not
// fit in a 260-byte path buffer; the scan then failed. Cleared when a scan starts (depth 0).
extern int scanPathTooLong;
// The folder whose listing broke off before its end (one that may be read but not searched);
// the scan then failed. "" when none; cleared when a scan starts.
extern char scanBrokenFolder[MAX_PATH];

// Scans one entry: a file gives one record, a folder its record and those of its content.
// 0: the scan has to be abandoned (attributes unreadable, a record not appended, a path too
// long, a cancel noticed after a file); 1: it ran to its end, or stopped before an entry
// because cancelRequested was set.
int ScanPath(const char* path, int depth);

// record->path := a new block holding fullPath without its first strlen(scanRoot) bytes;
// 0 when memory runs out (the record then has no path).
int SetRecordPath(FileRecord* record, const char* fullPath);
