// Files, folders, times, the module path and the profile (INI) functions of the subset.
// Paths are CP932 byte strings with "\" (or "/") separators; "\media\cdrom" is /media/cdrom.
// A leading drive prefix "X:" names the root "/", a path without a leading separator is
// relative to the current directory, an empty path names nothing (ERROR_PATH_NOT_FOUND).
// Symbolic links are reported as themselves and never followed at the last component.
// File names match without regard to ASCII case when the exact name is missing, as on Windows.
// The calls are made from the program's one thread (the handle table takes no lock).
#pragma once

#include "platform/api/win32_types.h"

typedef WORD* LPWORD;
typedef int HFILE;

// Error codes used by the file calls beyond those of win32_types.h (documented values).
#ifndef ERROR_INVALID_FUNCTION
#define ERROR_INVALID_FUNCTION 1
#endif
#ifndef ERROR_NOT_SAME_DEVICE
#define ERROR_NOT_SAME_DEVICE 17
#endif
#ifndef ERROR_WRITE_PROTECT
#define ERROR_WRITE_PROTECT 19
#endif
#ifndef ERROR_NOT_READY
#define ERROR_NOT_READY 21
#endif
#ifndef ERROR_GEN_FAILURE
#define ERROR_GEN_FAILURE 31
#endif
#ifndef ERROR_NEGATIVE_SEEK
#define ERROR_NEGATIVE_SEEK 131
#endif
#ifndef ERROR_BUSY
#define ERROR_BUSY 170
#endif
#ifndef ERROR_DIRECTORY
#define ERROR_DIRECTORY 267
#endif

// Access rights, share modes, dispositions and flags of CreateFileA.
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_ALL 0x10000000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define FILE_FLAG_OVERLAPPED 0x40000000u
#define FILE_FLAG_NO_BUFFERING 0x20000000u
#define FILE_FLAG_RANDOM_ACCESS 0x10000000u
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000u
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000u
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000u
#define FILE_FLAG_OPEN_REPARSE_POINT 0x00200000u

// File attributes (stored in listings with these values).
#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100u
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu

// SetFilePointer.
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu

// MoveFileExA.
#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_COPY_ALLOWED 0x00000002u
#define MOVEFILE_WRITE_THROUGH 0x00000008u

// OpenFile and the _lopen family.
#define HFILE_ERROR (static_cast<HFILE>(-1))
#define OF_READ 0x00000000
#define OF_WRITE 0x00000001
#define OF_READWRITE 0x00000002
#define OF_SHARE_COMPAT 0x00000000
#define OF_SHARE_EXCLUSIVE 0x00000010
#define OF_SHARE_DENY_WRITE 0x00000020
#define OF_SHARE_DENY_READ 0x00000030
#define OF_SHARE_DENY_NONE 0x00000040
#define OF_PARSE 0x00000100
#define OF_DELETE 0x00000200
#define OF_CREATE 0x00001000
#define OF_EXIST 0x00004000
#define OFS_MAXPATHNAME 128

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

// Present for the signatures only: overlapped (asynchronous) I/O is not supported.
struct OVERLAPPED {
    ULONG_PTR Internal;
    ULONG_PTR InternalHigh;
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
};
typedef OVERLAPPED* LPOVERLAPPED;

struct BY_HANDLE_FILE_INFORMATION {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD dwVolumeSerialNumber;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD nNumberOfLinks;
    DWORD nFileIndexHigh;
    DWORD nFileIndexLow;
};
typedef BY_HANDLE_FILE_INFORMATION* LPBY_HANDLE_FILE_INFORMATION;
static_assert(sizeof(BY_HANDLE_FILE_INFORMATION) == 52, "stored as 52 bytes in listings");

struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
};
typedef WIN32_FIND_DATAA* LPWIN32_FIND_DATAA;

struct OFSTRUCT {
    BYTE cBytes;
    BYTE fFixedDisk;
    WORD nErrCode;
    WORD Reserved1;
    WORD Reserved2;
    CHAR szPathName[OFS_MAXPATHNAME];
};
typedef OFSTRUCT* LPOFSTRUCT;

