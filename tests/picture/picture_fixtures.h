// Fixtures of the picture tests: BMP and DWG files built in the test, pictures filled with a
// pattern, the folders of the test pictures, and pixels read back from a decoded picture.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "picture/image_decoding.h"
#include "tests/support/test_support.h"

namespace fixture {

inline std::string Le16(uint16_t value)
{
    return std::string{static_cast<char>(value), static_cast<char>(value >> 8)};
}

// A packed DIB with a 40-byte header (or a 12-byte core header when core is set).
inline std::string PackedDib(int width, int height, int bitCount, const std::string& colours,
                             const std::string& rows, uint32_t compression = 0, uint32_t clrUsed = 0,
                             bool core = false)
{
    std::string header;
    if (core) {
        header = Le32(12) + Le16(static_cast<uint16_t>(width)) + Le16(static_cast<uint16_t>(height)) + Le16(1) +
                 Le16(static_cast<uint16_t>(bitCount));
    } else {
        header = Le32(40) + Le32(static_cast<uint32_t>(width)) + Le32(static_cast<uint32_t>(height)) + Le16(1) +
                 Le16(static_cast<uint16_t>(bitCount)) + Le32(compression) + Le32(0) + Le32(0) + Le32(0) +
                 Le32(clrUsed) + Le32(0);
    }
    return header + colours + rows;
}

// "BM", the file size, two reserved words and bfOffBits, then the packed DIB.
inline std::string BmpFile(const std::string& dib)
{
    return "BM" + Le32(static_cast<uint32_t>(14 + dib.size())) + Le32(0) + Le32(14 + 40) + dib;
}

// A colour table of 4-byte entries (blue, green, red, 0) from 0xRRGGBB values.
inline std::string Colours(const std::vector<uint32_t>& rgb, bool threeBytes = false)
{
    std::string table;
    for (uint32_t c : rgb) {
        table += static_cast<char>(c);
        table += static_cast<char>(c >> 8);
        table += static_cast<char>(c >> 16);
        if (!threeBytes)
            table += '\0';
    }
    return table;
}

// A DWG file: its version text, P at offset 13, the preview directory at P with the given
// entries (code, data), the entries' data after it.
inline std::string DrawingFile(const std::vector<std::pair<int, std::string>>& entries)
{
    std::string file = "AC1015" + std::string(7, '\0');
    uint32_t directory = 32;
    file += Le32(directory);
    file.resize(directory, '\0');
    file += std::string(16, '\x1F');  // sentinel, not checked
    uint32_t dataStart = directory + 21 + 9 * static_cast<uint32_t>(entries.size());
    std::string table, data;
    for (const auto& [code, bytes] : entries) {
        table += static_cast<char>(code) + Le32(dataStart + static_cast<uint32_t>(data.size())) +
                 Le32(static_cast<uint32_t>(bytes.size()));
        data += bytes;
    }
    file += Le32(static_cast<uint32_t>(table.size() + data.size())) + static_cast<char>(entries.size()) + table + data;
    return file;
}

// Blue, green, red of pixel x of row y counted from the top.
inline uint32_t Pixel(const DecodedPicture& picture, int x, int yFromTop)
{
    const BYTE* p = picture.bits + static_cast<size_t>(picture.height - 1 - yFromTop) * DibStride(picture.width, 24) +
                    3 * static_cast<size_t>(x);
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// A 24-bit working-form picture whose pixel (x, y from the top) is colour(x, y) as 0xRRGGBB.
template <typename Colour>
DecodedPicture MakePicture(int width, int height, Colour colour)
{
    DecodedPicture picture;
    picture.dib = NewWorkingForm(width, height);
    picture.bits = picture.dib + 40;
    picture.width = picture.fullWidth = width;
    picture.height = picture.fullHeight = height;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            uint32_t c = colour(x, y);
            BYTE* p = picture.bits + static_cast<size_t>(height - 1 - y) * DibStride(width, 24) + 3 * x;
            p[0] = static_cast<BYTE>(c);
            p[1] = static_cast<BYTE>(c >> 8);
            p[2] = static_cast<BYTE>(c >> 16);
        }
    return picture;
}

// A picture of tests/data by its path there (POSIX): the groups that may be passed on.
inline std::string RepositoryPicture(const std::string& relative)
{
    return std::string(TOMELOG_TESTDATA_DIR) + "/" + relative;
}

// The folder beside the repository with the groups that may not be passed on (POSIX), or ""
// when it is absent; it holds the other groups too, at the same paths as tests/data.
inline std::string SharedTestDataFolder()
{
    std::error_code error;
    return std::filesystem::is_directory(TOMELOG_SHARED_TESTDATA_DIR, error) ? std::string(TOMELOG_SHARED_TESTDATA_DIR)
                                                                            : "";
}

// A picture of the shared folder by its path there (POSIX), or "" when the folder is absent.
inline std::string SharedPicture(const std::string& relative)
{
    std::string folder = SharedTestDataFolder();
    return folder.empty() ? "" : folder + "/" + relative;
}

// A POSIX path as the program names it.
inline std::string ProgramPath(const std::string& posixPath)
{
    std::string path = posixPath;
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

}  // namespace fixture
