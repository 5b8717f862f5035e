// Message boxes, the beep, the shell's folder chooser, opening documents and the help viewer.
#pragma once

#include "platform/api/win32_types.h"

// ---- Message boxes (user32) ----------------------------------------------------------
// Buttons (the low nibble of the style). Only these four sets are supported.
#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
// Icons.
#define MB_ICONHAND 0x00000010u
#define MB_ICONSTOP 0x00000010u
#define MB_ICONERROR 0x00000010u
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONWARNING 0x00000030u
#define MB_ICONASTERISK 0x00000040u
#define MB_ICONINFORMATION 0x00000040u
// Default button: the first, second or third of the set (a number past the set means the first).
#define MB_DEFBUTTON1 0x00000000u
#define MB_DEFBUTTON2 0x00000100u
#define MB_DEFBUTTON3 0x00000200u
// Modality: all three keep the box modal to the whole program while it is open.
#define MB_APPLMODAL 0x00000000u
#define MB_SYSTEMMODAL 0x00001000u
#define MB_TASKMODAL 0x00002000u

// Shows a modal box with the CP932 text and caption (a null caption is "エラー"; CR, LF
// and CR LF break lines; the text is never read as markup) and the buttons "OK",
// "キャンセル", "はい", "いいえ"; returns IDOK, IDCANCEL, IDYES or IDNO. As in Win32, Esc and
// the close box give IDCANCEL when the box has a Cancel button, IDOK for a lone OK box,
// and do nothing in a Yes/No box. Returns 0 with ERROR_INVALID_WINDOW_HANDLE for an
// unknown owner, with ERROR_NOT_SUPPORTED for another button set or unknown style bits.
int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// Plays the desktop's beep for any type (MB_OK, an MB_ICON value or 0xFFFFFFFF); TRUE.
BOOL WINAPI MessageBeep(UINT type);

// ---- The folder chooser (shell32) ----------------------------------------------------
// An item of the shell's name space, as SHBrowseForFolderA hands it out: a file-system
// folder or a virtual folder without a path. Released with CoTaskMemFree.
struct ITEMIDLIST;
typedef ITEMIDLIST* LPITEMIDLIST;
typedef const ITEMIDLIST* LPCITEMIDLIST;
typedef ITEMIDLIST* PIDLIST_ABSOLUTE;
typedef const ITEMIDLIST* PCIDLIST_ABSOLUTE;

// The chooser's callback: window stands for the chooser, data is BROWSEINFOA.lParam; the
// result is not looked at.
typedef int(CALLBACK* BFFCALLBACK)(HWND window, UINT message, LPARAM lParam, LPARAM data);

// Sent to the callback once, before the chooser is shown (lParam 0): the moment to choose
// the folder it opens at.
#define BFFM_INITIALIZED 1
// Sent by the callback to the chooser's window with SendMessageA: wParam TRUE with lParam a
// CP932 path ("\" or "/" separators), FALSE with lParam an item of SHBrowseForFolderA. The
// chooser opens at that folder, or at the nearest folder above it that exists (Win32 leaves
// a missing folder unselected); a path that names nothing changes nothing. Returns 0.
#define BFFM_SETSELECTIONA (WM_USER + 102)

// Only folders of the file system can be picked (what our chooser always does).
#define BIF_RETURNONLYFSDIRS 0x00000001u

struct BROWSEINFOA {
    HWND hwndOwner;             // owner of the chooser, or null
    PCIDLIST_ABSOLUTE pidlRoot; // must be null: the whole file system can be browsed
    LPSTR pszDisplayName;       // MAX_PATH bytes for the chosen item's display name, or null
    LPCSTR lpszTitle;           // CP932 title of the chooser, or null
    UINT ulFlags;               // 0 or BIF_RETURNONLYFSDIRS
    BFFCALLBACK lpfn;           // null, or called with BFFM_INITIALIZED
    LPARAM lParam;              // handed to the callback as its data
    int iImage;                 // set to 0: we keep no system image list
};
typedef BROWSEINFOA* LPBROWSEINFOA;

// Runs the desktop's folder chooser, in Japanese; returns the chosen item, or null when the
// user cancels. As Win32's starts at the desktop that shows the drives, ours opens at the
// folder where the desktop mounts removable media (/media/USER, else /run/media/USER, else
// /media, else the home folder) unless the callback chooses another, and offers the
// volumes mounted there in its side bar. The display name (CP932, cut to whole characters
// within MAX_PATH bytes) goes into pszDisplayName. Null with ERROR_INVALID_PARAMETER for a
// null info, with ERROR_INVALID_WINDOW_HANDLE for an unknown owner, with
// ERROR_NOT_SUPPORTED for a root or other flags; null with ERROR_SUCCESS on cancel. The
// callback's window takes BFFM_SETSELECTIONA alone, and only while the callback runs;
// every other window call refuses it as an unknown window.
PIDLIST_ABSOLUTE WINAPI SHBrowseForFolderA(LPBROWSEINFOA info);

// Writes the item's path as the program sees it ("\home\user\x", CP932) into path
// (MAX_PATH bytes); TRUE. A virtual folder gives FALSE and an empty path; an unknown item
// gives FALSE, an empty path and ERROR_INVALID_PARAMETER.
BOOL WINAPI SHGetPathFromIDListA(PCIDLIST_ABSOLUTE item, LPSTR path);

