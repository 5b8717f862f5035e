// Helpers shared by the tests: scratch folders, whole-file reads and writes, fixture words
// and recorded message texts.
#include "tests/support/test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>

#include "platform/automation_shell.h"

ScratchFolder::ScratchFolder()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tomelog-test-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    posix_ = std::filesystem::canonical(pattern).string();
    win_ = posix_;
    for (char& c : win_)
        if (c == '/')
            c = '\\';
}

ScratchFolder::~ScratchFolder()
{
    std::error_code ignored;
    // Make everything writable again, so a test that removed rights cannot block clean-up.
    for (auto it = std::filesystem::recursive_directory_iterator(posix_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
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
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool PosixExists(const std::string& posixPath)
{
    struct stat st;
    return lstat(posixPath.c_str(), &st) == 0;
}

void MakePosixFolder(const std::string& posixPath)
{
    std::filesystem::create_directories(posixPath);
}

std::string Le32(uint32_t value)
{
    return std::string{static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
                       static_cast<char>(value >> 24)};
}

std::vector<std::string> RecordedMessageTexts()
{
    std::vector<std::string> texts;
    for (const MessageBoxRecord& box : RecordedMessageBoxes())
        texts.push_back(box.text);
    return texts;
}
