// The profile (INI) calls on real files: Windows' rules for sections, keys, values, lists,
// deletion and buffer sizes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/fault_injection.h"
#include "platform/win32.h"
#include "tests/support/test_support.h"

namespace {

// Checks the profile string calls by writing and reading one INI file in a scratch folder,
// comparing raw bytes where the layout matters. Get and Put wrap the two Win32 calls on the same
// path, and Get also checks the terminator of every result. The file is absent when a test starts,
// and TearDown resets fault injection so that a forced failure can't reach the next test.
class Profile : public ::testing::Test {
protected:
    void TearDown() override { FaultReset(); }
    ScratchFolder dir;
    // Built from dir, so it must stay declared below it: members are initialised in declaration
    // order.
    std::string ini = dir.win("tomelog.ini");

    std::string Get(const char* section, const char* key, const char* fallback = "dflt",
                    DWORD size = 260, DWORD* count = nullptr)
    {
        char buf[300];
        // The filler makes the check of buf[n] meaningful, since a zero there must have been
        // written by the call.
        std::memset(buf, 'X', sizeof buf);
        DWORD n = GetPrivateProfileStringA(section, key, fallback, buf, size, ini.c_str());
        if (count)
            *count = n;
        EXPECT_EQ(buf[n], '\0');
        return std::string(buf, n);
    }
    bool Put(const char* section, const char* key, const char* value)
    {
        return WritePrivateProfileStringA(section, key, value, ini.c_str()) != 0;
    }
};

TEST_F(Profile, RoundTripWithWindowsRules)
{
    EXPECT_EQ(Get("OPT", "ReadOpt1"), "dflt") << "no file yet";
    EXPECT_FALSE(PosixExists(dir.posix("tomelog.ini")));

    EXPECT_TRUE(Put("OPT", "ReadOpt1", "1 0 1024"));  // creates the file and the section
    EXPECT_TRUE(Put("opt", "TextExt", "txt;doc;;"));
    EXPECT_TRUE(Put("OPT", "DataFolder", ""));
    EXPECT_TRUE(Put("Other", "Key", "表示"));
    EXPECT_TRUE(Put("OPT", "readopt1", "0 0 1024"));  // the same key, other case
    // Names match in any case, but the first spelling and the key's place in the file are kept
    // when its value is replaced.
    EXPECT_EQ(ReadFileBytes(dir.posix("tomelog.ini")),
              "[OPT]\r\nReadOpt1=0 0 1024\r\nTextExt=txt;doc;;\r\nDataFolder=\r\n[Other]\r\nKey=表示\r\n");

    EXPECT_EQ(Get("opt", "READOPT1"), "0 0 1024");
    EXPECT_EQ(Get("OPT", "DataFolder"), "") << "an empty value is a value";
    EXPECT_EQ(Get("OPT", "Missing"), "dflt");
    EXPECT_EQ(Get("Nowhere", "ReadOpt1"), "dflt");
    EXPECT_EQ(Get("OPT", "Missing", nullptr), "");
    EXPECT_EQ(Get("OTHER", "key"), "表示");
}

TEST_F(Profile, ValuesAreTrimmedAndCutAsDocumented)
{
    WriteFileBytes(dir.posix("tomelog.ini"),
                   "; comment\n[ OPT ]\n  Spaced  =  some value  \nQuoted=\"  in quotes \"\n"
                   "Long=abcdefghij\n[Second]\nA=1\n");
    EXPECT_EQ(Get("OPT", "Spaced"), "some value");
    EXPECT_EQ(Get("OPT", "Quoted"), "  in quotes ");
    DWORD count = 0;
    // Five bytes hold four characters and the terminator. The next read shows that 11 is just
    // enough for ten characters.
    EXPECT_EQ(Get("OPT", "Long", "", 5, &count), "abcd");
    EXPECT_EQ(count, 4u) << "a cut value counts nSize - 1";
    EXPECT_EQ(Get("OPT", "Long", "", 11, &count), "abcdefghij");
    // Trailing blanks are removed from the fallback too.
    EXPECT_EQ(Get("OPT", "Missing", "fallback  ", 260), "fallback");

    // Lists: section names, a section's key names.
    char buf[64];
    DWORD n = GetPrivateProfileStringA(nullptr, nullptr, "", buf, sizeof buf, ini.c_str());
    // n leaves out the list's closing null: the two names with their own nulls take 11 bytes, and
    // n + 1 takes in the twelfth. The explicit length keeps the embedded nulls.
    EXPECT_EQ(std::string(buf, n + 1), std::string("OPT\0Second\0\0", 12));
    n = GetPrivateProfileStringA("opt", nullptr, "", buf, sizeof buf, ini.c_str());
    EXPECT_EQ(std::string(buf, n + 1), std::string("Spaced\0Quoted\0Long\0\0", 20));
    n = GetPrivateProfileStringA("opt", nullptr, "", buf, 10, ini.c_str());
    EXPECT_EQ(n, 8u) << "a cut list counts nSize - 2";
    // Ten bytes leave eight for names, "Spaced", its null and "Q", before the two closing nulls.
    EXPECT_EQ(std::string(buf, 10), std::string("Spaced\0Q\0\0", 10));
}

TEST_F(Profile, NullKeyOrValueDeletes)
{
    ASSERT_TRUE(Put("A", "one", "1"));
    ASSERT_TRUE(Put("A", "two", "2"));
    ASSERT_TRUE(Put("B", "three", "3"));
    EXPECT_TRUE(Put("a", "ONE", nullptr));
    EXPECT_EQ(Get("A", "one"), "dflt");
    EXPECT_EQ(Get("A", "two"), "2");
    // A null key removes the whole section, header included, as the file's bytes show below.
    EXPECT_TRUE(Put("A", nullptr, nullptr));
    EXPECT_EQ(Get("A", "two"), "dflt");
    EXPECT_EQ(ReadFileBytes(dir.posix("tomelog.ini")), "[B]\r\nthree=3\r\n");
    EXPECT_TRUE(Put("Gone", "x", nullptr)) << "deleting what is not there succeeds";
    EXPECT_FALSE(Put(nullptr, "x", "y"));
}

TEST_F(Profile, AFailedWriteKeepsTheOldFile)
{
    ASSERT_TRUE(Put("OPT", "Key", "kept"));
    FaultFailCall("WritePrivateProfileStringA");
    // Only the write is made to fail, so the read after it shows what is really in the file.
    EXPECT_FALSE(Put("OPT", "Key", "lost"));
    EXPECT_EQ(Get("OPT", "Key"), "kept");
    EXPECT_FALSE(WritePrivateProfileStringA("OPT", "Key", "v", dir.win("no\\such\\x.ini").c_str()));
}

}  // namespace
