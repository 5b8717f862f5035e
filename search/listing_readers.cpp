// The search's worker threads and the listings they are handed.
#include "search/listing_readers.h"

#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string_view>
#include <thread>

#include "base/file_io.h"
#include "base/progress.h"
#include "listing/work_file.h"
#include "search/text_match.h"

int searchThreadCount = 0;

int SearchWorkerCount()
{
    constexpr int MostWorkers = 8;
    int count = searchThreadCount;
    if (count <= 0) {
        char value[16];
        DWORD n = GetEnvironmentVariableA("TOMELOG_SEARCH_THREADS", value, sizeof value);
        if (n > 0 && n < sizeof value)
            count = std::atoi(value);
    }
    if (count <= 0) {
        // The cores this process may use (a container or taskset may allow fewer than the
        // machine has), else the machine's.
        DWORD_PTR process = 0, system = 0;
        count = GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0
                    ? std::popcount(process)
                    : static_cast<int>(std::thread::hardware_concurrency());
    }
    return count < 1 ? 1 : count > MostWorkers ? MostWorkers : count;
}

namespace {

// A listing handed to the workers and, once done, what they found.
struct Job {
    std::vector<uint8_t> bytes;
    size_t length = 0;   // of the bytes as read
    bool taken = false;  // a worker has it
    bool done = false;
    DiscMatches result;
};

// Keeps each matching record of a listing; 0 stops the reading once the search is over.
struct MatchCollector {
    DiscMatches& out;
    const std::atomic<bool>& stop;
    ListingReadMode mode;
    int32_t visited = 0;  // the records seen, so the next one's index in the listing
};

int CollectMatch(const ExpandedRecord& record, void* context)
{
    auto& collector = *static_cast<MatchCollector*>(context);
    if (collector.stop.load(std::memory_order_relaxed))
        return 0;
    const int32_t index = collector.visited++;
    const size_t length = static_cast<size_t>(record.pathLength);
    FileInfoBlock info;
    if (collector.mode == ListingReadMode::EveryFile) {
        LoadInfoBlock(record.storedInfo, info);
        if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || (info.nFileSizeLow == 0 && info.nFileSizeHigh == 0))
            return 1;
        char key[520];
        const int keyLength = FoldCaselessName(key, record.path, length, sizeof key - 1);
        collector.out.nameHashes.push_back(std::hash<std::string_view>{}(std::string_view(key, keyLength)));
    } else if (MatchSearchPatterns(record.path, length)) {
        LoadInfoBlock(record.storedInfo, info);
    } else {
        return 1;
    }
    // A listing's paths stay below 4 GB, its whole data being an int32 length, and each
    // fits a path buffer, as its reading checks.
    ResultRow row = MakeResultRow(index, info);
    row.pathOffset = static_cast<uint32_t>(collector.out.paths.size());
    row.pathLength = static_cast<uint16_t>(length);
    collector.out.paths.append(record.path, length);
    collector.out.rows.push_back(row);
    return 1;
}

}  // namespace

struct ListingReaders::Shared {
    std::vector<DiscEntry*> discs;
    size_t window = 0;
    size_t bytesInFlight = 0;  // of the listings read and not yet taken
    size_t nextToRead = 0;  // index into discs of the next listing to read
    size_t nextToTake = 0;
    std::deque<Job> jobs;   // discs[nextToTake] onwards, up to nextToRead
    std::mutex lock;
    std::condition_variable jobReady;  // a job was added, or stop set
    std::condition_variable jobDone;
    std::atomic<bool> stop{false};
    ListingReadMode mode = ListingReadMode::SearchMatches;
    std::vector<std::thread> workers;

