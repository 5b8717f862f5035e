// Tests of the index file: its bytes, loading good and damaged files, the safe save, and
// the orphan clean-up that must never cost a listing file.
#include "catalogue/index_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/settings.h"
#include "platform/automation_shell.h"
#include "platform/fault_injection.h"
#include "tests/support/test_support.h"

namespace {

// The name takes 7 bytes and the two zero bytes follow it, 9 in all. They are added as a counted
// string because a zero inside a plain literal would end the std::string there.
const std::string Magic = std::string("Tomelog") + std::string(2, '\0');

// The length is counted in bytes without a terminator, so "abc" becomes 03 00 00 00 and three
// letters, 7 bytes. An empty text is its four length bytes alone.
std::string Text(const std::string& s) { return Le32(static_cast<int32_t>(s.size())) + s; }

std::string DiscBytes(const std::string& title, const std::string& listing, int16_t media)
{
    // The media type goes out low byte first: 4 becomes 04 00 and -2 becomes FE FF. Title "a" with
    // listing "0000.cpf" gives 4+1+4+8+2 = 19 bytes.
    return Text(title) + Text(listing) + std::string{static_cast<char>(media & 0xFF), static_cast<char>((media >> 8) & 0xFF)};
}

// One folder record with the given discs (already encoded) and child records.
std::string FolderBytes(const std::string& name, const std::vector<std::string>& discs,
                        const std::vector<std::string>& children)
{
    // Both counts are taken from the vectors, so this helper cannot build a record whose counts
    // disagree with its contents. Tests that need such a record write the fields by hand with
    // Le32. FolderBytes("f", {}, {}) is 4+1+4+4 = 13 bytes.
    std::string out = Text(name) + Le32(static_cast<int32_t>(discs.size()));
    for (const std::string& d : discs)
        out += d;
    out += Le32(static_cast<int32_t>(children.size()));
    for (const std::string& c : children)
        out += c;
    return out;
}

// A whole listing file: its 18-byte header counting exactly the stream that follows.
std::string ListingBytes(const std::string& stream)
{
    // The length field is computed from the stream, while the checksum and the data length are
    // fixed values unrelated to it. The recovery test counts such files as whole, so recovering a
    // listing must not depend on those two fields.
    return std::string("cpfZ") + std::string(2, '\0') + Le32(0x12345678) + Le32(static_cast<uint32_t>(stream.size())) +
           Le32(1000) + stream;
}

DiscEntry Disc(const std::string& title, const std::string& listing, int16_t media = CdRom)
{
    DiscEntry disc;
    disc.title = title;
    disc.listingFile = listing;
    disc.mediaType = media;
    return disc;
}

// Each test gets a new fixture and so its own scratch folder, but the catalogue, the base folder
// and the load state are globals shared by the tests in the process. SetUp and TearDown therefore
// put back what an earlier test may have changed.
class IndexFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The index functions take no path and find the data folder through this global, so it
        // must point into the scratch folder before a load or save is called.
        snprintf(baseFolder, sizeof baseFolder, "%s", scratch.win().c_str());
        MakePosixFolder(scratch.posix("data"));
        ClearCatalogue();
        indexSaveBlocked = 0;  // a refused index of an earlier test is not this one's
        SetShellAutomation(true);
    }
    void TearDown() override
    {
        // A fault still armed when a test ends would otherwise strike a call of the next test.
        FaultReset();
        ResetShellAutomation();
        ClearCatalogue();
    }

    std::string IndexPath() { return scratch.posix("data/tomelog.bm"); }
    std::string DataPath(const std::string& name) { return scratch.posix("data/" + name); }
    void WriteIndex(const std::string& bytes) { WriteFileBytes(IndexPath(), bytes); }
    std::string Index() { return ReadFileBytes(IndexPath()); }

    std::vector<std::string> Messages() { return RecordedMessageTexts(); }
    // The damaged-index warning naming where the damaged file now is.
    std::vector<std::string> KeptAsideWarning(const std::string& name = DamagedIndexPrefix)
    {
        // The file name is a parameter because a second damaged index is kept under a longer name.
        // The tests compare the whole message list, so an additional message fails them as much as
        // a missing one.
        return {std::string("ファイルが壊れています。\r壊れたファイルの保存先: ") + scratch.win("data\\" + name)};
    }
    // Tests that load several damaged files in turn need this between rounds. With a kept file
    // still there, the next one would be stored under another name and the expected warning would
    // no longer match.
    void RemoveKeptIndex() { DeleteFileA(scratch.win(std::string("data\\") + DamagedIndexPrefix).c_str()); }
    void ForgetMessages()
    {
        // The reset drops the recorded messages; automation is then set up again as in SetUp, so
        // the next step starts with an empty record.
        ResetShellAutomation();
        SetShellAutomation(true);
    }

    ScratchFolder scratch;
};

