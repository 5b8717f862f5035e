// The listing file container: compressing the work file into a listing file, and expanding
// a listing file back into the work file with its CRC check, record index and size totals.
#include "listing/listing_file.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/cp932_text.h"
#include "base/file_io.h"
#include "base/progress.h"
#include "base/settings.h"
#include "listing/work_file.h"

int lastShownPercent = -1;
int listingWriteFailed = 0;

namespace {

void (*clearListingViews)() = nullptr;

// format: "cpfZ" | reserved:i16 | crc:u32 | N:i32 | U:i32 | N bytes of raw deflate data
// whose inflated form is the stored records of the work file, record 0 first, U bytes.
const char ListingMagic[4] = {'c', 'p', 'f', 'Z'};
constexpr int OutputBufferSize = 8192;
constexpr int InputPieceSize = 65000;
// An expansion inflates into pieces this large: fewer calls into zlib, and work file
// writes that the file layer passes straight to the system.
constexpr int ExpansionPieceSize = 128 * 1024;
constexpr int LongestPath = MAX_PATH - 1;
// The compression gathers stored records into one input piece this large before the
// compressor sees them: given one record of a hundred bytes at a time, deflate spends much
// of each call refilling its window. A larger record gets a piece of its own size.
constexpr int CompressionPieceSize = 64 * 1024;
// While a large listing is inflated, its progress text is renewed at least this often
// (in pieces), and whenever the percentage changes.
constexpr int PiecesPerProgressText = 4;

const char CompressingText[] = "ディスク情報、圧縮書き込み中...";
const char ExpandingCaption[] = "データ解凍中";

// zlib takes its blocks zero-filled, as every block of the program is.
voidpf ZeroFilledAlloc(voidpf, uInt items, uInt size)
{
    return std::calloc(items, size);
}

void ReleaseBlock(voidpf, voidpf block)
{
    std::free(block);
}

void ShowExpansionProgress(int64_t done, int32_t total)
{
    char text[64];
    snprintf(text, sizeof text, "%d / %d\r%d%%", static_cast<int>(done), static_cast<int>(total),
             ListingPercent(done, total));
    SetProgressText(text);
}

// Checks the lengths of a stored record at pos against the U bytes of data: the path must
// fit a path buffer, the attachment length must not be negative, and the whole record must
// end within the data. Returns the record's length, or -1.
int64_t CheckedRecordLength(int32_t pathLength, int32_t attachmentLength, int64_t pos, int64_t total)
{
    if (pathLength < 0 || pathLength > LongestPath || attachmentLength < 0)
        return -1;
    int64_t length = StoredRecordFixedSize + static_cast<int64_t>(pathLength) + attachmentLength;
    return pos + length <= total ? length : -1;
}

void AddToTotals(DiscEntry& disc, uint32_t sizeHigh, uint32_t sizeLow)
{
    disc.lowSizeSum += sizeLow;
    disc.totalSize += (static_cast<uint64_t>(sizeHigh) << 32) + sizeLow;
}

// The words of a stored information block that the index and the totals need (the layout
// is StoreInfoBlock's), read where they lie.
constexpr int StoredAttributesOffset = 0;
constexpr int StoredSizeHighOffset = 32;
constexpr int StoredSizeLowOffset = 36;

// Rebuilds the record index from the uncompressed data while it is inflated, piece by
// piece, so that the work file is written once and never read back for it: each record's
// fixed part is taken from the piece, or gathered when it straddles two, and its attachment
// is passed over. The sizes are summed on the way, and each record indexed is shown to the
// visitor, when there is one. Without keepIndex the records are checked, summed and shown
// alike, and the index is left alone.
class RecordIndexer {
public:
    RecordIndexer(DiscEntry& disc, int32_t total, ExpandedRecordVisitor visit, void* context, bool keepIndex)
        : disc_(disc), total_(total), visit_(visit), context_(context), keepIndex_(keepIndex)
    {
    }

