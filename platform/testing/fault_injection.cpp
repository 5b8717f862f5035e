// The file layer's test switches: a write limit, armed call failures and the program path.
#include "platform/fault_injection.h"

#include <csignal>
#include <string>
#include <vector>

#include "platform/files/files_internal.h"

namespace files {

bool faultsArmed = false;

namespace {

struct ArmedCall {
    std::string call;
    int remaining;        // the call fails when this count reaches 0; -1 for path rules
    std::string pathPart; // for path rules
    DWORD error;
};

struct Faults {
    bool writeLimited = false;
    long long writeBytesLeft = 0;
    std::string writeNameContains;
    std::vector<ArmedCall> calls;
    bool haveModulePath = false;
    std::string modulePath;
    // A sweep: the calls that count as fault points, how many were counted, and which one
    // fails (0: none).
    bool sweeping = false;
    std::vector<std::string> sweepCalls;
    std::string sweepSkips;  // calls on paths holding this are no points ("": none skipped)
    long long pointsCounted = 0;
    long long failPoint = 0;
    bool failLaterPoints = false;  // every point from failPoint on fails, as a full disk
    bool killAtPoint = false;      // the failing point ends the process instead
};

Faults& State()
{
    static Faults f;
    return f;
}

void UpdateArmed()
{
    Faults& f = State();
    faultsArmed = f.writeLimited || !f.calls.empty() || f.sweeping;
}

bool InSweep(const Faults& f, std::string_view call)
{
    for (const std::string& name : f.sweepCalls)
        if (name == call)
            return true;
    return false;
}

bool SweepSkips(const Faults& f, std::string_view path)
{
    return !f.sweepSkips.empty() && path.find(f.sweepSkips) != std::string_view::npos;
}

// Counts one fault point unless a path is skipped; true when it is the one to fail.
bool SweepPointFails(Faults& f, std::string_view path, std::string_view otherPath = {})
{
    if (SweepSkips(f, path) || SweepSkips(f, otherPath))
        return false;
    ++f.pointsCounted;
    const bool fails = f.failPoint > 0 && (f.pointsCounted == f.failPoint || (f.failLaterPoints && f.pointsCounted > f.failPoint));
    if (fails && f.killAtPoint)
        std::raise(SIGKILL);
    return fails;
}

// Writes, closes and copies fail as a full disk does; anything else as a refusal.
DWORD SweepError(std::string_view call)
{
    return call == "CloseHandle" || call == "FlushFileBuffers" || call == "CopyFileA" || call == "SetEndOfFile"
               ? ERROR_DISK_FULL
               : ERROR_ACCESS_DENIED;
}

}  // namespace

bool FaultHits(const char* call, std::string_view winPath, std::string_view otherPath)
{
    if (!faultsArmed)
        return false;
    Faults& f = State();
    // Writes of bytes are the sweep's points where their bytes are counted, not here.
    std::string_view name = call;
    if (f.sweeping && name != "WriteFile" && name != "_lwrite" && InSweep(f, name) &&
        SweepPointFails(f, winPath, otherPath)) {
        SetLastError(SweepError(name));
        return true;
    }
    for (size_t i = 0; i < f.calls.size(); ++i) {
        ArmedCall& a = f.calls[i];
        if (a.call != call)
            continue;
        if (a.remaining < 0) {
            if (winPath.find(a.pathPart) != std::string_view::npos ||
                (!otherPath.empty() && otherPath.find(a.pathPart) != std::string_view::npos)) {
                SetLastError(a.error);
                return true;
            }
            continue;
        }
        if (--a.remaining == 0) {
            DWORD error = a.error;
            f.calls.erase(f.calls.begin() + static_cast<std::ptrdiff_t>(i));
            UpdateArmed();
            SetLastError(error);
            return true;
        }
    }
    return false;
}

size_t FaultWriteAllowance(std::string_view winPath, size_t n)
{
    Faults& f = State();
    if (!faultsArmed)
        return n;
    if (f.sweeping && n > 0 && InSweep(f, "WriteFile") && SweepPointFails(f, winPath))
        n /= 2;  // a short write: half the bytes, none of a single one
    if (!f.writeLimited)
        return n;
    if (!f.writeNameContains.empty() && winPath.find(f.writeNameContains) == std::string_view::npos)
        return n;
    size_t allowed = f.writeBytesLeft < static_cast<long long>(n) ? static_cast<size_t>(f.writeBytesLeft) : n;
    f.writeBytesLeft -= static_cast<long long>(allowed);
    return allowed;
}

const char* ModuleFileNameOverride()
{
    Faults& f = State();
    return f.haveModulePath ? f.modulePath.c_str() : nullptr;
}

}  // namespace files

void FaultLimitWrites(long long bytes, const char* nameContains)
{
    files::Faults& f = files::State();
    f.writeLimited = bytes >= 0;
    f.writeBytesLeft = bytes < 0 ? 0 : bytes;
    f.writeNameContains = nameContains ? nameContains : "";
    files::UpdateArmed();
}

void FaultFailCall(const char* call, int nth, DWORD error)
{
    if (!call || nth < 1)
        return;
    files::State().calls.push_back({call, nth, "", error});
    files::UpdateArmed();
}

void FaultFailCallForPath(const char* call, const char* pathContains, DWORD error)
{
    if (!call || !pathContains)
        return;
    files::State().calls.push_back({call, -1, pathContains, error});
    files::UpdateArmed();
}

void FaultReset()
{
    files::Faults& f = files::State();
    f.writeLimited = false;
    f.writeBytesLeft = 0;
    f.writeNameContains.clear();
    f.calls.clear();
    f.haveModulePath = false;
    f.modulePath.clear();
    f.sweeping = false;
    f.sweepCalls.clear();
    f.killAtPoint = false;
    files::UpdateArmed();
    SetMountTablesForTests(nullptr, nullptr);
}

void FaultSweepPoints(const char* calls, long long failAt, const char* skipPathContains, bool failLaterPoints)
{
    files::Faults& f = files::State();
    f.sweepCalls.clear();
    f.sweepSkips = skipPathContains ? skipPathContains : "";
    std::string list = calls ? calls : "";
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos)
            comma = list.size();
        if (comma > start)
            f.sweepCalls.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
    f.sweeping = !f.sweepCalls.empty();
    f.pointsCounted = 0;
    f.failPoint = failAt;
    f.failLaterPoints = failLaterPoints;
    files::UpdateArmed();
}

void FaultKillAtSweepPoint(bool on)
{
    files::State().killAtPoint = on;
}

void FaultStopSweep()
{
    files::State().sweeping = false;
    files::UpdateArmed();
}

long long FaultPointsCounted()
{
    return files::State().pointsCounted;
}

void SetModuleFileNameForTests(const char* programPath)
{
    files::Faults& f = files::State();
    f.haveModulePath = programPath != nullptr;
    f.modulePath = programPath ? programPath : "";
}
