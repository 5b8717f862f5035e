// GetPrivateProfileStringA / WritePrivateProfileStringA: INI files with Windows' rules.
#include "platform/win32_files.h"

BOOL WritePrivateProfileStringA(LPCSTR, LPCSTR, LPCSTR, LPCSTR)
{
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
}

DWORD GetPrivateProfileStringA(LPCSTR, LPCSTR, LPCSTR lpDefault, LPSTR out, DWORD n, LPCSTR)
{
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    // A null buffer or zero size is left alone; otherwise the caller gets an empty, terminated
    // string and a length of 0.
    if (out && n)
        out[0] = 0;
    (void)lpDefault;
    return 0;
}
