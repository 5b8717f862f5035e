// Code page conversion (kernel32): multi-byte texts to UTF-16 and UTF-16 to UTF-8.
#pragma once

#include "platform/api/win32_types.h"

// Code pages: the program's ANSI code page is 932 (Shift-JIS as Windows has it).
#define CP_ACP 0
#define CP_UTF8 65001
// Flags.
#define MB_PRECOMPOSED 0x00000001u
#define MB_ERR_INVALID_CHARS 0x00000008u
#define WC_ERR_INVALID_CHARS 0x00000080u
#define ERROR_INVALID_FLAGS 1004

// Converts length bytes of text (-1: up to and with its terminating zero) in code page
// CP_ACP, 932 or CP_UTF8 to UTF-16 in wide, which holds wideCount units; wideCount 0 asks
// only for the count. Returns the units written (or needed); 0 on failure: a length of 0 or
// a null text (ERROR_INVALID_PARAMETER), another code page (ERROR_INVALID_PARAMETER), flags
// other than MB_PRECOMPOSED for 932 or anything but MB_ERR_INVALID_CHARS for UTF-8
// (ERROR_INVALID_FLAGS), a buffer too small (ERROR_INSUFFICIENT_BUFFER), or, with
// MB_ERR_INVALID_CHARS, a byte that is not part of a valid character
// (ERROR_NO_UNICODE_TRANSLATION). Without that flag such a byte becomes U+FFFD, as Windows
// since Vista does. CP932 text is read as the program's text is shown: the escapes in which
// file names outside CP932 reach the program become their real characters (an escaped byte
// that is no UTF-8 becomes U+FFFD), so a name converted is the name on the disc.
int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length, LPWSTR wide, int wideCount);
// Converts wideLength UTF-16 units (-1: up to and with the terminating zero) to CP_UTF8 in
// text, which holds textCount bytes; textCount 0 asks only for the count. Returns the bytes
// written (or needed); 0 on failure: a length of 0 or a null text, another code page, or a
// default character or its flag given (ERROR_INVALID_PARAMETER), flags other than
// WC_ERR_INVALID_CHARS (ERROR_INVALID_FLAGS), a buffer too small (ERROR_INSUFFICIENT_BUFFER),
// or, with WC_ERR_INVALID_CHARS, a lone surrogate (ERROR_NO_UNICODE_TRANSLATION); without
// that flag a lone surrogate becomes U+FFFD, as Windows since Vista does.
int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideLength, LPSTR text, int textCount,
                               LPCSTR defaultChar, LPBOOL usedDefaultChar);