    // Takes the next n bytes of the data; 0 when a record does not fit the data (or its
    // path a path buffer), the index cannot grow or the visitor stops.
    int Feed(const uint8_t* data, size_t n)
    {
        while (n > 0) {
            if (skip_ > 0) {
                size_t take = skip_ < static_cast<int64_t>(n) ? static_cast<size_t>(skip_) : n;
                skip_ -= static_cast<int64_t>(take);
                Consume(data, n, take);
                continue;
            }
            // A record wholly inside the piece is read where it lies.
            if (gathered_ == 0 && n >= 4) {
                size_t need = HeadLength(data);
                if (need == 0)
                    return 0;
                if (need <= n) {
                    if (!Index(data))
                        return 0;
                    Consume(data, n, need);
                    continue;
                }
            }
            // Otherwise its L, then the rest of its fixed part, are gathered.
            size_t need = gathered_ < 4 ? 4 : HeadLength(head_);
            if (need == 0)
                return 0;
            size_t take = need - gathered_ < n ? need - gathered_ : n;
            std::memcpy(head_ + gathered_, data, take);
            gathered_ += take;
            Consume(data, n, take);
            if (gathered_ == need && need > 4) {
                if (!Index(head_))
                    return 0;
                gathered_ = 0;
            }
        }
        return 1;
    }

    // Every record ended where the data ends.
    bool Complete() const { return pos_ == total_ && skip_ == 0 && gathered_ == 0; }

private:
    // 64 + L for a record whose L fits a path buffer, else 0.
    static size_t HeadLength(const uint8_t* record)
    {
        int32_t pathLength = static_cast<int32_t>(Get32(record));
        if (pathLength < 0 || pathLength > LongestPath)
            return 0;
        return static_cast<size_t>(StoredRecordFixedSize + pathLength);
    }

    void Consume(const uint8_t*& data, size_t& n, size_t take)
    {
        data += take;
        n -= take;
        pos_ += static_cast<int64_t>(take);
    }

    // Indexes the record whose fixed part is at record and which starts at the data
    // offset pos_ - gathered_ (pos_ when it lies in the piece).
    int Index(const uint8_t* record)
    {
        int64_t start = pos_ - static_cast<int64_t>(gathered_);
        int32_t pathLength = static_cast<int32_t>(Get32(record));
        const uint8_t* tail = record + 4 + pathLength;
        int32_t attachmentLength = static_cast<int32_t>(Get32(tail + InfoBlockSize + 4));
        if (CheckedRecordLength(pathLength, attachmentLength, start, total_) < 0)
            return 0;
        AddToTotals(disc_, Get32(tail + StoredSizeHighOffset), Get32(tail + StoredSizeLowOffset));
        skip_ = attachmentLength;
        if (keepIndex_) {
            uint32_t flags = static_cast<uint32_t>(MbCountChar(reinterpret_cast<const char*>(record + 4),
                                                               static_cast<size_t>(pathLength), '\\')) &
                             0x7FFFFFFFu;
            if (Get32(tail + StoredAttributesOffset) & FILE_ATTRIBUTE_DIRECTORY)
                flags |= FolderFlag;
            if (!AddIndexEntry(static_cast<uint32_t>(start), flags))
                return 0;
        }
        return !visit_ || visit_(ExpandedRecord{reinterpret_cast<const char*>(record + 4), pathLength, tail}, context_);
    }