// A one-element list, so comparing it with the recorded messages also checks that a failed save
// warns exactly once.
const std::vector<std::string> WriteWarning{"ファイル書き込み失敗。"};

TEST_F(IndexFile, EmptyAndOneDiscCataloguesAreWrittenByteForByte)
{
    ASSERT_EQ(SaveIndex(), 1);
    // An empty catalogue is still one root record: name length 0, disc count 0 and child count 0,
    // 12 zero bytes. With the 9 leading bytes that makes 21.
    EXPECT_EQ(Index(), Magic + std::string(12, '\0'));
    EXPECT_EQ(Index().size(), 21u);

    AppendDisc(CatalogueRoot, Disc("abc", "0000.cpf", Dvd));
    ASSERT_EQ(SaveIndex(), 1);
    // Adds up to 42 bytes: 9 leading bytes, 4 for the empty root name, 4 for the disc count, 7 for
    // the title, 12 for the listing name, 2 for the media type and 4 for the child count.
    const std::string expected = Magic + Le32(0) + Le32(1) + Le32(3) + "abc" + Le32(8) + "0000.cpf" +
                                 std::string("\x04\x00", 2) + Le32(0);
    EXPECT_EQ(Index(), expected);
    EXPECT_EQ(Index().size(), 42u);
    EXPECT_TRUE(Messages().empty());
    // A successful save must leave no temporary file beside the index.
    EXPECT_FALSE(PosixExists(DataPath(IndexTempFileName)));
}

TEST_F(IndexFile, ATreeRoundTripsInOrderWithItsOddValues)
{
    // Shift-JIS names, an empty folder name, an empty title, duplicates and media types
    // outside 0-4, all kept as they were.
    CatalogueFolder* a = AppendFolder(CatalogueRoot, CatalogueFolder{});
    a->name = "表ソ";
    AppendDisc(*a, Disc("", "0001.cpf", Floppy));
    AppendDisc(*a, Disc("同じ", "0002.cpf", 7));
    CatalogueFolder* inner = AppendFolder(*a, CatalogueFolder{});
    AppendDisc(*inner, Disc("同じ", "0003.cpf", -2));
    CatalogueFolder* b = AppendFolder(CatalogueRoot, CatalogueFolder{});
    b->name = "表ソ";
    AppendDisc(CatalogueRoot, Disc("root", "0004.cpf", Mo));
    ASSERT_EQ(SaveIndex(), 1);
    const std::string saved = Index();

    ClearCatalogue();
    ASSERT_EQ(LoadIndex(), 1);
    ASSERT_EQ(CatalogueRoot.folders.size(), 2u);
    const CatalogueFolder& la = CatalogueRoot.folders[0];
    EXPECT_EQ(la.name, "表ソ");
    ASSERT_EQ(la.discs.size(), 2u);
    EXPECT_EQ(la.discs[0].title, "");
    EXPECT_EQ(la.discs[0].mediaType, Floppy);
    EXPECT_EQ(la.discs[1].mediaType, 7);
    ASSERT_EQ(la.folders.size(), 1u);
    EXPECT_EQ(la.folders[0].name, "");
    EXPECT_EQ(la.folders[0].discs[0].listingFile, "0003.cpf");
    EXPECT_EQ(la.folders[0].discs[0].mediaType, -2);
    // The parent pointers are not in the file; the load sets them. They must hold the folder's
    // final address inside CatalogueRoot, not that of a copy used while reading.
    EXPECT_EQ(la.folders[0].parent, &la);
    EXPECT_EQ(la.folders[0].discs[0].parent, &la.folders[0]);
    EXPECT_EQ(CatalogueRoot.discs[0].title, "root");
    EXPECT_TRUE(Messages().empty());

    ASSERT_EQ(SaveIndex(), 1);
    // Saving the loaded tree again must give the same bytes, which also covers the fields not
    // compared one by one above, such as the other listing names and the second folder.
    EXPECT_EQ(Index(), saved);
}