// Opens or creates a file. Access GENERIC_READ/GENERIC_WRITE (0 opens for attributes only);
// share modes are checked as Windows does between the handles of this process, and between
// processes with an advisory lock (share 0 excludes every other open, any sharing open admits
// other sharing opens). CREATE_ALWAYS/OPEN_ALWAYS on an existing file succeed with
// ERROR_ALREADY_EXISTS as last error. A folder opens only with FILE_FLAG_BACKUP_SEMANTICS,
// OPEN_EXISTING or OPEN_ALWAYS and no write access (write access to a folder is not supported:
// ERROR_ACCESS_DENIED), as a handle that holds the folder under the share rules above, that
// GetFileInformationByHandle describes and whose ReadFile fails with ERROR_INVALID_FUNCTION
// (WriteFile, lacking write access, with ERROR_ACCESS_DENIED); without the flag a folder fails
// with ERROR_ACCESS_DENIED, a device, pipe or socket always. The lock between processes goes
// with the process: a killed holder blocks nobody. A symbolic link to a folder, opened as a
// folder is (backup semantics, no write access) and without FILE_FLAG_OPEN_REPARSE_POINT,
// opens the folder it leads to, as Windows follows links. Any other symbolic link is not
// followed: it opens for reading only, as a handle that
// describes the link (GetFileInformationByHandle) and whose ReadFile fails with
// ERROR_ACCESS_DENIED; write access or truncation of a link fails with ERROR_ACCESS_DENIED.
// FILE_FLAG_OVERLAPPED and templates are refused (ERROR_INVALID_PARAMETER).
// Returns INVALID_HANDLE_VALUE on failure (ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND,
// ERROR_FILE_EXISTS, ERROR_SHARING_VIOLATION, ERROR_ACCESS_DENIED, ...).
HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);

// Reads up to nNumberOfBytesToRead bytes at the file position; TRUE with *read 0 at the end
// of the file. Buffered inside the layer; positions and data stay exact. FALSE (with *read
// the bytes read before the error) on failure; ERROR_INVALID_HANDLE for an unknown handle,
// ERROR_ACCESS_DENIED without read access. lpOverlapped must be null.
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
              LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped);

// Writes at the file position (extending the file as needed). A write that fills the disk
// writes what fits and reports that count; the next one fails with ERROR_DISK_FULL. Writes
// may be buffered only where the disk space was reserved first, so a lack of space is always
// reported by the WriteFile that hits it; any other failure of buffered bytes makes every later
// WriteFile of the handle and its CloseHandle fail. lpOverlapped must be null.
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
               LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped);

// Moves the file position (FILE_BEGIN, FILE_CURRENT, FILE_END) and returns the low 32 bits
// of the new one (*lpDistanceToMoveHigh, when given, is the high half in and out); a distance
// of 0 with FILE_CURRENT asks the position. INVALID_SET_FILE_POINTER on failure
// (ERROR_NEGATIVE_SEEK before the start, ERROR_INVALID_PARAMETER when the position does not
// fit 32 bits without lpDistanceToMoveHigh); a successful 0xFFFFFFFF clears the last error.
DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh,
                     DWORD dwMoveMethod);

// Writes what the layer buffers for the handle and makes the file's data reach the disk
// (fsync). FALSE without write access (ERROR_ACCESS_DENIED, as Windows asks for GENERIC_WRITE),
// ERROR_INVALID_HANDLE for an unknown handle, or the error of the failed write or sync.
BOOL FlushFileBuffers(HANDLE hFile);

// Makes the file end at the current file position, cutting or extending it (new bytes read as
// zeros). FALSE without write access (ERROR_ACCESS_DENIED), ERROR_INVALID_HANDLE for an unknown
// handle, or the error of the buffered write or the truncation.
BOOL SetEndOfFile(HANDLE hFile);

// Closes a file handle, writing what the layer still buffers. FALSE (ERROR_INVALID_HANDLE)
// for an unknown handle; FALSE also when buffered bytes could not be written (the handle is
// closed all the same).
BOOL CloseHandle(HANDLE hObject);

