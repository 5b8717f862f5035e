// Helpers shared by the tests: a scratch folder on the real file system, named both as
// the program sees it ("\tmp\tomelog-...") and as POSIX does, whole-file reads and writes,
// little-endian words for fixtures, the texts of the recorded message boxes, and this test
// program started again as a child process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32.h"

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
// The bytes as two-digit hexadecimal numbers separated by spaces ("82 A0 41"), so that a
// failed check shows double-byte text legibly.
std::string Hex(const std::string& bytes);
// The state a test of the windows starts from: no dialog callbacks, and the shell's
// message boxes and openings recorded afresh rather than shown.
void StartRecordedAutomation();
// The texts of the message boxes recorded by the shell automation, oldest first.
std::vector<std::string> RecordedMessageTexts();
// A window's text as GetWindowTextA gives it (the program's CP932), up to 511 bytes.
std::string WindowTextOf(HWND window);

// ---- This test program as a child process ----
// A test that needs a second process (another copy of the program, a memory limit) starts
// the test program again, running only itself, in a role it reads back in the child.
// The role this process was started in ("" when the test runner started it), and the
// argument given with it.
std::string ChildRole();
std::string ChildArgument();
// Starts this test program again running only testName ("Suite.Name"), with the role and the
// argument; its output goes to logPath. The process id, or -1.
int StartChildTest(const std::string& testName, const std::string& role, const std::string& argument,
                   const std::string& logPath);
// Waits for the child to end: its exit code (0 when its test passed), or 128 + the signal
// that ended it.
int WaitForChild(int pid);