    DiscEntry& disc_;
    int32_t total_;
    ExpandedRecordVisitor visit_;
    void* context_;
    bool keepIndex_;
    int64_t pos_ = 0;     // data offset of the next byte fed
    int64_t skip_ = 0;    // attachment bytes still to pass over
    size_t gathered_ = 0; // bytes of head_ gathered so far
    uint8_t head_[StoredRecordFixedSize + LongestPath];
};

// Appends the records held in memory to the work file (the first append creates it),
// showing each to visit once appended.
int RebuildIndexFromMemory(DiscEntry& disc, const uint8_t* data, int32_t total, ExpandedRecordVisitor visit,
                           void* context)
{
    int64_t pos = 0;
    while (pos < total) {
        if (total - pos < StoredRecordFixedSize)
            return 0;
        int32_t pathLength = static_cast<int32_t>(Get32(data + pos));
        // The attachment length sits after the path: read it only when it lies in the data.
        if (pathLength < 0 || pathLength > LongestPath || pos + StoredRecordFixedSize + pathLength > total)
            return 0;
        int32_t attachmentLength = static_cast<int32_t>(Get32(data + pos + 60 + pathLength));
        int64_t length = CheckedRecordLength(pathLength, attachmentLength, pos, total);
        if (length < 0)
            return 0;
        // The record fits its checked length, so only memory can fail here.
        FileRecord* record = LoadStoredRecord(data + pos, length, nullptr);
        if (!record)
            return 0;
        AddToTotals(disc, record->info.nFileSizeHigh, record->info.nFileSizeLow);
        int folder = (record->info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        int depth = PathDepth(record->path);
        FileRecord* appended = AppendRecord(record, folder, depth);
        FreeRecord(record);  // the shell; AppendRecord released its path and attachment
        if (!appended)
            return 0;
        const uint8_t* stored = data + pos;
        if (visit && !visit(ExpandedRecord{reinterpret_cast<const char*>(stored + 4), pathLength,
                                           stored + 4 + pathLength},
                            context))
            return 0;
        pos += length;
    }
    return 1;
}

}  // namespace

int ListingPercent(int64_t x, int32_t total)
{
    if (total <= 0)
        return 0;
    if (total <= 1000)
        return static_cast<int>(x * 100 / total);
    return static_cast<int>((x / 10) / (total / 1000));
}

int PathDepth(const char* path)
{
    return path ? MbCountChar(path, std::strlen(path), '\\') : 0;
}

int WriteListingFile(const char* name)
{
    listingWriteFailed = 0;
    int result = 0;
    HANDLE file = INVALID_HANDLE_VALUE;
    FileRecord* record = nullptr;
    uint8_t* block = nullptr;  // the input piece
    int32_t blockSize = 0;
    int32_t gathered = 0;      // bytes of stored records in it
    uint32_t crc = crc32(0L, Z_NULL, 0);
    int64_t compressed = 0;
    int64_t uncompressed = 0;

    z_stream z = {};
    z.zalloc = ZeroFilledAlloc;
    z.zfree = ReleaseBlock;
    bool zlibReady = deflateInit2_(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY,
                                   "1.1.3", static_cast<int>(sizeof(z_stream))) == Z_OK;
    uint8_t* out = static_cast<uint8_t*>(std::calloc(OutputBufferSize, 1));
    char path[MAX_PATH];

    // Writes the output buffer's p bytes, adds them to the CRC and to N, and empties it.
    // Every write to the file: one that comes up short is noted, as the data folder's disk.
    auto write = [&](const void* data, DWORD n) {
        if (WriteBytes(file, data, n) == n)
            return true;
        listingWriteFailed = 1;
        return false;
    };
    auto flushOutput = [&]() -> int {
        DWORD p = OutputBufferSize - z.avail_out;
        if (p > 0) {
            if (!write(out, p))
                return 0;
            crc = crc32(crc, out, p);
            compressed += p;
        }
        z.next_out = out;
        z.avail_out = OutputBufferSize;
        return 1;
    };

    do {
        if (!zlibReady || !out || !name || !IsPlainListingName(name) || !ListingFilePath(path, name))
            break;
        z.next_out = out;
        z.avail_out = OutputBufferSize;
        file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            listingWriteFailed = 1;
            break;
        }
        uint8_t header[DiscListingHeaderSize] = {};
        std::memcpy(header, ListingMagic, sizeof ListingMagic);
        if (!write(header, DiscListingHeaderSize))
            break;
        SetProgressText(CompressingText);

        // Hands the gathered records to the compressor until it has taken them all.
        auto compressGathered = [&]() -> bool {
            z.next_in = block;
            z.avail_in = static_cast<uInt>(gathered);
            gathered = 0;
            while (z.avail_in > 0) {
                if (PumpMessages() || (z.avail_out == 0 && !flushOutput()) || deflate(&z, Z_NO_FLUSH) != Z_OK)
                    return false;
            }
            return true;
        };
        // A block of `wanted` bytes in place of the one held (which holds nothing gathered).
        auto takeBlock = [&](int32_t wanted) -> bool {
            std::free(block);
            block = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(wanted), 1));
            blockSize = block ? wanted : 0;
            return block != nullptr;
        };

        // The records are taken into the input piece as the work file holds them, which is
        // their stored form, a run of whole records at a time; a record that cannot be taken
        // so (larger than the work file's read buffer, or not held in its stored form) is
        // read whole and stored again, alone in the piece. The checks on every record are
        // those of ReadRecord either way, and its failure fails the writing.
        bool failed = !takeBlock(CompressionPieceSize);
        for (int32_t n = 0; n < workFile.recordCount && !failed;) {
            if (PumpMessages()) {
                failed = true;
                break;
            }
            gathered = static_cast<int32_t>(CopyStoredRecords(&n, block, blockSize));
            if (gathered == 0) {
                record = ReadRecord(n);
                int32_t length = record ? StoredRecordLength(record) : -1;
                if (length < 0 || (length > blockSize && !takeBlock(length))) {
                    failed = true;
                    break;
                }
                StoreRecord(record, block);
                FreeRecord(record);
                record = nullptr;
                gathered = length;
                ++n;
            }
            if (uncompressed + gathered > INT32_MAX) {
                failed = true;
                break;
            }
            uncompressed += gathered;
            failed = !compressGathered();
        }
        if (failed)
            break;

        // Finish the stream; only its proper end counts as success.
        bool done = false;
        int answer = Z_OK;
        for (;;) {
            DWORD pending = OutputBufferSize - z.avail_out;
            if (PumpMessages() || !flushOutput()) {
                failed = true;
                break;
            }
            if (done)
                break;
            answer = deflate(&z, Z_FINISH);
            if (answer == Z_BUF_ERROR && pending == 0)
                answer = Z_OK;
            if (answer != Z_OK && answer != Z_STREAM_END) {
                failed = true;
                break;
            }
            done = z.avail_out != 0 || answer == Z_STREAM_END;
        }
        if (failed || answer != Z_STREAM_END || compressed > INT32_MAX)
            break;
        deflateReset(&z);

        uint8_t sizes[12];
        Put32(sizes, crc);
        Put32(sizes + 4, static_cast<uint32_t>(compressed));
        Put32(sizes + 8, static_cast<uint32_t>(uncompressed));
        if (!SeekTo(file, 6) || !write(sizes, 12))
            break;
        result = 1;
    } while (false);

    if (zlibReady)
        deflateEnd(&z);
    std::free(out);
    // Closing writes what the layer still holds, so its failure is a failed write.
    if (file != INVALID_HANDLE_VALUE && !CloseHandle(file)) {
        listingWriteFailed = 1;
        result = 0;
    }
    FreeRecord(record);
    std::free(block);
    return result;
}

