// Helpers shared by the tests: scratch folders, whole-file reads and writes, fixture words,
// recorded message texts and child processes.
#include "tests/support/test_support.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/automation.h"
#include "platform/automation_shell.h"

ScratchFolder::ScratchFolder()
{
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp overwrites the six X characters in place, so it
    // needs the string's own writable buffer, and pattern then holds the real name.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tomelog-test-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    // Resolving links and relative parts first makes both spellings absolute, and win_ is derived
    // from the result, so the two always name the same folder.
    posix_ = std::filesystem::canonical(pattern).string();
    win_ = posix_;
    for (char& c : win_)
        if (c == '/')
            c = '\\';
}

ScratchFolder::~ScratchFolder()
{
    // The error_code overloads report failures here instead of throwing, which a destructor must
    // not do.
    std::error_code ignored;
    // Make everything writable again, so a test that removed rights cannot block clean-up.
    for (auto it = std::filesystem::recursive_directory_iterator(posix_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // Changing permissions follows a symbolic link and would alter its target, perhaps outside
        // the folder. A subfolder gets its rights back before the increment that descends into it.
        if (!it->is_symlink(ignored))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(posix_, ignored);
}

std::string Utf8(const char8_t* text)
{
    return std::string(reinterpret_cast<const char*>(text));
}

void WriteFileBytes(const std::string& posixPath, const std::string& bytes)
{
    std::ofstream out(posixPath, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + posixPath);
}

std::string ReadFileBytes(const std::string& posixPath)
{
    std::ifstream in(posixPath, std::ios::binary);
    // A file that cannot be opened reads as an empty string; PosixExists tells the two cases
    // apart.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool PosixExists(const std::string& posixPath)
{
    struct stat st;
    // lstat does not follow links, so a dangling symbolic link still exists here.
    return lstat(posixPath.c_str(), &st) == 0;
}

void MakePosixFolder(const std::string& posixPath)
{
    std::filesystem::create_directories(posixPath);
}

std::string Le32(uint32_t value)
{
    // The braces build the string from four characters, so zero bytes are kept: 0x00000141 gives
    // 41 01 00 00.
    return std::string{static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
                       static_cast<char>(value >> 24)};
}

std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    // Unsigned, because a plain char of 0x80 or more may be negative and would index before
    // digits. Byte 0x82 gives 8, then 2.
    for (unsigned char b : bytes) {
        if (!hex.empty())
            hex += ' ';
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

void StartRecordedAutomation()
{
    ClearDialogCallbacks();
    ResetShellAutomation();
    SetShellAutomation(true);
}

std::string WindowTextOf(HWND window)
{
    char buffer[512] = {};
    GetWindowTextA(window, buffer, sizeof buffer);
    return buffer;
}

std::vector<std::string> RecordedMessageTexts()
{
    std::vector<std::string> texts;
    for (const MessageBoxRecord& box : RecordedMessageBoxes())
        texts.push_back(box.text);
    return texts;
}

namespace {

const char ChildRoleVariable[] = "TOMELOG_CHILD_ROLE";
const char ChildArgumentVariable[] = "TOMELOG_CHILD_ARGUMENT";

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

std::string ChildRole() { return Environment(ChildRoleVariable); }

std::string ChildArgument() { return Environment(ChildArgumentVariable); }

int StartChildTest(const std::string& testName, const std::string& role, const std::string& argument,
                   const std::string& logPath)
{
    std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=" + testName;
    char* argv[] = {program.data(), filter.data(), nullptr};

    std::vector<std::string> variables;
    for (char** e = environ; *e; ++e) {
        // The 14 is the length of the prefix. Dropping inherited entries keeps a child that starts
        // another child from passing on its own role alongside the new one.
        if (std::strncmp(*e, "TOMELOG_CHILD_", 14) != 0)
            variables.push_back(*e);
    }
    variables.push_back(std::string(ChildRoleVariable) + "=" + role);
    variables.push_back(std::string(ChildArgumentVariable) + "=" + argument);
    // Pointers are taken only once variables is complete, since a later push_back could move the
    // strings.
    std::vector<char*> envp;
    for (std::string& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output must be opened before it is duplicated onto standard error. Appending keeps
    // what the log already holds.
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

int WaitForChild(int pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    // The exit code means something only after a normal exit, so signals are handled first: signal
    // 9 gives 137.
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}