    void Work()
    {
        std::unique_lock<std::mutex> held(lock);
        for (;;) {
            Job* job = nullptr;
            jobReady.wait(held, [&] {
                if (stop)
                    return true;
                for (Job& j : jobs)
                    if (!j.taken) {
                        job = &j;
                        return true;
                    }
                return false;
            });
            if (stop)
                return;
            job->taken = true;
            held.unlock();
            // The deque only grows at its back and loses its front once taken, which is
            // after done: the job stays where it is meanwhile.
            DiscMatches& result = job->result;
            if (!job->bytes.empty()) {
                MatchCollector collector{result, stop, mode};
                result.summed = true;  // the header was taken when the bytes were read
                result.dataLength = static_cast<int32_t>(Get32(job->bytes.data() + 14));  // U (see DiscListing)
                result.whole = VisitListingBytes(job->bytes.data(), job->bytes.size(), result.totals, CollectMatch,
                                                 &collector) == 1;
                if (!result.whole) {
                    result.paths.clear();
                    result.rows.clear();
                    result.nameHashes.clear();
                }
                // The paths may be kept as long as the results window shows them.
                result.paths.shrink_to_fit();
                std::vector<uint8_t>().swap(job->bytes);
            }
            held.lock();
            job->done = true;
            jobDone.notify_all();
        }
    }
};

ListingReaders::ListingReaders(std::vector<DiscEntry*> discs, int workers, ListingReadMode mode)
    : shared_(std::make_unique<Shared>())
{
    shared_->mode = mode;
    shared_->discs = std::move(discs);
    shared_->window = static_cast<size_t>(workers) * 2;
    ReadAhead();
    for (int i = 0; i < workers; ++i)
        shared_->workers.emplace_back([this] { shared_->Work(); });
}

ListingReaders::~ListingReaders()
{
    {
        std::lock_guard<std::mutex> held(shared_->lock);
        shared_->stop = true;
    }
    shared_->jobReady.notify_all();
    for (std::thread& worker : shared_->workers)
        worker.join();
}

void ListingReaders::ReadAhead()
{
    Shared& s = *shared_;
    // Listings of a few hundred thousand records each would otherwise hold gigabytes.
    constexpr size_t MostBytesInFlight = 64 << 20;
    while (s.nextToRead < s.discs.size() && s.nextToRead < s.nextToTake + s.window &&
           (s.bytesInFlight < MostBytesInFlight || s.nextToRead == s.nextToTake)) {
        // Read without the lock: the workers never look at a job before it is in the deque.
        Job job;
        ReadListingBytes(*s.discs[s.nextToRead], job.bytes);
        job.length = job.bytes.size();
        s.bytesInFlight += job.length;
        {
            std::lock_guard<std::mutex> held(s.lock);
            s.jobs.push_back(std::move(job));
            // A listing that could not be read needs no worker.
            if (s.jobs.back().bytes.empty())
                s.jobs.back().taken = s.jobs.back().done = true;
        }
        s.jobReady.notify_one();
        ++s.nextToRead;
        // Each listing's reading takes a while on a slow disc: a cancel is seen between two.
        if (PumpMessages() == 1)
            return;
    }
}

bool ListingReaders::Take(DiscMatches& out)
{
    Shared& s = *shared_;
    if (s.nextToTake >= s.discs.size()) {
        out = DiscMatches{};  // asked for more discs than it was given: none read, never a wait
        return true;
    }
    ReadAhead();
    // Waits in short steps, pumping between them, so a cancel is seen within one step.
    constexpr auto PumpStep = std::chrono::milliseconds(10);
    std::unique_lock<std::mutex> held(s.lock);
    while (s.jobs.empty() || !s.jobs.front().done) {
        if (s.jobDone.wait_for(held, PumpStep, [&] { return !s.jobs.empty() && s.jobs.front().done; }))
            break;
        held.unlock();
        if (PumpMessages() == 1)
            return false;
        held.lock();
    }
    out = std::move(s.jobs.front().result);
    s.bytesInFlight -= s.jobs.front().length;
    s.jobs.pop_front();
    ++s.nextToTake;
    held.unlock();
    ReadAhead();
    return true;
}
