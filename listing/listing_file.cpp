// The listing file container: compressing the work file into a listing file, and expanding
// a listing file back into the work file with its CRC check, record index and size totals.
#include "listing/listing_file.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "base/cp932_text.h"
#include "base/data_folder.h"
#include "base/file_io.h"
#include "base/progress.h"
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

void AddToTotals(ListingTotals& totals, uint32_t sizeHigh, uint32_t sizeLow)
{
    totals.lowSizeSum += sizeLow;
    totals.totalSize += (static_cast<uint64_t>(sizeHigh) << 32) + sizeLow;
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
    RecordIndexer(ListingTotals& totals, int32_t total, ExpandedRecordVisitor visit, void* context, bool keepIndex)
        : totals_(totals), total_(total), visit_(visit), context_(context), keepIndex_(keepIndex)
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
        AddToTotals(totals_, Get32(tail + StoredSizeHighOffset), Get32(tail + StoredSizeLowOffset));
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

    ListingTotals& totals_;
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
int RebuildIndexFromMemory(ListingTotals& totals, const uint8_t* data, int32_t total, ExpandedRecordVisitor visit,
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
        AddToTotals(totals, record->info.nFileSizeHigh, record->info.nFileSizeLow);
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

void ShowListingProgress(int64_t done, int32_t total)
{
    char text[64];
    snprintf(text, sizeof text, "%d / %d\r%d%%", static_cast<int>(done), static_cast<int>(total),
             ListingPercent(done, total));
    SetProgressText(text);
}

int PathDepth(const char* path)
{
    return path ? MbCountChar(path, std::strlen(path), '\\') : 0;
}

namespace {

// A block of memory from calloc, given back with free when it goes.
struct FreeBlock {
    void operator()(void* block) const { std::free(block); }
};
using Block = std::unique_ptr<uint8_t, FreeBlock>;

Block ZeroedBlock(size_t size)
{
    return Block(static_cast<uint8_t*>(std::calloc(size, 1)));
}

// The header's 18 bytes as DiscListing's comment shows them.
void StoreListingHeader(const DiscListing& listing, uint8_t* out)
{
    std::memcpy(out, listing.magic, 4);
    out[4] = static_cast<uint8_t>(listing.reserved);
    out[5] = static_cast<uint8_t>(listing.reserved >> 8);
    Put32(out + 6, listing.crc);
    Put32(out + 10, static_cast<uint32_t>(listing.compressedLength));
    Put32(out + 14, static_cast<uint32_t>(listing.uncompressedLength));
}

// The listing file being written and its deflate stream: the header goes first with its sizes
// zero, the compressed records after it, and the CRC and the sizes last in their place. Every
// write that comes up short is noted in listingWriteFailed, as the data folder's disk.
class ListingWriter {
public:
    ListingWriter()
    {
        z_.zalloc = ZeroFilledAlloc;
        z_.zfree = ReleaseBlock;
        ready_ = deflateInit2_(&z_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY, "1.1.3",
                               static_cast<int>(sizeof(z_stream))) == Z_OK;
        out_ = ZeroedBlock(OutputBufferSize);
    }
    ~ListingWriter()
    {
        if (ready_)
            deflateEnd(&z_);
    }

    bool Ready() const { return ready_ && out_; }

    // Creates the file at path, replacing it, and writes the header without its sizes.
    bool Create(const char* path)
    {
        z_.next_out = out_.get();
        z_.avail_out = OutputBufferSize;
        file_ = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file_ == INVALID_HANDLE_VALUE) {
            listingWriteFailed = 1;
            return false;
        }
        uint8_t header[DiscListingHeaderSize];
        StoreListingHeader(Header(0), header);
        return Write(header, DiscListingHeaderSize);
    }

    // Hands n bytes of stored records to the compressor until it has taken them all.
    bool Compress(uint8_t* data, int32_t n)
    {
        z_.next_in = data;
        z_.avail_in = static_cast<uInt>(n);
        while (z_.avail_in > 0) {
            if (PumpMessages() || (z_.avail_out == 0 && !FlushOutput()) || deflate(&z_, Z_NO_FLUSH) != Z_OK)
                return false;
        }
        return true;
    }

    // Ends the stream, whose proper end alone counts, and puts the CRC and the two sizes (U
    // being uncompressed) in the header.
    bool Finish(int64_t uncompressed)
    {
        if (!EndStream() || compressed_ > INT32_MAX)
            return false;
        deflateReset(&z_);
        uint8_t header[DiscListingHeaderSize];
        StoreListingHeader(Header(uncompressed), header);
        return SeekTo(file_, ListingSizesOffset) &&
               Write(header + ListingSizesOffset, DiscListingHeaderSize - ListingSizesOffset);
    }

    // Closes the file; closing writes what the layer still holds, so its failure is a failed
    // write. True when nothing was open or the close succeeded.
    bool Close()
    {
        if (file_ == INVALID_HANDLE_VALUE)
            return true;
        bool closed = CloseHandle(file_) != FALSE;
        file_ = INVALID_HANDLE_VALUE;
        if (!closed)
            listingWriteFailed = 1;
        return closed;
    }

private:
    // The CRC, N and U follow the magic and the reserved word.
    static constexpr int ListingSizesOffset = 6;

    DiscListing Header(int64_t uncompressed) const
    {
        DiscListing listing = {};
        std::memcpy(listing.magic, ListingMagic, sizeof ListingMagic);
        listing.crc = crc_;
        listing.compressedLength = static_cast<int32_t>(compressed_);
        listing.uncompressedLength = static_cast<int32_t>(uncompressed);
        return listing;
    }

    bool Write(const void* data, DWORD n)
    {
        if (WriteBytes(file_, data, n) == n)
            return true;
        listingWriteFailed = 1;
        return false;
    }

    // Writes what the output buffer holds, adds it to the CRC and to N, and empties it.
    bool FlushOutput()
    {
        DWORD p = OutputBufferSize - z_.avail_out;
        if (p > 0) {
            if (!Write(out_.get(), p))
                return false;
            crc_ = crc32(crc_, out_.get(), p);
            compressed_ += p;
        }
        z_.next_out = out_.get();
        z_.avail_out = OutputBufferSize;
        return true;
    }

    bool EndStream()
    {
        bool done = false;
        int answer = Z_OK;
        for (;;) {
            DWORD pending = OutputBufferSize - z_.avail_out;
            if (PumpMessages() || !FlushOutput())
                return false;
            if (done)
                return answer == Z_STREAM_END;
            answer = deflate(&z_, Z_FINISH);
            if (answer == Z_BUF_ERROR && pending == 0)
                answer = Z_OK;
            if (answer != Z_OK && answer != Z_STREAM_END)
                return false;
            done = z_.avail_out != 0 || answer == Z_STREAM_END;
        }
    }

    z_stream z_ = {};
    bool ready_ = false;
    Block out_;
    HANDLE file_ = INVALID_HANDLE_VALUE;
    uint32_t crc_ = crc32(0L, Z_NULL, 0);
    int64_t compressed_ = 0;
};

// Compresses every record of the work file, counting their stored bytes in uncompressed.
// The records are taken into the input piece as the work file holds them, which is their
// stored form, a run of whole records at a time; a record that cannot be taken so (larger
// than the work file's read buffer, or not held in its stored form) is read whole and stored
// again, alone in the piece. The checks on every record are those of ReadRecord either way,
// and its failure fails the writing.
bool CompressRecords(ListingWriter& writer, int64_t& uncompressed)
{
    Block block;
    int32_t blockSize = 0;
    // A block of `wanted` bytes in place of the one held (which holds nothing gathered).
    auto takeBlock = [&](int32_t wanted) {
        block.reset();
        block = ZeroedBlock(static_cast<size_t>(wanted));
        blockSize = block ? wanted : 0;
        return block != nullptr;
    };
    if (!takeBlock(CompressionPieceSize))
        return false;
    for (int32_t n = 0; n < workFile.recordCount;) {
        if (PumpMessages())
            return false;
        int32_t gathered = static_cast<int32_t>(CopyStoredRecords(&n, block.get(), blockSize));
        if (gathered == 0) {
            FileRecord* record = ReadRecord(n);
            int32_t length = record ? StoredRecordLength(record) : -1;
            if (length < 0 || (length > blockSize && !takeBlock(length))) {
                FreeRecord(record);
                return false;
            }
            StoreRecord(record, block.get());
            FreeRecord(record);
            gathered = length;
            ++n;
        }
        if (uncompressed + gathered > INT32_MAX)
            return false;
        uncompressed += gathered;
        if (!writer.Compress(block.get(), gathered))
            return false;
    }
    return true;
}

}  // namespace

int WriteListingFile(const char* name)
{
    listingWriteFailed = 0;
    ListingWriter writer;
    char path[MAX_PATH];
    if (!writer.Ready() || !name || !IsPlainListingName(name) || !DataFilePath(path, name))
        return 0;
    bool written = writer.Create(path);
    if (written) {
        SetProgressText(CompressingText);
        int64_t uncompressed = 0;
        written = CompressRecords(writer, uncompressed) && writer.Finish(uncompressed);
    }
    return writer.Close() && written ? 1 : 0;
}

namespace {

// The header at header (DiscListingHeaderSize bytes) into listing; false when they do not
// start with "cpfZ".
bool ParseListingHeader(const uint8_t* header, DiscListing& listing)
{
    if (std::memcmp(header, ListingMagic, sizeof ListingMagic) != 0)
        return false;
    std::memcpy(listing.magic, header, 4);
    listing.reserved = static_cast<int16_t>(Get16(header + 4));
    listing.crc = Get32(header + 6);
    listing.compressedLength = static_cast<int32_t>(Get32(header + 10));
    listing.uncompressedLength = static_cast<int32_t>(Get32(header + 14));
    return true;
}

// Whether the header describes records: no writer makes a listing without them (the scan
// root is always there), and a negative length describes no data.
bool DescribesRecords(const DiscListing& listing)
{
    return listing.compressedLength >= 0 && listing.uncompressedLength > 0;
}

}  // namespace

bool ReadListingHeader(HANDLE file, DiscListing& listing)
{
    uint8_t header[DiscListingHeaderSize];
    return ReadBytes(file, header, DiscListingHeaderSize) == DiscListingHeaderSize &&
           ParseListingHeader(header, listing);
}

void SetListingViewsClearer(void (*clear)())
{
    clearListingViews = clear;
}

namespace {

// The inflate stream of an expansion and the piece it inflates into.
struct Inflation {
    z_stream z = {};
    bool ready = false;
    Block out;

    Inflation()
    {
        z.zalloc = ZeroFilledAlloc;
        z.zfree = ReleaseBlock;
        ready = inflateInit2_(&z, -15, "1.1.3", static_cast<int>(sizeof(z_stream))) == Z_OK;
        out = ZeroedBlock(ExpansionPieceSize);
    }
    ~Inflation()
    {
        if (ready)
            inflateEnd(&z);
    }
    Inflation(const Inflation&) = delete;
    Inflation& operator=(const Inflation&) = delete;
};

// The progress window of a large expansion outside a search, open while this lives.
class ExpansionProgress {
public:
    ExpansionProgress(HWND owner, bool open) : owner_(owner), open_(open)
    {
        if (!open_)
            return;
        OpenProgress(owner_);
        SetProgressCaption(ExpandingCaption);
        PumpMessages();
    }
    ~ExpansionProgress()
    {
        if (open_)
            CloseProgress(owner_);
    }
    ExpansionProgress(const ExpansionProgress&) = delete;
    ExpansionProgress& operator=(const ExpansionProgress&) = delete;

private:
    HWND owner_;
    bool open_;
};

// Opens the disc's listing file and reads its header: INVALID_HANDLE_VALUE when the disc's
// name is not a plain file name in the data folder, the file cannot be opened, or its header
// is no listing's or describes no records.
HANDLE OpenListing(const DiscEntry& disc, DiscListing& listing)
{
    char path[MAX_PATH];
    if (!IsPlainListingName(disc.listingFile) || !DataFilePath(path, disc.listingFile.c_str()))
        return INVALID_HANDLE_VALUE;
    HANDLE file = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return file;
    if (ReadListingHeader(file, listing) && DescribesRecords(listing))
        return file;
    CloseHandle(file);
    return INVALID_HANDLE_VALUE;
}

// Inflates the listing's N bytes, taken in pieces of at most InputPieceSize from
// source(want) (the next want bytes, or null when they are not there), handing each inflated
// piece to take(piece, length, bytes produced so far), which answers false to stop. True
// when the stream ended with exactly U bytes and the CRC of its N bytes is the header's; a
// file shorter than its N or a stream that inflates beyond U is damaged.
template <class Source, class Take>
bool InflateListing(Inflation& inflation, const DiscListing& listing, Source source, Take take)
{
    z_stream& z = inflation.z;
    const int32_t total = listing.uncompressedLength;
    uint32_t crc = crc32(0L, Z_NULL, 0);
    int64_t remaining = listing.compressedLength;
    bool inputExhausted = remaining == 0;
    int64_t produced = 0;
    for (;;) {
        z.next_out = inflation.out.get();
        z.avail_out = ExpansionPieceSize;
        int answer = Z_OK;
        for (;;) {
            if (z.avail_in == 0 && !inputExhausted) {
                DWORD want = static_cast<DWORD>(remaining < InputPieceSize ? remaining : InputPieceSize);
                // A file shorter than its N: stop rather than feed nothing.
                const uint8_t* input = source(want);
                if (!input)
                    return false;
                remaining -= want;
                crc = crc32(crc, input, want);
                z.next_in = const_cast<uint8_t*>(input);
                z.avail_in = want;
                inputExhausted = remaining == 0;
            }
            answer = inflate(&z, Z_NO_FLUSH);
            if (answer != Z_OK || inputExhausted || z.avail_out == 0)
                break;
        }
        DWORD taken = ExpansionPieceSize - z.avail_out;
        if (taken > 0) {
            // Never more than U: a stream that inflates beyond it must not fill the disk or
            // the memory first.
            if (produced + taken > total)
                return false;
            produced += taken;
            if (!take(inflation.out.get(), taken, produced))
                return false;
        }
        if (answer == Z_OK)
            continue;
        if (answer == Z_STREAM_END || (answer == Z_BUF_ERROR && produced == total))
            break;
        return false;
    }
    // The records are rebuilt from the data produced, which must be all of U.
    if (crc != listing.crc || produced != total)
        return false;
    inflateReset(&z);
    return true;
}

// Everything after the header: the work file made ready, the stream inflated, the records
// indexed and summed and shown to visit. A streamed expansion takes the records piece by
// piece as they are inflated, writing them to the work file on the way when it is to hold
// them (keep); a small one outside a search gathers the data in memory first.
bool ExpandStream(HWND owner, Inflation& inflation, HANDLE file, const DiscListing& listing, DiscEntry& disc,
                  ExpandedRecordVisitor visit, void* context, bool keep)
{
    const int32_t total = listing.uncompressedLength;
    const bool streamed = !keep || total >= LargeListingSize || searchInProgress == 1;
    ExpansionProgress progress(owner, total >= LargeListingSize && searchInProgress == 0);
    if (keep && !streamed)
        DiscardWorkFile();  // the records are appended to a new one
    else if (keep && !RewriteWorkFile())
        return false;
    // The totals are the disc's from here on, those of a failed listing as far as it went.
    ListingTotals totals;
    struct KeepTotals {
        DiscEntry& disc;
        const ListingTotals& totals;
        ~KeepTotals()
        {
            disc.lowSizeSum = totals.lowSizeSum;
            disc.totalSize = totals.totalSize;
        }
    } keepTotals{disc, totals};

    Block input = ZeroedBlock(InputPieceSize);
    if (!input)
        return false;
    auto readPiece = [&](DWORD want) -> const uint8_t* {
        return ReadBytes(file, input.get(), want) == want ? input.get() : nullptr;
    };
    ShowListingProgress(0, total);
    if (streamed && PumpMessages())
        return false;

    if (!streamed) {
        Block memory;
        auto gather = [&](const uint8_t* piece, DWORD taken, int64_t produced) {
            uint8_t* grown = static_cast<uint8_t*>(std::realloc(memory.get(), static_cast<size_t>(produced)));
            if (!grown)
                return false;
            memory.release();
            memory.reset(grown);
            std::memcpy(grown + produced - taken, piece, taken);
            return true;
        };
        return InflateListing(inflation, listing, readPiece, gather) &&
               RebuildIndexFromMemory(totals, memory.get(), total, visit, context);
    }

    RecordIndexer indexer(totals, total, visit, context, keep);
    int piecesSinceShown = 0;
    auto index = [&](const uint8_t* piece, DWORD taken, int64_t produced) {
        // Redrawing the text costs more than inflating a piece: it is shown when the
        // percentage moves and every few pieces, which a reader cannot tell from every piece.
        int percent = ListingPercent(produced, total);
        if (percent != lastShownPercent || ++piecesSinceShown >= PiecesPerProgressText) {
            lastShownPercent = percent;
            piecesSinceShown = 0;
            ShowListingProgress(produced, total);
        }
        if (PumpMessages())
            return false;
        if (keep && WriteBytes(workFile.file, piece, taken) != taken) {
            workFile.writeFailed = 1;
            return false;
        }
        return indexer.Feed(piece, taken) != 0;
    };
    // The index was built while the data came; the records must end with it, and the file
    // with them, so nothing of an earlier listing stays behind them.
    return InflateListing(inflation, listing, readPiece, index) && indexer.Complete() &&
           (!keep || EndWorkFile());
}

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
    {
        Inflation inflation;
        DiscListing listing = {};
        HANDLE file = inflation.ready && inflation.out ? OpenListing(disc, listing) : INVALID_HANDLE_VALUE;
        if (file != INVALID_HANDLE_VALUE) {
            result = ExpandStream(owner, inflation, file, listing, disc, visit, context, keep) ? 1 : 0;
            CloseHandle(file);
        }
    }
    if (result == 1 && keep)
        workFile.expandedDisc = disc.itemId;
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
    DiscListing listing = {};
    bool whole = ReadListingHeader(file, listing) && listing.compressedLength >= 0 &&
                 listing.uncompressedLength > 0 &&
                 FilePosition(file, FILE_END) == DiscListingHeaderSize + int64_t{listing.compressedLength} &&
                 SeekTo(file, DiscListingHeaderSize);
    uint32_t crc = crc32(0L, Z_NULL, 0);
    std::vector<uint8_t> piece(whole ? InputPieceSize : 0);
    for (int64_t left = whole ? listing.compressedLength : 0; left > 0;) {
        const DWORD want = static_cast<DWORD>(left < InputPieceSize ? left : InputPieceSize);
        if (ReadBytes(file, piece.data(), want) != want) {
            whole = false;
            break;
        }
        crc = crc32(crc, piece.data(), want);
        left -= want;
    }
    CloseHandle(file);
    return whole && crc == listing.crc ? 1 : 0;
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

int ReadListingBytes(const DiscEntry& disc, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    DiscListing listing = {};
    HANDLE file = OpenListing(disc, listing);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    // N is checked against what the file holds before anything is allocated for it.
    const int64_t length = FilePosition(file, FILE_END);
    const int64_t wanted = DiscListingHeaderSize + int64_t{listing.compressedLength};
    bool read = length >= wanted && SeekTo(file, 0);
    if (read)
        bytes.resize(static_cast<size_t>(wanted));
    // In pieces, with the messages pumped between them, so a cancel never waits for a
    // large listing on a slow disc.
    constexpr int64_t ReadPieceSize = 1 << 20;
    for (int64_t at = 0; read && at < wanted; at += ReadPieceSize) {
        const DWORD want = static_cast<DWORD>(std::min(ReadPieceSize, wanted - at));
        read = ReadBytes(file, bytes.data() + at, want) == want && (at + want == wanted || PumpMessages() != 1);
    }
    CloseHandle(file);
    if (!read)
        bytes.clear();
    return read ? 1 : 0;
}

int VisitListingBytes(const uint8_t* bytes, size_t size, ListingTotals& totals, ExpandedRecordVisitor visit,
                      void* context)
{
    DiscListing listing = {};
    if (size < DiscListingHeaderSize || !ParseListingHeader(bytes, listing) || !DescribesRecords(listing) ||
        size - DiscListingHeaderSize < static_cast<size_t>(listing.compressedLength))
        return 0;
    Inflation inflation;
    if (!inflation.ready || !inflation.out)
        return 0;
    totals = ListingTotals{};
    const uint8_t* next = bytes + DiscListingHeaderSize;
    auto takePiece = [&](DWORD want) {
        const uint8_t* piece = next;
        next += want;
        return piece;
    };
    RecordIndexer indexer(totals, listing.uncompressedLength, visit, context, false);
    auto index = [&](const uint8_t* piece, DWORD taken, int64_t) { return indexer.Feed(piece, taken) != 0; };
    return InflateListing(inflation, listing, takePiece, index) && indexer.Complete() ? 1 : 0;
}