TEST_F(IndexFile, ShortFilesLoadAsTheirLengthSays)
{
    struct Case {
        const char* what;
        std::string bytes;
        IndexLoadState state;  // IndexUnread: damaged, reported and kept aside
    };
    const std::string oneDisc = Magic + FolderBytes("", {DiscBytes("t", "0000.cpf", 0)}, {});
    const std::string child = FolderBytes("f", {}, {});
    // Where the data ends decides the outcome. Three bytes where the root record would start are
    // too few for a name length, so the file counts as having no root and loads empty. The same
    // three bytes after a child count of 1 are damage, because a record was promised. The 13-byte
    // child cut to 9 keeps its name and disc count but loses its child count.
    const Case cases[] = {
        {"empty file", "", IndexUnread},
        {"magic only", "Tomelog", IndexWithoutRoot},
        {"magic and one reserved byte", "Tomelog" + std::string(1, '\0'), IndexWithoutRoot},
        {"other magic", "Tomelig" + std::string(14, '\0'), IndexUnread},
        {"short magic", "Tomelo", IndexUnread},
        {"partial name length", Magic + std::string(3, '\0'), IndexWithoutRoot},
        {"negative counts read as none", Magic + Le32(0) + Le32(-3) + Le32(-1), IndexRootRead},
        {"name longer than the data", Magic + Le32(100) + "abc", IndexUnread},
        {"negative name length", Magic + Le32(-1) + Le32(0) + Le32(0), IndexUnread},
        {"title longer than the data", Magic + Le32(0) + Le32(1) + Le32(0x7FFFFFFF), IndexUnread},
        {"many discs, little data", Magic + Le32(0) + Le32(0x7FFFFFFF) + DiscBytes("t", "x.cpf", 0), IndexUnread},
        {"child record missing", Magic + Le32(0) + Le32(0) + Le32(1), IndexUnread},
        {"child record cut to three bytes", Magic + Le32(0) + Le32(0) + Le32(1) + std::string(3, '\0'), IndexUnread},
        {"child record cut inside", Magic + Le32(0) + Le32(0) + Le32(1) + child.substr(0, 9), IndexUnread},
        {"one disc", oneDisc, IndexRootRead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ForgetMessages();
        WriteIndex(c.bytes);
        bool damaged = c.state == IndexUnread;
        EXPECT_EQ(LoadIndex(), damaged ? 0 : 1);
        EXPECT_EQ(Messages(), damaged ? KeptAsideWarning() : std::vector<std::string>{});
        // A file without a root record and one with an empty root both answer 1 and give an empty
        // catalogue. This state tells them apart, and the orphan clean-up behaves differently for
        // the two.
        EXPECT_EQ(indexLoadState, c.state);
        if (damaged) {
            EXPECT_TRUE(CatalogueRoot.discs.empty());
            EXPECT_TRUE(CatalogueRoot.folders.empty());
        }
        RemoveKeptIndex();  // keep the data folder clean for the next case
    }
}

TEST_F(IndexFile, StrayBytesAfterTheRootRecordCostNothing)
{
    const std::string full =
        Magic + FolderBytes("", {DiscBytes("r", "0000.cpf", Dvd)}, {FolderBytes("f", {DiscBytes("a", "0001.cpf", 0)}, {})});
    // The strays are one to three bytes long because fewer than four cannot hold a name length.
    // Longer trailing data would be taken as the start of a second root record.
    for (const std::string& stray : {std::string(1, '\x7f'), std::string("\x01\x02"), std::string(3, '\0')}) {
        SCOPED_TRACE(stray.size());
        ForgetMessages();
        WriteFileBytes(DataPath("0000.cpf"), "x");
        WriteFileBytes(DataPath("0001.cpf"), "x");
        // No disc names this file, so the clean-up deletes it in each round and it has to be
        // written again for the next.
        WriteFileBytes(DataPath("0002.cpf"), "x");
        WriteIndex(full + stray);
        ASSERT_EQ(LoadIndex(), 1);
        EXPECT_TRUE(Messages().empty());
        EXPECT_EQ(indexLoadState, IndexRootRead);
        // Nothing clears the catalogue between rounds, so finding a single disc in the later ones
        // also shows that LoadIndex replaces the old contents instead of adding to them.
        ASSERT_EQ(CatalogueRoot.discs.size(), 1u);
        EXPECT_EQ(CatalogueRoot.discs[0].mediaType, Dvd);
        ASSERT_EQ(CatalogueRoot.folders.size(), 1u);
        EXPECT_EQ(CatalogueRoot.folders[0].discs[0].listingFile, "0001.cpf");
        // The catalogue is whole, so the clean-up works as after any good load.
        RemoveOrphanListings();
        EXPECT_TRUE(PosixExists(DataPath("0000.cpf")));
        EXPECT_TRUE(PosixExists(DataPath("0001.cpf")));
        EXPECT_FALSE(PosixExists(DataPath("0002.cpf")));
    }
}

TEST_F(IndexFile, TextsEndAtTheirFirstZeroByte)
{
    // The strings are built with explicit lengths because a zero byte would otherwise cut them
    // short. The stored length still counts the bytes after the zero: the title takes 5 bytes
    // though it reads as "ab", and the fields behind it are found only if all 5 are passed over.
    // The folder name is two Shift-JIS characters of two bytes each plus two zeros, hence 6.
    WriteIndex(Magic + FolderBytes("", {DiscBytes(std::string("ab\0cd", 5), std::string("0002.cpf\0", 9), Mo),
                                         DiscBytes(std::string("\0x", 2), "0003.cpf", 0)},
                                   {FolderBytes(std::string("名前\0\0", 6), {}, {})}));
    WriteFileBytes(DataPath("0002.cpf"), "x");
    WriteFileBytes(DataPath("0003.cpf"), "x");
    ASSERT_EQ(LoadIndex(), 1);
    ASSERT_EQ(CatalogueRoot.discs.size(), 2u);
    EXPECT_EQ(CatalogueRoot.discs[0].title, "ab");
    EXPECT_EQ(CatalogueRoot.discs[0].listingFile, "0002.cpf");
    EXPECT_EQ(CatalogueRoot.discs[0].mediaType, Mo);
    EXPECT_EQ(CatalogueRoot.discs[1].title, "");
    EXPECT_EQ(CatalogueRoot.folders[0].name, "名前");
    RemoveOrphanListings();
    EXPECT_TRUE(PosixExists(DataPath("0002.cpf"))) << "the disc names it, zero byte or not";
    EXPECT_TRUE(PosixExists(DataPath("0003.cpf")));
}

TEST_F(IndexFile, ATextLongerThanAnySaveWritesIsDamage)
{
    // Sparse files: each claimed length passes the check against the data left.
    const std::pair<const char*, std::string> cases[] = {
        {"name of 1 MiB and one byte", Magic + Le32((1 << 20) + 1)},
        {"title of 2 GB", Magic + Le32(0) + Le32(1) + Le32(0x7FFFFFFF)},
        {"listing name of 2 GB", Magic + Le32(0) + Le32(1) + Le32(1) + "t" + Le32(0x7FFFFFFF)},
    };
    for (const auto& [what, head] : cases) {
        SCOPED_TRACE(what);
        ForgetMessages();
        WriteIndex(head);
        // Growing the file to 2^31 + 64 bytes takes hardly any disk space. The title case has 21
        // bytes before the text and claims 2147483647, ending at 2147483668, inside the 2147483712
        // bytes of the file. A check against the remaining data alone would let it through.
        ASSERT_EQ(truncate(IndexPath().c_str(), (1LL << 31) + 64), 0);
        EXPECT_EQ(LoadIndex(), 0);
        EXPECT_EQ(Messages(), KeptAsideWarning());
        RemoveKeptIndex();
    }
    // A name of exactly the bound is still read.
    ForgetMessages();
    // The bound is inclusive: 1048576 bytes load, and the first case above, one byte longer, is
    // damage.
    WriteIndex(Magic + Text(std::string(1 << 20, 'n')) + Le32(0) + Le32(0));
    EXPECT_EQ(LoadIndex(), 1);
    EXPECT_EQ(CatalogueRoot.name.size(), 1u << 20);
    EXPECT_TRUE(Messages().empty());

    // The save never writes what the reader would refuse.
    const std::string saved = Index();
    // Writer and reader must agree on the bound. If a title of 1048577 bytes were saved, the next
    // start would reject the whole index as damaged.
    AppendDisc(CatalogueRoot, Disc(std::string((1 << 20) + 1, 't'), "0000.cpf"));
    EXPECT_EQ(SaveIndex(), 0);
    EXPECT_EQ(Messages(), WriteWarning);
    EXPECT_EQ(Index(), saved);
}

// The reader under a memory limit far below the 2 GB a text claims: it must answer Damaged,
// never abort. The limit is set in a child process, which runs this same test.
TEST_F(IndexFile, AHugeNameLengthUnderAMemoryLimitIsDamageNotAnAbort)
{
    if (ChildRole() == "memory-limit") {
        // SetUp has given the child a scratch folder of its own; this points it back at the
        // parent's, where the prepared index lies.
        snprintf(baseFolder, sizeof baseFolder, "%s", ChildArgument().c_str());
        long pages = 0;
        FILE* statm = fopen("/proc/self/statm", "r");
        // The first number in statm is the size of the whole address space in pages, the same
        // quantity that RLIMIT_AS limits.
        ASSERT_TRUE(statm && fscanf(statm, "%ld", &pages) == 1);
        fclose(statm);
        // What the process holds now (huge under the address sanitizer) and 256 MiB more.
        rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (256u << 20);
        struct rlimit rl = {limit, limit};
        // From here on a buffer of the claimed size, almost 2 GB, cannot be had with 256 MiB to
        // spare, while the small allocations of an ordinary load still succeed.
        ASSERT_EQ(setrlimit(RLIMIT_AS, &rl), 0);
        EXPECT_EQ(LoadIndex(), 0);
        ASSERT_EQ(RecordedMessageTexts().size(), 1u);
        // The first sentence has 12 characters of two bytes each in Shift-JIS, hence 24. The path
        // after it is left out of the comparison.
        EXPECT_EQ(RecordedMessageTexts()[0].substr(0, 24), "ファイルが壊れています。");
        // The child must stop here; going on would make it prepare an index and start a child of
        // its own.
        return;
    }
    // The claimed 2147483632 bytes begin at offset 13 and end before the enlarged file does, so
    // the length again passes a check against the data left.
    WriteIndex(Magic + Le32(0x7FFFFFF0));
    ASSERT_EQ(truncate(IndexPath().c_str(), (1LL << 31) + 64), 0);
    ScratchFolder logs;
    int child = StartChildTest("IndexFile.AHugeNameLengthUnderAMemoryLimitIsDamageNotAnAbort", "memory-limit",
                               scratch.win(), logs.posix("child.log"));
    ASSERT_GT(child, 0);
    // An exit code of 0 means the child's own expectations held and it was not aborted. Its log is
    // printed when that fails.
    EXPECT_EQ(WaitForChild(child), 0) << ReadFileBytes(logs.posix("child.log"));
    // The kept file lies in the parent's folder, which shows that the child worked on the prepared
    // index and not on an empty folder of its own.
    EXPECT_TRUE(PosixExists(DataPath(DamagedIndexPrefix)));
}

TEST_F(IndexFile, EveryTruncationOfAGoodIndexIsDamagedOrEmpty)
{
    const std::string full =
        Magic + FolderBytes("", {DiscBytes("r", "0000.cpf", 1)},
                            {FolderBytes("f", {DiscBytes("a", "0001.cpf", 0)}, {FolderBytes("g", {}, {})}),
                             FolderBytes("h", {}, {})});
    // The full index has 98 bytes, so this tries the lengths 0 to 97 and cuts inside each kind of
    // field at three nesting levels.
    for (size_t k = 0; k < full.size(); k++) {
        SCOPED_TRACE(k);
        ForgetMessages();
        WriteIndex(full.substr(0, k));
        int result = LoadIndex();
        // Up to three bytes after the reserved ones the file holds no record at all.
        bool noRecord = k >= 7 && k <= 12;
        // Below 7 bytes the magic is incomplete. At 13 the root's name length is there, so a
        // record has begun and the missing rest is damage.
        EXPECT_EQ(result, noRecord ? 1 : 0);
        EXPECT_TRUE(CatalogueRoot.discs.empty() && CatalogueRoot.folders.empty());
        RemoveKeptIndex();
    }
    // The loop stops one byte short, so the complete file is loaded here to show that the failures
    // came from the cuts and not from the data.
    WriteIndex(full);
    EXPECT_EQ(LoadIndex(), 1);
    EXPECT_EQ(CatalogueRoot.folders.size(), 2u);
}

TEST_F(IndexFile, ASecondRootRecordAddsToTheFirst)
{
    // The second record follows the first directly. Its name replaces the root's, while its discs
    // and child folders are appended to those already read.
    WriteIndex(Magic + FolderBytes("", {DiscBytes("a", "0000.cpf", 0)}, {}) +
               FolderBytes("x", {DiscBytes("b", "0001.cpf", 0)}, {FolderBytes("f", {}, {})}));
    ASSERT_EQ(LoadIndex(), 1);
    EXPECT_EQ(CatalogueRoot.name, "x");
    ASSERT_EQ(CatalogueRoot.discs.size(), 2u);
    EXPECT_EQ(CatalogueRoot.discs[1].title, "b");
    EXPECT_EQ(CatalogueRoot.folders.size(), 1u);
}

TEST_F(IndexFile, NestingTooDeepIsDamagedNotAStackOverflow)
{
    std::string nested;
    // Each round adds 12 bytes: an empty name, no discs and one child. The innermost record is
    // complete, so the file is well formed and only its depth can be the reason for refusing it.
    for (int i = 0; i < 100000; i++)
        nested += Le32(0) + Le32(0) + Le32(1);
    WriteIndex(Magic + nested + FolderBytes("", {}, {}));
    EXPECT_EQ(LoadIndex(), 0);
    EXPECT_EQ(Messages(), KeptAsideWarning());
}

TEST_F(IndexFile, OrphanListingsAreDeletedAndNamedOnesKeptInAnyCase)
{
    for (const char* name : {"0000.cpf", "0001.cpf", "0002.CPF", "0003.Cpf", "0004.cPf", "notes.txt", "tlg.tmp",
                             "cpf", "0005.cpf.bak"})
        WriteFileBytes(DataPath(name), "x");
    // An earlier run left 0001.cpf behind, read-only as an older merge left its copies; the
    // index names 0000.cpf and, in other cases, 0003 and 0004.
    ASSERT_EQ(chmod(DataPath("0001.cpf").c_str(), 0444), 0);
    // The index spells 0003 and 0004 in another case than the files on disk. A comparison that
    // minds case would take both for orphans and delete listings that are in use.
    WriteIndex(Magic + FolderBytes("", {DiscBytes("a", "0000.cpf", 0)},
                                   {FolderBytes("f", {DiscBytes("b", "0003.CPF", 0), DiscBytes("c", "0004.CpF", 0)}, {})}));
    ASSERT_EQ(LoadIndex(), 1);
    RemoveOrphanListings();
    EXPECT_TRUE(PosixExists(DataPath("0000.cpf")));
    // Being read-only does not save an orphan; the clean-up has to get past that attribute.
    EXPECT_FALSE(PosixExists(DataPath("0001.cpf")));
    EXPECT_FALSE(PosixExists(DataPath("0002.CPF")));
    EXPECT_TRUE(PosixExists(DataPath("0003.Cpf")));
    EXPECT_TRUE(PosixExists(DataPath("0004.cPf")));
    // These stay because the extension must be exactly .cpf: "cpf" has no dot, and "0005.cpf.bak"
    // ends in another extension.
    for (const char* name : {"notes.txt", "tlg.tmp", "cpf", "0005.cpf.bak", "tomelog.bm"})
        EXPECT_TRUE(PosixExists(DataPath(name))) << name;
}

// A listing of the data folder that breaks off may have missed a damaged index kept aside,
// which may name any listing: nothing is deleted then.
TEST_F(IndexFile, ADataFolderListingThatBreaksOffDeletesNoListing)
{
    for (const char* name : {"0000.cpf", "0001.cpf", "0002.cpf", "0003.cpf"})
        WriteFileBytes(DataPath(name), "x");
    WriteIndex(Magic + FolderBytes("", {DiscBytes("a", "0000.cpf", 0)}, {}));
    ASSERT_EQ(LoadIndex(), 1);
    // FindNextFileA answers zero both at the end of a folder and on an error, and just the last
    // error tells them apart. A listing cut short must not pass for a complete one.
    FaultFailCall("FindNextFileA", 3);
    RemoveOrphanListings();
    FaultReset();
    // 0000.cpf is left out because the index names it. These three are unnamed and would go as
    // orphans after a complete listing.
    for (const char* name : {"0001.cpf", "0002.cpf", "0003.cpf"})
        EXPECT_TRUE(PosixExists(DataPath(name))) << name;
}

TEST_F(IndexFile, WithoutARootRecordNoListingIsDeletedAndTheWholeOnesComeBack)
{
    struct Case {
        const char* what;
        bool writeIndex;
        std::string index;
    };
    const Case cases[] = {
        {"no index", false, ""},
        {"magic only", true, "Tomelog"},
        {"magic and reserved bytes", true, Magic},
        {"a cut name length", true, Magic + std::string(2, '\0')},
    };
    // The whole file is 18+6 = 24 bytes. The empty one is a bare header announcing 0 bytes and
    // still counts as whole. The cut one ends after 20 bytes, with 2 of the 6 bytes its header
    // announces.
    const std::string whole = ListingBytes("stream"), empty = ListingBytes(""), cut = ListingBytes("stream").substr(0, 20);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ForgetMessages();
        // Recovering discs saves an index and the later clean-up deletes files, so each case gets
        // a base folder of its own.
        std::string base = "base" + std::to_string(n++);
        MakePosixFolder(scratch.posix(base + "/data"));
        snprintf(baseFolder, sizeof baseFolder, "%s", scratch.win(base).c_str());
        auto file = [&](const std::string& name) { return scratch.posix(base + "/data/" + name); };
        const std::vector<std::pair<std::string, std::string>> files{
            {"0003.cpf", whole}, {"0001.CPF", empty}, {"0002.cpf", "x"}, {"0004.cpf", cut}, {"notes.txt", "n"}};
        for (const auto& [name, bytes] : files)
            WriteFileBytes(file(name), bytes);
        if (c.writeIndex)
            WriteFileBytes(file("tomelog.bm"), c.index);

        ASSERT_EQ(LoadIndex(), 1);
        EXPECT_EQ(indexLoadState, IndexWithoutRoot);
        RemoveOrphanListings();
        // The two files that are not whole stay as well: without a root record nothing is known
        // about which listings are in use.
        for (const auto& [name, bytes] : files)
            EXPECT_EQ(ReadFileBytes(file(name)), bytes) << name;
        EXPECT_EQ(Messages(), std::vector<std::string>{"目録にないディスク 2 件を「復元されたディスク」フォルダに戻しました。"});
        ASSERT_EQ(CatalogueRoot.folders.size(), 1u);
        const CatalogueFolder& recovered = CatalogueRoot.folders[0];
        EXPECT_EQ(recovered.name, "復元されたディスク");
        // Just 0001.CPF and 0003.cpf are whole. They come back in order of name although 0003 was
        // written first, and the file name, in its own case, serves as the title.
        ASSERT_EQ(recovered.discs.size(), 2u);
        EXPECT_EQ(recovered.discs[0].title, "0001.CPF");
        EXPECT_EQ(recovered.discs[0].listingFile, "0001.CPF");
        EXPECT_EQ(recovered.discs[1].listingFile, "0003.cpf");
        EXPECT_EQ(recovered.discs[1].mediaType, CdRom);
        EXPECT_EQ(recovered.discs[1].parent, &recovered);

        // The index was saved: the next start names them, and only then do the listings
        // that were not whole go as orphans.
        ForgetMessages();
        ASSERT_EQ(LoadIndex(), 1);
        EXPECT_EQ(indexLoadState, IndexRootRead);
        ASSERT_EQ(CatalogueRoot.folders.size(), 1u);
        EXPECT_EQ(CatalogueRoot.folders[0].discs.size(), 2u);
        RemoveOrphanListings();
        EXPECT_TRUE(Messages().empty());
        EXPECT_TRUE(PosixExists(file("0001.CPF")) && PosixExists(file("0003.cpf")));
        EXPECT_FALSE(PosixExists(file("0002.cpf")) || PosixExists(file("0004.cpf")));
    }
}