void SetListingViewsClearer(void (*clear)())
{
    clearListingViews = clear;
}

namespace {

// ExpandListing, and with keep false VisitListing: the same reading and checks, the records
// shown to visit as they come, and with keep the work file and its index made of them.
int ReadListing(HWND owner, DiscEntry& disc, ExpandedRecordVisitor visit, void* context, bool keep)
{
    if (keep && disc.itemId == workFile.expandedDisc)
        return 1;
    if (clearListingViews)
        clearListingViews();
    // The old listing is forgotten here. For an expansion its open file is kept for a large
    // listing to overwrite (see RewriteWorkFile), and deleted on every other way.
    if (keep)
        ForgetWorkFileContent();
    else
        ForgetWorkFile();

    int result = 0;
    bool progressOpened = false;
    HANDLE file = INVALID_HANDLE_VALUE;
    uint8_t* input = nullptr;
    uint8_t* memory = nullptr;

    z_stream z = {};
    z.zalloc = ZeroFilledAlloc;
    z.zfree = ReleaseBlock;
    bool zlibReady = inflateInit2_(&z, -15, "1.1.3", static_cast<int>(sizeof(z_stream))) == Z_OK;
    uint8_t* out = static_cast<uint8_t*>(std::calloc(ExpansionPieceSize, 1));

    do {
        char path[MAX_PATH];
        // A name that is not a plain file name in the data folder names no listing.
        if (!zlibReady || !out || !IsPlainListingName(disc.listingFile) ||
            !ListingFilePath(path, disc.listingFile.c_str()))
            break;
        file = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            break;
        uint8_t header[DiscListingHeaderSize];
        if (ReadBytes(file, header, DiscListingHeaderSize) != DiscListingHeaderSize ||
            std::memcmp(header, ListingMagic, 4) != 0)
            break;
        DiscListing listing = {};
        std::memcpy(listing.magic, header, 4);
        listing.reserved = static_cast<int16_t>(header[4] | (header[5] << 8));
        listing.crc = Get32(header + 6);
        listing.compressedLength = static_cast<int32_t>(Get32(header + 10));
        listing.uncompressedLength = static_cast<int32_t>(Get32(header + 14));
        const int32_t total = listing.uncompressedLength;
        // No writer makes a listing without records (the scan root is always there), and a
        // negative length describes no data.
        if (listing.compressedLength < 0 || total <= 0)
            break;

        // Streamed: the records are taken piece by piece as they are inflated, and written to
        // the work file on the way when it is to hold them.
        const bool streamed = !keep || total >= LargeListingSize || searchInProgress == 1;
        if (total >= LargeListingSize && searchInProgress == 0) {
            OpenProgress(owner);
            progressOpened = true;
            SetProgressCaption(ExpandingCaption);
            PumpMessages();
        }
        if (keep && !streamed)
            DiscardWorkFile();  // the records are appended to a new one
        else if (keep && !RewriteWorkFile())
            break;
        disc.lowSizeSum = 0;
        disc.totalSize = 0;
        RecordIndexer indexer(disc, total, visit, context, keep);

        uint32_t crc = crc32(0L, Z_NULL, 0);
        input = static_cast<uint8_t*>(std::calloc(InputPieceSize, 1));
        if (!input)
            break;
        int64_t remaining = listing.compressedLength;
        bool inputExhausted = remaining == 0;
        int64_t produced = 0;
        ShowExpansionProgress(0, total);
        if (streamed && PumpMessages())
            break;

        bool failed = false;
        int answer = Z_OK;
        int blocksSinceShown = 0;
        for (;;) {
            z.next_out = out;
            z.avail_out = ExpansionPieceSize;
            for (;;) {
                if (z.avail_in == 0 && !inputExhausted) {
                    DWORD want = static_cast<DWORD>(remaining < InputPieceSize ? remaining : InputPieceSize);
                    // A file shorter than its N is damaged: stop rather than feed nothing.
                    if (ReadBytes(file, input, want) != want) {
                        failed = true;
                        break;
                    }
                    remaining -= want;
                    crc = crc32(crc, input, want);
                    z.next_in = input;
                    z.avail_in = want;
                    inputExhausted = remaining == 0;
                }
                answer = inflate(&z, Z_NO_FLUSH);
                if (answer != Z_OK || inputExhausted || z.avail_out == 0)
                    break;
            }
            if (failed)
                break;

            DWORD taken = ExpansionPieceSize - z.avail_out;
            if (taken > 0) {
                // Never more than U: a stream that inflates beyond it is damaged, and must
                // not fill the disk or the memory first.
                if (produced + taken > total) {
                    failed = true;
                    break;
                }
                produced += taken;
                if (streamed) {
                    // Redrawing the text costs more than inflating a piece: it is shown
                    // when the percentage moves and every few pieces, which a reader
                    // cannot tell from every piece.
                    int percent = ListingPercent(produced, total);
                    if (percent != lastShownPercent || ++blocksSinceShown >= PiecesPerProgressText) {
                        lastShownPercent = percent;
                        blocksSinceShown = 0;
                        ShowExpansionProgress(produced, total);
                    }
                    if (PumpMessages()) {
                        failed = true;
                        break;
                    }
                    if (keep && WriteBytes(workFile.file, out, taken) != taken) {
                        workFile.writeFailed = 1;
                        failed = true;
                        break;
                    }
                    if (!indexer.Feed(out, taken)) {
                        failed = true;
                        break;
                    }
                } else {
                    uint8_t* grown = static_cast<uint8_t*>(std::realloc(memory, static_cast<size_t>(produced)));
                    if (!grown) {
                        failed = true;
                        break;
                    }
                    memory = grown;
                    std::memcpy(memory + produced - taken, out, taken);
                }
            }
            if (answer == Z_OK)
                continue;
            if (answer == Z_STREAM_END)
                break;
            if (answer == Z_BUF_ERROR && produced == total)
                break;
            failed = true;
            break;
        }
        if (failed || crc != listing.crc)
            break;
        // The records are rebuilt from the data produced, which must be all of U.
        if (produced != total)
            break;
        inflateReset(&z);

        if (streamed) {
            // The index was built while the data came; the records must end with it, and
            // the file with them, so nothing of an earlier listing stays behind them.
            if (!indexer.Complete() || (keep && !EndWorkFile()))
                break;
        } else if (!RebuildIndexFromMemory(disc, memory, total, visit, context)) {
            break;
        }
        result = 1;
        if (keep)
            workFile.expandedDisc = disc.itemId;
    } while (false);

    if (zlibReady)
        inflateEnd(&z);
    std::free(out);
    if (progressOpened)
        CloseProgress(owner);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    std::free(input);
    std::free(memory);
    if (result != 1)
        ForgetWorkFile();
    ReportWorkFileTrouble(owner);
    return result;
}

}  // namespace

