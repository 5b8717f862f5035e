// The program's file convention over ReadFile, WriteFile and SetFilePointer.
#include "base/file_io.h"

DWORD WriteBytes(HANDLE file, const void* data, DWORD n)
{
    DWORD done = 0;
    if (!WriteFile(file, data, n, &done, nullptr))
        return 0;
    return done;
}

DWORD ReadBytes(HANDLE file, void* data, DWORD n)
{
    DWORD done = 0;
    if (!ReadFile(file, data, n, &done, nullptr))
        return 0;
    // A read at the end of the file succeeds with 0 bytes, so 0 alone does not tell it from a
    // failure.
    return done;
}

bool SeekTo(HANDLE file, int64_t position)
{
    LONG high = static_cast<LONG>(position >> 32);
    // 0xFFFFFFFF is also a valid low half of a position, so only the error code, cleared
    // beforehand, marks a failure.
    SetLastError(ERROR_SUCCESS);
    DWORD low = SetFilePointer(file, static_cast<LONG>(position & 0xFFFFFFFF), &high, FILE_BEGIN);
    return !(low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS);
}

int64_t FilePosition(HANDLE file, DWORD origin)
{
    LONG high = 0;
    SetLastError(ERROR_SUCCESS);
    DWORD low = SetFilePointer(file, 0, &high, origin);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS)
        return -1;
    // low is unsigned and widens without a sign: high 1 and low 0x80000000 give 0x180000000.
    return (static_cast<int64_t>(high) << 32) | low;
}