// The file's attributes (0x10 folder, 0x01 read-only without the owner's write permission,
// 0x02 hidden for a dot-name, 0x20 archive for files, 0x400 for a link, 0x80 when no other
// bit), UTC FILETIMEs (creation = birth time where the file system keeps one, else the last
// write), volume serial from the device, size, link count and file index from the inode.
// FALSE on failure.
BOOL GetFileInformationByHandle(HANDLE hFile, LPBY_HANDLE_FILE_INFORMATION lpFileInformation);
// The program's form of the path the handle's file or folder was opened at (for a folder
// reached through a link, the folder's own path, links resolved). Flags must be 0. Returns
// the length without the terminator; when the buffer is too small, the size it needs with
// the terminator (nothing written); 0 on failure.
DWORD GetFinalPathNameByHandleA(HANDLE hFile, LPSTR lpszFilePath, DWORD cchFilePath, DWORD dwFlags);

// Starts a listing of the folder part of lpFileName whose names match its last part
// ("*" and "*.*" match every name, with or without a dot; "?" one character; ASCII letters
// compared without case; a name without wildcards finds that entry alone). For a folder
// listing "." and ".." come first, as Windows gives them; hidden entries are included;
// links are described, not followed. Names that CP932 cannot hold come in their best form
// ('?' for what has no form) and stay usable as paths. INVALID_HANDLE_VALUE on failure:
// ERROR_FILE_NOT_FOUND (no match), ERROR_PATH_NOT_FOUND (no such folder).
HANDLE FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData);
// The next matching entry; FALSE with ERROR_NO_MORE_FILES at the end, or with another error
// (ERROR_ACCESS_DENIED for an entry of a folder that may be read but not searched) when the
// listing breaks off before its end; FindFirstFileA fails so when the first entry does.
BOOL FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData);
// Ends a listing; FALSE (ERROR_INVALID_HANDLE) for an unknown handle.
BOOL FindClose(HANDLE hFindFile);

// The attributes of a file or folder (a link's own, not its target's), as in
// GetFileInformationByHandle. INVALID_FILE_ATTRIBUTES on failure; ERROR_NOT_READY for a
// drive without its disc, named by its full path (an empty folder with nothing mounted on
// it that /etc/fstab names as a mount point, or a mount folder under /media, /run/media or
// /mnt), and for what it would hold.
DWORD GetFileAttributesA(LPCSTR lpFileName);

// Sets a file's or folder's read-only state: FILE_ATTRIBUTE_READONLY takes its write
// permissions away, FILE_ATTRIBUTE_NORMAL or ARCHIVE alone give them as to a new file. Other
// attributes fail with ERROR_NOT_SUPPORTED. FALSE on failure.
BOOL SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes);

// Copies a file with its permissions (without set-id or sticky bits) and last-write time. With bFailIfExists an existing
// target fails with ERROR_FILE_EXISTS; otherwise it is replaced. Honours the share modes of
// open handles (ERROR_SHARING_VIOLATION). A failed copy leaves no partial target. FALSE on
// failure.
BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists);

// Deletes a file (a link itself, not its target). FALSE on failure: ERROR_FILE_NOT_FOUND,
// ERROR_ACCESS_DENIED for a folder or a read-only file, ERROR_SHARING_VIOLATION while a
// handle of this process holds it without FILE_SHARE_DELETE.
BOOL DeleteFileA(LPCSTR lpFileName);

// Creates one folder. FALSE with ERROR_ALREADY_EXISTS or ERROR_PATH_NOT_FOUND on failure.
BOOL CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);

// Removes an empty folder. FALSE with ERROR_DIR_NOT_EMPTY, ERROR_DIRECTORY (not a folder),
// ERROR_FILE_NOT_FOUND, or ERROR_SHARING_VIOLATION while a handle of this process holds the
// folder without FILE_SHARE_DELETE, on failure.
BOOL RemoveDirectoryA(LPCSTR lpPathName);

// Renames a file or folder. Within one file system the rename is atomic, also when it
// replaces an existing file (MOVEFILE_REPLACE_EXISTING); without that flag an existing target
// fails with ERROR_ALREADY_EXISTS. Across file systems files move only with
// MOVEFILE_COPY_ALLOWED (else ERROR_NOT_SAME_DEVICE). A folder is never replaced
// (ERROR_ACCESS_DENIED), nor a read-only file (ERROR_ACCESS_DENIED, as on Windows). A file or
// folder held open by this process without FILE_SHARE_DELETE fails with
// ERROR_SHARING_VIOLATION. With MOVEFILE_WRITE_THROUGH the file's data is synced before the
// rename and the folders holding the old and new names after it, before the call returns.
BOOL MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags);
// MoveFileExA without flags.
BOOL MoveFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName);