int VerifyListingFile(const char* path)
{
    HANDLE file = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    uint8_t header[DiscListingHeaderSize] = {};
    bool whole = ReadBytes(file, header, DiscListingHeaderSize) == DiscListingHeaderSize &&
                 std::memcmp(header, ListingMagic, 4) == 0;
    const int32_t compressedLength = static_cast<int32_t>(Get32(header + 10));
    const int32_t uncompressedLength = static_cast<int32_t>(Get32(header + 14));
    whole = whole && compressedLength >= 0 && uncompressedLength > 0 &&
            FilePosition(file, FILE_END) == DiscListingHeaderSize + static_cast<int64_t>(compressedLength) &&
            SeekTo(file, DiscListingHeaderSize);
    uint32_t crc = crc32(0L, Z_NULL, 0);
    std::vector<uint8_t> piece(whole ? InputPieceSize : 0);
    for (int64_t left = compressedLength; whole && left > 0;) {
        const DWORD want = static_cast<DWORD>(left < InputPieceSize ? left : InputPieceSize);
        whole = ReadBytes(file, piece.data(), want) == want;
        crc = crc32(crc, piece.data(), want);
        left -= want;
    }
    CloseHandle(file);
    return whole && crc == Get32(header + 6) ? 1 : 0;
}

int ExpandListing(HWND owner, DiscEntry& disc)
{
    return ReadListing(owner, disc, nullptr, nullptr, true);
}

int ExpandListing(HWND owner, DiscEntry& disc, ExpandedRecordVisitor visit, void* context)
{
    return ReadListing(owner, disc, visit, context, true);
}

int VisitListing(HWND owner, DiscEntry& disc, ExpandedRecordVisitor visit, void* context)
{
    return ReadListing(owner, disc, visit, context, false);
}