TEST_F(IndexFile, ADamagedIndexIsKeptAsideAndCostsNoListing)
{
    // The cut applies to the root record, not to the leading bytes. Of its 20 bytes 8 are the name
    // length and disc count and 9 the title and listing length, so the data ends after three
    // letters of "0000.cpf".
    const std::string damaged = Magic + FolderBytes("", {DiscBytes("a", "0000.cpf", 0)}, {}).substr(0, 20);
    WriteIndex(damaged);
    WriteFileBytes(DataPath("0000.cpf"), "x");
    WriteFileBytes(DataPath("0001.cpf"), "x");

    EXPECT_EQ(LoadIndex(), 0);
    EXPECT_EQ(Messages(), KeptAsideWarning());
    RemoveOrphanListings();
    EXPECT_TRUE(PosixExists(DataPath("0000.cpf")));
    EXPECT_TRUE(PosixExists(DataPath("0001.cpf")));
    EXPECT_EQ(ReadFileBytes(DataPath(DamagedIndexPrefix)), damaged);

    // The save at close writes the (empty) catalogue without touching the kept file, and
    // later starts still keep every listing while that file is there.
    ASSERT_EQ(SaveIndex(), 1);
    EXPECT_EQ(Index().size(), 21u);
    ASSERT_EQ(LoadIndex(), 1);
    RemoveOrphanListings();
    EXPECT_TRUE(PosixExists(DataPath("0000.cpf")));
    EXPECT_TRUE(PosixExists(DataPath("0001.cpf")));

    // A second damaged index does not replace the first one kept aside.
    WriteIndex("broken");
    EXPECT_EQ(LoadIndex(), 0);
    EXPECT_EQ(ReadFileBytes(DataPath(DamagedIndexPrefix)), damaged);
    // The second file gets the same name with a 2 appended, so both damaged files can still be
    // examined.
    EXPECT_EQ(ReadFileBytes(DataPath(std::string(DamagedIndexPrefix) + "2")), "broken");
}

