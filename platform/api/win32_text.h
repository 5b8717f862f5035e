// Code page conversion (kernel32): multi-byte texts to UTF-16.
#pragma once

#include "platform/api/win32_types.h"

// Code pages: the program's ANSI code page is 932 (Shift-JIS as Windows has it).
#define CP_ACP 0
#define CP_UTF8 65001
// Flags.
#define MB_PRECOMPOSED 0x00000001u
#define MB_ERR_INVALID_CHARS 0x00000008u
#define ERROR_INVALID_FLAGS 1004

// Converts length bytes of text (-1: up to and with its terminating zero) in code page
// CP_ACP, 932 or CP_UTF8 to UTF-16 in wide, which holds wideCount units; wideCount 0 asks
// only for the count. Returns the units written (or needed); 0 on failure: a length of 0 or
// a null text (ERROR_INVALID_PARAMETER), another code page (ERROR_INVALID_PARAMETER), flags
// other than MB_PRECOMPOSED for 932 or anything but MB_ERR_INVALID_CHARS for UTF-8
// (ERROR_INVALID_FLAGS), a buffer too small (ERROR_INSUFFICIENT_BUFFER), or, with
// MB_ERR_INVALID_CHARS, a byte that is not part of a valid character
// (ERROR_NO_UNICODE_TRANSLATION). Without that flag such a byte becomes U+FFFD, as Windows
// since Vista does.
int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length, LPWSTR wide, int wideCount);