// The 16-bit file calls. OF_DELETE deletes the file (DeleteFileA rules) and returns 1;
// OF_EXIST returns 1 when the file can be opened (then closed); OF_PARSE only fills the
// structure; OF_CREATE creates as _lcreat; otherwise the file is opened as _lopen. The full
// path goes to szPathName (cut to 127 bytes), the error to nErrCode. HFILE_ERROR on failure.
HFILE OpenFile(LPCSTR lpFileName, LPOFSTRUCT lpReOpenBuff, UINT uStyle);
// Opens an existing file: OF_READ/OF_WRITE/OF_READWRITE with an OF_SHARE_* mode
// (OF_SHARE_COMPAT and OF_SHARE_DENY_NONE share reading and writing). HFILE_ERROR on failure.
HFILE _lopen(LPCSTR lpPathName, int iReadWrite);
// Creates or truncates a file for reading and writing (iAttribute 1 makes it read-only for
// later opens). HFILE_ERROR on failure.
HFILE _lcreat(LPCSTR lpPathName, int iAttribute);
// Bytes read (0 at the end), or HFILE_ERROR cast to UINT on failure.
UINT _lread(HFILE hFile, LPVOID lpBuffer, UINT uBytes);
// Bytes written, or HFILE_ERROR cast to UINT on failure.
UINT _lwrite(HFILE hFile, LPCSTR lpBuffer, UINT uBytes);
// Moves the position (FILE_BEGIN, FILE_CURRENT, FILE_END); the new one, or HFILE_ERROR.
LONG _llseek(HFILE hFile, LONG lOffset, int iOrigin);
// Closes; 0 on success, HFILE_ERROR on failure.
HFILE _lclose(HFILE hFile);

// The FILETIME as a DOS date and time, without time-zone conversion (seconds halved).
// FALSE (ERROR_INVALID_PARAMETER, outputs untouched) before 1980-01-01 or after 2107-12-31.
BOOL FileTimeToDosDateTime(const FILETIME* lpFileTime, LPWORD lpFatDate, LPWORD lpFatTime);

// The running program's path as the program sees it ("\opt\tomelog\tomelog"). hModule is not
// looked at: the program is the only module. A buffer too small gets the path cut to nSize - 1
// bytes, returns nSize and sets ERROR_INSUFFICIENT_BUFFER. 0 on failure.
DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);

// The value of the process's environment variable lpName, bytes as they are. Returns its
// length without the zero; when nSize is too small, the size it needs with the zero (the
// buffer untouched); 0 with ERROR_ENVVAR_NOT_FOUND when it is not set.
DWORD GetEnvironmentVariableA(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize);

// The pseudo handle of the running process, which the calls taking a process accept.
HANDLE GetCurrentProcess();
// The calling thread's id, unique among the system's running threads.
DWORD GetCurrentThreadId();
// The processors the process may run on (a bit per processor, the first 64) and those the
// system has. FALSE with ERROR_INVALID_HANDLE for any process but GetCurrentProcess().
BOOL GetProcessAffinityMask(HANDLE hProcess, PDWORD_PTR lpProcessAffinityMask, PDWORD_PTR lpSystemAffinityMask);

// Reads lpKeyName of section lpAppName from an INI file: section and key names compared
// without regard to ASCII case, the value with surrounding blanks (and one pair of matching
// quotes) removed; lpDefault (null: "") when the file, section or key is missing. A null
// section lists the section names, a null key the section's key names, each ended by a zero,
// with a second zero at the end. Returns the bytes copied without the final zero; a value cut
// to fit returns nSize - 1 (a cut list nSize - 2).
DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                               LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName);

// Sets lpKeyName of section lpAppName to lpString ("Key=value", an empty value kept as
// "Key="), creating the file and the section on first write. A null lpString deletes the key,
// a null lpKeyName the whole section. The file is replaced atomically and durably (the new
// file and its folder are synced); a read-only file is not replaced (ERROR_ACCESS_DENIED, as
// Windows refuses to write it). The new text is written beside the file under a temporary
// name; such a file left by a process that died while writing is removed by the first
// profile call of a later process on that file. FALSE on failure.
BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString,
                                LPCSTR lpFileName);