TEST_F(IndexFile, ADamagedIndexThatCannotBePutAsideIsNeverSavedOver)
{
    WriteIndex("broken");
    WriteFileBytes(DataPath("0000.cpf"), "x");
    // Putting the damaged index aside is a move; when it fails the file stays under its own name
    // and the warning says so.
    FaultFailCall("MoveFileExA");
    EXPECT_EQ(LoadIndex(), 0);
    EXPECT_EQ(Messages(), std::vector<std::string>{std::string("ファイルが壊れています。\r壊れたファイルはそのまま残しました: ") +
                                                   scratch.win("data\\tomelog.bm")});
    RemoveOrphanListings();
    EXPECT_TRUE(PosixExists(DataPath("0000.cpf")));
    ForgetMessages();
    AppendDisc(CatalogueRoot, Disc("new", "0001.cpf"));
    // The damaged file is still in the index's place, so saving would destroy the one copy of it.
    // The new disc stays in memory and the user is told.
    EXPECT_EQ(SaveIndex(), 0);
    EXPECT_EQ(Messages(), WriteWarning);
    EXPECT_EQ(Index(), "broken");
}

TEST_F(IndexFile, AnIndexThatCannotBeOpenedIsNeitherCleanedUpNorReplaced)
{
    const std::string good = Magic + FolderBytes("", {DiscBytes("a", "0000.cpf", 0)}, {});
    WriteIndex(good);
    WriteFileBytes(DataPath("0000.cpf"), "x");
    // Stands for another program holding the index open: the file is there and good, but cannot be
    // read now.
    FaultFailCall("CreateFileA", 1, ERROR_SHARING_VIOLATION);
    EXPECT_EQ(LoadIndex(), 1);  // as if missing: empty, no message
    EXPECT_TRUE(CatalogueRoot.discs.empty());
    EXPECT_TRUE(Messages().empty());
    RemoveOrphanListings();
    EXPECT_TRUE(PosixExists(DataPath("0000.cpf")));
    // The catalogue in memory is empty only because the index could not be read. Saving it would
    // replace a good index with an empty one.
    EXPECT_EQ(SaveIndex(), 0);
    EXPECT_EQ(Messages(), WriteWarning);
    EXPECT_EQ(Index(), good);

}

