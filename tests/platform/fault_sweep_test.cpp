// The fault switch's sweep mode: every named call counted once as a point, the chosen point
// failing alone or with every later one, writes coming up short, a close losing what was
// buffered, skipped paths, and two-path calls counted once.
#include <gtest/gtest.h>

#include <string>

#include "platform/automation.h"
#include "tests/support/test_support.h"

namespace {

const char Calls[] = "CreateFileA,WriteFile,CloseHandle,CopyFileA,DeleteFileA";

class FaultSweepMode : public ::testing::Test {
protected:
    void TearDown() override { FaultReset(); }

    // Creates the file, writes "abcdef" and "gh", closes it: four points. Whether every
    // call answered success.
    bool WriteSample(const std::string& name)
    {
        HANDLE file = CreateFileA(scratch.win(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return false;
        DWORD first = 0, second = 0;
        bool ok = WriteFile(file, "abcdef", 6, &first, nullptr) && first == 6;
        ok = WriteFile(file, "gh", 2, &second, nullptr) && second == 2 && ok;
        return CloseHandle(file) && ok;
    }

    ScratchFolder scratch;
};

TEST_F(FaultSweepMode, CountsEachCallOnceAndFailsOnlyTheChosenPoint)
{
    FaultSweepPoints(Calls);
    ASSERT_TRUE(WriteSample("a"));
    WriteFileBytes(scratch.posix("src"), "0123456789");
    ASSERT_TRUE(CopyFileA(scratch.win("src").c_str(), scratch.win("b").c_str(), FALSE));
    // The copy is one point, its one block and the close of its target two more.
    EXPECT_EQ(FaultPointsCounted(), 7);

    // A failing write writes half its bytes; a failing close loses what the layer buffered.
    struct Case {
        long long point;
        std::string left;
    } cases[] = {{2, "abcgh"}, {3, "abcdefg"}, {4, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point);
        FaultSweepPoints(Calls, c.point);
        EXPECT_FALSE(WriteSample("a"));
        FaultStopSweep();
        EXPECT_EQ(ReadFileBytes(scratch.posix("a")), c.left);
    }
    // Failing alone: the next write succeeds again; with later points, nothing does.
    FaultSweepPoints(Calls, 1);
    EXPECT_FALSE(WriteSample("c"));
    EXPECT_TRUE(WriteSample("c"));
    FaultSweepPoints(Calls, 2, nullptr, true);
    EXPECT_FALSE(WriteSample("d"));
    EXPECT_FALSE(DeleteFileA(scratch.win("d").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(FaultSweepMode, SkippedPathsAreNoPoints)
{
    MakePosixFolder(scratch.posix("skip"));
    FaultSweepPoints(Calls, 1, "\\skip\\");
    EXPECT_TRUE(WriteSample("skip\\a"));
    EXPECT_EQ(FaultPointsCounted(), 0);
    EXPECT_FALSE(WriteSample("a"));
}

TEST_F(FaultSweepMode, ACallWithTwoPathsCountsOnceForArmedFailures)
{
    WriteFileBytes(scratch.posix("src"), "x");
    FaultFailCall("CopyFileA", 2);
    EXPECT_TRUE(CopyFileA(scratch.win("src").c_str(), scratch.win("one").c_str(), FALSE));
    EXPECT_FALSE(CopyFileA(scratch.win("src").c_str(), scratch.win("two").c_str(), FALSE));
    EXPECT_TRUE(CopyFileA(scratch.win("src").c_str(), scratch.win("three").c_str(), FALSE));
}

}  // namespace
