// The file layer's test switches: a write limit, armed call failures and the program path.
#include "platform/fault_injection.h"

#include <string>
#include <vector>

#include "platform/files_internal.h"

namespace files {

// True while a write limit or at least one armed call is in place. UpdateArmed derives it, so
// whatever changes either must call that afterwards, or FaultHits and FaultWriteAllowance go by a
// stale value.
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
};

Faults& State()
{
    static Faults f;
    return f;
}

void UpdateArmed()
{
    Faults& f = State();
    faultsArmed = f.writeLimited || !f.calls.empty();
}

}  // namespace

bool FaultHits(const char* call, std::string_view winPath)
{
    if (!faultsArmed)
        return false;
    Faults& f = State();
    for (size_t i = 0; i < f.calls.size(); ++i) {
        ArmedCall& a = f.calls[i];
        if (a.call != call)
            continue;
        // A path rule is not used up: it stays in the list and fails each matching call until
        // FaultReset. An empty pathPart matches every path.
        if (a.remaining < 0) {
            if (winPath.find(a.pathPart) != std::string_view::npos) {
                SetLastError(a.error);
                return true;
            }
            continue;
        }
        if (--a.remaining == 0) {
            // Copied first because erase ends the life of the entry that a refers to.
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
    if (!faultsArmed || !f.writeLimited)
        return n;
    if (!f.writeNameContains.empty() && winPath.find(f.writeNameContains) == std::string_view::npos)
        return n;
    // writeBytesLeft never drops below 0, so the cast to size_t holds. With 10 bytes left, two
    // writes of 8 are allowed 8 and then 2, and later ones 0.
    size_t allowed = f.writeBytesLeft < static_cast<long long>(n) ? static_cast<size_t>(f.writeBytesLeft) : n;
    f.writeBytesLeft -= static_cast<long long>(allowed);
    return allowed;
}

const char* ModuleFileNameOverride()
{
    Faults& f = State();
    // The pointer is into the stored string, so it holds only until the path is next set or reset.
    return f.haveModulePath ? f.modulePath.c_str() : nullptr;
}

}  // namespace files

void FaultLimitWrites(long long bytes, const char* nameContains)
{
    files::Faults& f = files::State();
    // A limit of 0 is still a limit: the first matching write is already allowed nothing.
    f.writeLimited = bytes >= 0;
    f.writeBytesLeft = bytes < 0 ? 0 : bytes;
    f.writeNameContains = nameContains ? nameContains : "";
    files::UpdateArmed();
}

void FaultFailCall(const char* call, int nth, DWORD error)
{
    // A count of 0 would be decremented to -1 and from then on act as a path rule with an empty
    // pathPart, failing every such call.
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
    files::UpdateArmed();
}

void SetModuleFileNameForTests(const char* programPath)
{
    files::Faults& f = files::State();
    // The flag keeps an empty path, which is still an override, apart from null, which ends it.
    f.haveModulePath = programPath != nullptr;
    f.modulePath = programPath ? programPath : "";
}