TEST_F(IndexFile, AFailedSaveKeepsTheGoodIndex)
{
    AppendDisc(CatalogueRoot, Disc("old", "0000.cpf"));
    ASSERT_EQ(SaveIndex(), 1);
    const std::string good = Index();
    // Each of these discs takes 4+32+4+8+2 = 50 bytes, 2500 together, so the limit of 200 bytes
    // below falls well inside the file and the limit of 3 inside the magic.
    for (int i = 0; i < 50; i++)
        AppendDisc(CatalogueRoot, Disc("a longer title for a bigger file", "0001.cpf"));

    struct Fault {
        const char* what;
        void (*arm)();
    };
    // The faults hit the save at successive steps: creating and writing the temporary file,
    // flushing it, and moving it into place. The old index is not touched before that last move,
    // so it survives each of them.
    const Fault faults[] = {
        {"short write of the magic", [] { FaultLimitWrites(3, "tomelog"); }},
        {"short write part-way", [] { FaultLimitWrites(200, "tomelog"); }},
        {"temporary file not created", [] { FaultFailCall("CreateFileA"); }},
        {"not flushed to the disk", [] { FaultFailCall("FlushFileBuffers", 1, ERROR_DISK_FULL); }},
        {"not put in place", [] { FaultFailCall("MoveFileExA"); }},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.what);
        ForgetMessages();
        f.arm();
        EXPECT_EQ(SaveIndex(), 0);
        FaultReset();
        EXPECT_EQ(Messages(), WriteWarning);
        EXPECT_EQ(Index(), good);
        EXPECT_FALSE(PosixExists(DataPath(IndexTempFileName)));
        // A failed save must not alter the catalogue in memory: the first disc and the 50 added
        // ones are still there to be saved later.
        EXPECT_EQ(CatalogueRoot.discs.size(), 51u);
    }
    // An ordinary write failure does not block later saves, unlike an index that could not be read
    // or put aside.
    EXPECT_EQ(SaveIndex(), 1);
    EXPECT_NE(Index(), good);
}

