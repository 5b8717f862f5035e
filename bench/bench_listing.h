// Shared by the listing benchmarks: a scratch program folder, a work file filled with a
// disc-like listing, timing, and running the reference tool through the shell.
#pragma once

#include <malloc.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <dirent.h>
#include <sys/file.h>
#include <zlib.h>

#include <time.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <algorithm>

#include "base/progress.h"
#include "base/settings.h"
#include "catalogue/catalogue.h"
#include "listing/listing_file.h"
#include "listing/work_file.h"
#include "platform/automation.h"

namespace bench {

inline std::string ProgramName(const std::string& posixPath)
{
    std::string name = posixPath;
    for (char& c : name)
        if (c == '/')
            c = '\\';
    return name;
}

// Points baseFolder and tempFolder at folder (which gets "data" and "temp").
inline void UseFolder(const std::string& folder)
{
    mkdir((folder + "/data").c_str(), 0700);
    mkdir((folder + "/temp").c_str(), 0700);
    snprintf(baseFolder, sizeof baseFolder, "%s", ProgramName(folder).c_str());
    snprintf(tempFolder, sizeof tempFolder, "%s", ProgramName(folder + "/temp").c_str());
}

inline std::string MakeScratchFolder()
{
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tomelog-bench-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        perror("mkdtemp");
        exit(1);
    }
    return pattern;
}

// Fills the work file as a scan of a disc would: folders of 20 files, three levels deep,
// with plausible names, sizes and times, and a text head on every 25th file.
inline void FillWorkFile(int records)
{
    ForgetWorkFile();
    char path[MAX_PATH];
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    for (int n = 0; n < records; n++) {
        FileRecord record = {};
        int folder = n == 0 || n % 21 == 1;
        int depth;
        if (n == 0) {
            path[0] = '\0';
            depth = 0;
        } else {
            int group = (n - 1) / 21;
            if (folder)
                snprintf(path, sizeof path, "\\DISC%03d\\PHOTO%03d\\ROLL%04d", group / 400, (group / 20) % 20, group);
            else
                snprintf(path, sizeof path, "\\DISC%03d\\PHOTO%03d\\ROLL%04d\\IMG_%06d.JPG", group / 400, (group / 20) % 20,
                         group, n);
            depth = folder ? 3 : 4;
        }
        record.path = static_cast<char*>(calloc(strlen(path) + 1, 1));
        strcpy(record.path, path);
        record.info.dwFileAttributes = folder ? 0x10 : 0x20;
        if (!folder) {
            uint32_t when = 0x01D00000u + (next() >> 12);
            record.info.ftCreationTime = {next(), when};
            record.info.ftLastAccessTime = {next(), when + 3};
            record.info.ftLastWriteTime = {next(), when};
            record.info.dwVolumeSerialNumber = 0x1234ABCD;
            record.info.nFileSizeLow = next() >> 10;
            record.info.nNumberOfLinks = 1;
            record.info.nFileIndexLow = static_cast<uint32_t>(n);
            if (n % 25 == 0) {
                record.attachmentKind = TextHead;
                record.attachmentLength = 64;
                record.attachment = static_cast<uint8_t*>(calloc(64, 1));
                for (int i = 0; i < 64; i++)
                    record.attachment[i] = static_cast<uint8_t>("text head of a plain file, some words. "[i % 39]);
            }
        }
        if (!AppendRecord(&record, folder, depth)) {
            fprintf(stderr, "AppendRecord failed at %d\n", n);
            exit(1);
        }
    }
}