// Releases an item of SHBrowseForFolderA; null is ignored. Anything else is left alone
// and sets ERROR_INVALID_PARAMETER (we hand out no other task memory).
void WINAPI CoTaskMemFree(LPVOID memory);

// ---- The save-file chooser (comdlg32) ------------------------------------------------
// Flags: a chosen file that exists is confirmed by the user first; the folder must exist;
// no read-only box (ours never shows one); the current folder is left alone (ours never
// changes it).
#define OFN_OVERWRITEPROMPT 0x00000002u
#define OFN_HIDEREADONLY 0x00000004u
#define OFN_NOCHANGEDIR 0x00000008u
#define OFN_PATHMUSTEXIST 0x00000800u
// CommDlgExtendedError's codes.
#define CDERR_STRUCTSIZE 0x0001u
#define CDERR_INITIALIZATION 0x0002u
#define CDERR_DIALOGFAILURE 0xFFFFu
#define FNERR_BUFFERTOOSMALL 0x3003u

struct OPENFILENAMEA {
    DWORD lStructSize;        // sizeof(OPENFILENAMEA)
    HWND hwndOwner;           // owner of the chooser, or null
    HINSTANCE hInstance;      // must be null: no template of ours
    LPCSTR lpstrFilter;       // CP932 pairs "description\0pattern;pattern\0" ended by a second zero, or null
    LPSTR lpstrCustomFilter;  // must be null
    DWORD nMaxCustFilter;     // must be 0
    DWORD nFilterIndex;       // the pair shown first, from 1 (0 is 1); the one chosen on return
    LPSTR lpstrFile;          // in: the name (or path) the chooser offers; out: the chosen path
    DWORD nMaxFile;           // lpstrFile's bytes
    LPSTR lpstrFileTitle;     // null, or nMaxFileTitle bytes for the chosen name without its folder
    DWORD nMaxFileTitle;
    LPCSTR lpstrInitialDir;   // CP932 folder it opens at, or null (the folder of lpstrFile, else the home folder)
    LPCSTR lpstrTitle;        // CP932 caption, or null ("名前を付けて保存")
    DWORD Flags;              // the OFN_ flags above
    WORD nFileOffset;         // on return: where the name starts in lpstrFile
    WORD nFileExtension;      // on return: where its extension starts (after the dot), or 0
    LPCSTR lpstrDefExt;       // extension added to a name typed without one, or null
    LPARAM lCustData;         // not looked at
    LPVOID lpfnHook;          // must be null
    LPCSTR lpTemplateName;    // must be null
};
typedef OPENFILENAMEA* LPOPENFILENAMEA;

// Runs the file chooser for saving, in Japanese, and puts the chosen file's path as the
// program sees it ("\home\user\x.txt", CP932) into lpstrFile; TRUE. A name typed without an
// extension gets the chosen pattern's extension (when the pattern is "*.ext"), else
// lpstrDefExt. FALSE on cancel (CommDlgExtendedError 0) or failure: a wrong lStructSize
// (CDERR_STRUCTSIZE), a null lpstrFile or nMaxFile 0 (CDERR_INITIALIZATION), an unknown owner,
// other flags, a hook, a template or a custom filter (CDERR_DIALOGFAILURE), a path that does
// not fit (FNERR_BUFFERTOOSMALL; the first two bytes of lpstrFile then hold the size needed).
BOOL WINAPI GetSaveFileNameA(LPOPENFILENAMEA info);
// The error of the last chooser call of this thread; 0 after a success or a cancel.
DWORD WINAPI CommDlgExtendedError();

// ---- Opening documents (shell32) -----------------------------------------------------
// ShellExecuteA's error results (it returns a value above 32 on success).
#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_NOASSOC 31

// Opens the document with the desktop's default program (xdg-open, started directly with
// the path as its one argument, never through a shell). operation is null or "open";
// parameters are ignored, as Win32 ignores them for documents; a relative file is taken
// from directory (or the current folder); showCommand is left to the viewer. Returns a
// value above 32 on success; ERROR_FILE_NOT_FOUND (2) for a missing file,
// ERROR_PATH_NOT_FOUND (3) for a missing folder in its path, SE_ERR_NOASSOC (31) for
// another verb or when no program can open it. The owner only parents error boxes, of
// which we show none, so it is not checked.
HINSTANCE WINAPI ShellExecuteA(HWND owner, LPCSTR operation, LPCSTR file, LPCSTR parameters,
                               LPCSTR directory, INT showCommand);

// ---- The help viewer (WinHelp) -------------------------------------------------------
#define HELP_CONTEXT 0x0001u
#define HELP_QUIT 0x0002u
#define HELP_CONTENTS 0x0003u
#define HELP_FINDER 0x000Bu

// The help file is an HTML document in UTF-8, shown in a help window of ours captioned
// "Tomelog ヘルプ"; one window at a time, raised when opened again.
// HELP_CONTENTS and HELP_FINDER show it at its top; HELP_CONTEXT at the anchor named by
// data in decimal (the top when there is none); HELP_QUIT closes the window (the file
// may be null). TRUE on success. A missing or unreadable file shows a warning box and
// gives FALSE with ERROR_FILE_NOT_FOUND; other commands FALSE with ERROR_NOT_SUPPORTED;
// an unknown window FALSE with ERROR_INVALID_WINDOW_HANDLE.
BOOL WINAPI WinHelpA(HWND window, LPCSTR helpFile, UINT command, ULONG_PTR data);