TEST_F(IndexFile, AReadOnlyIndexIsNotReplaced)
{
    ASSERT_EQ(SaveIndex(), 1);
    const std::string good = Index();
    // On a POSIX system a rename can replace a read-only file when its folder is writable, so the
    // file mode alone would not protect the index. The save itself has to respect the attribute.
    chmod(IndexPath().c_str(), 0444);
    AppendDisc(CatalogueRoot, Disc("new", "0000.cpf"));
    EXPECT_EQ(SaveIndex(), 0);
    EXPECT_EQ(Messages(), WriteWarning);
    EXPECT_EQ(Index(), good);
    // The attribute must still be set, so the save may not clear it on the way to failing.
    EXPECT_EQ(GetFileAttributesA(scratch.win("data\\tomelog.bm").c_str()) & FILE_ATTRIBUTE_READONLY,
              FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(PosixExists(DataPath(IndexTempFileName)));
}

TEST_F(IndexFile, AMissingDataFolderIsCreatedOnSave)
{
    std::string other = scratch.win() + "\\elsewhere";
    MakePosixFolder(scratch.posix("elsewhere"));
    snprintf(baseFolder, sizeof baseFolder, "%s", other.c_str());
    // The base folder exists here but has no data folder; the save makes that one level and then
    // writes the 21 bytes of an empty catalogue.
    ASSERT_EQ(SaveIndex(), 1);
    EXPECT_EQ(ReadFileBytes(scratch.posix("elsewhere/data/tomelog.bm")).size(), 21u);

    // A data folder that cannot be made: the message, no file.
    snprintf(baseFolder, sizeof baseFolder, "%s", (scratch.win() + "\\missing\\deeper").c_str());
    // Neither "missing" nor "deeper" exists, so the data folder has no parent to be made in. The
    // save does not build the whole chain; it fails with the usual warning.
    EXPECT_EQ(SaveIndex(), 0);
    EXPECT_EQ(Messages(), WriteWarning);
}

}  // namespace
