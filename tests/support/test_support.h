// Helpers shared by the tests: a scratch folder on the real file system, named both as
// the program sees it ("\tmp\tomelog-...") and as POSIX does, whole-file reads and writes,
// little-endian words for fixtures, and the texts of the recorded message boxes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The folder as the program names it: backslashes, no trailing separator.
    const std::string& win() const { return win_; }
    // The folder as POSIX names it.
    const std::string& posix() const { return posix_; }
    // "<win>\<name>" and "<posix>/<name>"; name is ASCII or CP932 for win, UTF-8 for posix.
    std::string win(const std::string& name) const { return win_ + "\\" + name; }
    std::string posix(const std::string& name) const { return posix_ + "/" + name; }

private:
    std::string posix_;
    std::string win_;
};

// A UTF-8 string from a u8 literal (untouched by the CP932 execution character set).
std::string Utf8(const char8_t* text);

// Whole-file helpers on POSIX paths, for making fixtures and checking bytes.
void WriteFileBytes(const std::string& posixPath, const std::string& bytes);
std::string ReadFileBytes(const std::string& posixPath);
bool PosixExists(const std::string& posixPath);
void MakePosixFolder(const std::string& posixPath);

// The four little-endian bytes of a 32-bit word, as the program's files store it.
std::string Le32(uint32_t value);
// The texts of the message boxes recorded by the shell automation, oldest first.
std::vector<std::string> RecordedMessageTexts();
