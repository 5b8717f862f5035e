// The program's file convention: read or write n bytes and get the number transferred
// (0 when the call fails), move to a position, and little-endian words in byte buffers.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/win32.h"

DWORD WriteBytes(HANDLE file, const void* data, DWORD n);
DWORD ReadBytes(HANDLE file, void* data, DWORD n);
// Moves to an absolute position; false when the call fails.
bool SeekTo(HANDLE file, int64_t position);
// The position after moving by 0 from origin (FILE_CURRENT, FILE_END), or -1.
int64_t FilePosition(HANDLE file, DWORD origin);

// On a little-endian machine a word is its own bytes, moved as one.
inline void Put32(uint8_t* out, uint32_t value)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &value, 4);
    } else {
        out[0] = static_cast<uint8_t>(value);
        out[1] = static_cast<uint8_t>(value >> 8);
        out[2] = static_cast<uint8_t>(value >> 16);
        out[3] = static_cast<uint8_t>(value >> 24);
    }
}

inline uint16_t Get16(const uint8_t* in)
{
    return static_cast<uint16_t>(in[0] | (in[1] << 8));
}

inline uint32_t Get32(const uint8_t* in)
{
    if constexpr (std::endian::native == std::endian::little) {
        uint32_t value;
        std::memcpy(&value, in, 4);
        return value;
    }
    return static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) |
           (static_cast<uint32_t>(in[2]) << 16) | (static_cast<uint32_t>(in[3]) << 24);
}