// Monotonic seconds (<chrono> cannot be compiled with the program's character set).
inline double Now()
{
    timespec t = {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Runs a shell command and returns its wall time; exits when it fails.
inline double TimeCommand(const std::string& command)
{
    double start = Now();
    if (std::system(command.c_str()) != 0) {
        fprintf(stderr, "failed: %s\n", command.c_str());
        exit(1);
    }
    return Now() - start;
}

inline long PeakResidentKilobytes()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The bytes the heap has handed out and not had back, large blocks included.
inline size_t HeapInUse()
{
    const struct mallinfo2 heap = mallinfo2();
    return heap.uordblks + heap.hblkhd;
}

inline long CurrentResidentKilobytes()
{
    long pages = 0, resident = 0;
    FILE* f = fopen("/proc/self/statm", "r");
    if (f) {
        if (fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

inline off_t FileSize(const std::string& posixPath)
{
    struct stat st = {};
    return stat(posixPath.c_str(), &st) == 0 ? st.st_size : -1;
}

// Copies a whole file (POSIX paths); false when it could not be read or written whole.
inline bool CopyWholeFile(const std::string& from, const std::string& to)
{
    FILE* in = std::fopen(from.c_str(), "rb");
    FILE* out = std::fopen(to.c_str(), "wb");
    bool ok = in && out;
    char buffer[65536];
    size_t n;
    while (ok && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        ok = std::fwrite(buffer, 1, n, out) == n;
    if (in)
        std::fclose(in);
    if (out)
        ok = std::fclose(out) == 0 && ok;
    return ok;
}

// The catalogue of a search benchmark: discs "Disc 0000", "Disc 0001" ... in the root, each
// with its own copy ("%04d.cpf") of one listing of `records` records (FillWorkFile), written
// once as "model.cpf" in the data folder of `folder`. false, after a message, when a file
// could not be written.
inline bool MakeCatalogueOfCopies(const std::string& folder, int discs, int records)
{
    FillWorkFile(records);
    if (!WriteListingFile("model.cpf")) {
        std::fprintf(stderr, "cannot write the model listing\n");
        return false;
    }
    ForgetWorkFile();
    for (int d = 0; d < discs; ++d) {
        char name[32];
        std::snprintf(name, sizeof name, "%04d", d);
        DiscEntry disc;
        disc.title = std::string("Disc ") + name;
        disc.listingFile = std::string(name) + ".cpf";
        disc.itemId = d + 1;
        if (!CopyWholeFile(folder + "/data/model.cpf", folder + "/data/" + disc.listingFile)) {
            std::fprintf(stderr, "cannot copy the listing\n");
            return false;
        }
        AppendDisc(CatalogueRoot, disc);
    }
    RelinkParents(CatalogueRoot, nullptr);
    return true;
}

inline INT_PTR CALLBACK OwnerProc(HWND, UINT message, WPARAM, LPARAM)
{
    return message == WM_INITDIALOG;
}

// The main window's template opened, shown and pumped once, as the owner of a search (its
// progress window and boxes), with the shell's boxes and openings recorded rather than
// shown; null, after a message, when it cannot be opened.
inline HWND OpenSearchOwner()
{
    SetShellAutomation(true);
    HWND owner = CreateDialogParamA(nullptr, "MAIN_DLG", nullptr, OwnerProc, 0);
    if (!owner)
        std::fprintf(stderr, "cannot open the main window\n");
    PumpMessages();
    return owner;
}

// A search benchmark's scratch folder, in use, with its catalogue of copies
// (MakeCatalogueOfCopies) and the window that owns its searches (OpenSearchOwner). The
// window, the catalogue, the work file and the folder go with it. owner is null, after a
// message, when the catalogue or the window could not be made.
class SearchBenchCatalogue {
public:
    SearchBenchCatalogue(int discs, int records) : folder(MakeScratchFolder())
    {
        UseFolder(folder);
        if (MakeCatalogueOfCopies(folder, discs, records))
            owner = OpenSearchOwner();  // the report is recorded, not opened
    }
    ~SearchBenchCatalogue()
    {
        if (owner)
            DestroyWindow(owner);
        ClearCatalogue();
        ForgetWorkFile();
        std::system(("rm -rf '" + folder + "'").c_str());
    }
    SearchBenchCatalogue(const SearchBenchCatalogue&) = delete;
    SearchBenchCatalogue& operator=(const SearchBenchCatalogue&) = delete;

    const std::string folder;
    HWND owner = nullptr;
};

// The match lines of a search report: every line that starts with "  * "; -1 without it.
inline int ReportMatches(const std::string& path)
{
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in)
        return -1;
    int count = 0;
    char line[1024];
    while (std::fgets(line, sizeof line, in))
        if (std::strncmp(line, "  * ", 4) == 0)
            ++count;
    std::fclose(in);
    return count;
}

// The floor of reading listings: each file (POSIX paths) read whole and its raw deflate
// stream after the header inflated into one 128 KiB buffer whose data is dropped, no CRC,
// no work file, on one thread. The seconds taken, or -1 when one could not be inflated.
inline double InflateAlone(const std::vector<std::string>& listings, size_t headerSize)
{
    std::vector<unsigned char> input;
    std::vector<unsigned char> output(128 * 1024);
    double start = Now();
    for (const std::string& path : listings) {
        FILE* in = std::fopen(path.c_str(), "rb");
        if (!in)
            return -1;
        input.resize(static_cast<size_t>(std::max<off_t>(FileSize(path), 0)));
        bool read = std::fread(input.data(), 1, input.size(), in) == input.size();
        std::fclose(in);
        if (!read || input.size() < headerSize)
            return -1;
        z_stream z = {};
        if (inflateInit2(&z, -15) != Z_OK)
            return -1;
        z.next_in = input.data() + headerSize;
        z.avail_in = static_cast<uInt>(input.size() - headerSize);
        int answer;
        do {
            z.next_out = output.data();
            z.avail_out = static_cast<uInt>(output.size());
            answer = inflate(&z, Z_NO_FLUSH);
        } while (answer == Z_OK);
        inflateEnd(&z);
        if (answer != Z_STREAM_END)
            return -1;
    }
    return Now() - start;
}

// Folders two levels deep (50 at the top, the rest below them), files spread over all of
// them with sizes from 0 to 255 bytes.
inline bool MakeFolderTree(const std::string& root, int files, int folders)
{
    if (mkdir(root.c_str(), 0755) != 0)
        return false;
    const int top = std::min(folders, 50);
    std::vector<std::string> paths;
    char name[64];
    for (int i = 0; i < folders; ++i) {
        if (i < top)
            std::snprintf(name, sizeof name, "/dir%03d", i);
        else
            std::snprintf(name, sizeof name, "/sub%04d", i);
        paths.push_back((i < top ? root : paths[static_cast<size_t>(i % top)]) + name);
        if (mkdir(paths.back().c_str(), 0755) != 0)
            return false;
    }
    char content[256];
    std::memset(content, 'x', sizeof content);
    for (int i = 0; i < files; ++i) {
        std::snprintf(name, sizeof name, "/file%06d.%s", i, i % 3 ? "txt" : "jpg");
        std::string path = (paths.empty() ? root : paths[static_cast<size_t>(i) % paths.size()]) + name;
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0)
            return false;
        ssize_t wrote = write(fd, content, static_cast<size_t>(i % 256));
        close(fd);
        if (wrote < 0)
            return false;
    }
    return true;
}

// The floor of a scan: a plain POSIX walk of the tree making only the calls that ScanPath
// cannot do without. Each folder is described and read (getdents); each regular file is
// opened for reading without following a link and without waiting on a FIFO, described
// through that descriptor, locked exclusively without waiting (the lock that keeps a file
// held by another program out, and that shows a locked file) and closed. Other entries are
// described by name. Counts the entries below dirFd's folder into *entries; closes dirFd.
inline void FloorWalkFolder(int dirFd, long* entries)
{
    DIR* dir = fdopendir(dirFd);
    if (!dir) {
        close(dirFd);
        return;
    }
    struct statx sx;
    while (struct dirent* e = readdir(dir)) {
        const char* name = e->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        ++*entries;
        if (e->d_type == DT_REG) {
            int fd = openat(dirfd(dir), name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
            if (fd < 0)
                continue;
            statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx);
            flock(fd, LOCK_EX | LOCK_NB);
            close(fd);
            continue;
        }
        statx(dirfd(dir), name, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx);
        if (e->d_type == DT_DIR) {
            int sub = openat(dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0)
                FloorWalkFolder(sub, entries);
        }
    }
    closedir(dir);
}

// The floor walk of root; its seconds, the entries below root into *entries.
inline double FloorWalk(const std::string& root, long* entries)
{
    *entries = 0;
    double start = Now();
    struct statx sx;
    statx(AT_FDCWD, root.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx);
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0)
        FloorWalkFolder(fd, entries);
    return Now() - start;
}

// The floor of a listing's compression: `bytes` (the records as the listing stores them)
// deflated raw at level 6 (zlib's default level, the listing's), the output added to a
// CRC-32 (into *crcOut) and written to outPath in 64 KiB pieces. Its seconds, or a negative
// figure when it failed.
inline double DeflateFloor(const std::vector<unsigned char>& bytes, const std::string& outPath, uLong* crcOut)
{
    double start = Now();
    int fd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1.0;
    z_stream z = {};
    if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        close(fd);
        return -1.0;
    }
    std::vector<unsigned char> out(64 * 1024);
    uLong crc = crc32(0L, Z_NULL, 0);
    z.next_in = const_cast<unsigned char*>(bytes.data());
    z.avail_in = static_cast<uInt>(bytes.size());
    int answer = Z_OK;
    bool ok = true;
    while (ok && answer != Z_STREAM_END) {
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        answer = deflate(&z, Z_FINISH);
        size_t n = out.size() - z.avail_out;
        crc = crc32(crc, out.data(), static_cast<uInt>(n));
        ok = (answer == Z_OK || answer == Z_STREAM_END) && write(fd, out.data(), n) == static_cast<ssize_t>(n);
    }
    deflateEnd(&z);
    ok = close(fd) == 0 && ok;
    *crcOut = crc;
    return ok ? Now() - start : -1.0;
}

// The records a listing file holds, as it stores them: its raw deflate stream after the
// header inflated whole. Empty when the file cannot be read or inflated.
inline std::vector<unsigned char> StoredRecords(const std::string& listingPath, size_t headerSize)
{
    std::vector<unsigned char> in;
    int fd = open(listingPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return in;
    unsigned char block[65536];
    ssize_t got;
    while ((got = read(fd, block, sizeof block)) > 0)
        in.insert(in.end(), block, block + got);
    close(fd);
    std::vector<unsigned char> records;
    if (in.size() < headerSize)
        return records;
    z_stream z = {};
    if (inflateInit2(&z, -15) != Z_OK)
        return records;
    z.next_in = in.data() + headerSize;
    z.avail_in = static_cast<uInt>(in.size() - headerSize);
    int answer = Z_OK;
    while (answer == Z_OK) {
        records.resize(records.size() + 65536);
        z.next_out = records.data() + records.size() - 65536;
        z.avail_out = 65536;
        answer = inflate(&z, Z_NO_FLUSH);
        records.resize(records.size() - z.avail_out);
    }
    inflateEnd(&z);
    if (answer != Z_STREAM_END)
        records.clear();
    return records;
}

}  // namespace bench
