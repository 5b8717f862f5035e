// Reads 1,000,000 small fields (the five fields of 200,000 listing records) through ReadFile
// and, as the reference, through std::fread on the same bytes; prints both times and the
// ratio. Writing the file through WriteFile is timed against std::fwrite the same way.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace {

constexpr int Records = 200000;  // five fields each
// main keeps the shortest time over these rounds for each of the four loops, so a round slowed by
// other work on the machine does not set the result.
constexpr int Rounds = 5;

// <chrono> cannot be compiled with the program's CP932 execution character set.
double Now()
{
    // Only the difference of two readings is used. This is the wall clock, so setting the system
    // time during a run would distort that round.
    std::timespec ts;
    std::timespec_get(&ts, TIME_UTC);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

// format of one record: L (4), L path bytes, info (52), kind (4), attachment length (4).
struct Record {
    // In memory the path has a fixed 24 bytes, but the loops transfer just the first length of
    // them. A record therefore takes 64 + length bytes in the file, and the struct cannot be read
    // or written in one piece.
    int32_t length;
    char path[24];
    unsigned char info[52];
    int32_t kind;
    int32_t attachmentLength;
};

Record MakeRecord(int i)
{
    // The braces zero the whole record; kind, attachmentLength and the unused tail of path stay
    // zero.
    Record r{};
    // Gives 4 to 23: record 19 has 23, record 20 has 4 again. It must stay within path's 24 bytes
    // and above zero, because fwrite and fread return 0 for an item of size 0, which the stdio
    // loops would count as a failure.
    r.length = 4 + i % 20;
    for (int k = 0; k < r.length; ++k)
        r.path[k] = static_cast<char>('a' + (i + k) % 26);
    // The cast keeps the low eight bits: record 40 starts at 280, stored as 24.
    for (int k = 0; k < 52; ++k)
        r.info[k] = static_cast<unsigned char>(i * 7 + k);
    return r;
}

bool WriteThroughLayer(const std::string& winPath)
{
    HANDLE h = CreateFileA(winPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD n;
    bool ok = true;
    for (int i = 0; i < Records && ok; ++i) {
        Record r = MakeRecord(i);
        // The chain stops at the first write that fails, and ok then ends the loop.
        ok = WriteFile(h, &r.length, 4, &n, nullptr) && WriteFile(h, r.path, r.length, &n, nullptr) &&
             WriteFile(h, r.info, 52, &n, nullptr) && WriteFile(h, &r.kind, 4, &n, nullptr) &&
             WriteFile(h, &r.attachmentLength, 4, &n, nullptr) && n == 4;
    }
    // CloseHandle stands first so that the handle is closed even when a write has failed.
    return CloseHandle(h) && ok;
}

bool WriteThroughStdio(const std::string& posixPath)
{
    FILE* f = std::fopen(posixPath.c_str(), "wb");
    if (!f)
        return false;
    bool ok = true;
    for (int i = 0; i < Records && ok; ++i) {
        Record r = MakeRecord(i);
        ok = std::fwrite(&r.length, 4, 1, f) == 1 && std::fwrite(r.path, r.length, 1, f) == 1 &&
             std::fwrite(r.info, 52, 1, f) == 1 && std::fwrite(&r.kind, 4, 1, f) == 1 &&
             std::fwrite(&r.attachmentLength, 4, 1, f) == 1;
    }
    // fclose writes out what stdio still buffers, so its result counts as a write result, and that
    // work falls within the measured time.
    return std::fclose(f) == 0 && ok;
}

// Reads every field; returns a checksum so neither loop can be optimised away.
long long ReadThroughLayer(const std::string& winPath)
{
    HANDLE h = CreateFileA(winPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return -1;
    long long sum = 0;
    DWORD n;
    Record r;
    for (int i = 0; i < Records; ++i) {
        // The length has to come first, since it sets how many bytes the next read takes.
        ReadFile(h, &r.length, 4, &n, nullptr);
        ReadFile(h, r.path, static_cast<DWORD>(r.length), &n, nullptr);
        ReadFile(h, r.info, 52, &n, nullptr);
        ReadFile(h, &r.kind, 4, &n, nullptr);
        ReadFile(h, &r.attachmentLength, 4, &n, nullptr);
        // Takes a value from each of the five fields. Record 0 adds 4 + 97 + 51 + 0 + 0 = 152.
        sum += r.length + r.path[0] + r.info[51] + r.kind + r.attachmentLength;
    }
    CloseHandle(h);
    return sum;
}

long long ReadThroughStdio(const std::string& posixPath)
{
    FILE* f = std::fopen(posixPath.c_str(), "rb");
    if (!f)
        return -1;
    long long sum = 0;
    Record r;
    for (int i = 0; i < Records; ++i) {
        size_t got = std::fread(&r.length, 4, 1, f);
        got += std::fread(r.path, static_cast<size_t>(r.length), 1, f);
        got += std::fread(r.info, 52, 1, f);
        got += std::fread(&r.kind, 4, 1, f);
        got += std::fread(&r.attachmentLength, 4, 1, f);
        // got is 5 when all five items arrive, so the last two terms cancel and the sum matches
        // ReadThroughLayer's. A short read leaves a difference.
        sum += r.length + r.path[0] + r.info[51] + r.kind + r.attachmentLength + static_cast<long long>(got) - 5;
    }
    std::fclose(f);
    return sum;
}

}  // namespace

int main()
{
    std::string folder = std::filesystem::temp_directory_path().string();
    std::string posixPath = folder + "/tomelog-bench-read-fields.bin";
    std::string stdioPath = folder + "/tomelog-bench-read-fields-stdio.bin";
    std::string winPath = posixPath;
    // The layer gets the same path with backslashes: /tmp/a becomes \tmp\a.
    for (char& c : winPath)
        if (c == '/')
            c = '\\';

    // Starts above any real time, so the first round replaces it.
    double layerWrite = 1e9, stdioWrite = 1e9, layerRead = 1e9, stdioRead = 1e9;
    long long layerSum = 0, stdioSum = 0;
    for (int round = 0; round < Rounds; ++round) {
        double t = Now();
        if (!WriteThroughLayer(winPath)) {
            std::fprintf(stderr, "cannot write %s\n", posixPath.c_str());
            return 1;
        }
        layerWrite = std::min(layerWrite, Now() - t);
        t = Now();
        if (!WriteThroughStdio(stdioPath)) {
            std::fprintf(stderr, "cannot write %s\n", stdioPath.c_str());
            return 1;
        }
        stdioWrite = std::min(stdioWrite, Now() - t);
        t = Now();
        layerSum = ReadThroughLayer(winPath);
        layerRead = std::min(layerRead, Now() - t);
        t = Now();
        // Reads the file WriteThroughLayer made, not stdioPath, so both readers see the same bytes
        // and their sums can be compared.
        stdioSum = ReadThroughStdio(posixPath);
        stdioRead = std::min(stdioRead, Now() - t);
    }
    std::remove(posixPath.c_str());
    std::remove(stdioPath.c_str());
    if (layerSum != stdioSum) {
        std::fprintf(stderr, "the two reads disagree: %lld against %lld\n", layerSum, stdioSum);
        return 1;
    }
    // A ratio above 1 means ReadFile was slower: 0.060 s against 0.020 s prints 3.00.
    std::printf("read %d fields:  ReadFile %.3f s, fread %.3f s, ratio %.2f\n", Records * 5, layerRead,
                stdioRead, layerRead / stdioRead);
    std::printf("write %d fields: WriteFile %.3f s, fwrite %.3f s, ratio %.2f\n", Records * 5,
                layerWrite, stdioWrite, layerWrite / stdioWrite);
    return 0;
}
