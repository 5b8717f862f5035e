// Tests of the catalogue search: the whole report file for a disc, a folder and the whole
// catalogue, the messages, cancels, failed expansions and failed writes.
#include "search/catalogue_search.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/main_window.h"
#include "base/progress.h"
#include "base/settings.h"
#include "browser/catalogue_view.h"
#include "browser/contents_view.h"
#include "catalogue/catalogue.h"
#include "listing/listing_file.h"
#include "listing/work_file.h"
#include "platform/automation.h"
#include "registration/registration.h"
#include "search/listing_readers.h"
#include "search/text_match.h"
#include "tests/search/listing_fixture.h"
#include "tests/support/test_support.h"

namespace {

// The FILETIME of a UTC date and time.
FILETIME FileTimeOf(int year, int month, int day, int hour, int minute)
{
    // Days from 1970-01-01 of a proleptic Gregorian date.
    int y = year - (month <= 2);
    // Integer division truncates toward zero, so a negative year is shifted down by 399 first to
    // land in the right 400-year era. For 2023 the era is 5, leaving 23 as the year within it.
    int era = (y >= 0 ? y : y - 399) / 400;
    int yoe = y - era * 400;
    // The year starts in March, which puts a leap day at its end, and January and February belong
    // to the year before. For April 5 the month index is 1, so (153 + 2) / 5 = 31, and 31 + 5 - 1
    // gives day 35 counted from March 1.
    int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 moves day zero from 0000-03-01 to
    // 1970-01-01. For 2023-04-05 this is 5 * 146097 + 8435 - 719468 = 19452 days.
    int64_t days = static_cast<int64_t>(era) * 146097 + doe - 719468;
    // A FILETIME counts steps of 100 nanoseconds from 1601-01-01, which lies 11644473600 seconds
    // before 1970. The seconds are widened to 64 bits before the multiplication, which would
    // overflow 32 bits.
    uint64_t ticks = (static_cast<uint64_t>(days * 86400 + hour * 3600 + minute * 60) + 11644473600ull) * 10000000ull;
    return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

using search_fixture::Entry;

// The reports are expected to show this as 23/04/05 06:07, the same hour and minute as given here,
// so a time zone offset added on the way would fail the tests.
const FILETIME April2023 = FileTimeOf(2023, 4, 5, 6, 7);
const FILETIME Eve1999 = FileTimeOf(1999, 12, 31, 23, 59);
const FILETIME NoTime = {0, 0};  // a file that could not be opened when its disc was read

// A folder carries neither size nor time. Its report line shows the word フォルダ where a file has its
// date and size.
Entry Folder(const std::string& path)
{
    return {path, true, 0, NoTime};
}

// Entries that give no time get the last minute of 1999, so a date of 99/12/31 23:59 in an
// expected report means the default was used.
Entry File(const std::string& path, uint64_t size, FILETIME written = Eve1999)
{
    return {path, false, size, written};
}

// Writes the listing with the program's own writers, the root's record first as a scan
// makes it, without a time.
void WriteListing(const std::string& name, const std::vector<Entry>& entries)
{
    search_fixture::WriteEntryListing(name, entries);
}

// The id is what workFile.expandedDisc holds after this disc is expanded, so the discs of one
// catalogue need distinct ids. The size totals stay at their defaults.
DiscEntry Disc(const std::string& title, const std::string& listing, ItemId id)
{
    DiscEntry disc;
    disc.title = title;
    disc.listingFile = listing;
    disc.itemId = id;
    return disc;
}

CatalogueFolder NamedFolder(const std::string& name, ItemId id)
{
    CatalogueFolder folder;
    folder.name = name;
    folder.itemId = id;
    return folder;
}

// Returning TRUE for WM_INITDIALOG lets the dialog manager set the initial focus. FALSE for the
// other messages leaves them to its default handling.
INT_PTR CALLBACK OwnerProc(HWND, UINT message, WPARAM, LPARAM)
{
    return message == WM_INITDIALOG;
}

// Follows the heading of a disc whose listing could not be read, in the place where its matches
// and their total would stand.
const char UnreadLine[] = " --- リストファイルを読み取れないため、検索できませんでした。\r\n";
// The start of the box that names the unread discs. Each further title is joined with "\r  ", so
// two discs read "Disc B\r  Disc C" after this text.
const std::string UnreadBox = "次のディスクはリストファイルを読み取れないため、検索できませんでした。\r  ";

// The disc with every size threshold, a folder match and the dates.
const char* const SizesReport =
    "  * フォルダ                  \\DOCS\r\n"
    "  * 23/04/05 06:07      1000B \\DOCS\\readme.txt\r\n"
    "  * 99/12/31 23:59        1KB \\DOCS\\notes.txt\r\n"
    "  * 99/12/31 23:59    1,234KB \\DOCS\\表計算.txt\r\n"
    "  * 99/12/31 23:59   10,000KB \\DOCS\\ten.txt\r\n"
    "  * 99/12/31 23:59       12MB \\IMG\\twelve.txt\r\n"
    "  * 99/12/31 23:59    5,368MB \\IMG\\huge.txt\r\n"
    "  * --/--/-- --:--         0B \\locked.txt\r\n"
    " --- 8 個の該当ファイル有り。\r\n";

// Gives each test a scratch folder, an owner dialog and a small catalogue of four discs, with the
// program's global state reset around it. A test runs Search, then checks the report file, the
// recorded boxes and shell calls, and the globals the search leaves behind. Expected reports
// depend on the exact listings and tree built in SetUp, so a change there changes many of them.
class CatalogueSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Recorded shell calls and boxes add up over searches. A test that searches several times
        // and counts them runs this pair again before each counted search.
        ResetShellAutomation();
        SetShellAutomation(true);
        // The program finds its folders through these globals: listings are read from data below
        // baseFolder, and the report is written into tempFolder.
        std::snprintf(baseFolder, sizeof baseFolder, "%s", scratch.win().c_str());
        MakePosixFolder(scratch.posix("data"));
        MakePosixFolder(scratch.posix("temp"));
        std::snprintf(tempFolder, sizeof tempFolder, "%s", scratch.win("temp").c_str());
        // Without this a disc expanded by an earlier test could still count as held, and as ids
        // repeat between tests, a search could take its records from the work file instead of this
        // test's listing.
        ForgetWorkFile();
        searchInProgress = 0;
        cancelRequested = 0;
        caseSensitiveSearch = 0;
        DetailsShown = 0;
        owner = CreateDialogParamA(nullptr, "MAIN_DLG", nullptr, OwnerProc, 0);
        ASSERT_NE(owner, nullptr);

        // The sizes sit around the points where the form changes: 1000 prints as 1000B but 1001 as
        // 1KB, and 10000000 as 10,000KB but 12345678 as 12MB. Units are powers of 1000 and
        // fractions are cut off, so 5 << 30, which is 5368709120, prints as 5,368MB.
        WriteListing("0000.cpf", {Folder("\\DOCS"), File("\\DOCS\\readme.txt", 1000, April2023),
                                  File("\\DOCS\\notes.txt", 1001), File("\\DOCS\\表計算.txt", 1234567),
                                  File("\\DOCS\\ten.txt", 10000000), File("\\DOCS\\photo.jpg", 2000),
                                  Folder("\\IMG"), File("\\IMG\\twelve.txt", 12345678),
                                  File("\\IMG\\huge.txt", 5ull << 30), File("\\locked.txt", 0, NoTime)});
        // The folder inside the disc has the same name as the catalogue folder that holds the
        // disc. In a report the first stands in the path and the second in the heading.
        WriteListing("0001.cpf", {Folder("\\2023"), File("\\2023\\memo.txt", 10)});
        WriteListing("0002.cpf", {File("\\photo.jpg", 5000)});
        WriteListing("0003.cpf", {File("\\a.txt", 999), File("\\memo.txt", 20)});

        // 全体: 仕事 (Disc A; 2023: Disc B), 空 (Disc C), and Root Disc directly in the root.
        ClearCatalogue();
        // The tree is filled from the leaves up, because push_back stores a copy: a disc added to
        // the local folder after that folder was pushed would not reach the catalogue.
        CatalogueFolder work = NamedFolder("仕事", 100001);
        work.discs.push_back(Disc("Disc A", "0000.cpf", 1));
        CatalogueFolder year = NamedFolder("2023", 100002);
        year.discs.push_back(Disc("Disc B", "0001.cpf", 2));
        work.folders.push_back(year);
        CatalogueFolder empty = NamedFolder("空", 100003);
        empty.discs.push_back(Disc("Disc C", "0002.cpf", 3));
        CatalogueRoot.folders.push_back(work);
        CatalogueRoot.folders.push_back(empty);
        CatalogueRoot.discs.push_back(Disc("Root Disc", "0003.cpf", 4));
        // Comes last, when every folder is at its final place. Parent links made earlier would
        // point at the local folders that were copied.
        RelinkParents(CatalogueRoot, nullptr);
    }
    void TearDown() override
    {
        // Callbacks may capture local variables of the test body by reference, and those are gone
        // by now. They are dropped before anything below handles windows or messages.
        ClearDialogCallbacks();
        // Lifts a fault that is still armed when a failed assertion ended the test early, so it
        // cannot reach the cleanup or the next test.
        FaultReset();
        ClearCatalogue();
        ForgetWorkFile();
        // A search that ended early can leave its progress window open. It is closed while the
        // owner, which CloseProgress takes, still exists.
        if (ProgressWindow)
            CloseProgress(owner);
        DestroyWindow(owner);
        ProcessPendingMessages();
        ResetShellAutomation();
        searchInProgress = 0;
        cancelRequested = 0;
        DetailsShown = 0;
    }

    // These accessors go by position in the tree built in SetUp. The references point into the
    // containers, so adding a folder to the root can invalidate them.
    DiscEntry& DiscA() { return CatalogueRoot.folders[0].discs[0]; }
    DiscEntry& DiscB() { return CatalogueRoot.folders[0].folders[0].discs[0]; }
    CatalogueFolder& Work() { return CatalogueRoot.folders[0]; }

    // A disc searches that disc alone and a folder searches the folder with its children. With
    // both null the whole catalogue is searched.
    void Search(const char* text, DiscEntry* disc, CatalogueFolder* folder)
    {
        SearchCatalogue(owner, text, SearchScope{disc, folder});
    }
    // The report has the same name for every search, so this returns what the latest one wrote and
    // must be read before the next search starts.
    std::string Report() { return ReadFileBytes(scratch.posix("temp/Tomelog000tmp.txt")); }
    // The report was handed to the shell, once, and no box was shown.
    void ExpectReportOpened()
    {
        // The assertion guards the index in the lines below. It ends only this helper, and the
        // calling test goes on after a failure.
        ASSERT_EQ(RecordedShellExecutes().size(), 1u);
        EXPECT_EQ(RecordedShellExecutes()[0].file, std::string(tempFolder) + "\\Tomelog000tmp.txt");
        EXPECT_EQ(RecordedShellExecutes()[0].operation, "");
        EXPECT_TRUE(RecordedMessageBoxes().empty());
    }
    void ExpectNothingOpened() { EXPECT_TRUE(RecordedShellExecutes().empty()); }

    // The test framework builds a new fixture object for each test, so no listing or report
    // carries over through the files. win() and posix() give the same place in the two path forms.
    ScratchFolder scratch;
    HWND owner = nullptr;
};

TEST_F(CatalogueSearch, DiscReportHasTheTitleAndEverySizeForm)
{
    // The pattern docs matches the folder \DOCS in the other case, but not what lies in it:
    // photo.jpg is left out of the report. Patterns are compared with the last part of a path, not
    // with the whole path.
    Search("*.txt;docs", &DiscA(), nullptr);
    EXPECT_EQ(Report(), std::string("Disc A\r\n") + SizesReport);
    ExpectReportOpened();
    EXPECT_EQ(searchInProgress, 0);
    EXPECT_EQ(workFile.expandedDisc, 1);
    // The patterns split from the search text live in a global list, which must be empty again
    // after every search, or they would join those of the next one.
    EXPECT_EQ(searchPatternList.count, 0);
}

TEST_F(CatalogueSearch, FolderReportNamesTheFoldersDownToEachDisc)
{
    bool windowOpened = false;
    std::string caption;
    // Runs when the progress window of a search over several discs opens. The caption is copied
    // here because the window is gone by the time Search returns.
    OnDialogOpen("ABORT2_DLG", [&](HWND dialog) {
        windowOpened = true;
        char text[64] = {};
        GetWindowTextA(dialog, text, sizeof text);
        caption = text;
    });
    Search("*.txt;docs", nullptr, &Work());
    // The heading starts at the folder searched, not at the root: Disc B is reached as 仕事 >> 2023.
    // Each disc has its own total, and Disc B's folder \2023 fits neither pattern.
    EXPECT_EQ(Report(), std::string("仕事 >> Disc A\r\n") + SizesReport +
                            "仕事 >> 2023 >> Disc B\r\n"
                            "  * 99/12/31 23:59        10B \\2023\\memo.txt\r\n"
                            " --- 1 個の該当ファイル有り。\r\n");
    ExpectReportOpened();
    EXPECT_TRUE(windowOpened);
    EXPECT_EQ(caption, "検索中...");
    EXPECT_EQ(ProgressWindow, nullptr);
    EXPECT_EQ(searchInProgress, 0);
    // The owner has to accept input again once the progress window is closed.
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(workFile.expandedDisc, 2);  // the last disc searched stays expanded
}

TEST_F(CatalogueSearch, WholeCatalogueSearchesEachFolderOwnDiscsFirstAndSkipsDiscsWithoutMatch)
{
    Search("memo.*", nullptr, nullptr);
    // The root's own disc comes before the discs of its folders. Disc A has no memo file and gets
    // no heading at all, not one with a total of zero.
    EXPECT_EQ(Report(), "全体 >> Root Disc\r\n"
                        "  * 99/12/31 23:59        20B \\memo.txt\r\n"
                        " --- 1 個の該当ファイル有り。\r\n"
                        "全体 >> 仕事 >> 2023 >> Disc B\r\n"
                        "  * 99/12/31 23:59        10B \\2023\\memo.txt\r\n"
                        " --- 1 個の該当ファイル有り。\r\n");
    ExpectReportOpened();
    // Disc C, searched last, had no match; the work file holds its listing.
    EXPECT_EQ(workFile.expandedDisc, 3);
    // The count includes the root's record at index 0, so the listing's single file is record 1.
    ASSERT_EQ(workFile.recordCount, 2);
    FileRecord* photo = ReadRecord(1);
    ASSERT_NE(photo, nullptr);
    EXPECT_STREQ(photo->path, "\\photo.jpg");
    // ReadRecord hands over a record that the caller has to free.
    FreeRecord(photo);
}

// A star's run ends at any occurrence of what follows it, compared as every other letter is:
// "*E" ends at the last e of readme and twelve, "*s" at the S of DOCS.
TEST_F(CatalogueSearch, StarsFindLaterOccurrencesInEitherCase)
{
    // In readme.txt the first e is followed by adme.txt, which does not fit .TXT. Only a star that
    // goes on to the last e finds the match, and twelve.txt needs the same.
    Search("*E.TXT;*s", nullptr, nullptr);
    EXPECT_EQ(Report(), "全体 >> 仕事 >> Disc A\r\n"
                        "  * フォルダ                  \\DOCS\r\n"
                        "  * 23/04/05 06:07      1000B \\DOCS\\readme.txt\r\n"
                        "  * 99/12/31 23:59       12MB \\IMG\\twelve.txt\r\n"
                        "  * 99/12/31 23:59    5,368MB \\IMG\\huge.txt\r\n"
                        " --- 4 個の該当ファイル有り。\r\n");
    ExpectReportOpened();
}

// A disc read from a real folder lists names CP932 cannot hold in their escaped form; the
// report keeps that form, and the viewer is handed UTF-8 with the real names.
TEST_F(CatalogueSearch, TheViewerReadsTheReportAsUtf8WithTheRealNames)
{
    // The first four names hold characters outside CP932 and the last one does not, so the test
    // covers escaped and plain names together.
    const std::vector<std::string> names = {Utf8(u8"café.txt"), Utf8(u8"中文简体.txt"), Utf8(u8"\U0001F600smile.txt"),
                                            Utf8(u8"한글.txt"), Utf8(u8"報告書_SJIS.txt")};
    MakePosixFolder(scratch.posix("disc"));
    // The same moment as April2023: 19452 days * 86400 + 22020 seconds = 1680674820.
    const timespec written[2] = {{1680674820, 0}, {1680674820, 0}};  // 2023-04-05 06:07 UTC
    for (const std::string& name : names) {
        WriteFileBytes(scratch.posix("disc/" + name), "text");
        ASSERT_EQ(utimensat(AT_FDCWD, scratch.posix("disc/" + name).c_str(), written, 0), 0);
    }
    ASSERT_EQ(ReadDisc(scratch.win("disc").c_str(), "0003.cpf"), 1);  // Root Disc's listing
    // The search has to expand the listing just written, so whatever the work file still holds is
    // dropped.
    ForgetWorkFile();

    // 한 is outside CP932 and is therefore searched in its escaped form, 〓 followed by the four hex
    // digits D55C. The literal is split because a hex escape takes in every hex digit that
    // follows, and \xAC would otherwise swallow the D55C.
    Search("caf*.*;中文*.*;*smile.*;\x81\xAC" "D55C*.txt;報告書*.*", nullptr, nullptr);
    ExpectReportOpened();
    const std::string report = Report();
    EXPECT_NE(report.find("\\caf\x81\xAC" "00E9.txt\r\n"), std::string::npos) << "the report keeps its CP932 bytes";

    // The Root Disc's section, its lines in the order the folder was read.
    const std::string viewer = RecordedShellExecutes()[0].viewerText;
    // Splits the text at each CRLF. Anything after the last one would not become a line.
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = viewer.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(viewer.substr(at, end - at));
    // One line per name plus the heading and the total, seven in all. More would mean that another
    // disc matched too, fewer that a name was lost. The assertion also protects the uses of front,
    // back and the range between them.
    ASSERT_EQ(lines.size(), names.size() + 2);
    EXPECT_EQ(lines.front(), Utf8(u8"全体 >> Root Disc"));
    EXPECT_EQ(lines.back(), Utf8(u8" --- 5 個の該当ファイル有り。"));
    std::vector<std::string> matches(lines.begin() + 1, lines.end() - 1);
    std::vector<std::string> expected;
    for (const std::string& name : names)
        expected.push_back("  * 23/04/05 06:07         4B \\" + name);
    // The order in which a folder is read is not fixed, so both sides are sorted before they are
    // compared.
    std::sort(matches.begin(), matches.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(matches, expected);
}

TEST_F(CatalogueSearch, NoMatchLeavesAnEmptyReportAndSaysSo)
{
    // Passing the root as the folder covers the whole catalogue, as passing null for both does.
    Search("nothing.here", nullptr, &CatalogueRoot);
    EXPECT_EQ(Report(), "");
    ExpectNothingOpened();
    ASSERT_EQ(RecordedMessageBoxes().size(), 1u);
    EXPECT_EQ(RecordedMessageBoxes()[0].caption, "検索");
    EXPECT_EQ(RecordedMessageBoxes()[0].text, "該当ファイルはありません。");
}

TEST_F(CatalogueSearch, ControlCharactersOfNamesAndTitlesKeepEachMatchOnOneLine)
{
    // Each control character becomes 〓 and four hex digits, so \n turns into 〓000A and cannot
    // break the line. 表 ends in CP932 with the byte 0x5C, the code of a backslash, which a scan by
    // single bytes would take for a path separator.
    WriteListing("0004.cpf", {File("\\line\nbreak.txt", 5), File("\\tab\tand\rcr.txt", 6),
                              File("\\表\x1f.txt", 7)});
    CatalogueFolder odd = NamedFolder("a\nfolder", 100004);
    odd.discs.push_back(Disc("two\r\nlines", "0004.cpf", 5));
    CatalogueRoot.folders.push_back(odd);
    // The added folder is a new copy, and growing the container may have moved the others, so all
    // parent links are set again.
    RelinkParents(CatalogueRoot, nullptr);

    Search("*.txt", nullptr, &CatalogueRoot.folders.back());
    EXPECT_EQ(Report(),
              "a〓000Afolder >> two〓000D〓000Alines\r\n"
              "  * 99/12/31 23:59         5B \\line〓000Abreak.txt\r\n"
              "  * 99/12/31 23:59         6B \\tab〓0009and〓000Dcr.txt\r\n"
              "  * 99/12/31 23:59         7B \\表〓001F.txt\r\n"
              " --- 3 個の該当ファイル有り。\r\n");
}

// A listing that cannot be read is marked at its place; every other disc is searched, and one
// box at the end names the discs that could not be read.
TEST_F(CatalogueSearch, AnUnreadableListingIsMarkedAndTheSearchGoesOn)
{
    WriteFileBytes(scratch.posix("data/0001.cpf"), "not a listing");  // Disc B
    std::remove(scratch.posix("data/0002.cpf").c_str());               // Disc C
    // photo.jpg would match on Disc C if its listing could be read. In Disc A it counts toward the
    // eight matches.
    Search("*.txt;photo.jpg", nullptr, nullptr);
    EXPECT_EQ(Report(), "全体 >> Root Disc\r\n"
                        "  * 99/12/31 23:59       999B \\a.txt\r\n"
                        "  * 99/12/31 23:59        20B \\memo.txt\r\n"
                        " --- 2 個の該当ファイル有り。\r\n"
                        "全体 >> 仕事 >> Disc A\r\n"
                        "  * 23/04/05 06:07      1000B \\DOCS\\readme.txt\r\n"
                        "  * 99/12/31 23:59        1KB \\DOCS\\notes.txt\r\n"
                        "  * 99/12/31 23:59    1,234KB \\DOCS\\表計算.txt\r\n"
                        "  * 99/12/31 23:59   10,000KB \\DOCS\\ten.txt\r\n"
                        "  * 99/12/31 23:59        2KB \\DOCS\\photo.jpg\r\n"
                        "  * 99/12/31 23:59       12MB \\IMG\\twelve.txt\r\n"
                        "  * 99/12/31 23:59    5,368MB \\IMG\\huge.txt\r\n"
                        "  * --/--/-- --:--         0B \\locked.txt\r\n"
                        " --- 8 個の該当ファイル有り。\r\n"
                        "全体 >> 仕事 >> 2023 >> Disc B\r\n" +
                            std::string(UnreadLine) + "全体 >> 空 >> Disc C\r\n" + UnreadLine);
    EXPECT_EQ(RecordedMessageTexts(), std::vector<std::string>{UnreadBox + "Disc B\r  Disc C"});
    // The report is opened although a box was shown, so ExpectReportOpened, which demands that
    // there was none, does not fit here.
    ASSERT_EQ(RecordedShellExecutes().size(), 1u);
    EXPECT_EQ(searchInProgress, 0);
    EXPECT_EQ(ProgressWindow, nullptr);
}

TEST_F(CatalogueSearch, AListingDamagedAfterItsMatchesAddsNoneOfThem)
{
    // Disc B's records, and its match, are met before the damage shows: at the CRC after the
    // whole stream, or where the stream breaks off. None of it may reach the report.
    std::vector<Entry> entries = {Folder("\\2023"), File("\\2023\\memo.txt", 10)};
    // The extra records put distance between the match near the start and the damage at the end of
    // the stream.
    for (int i = 0; i < 200; ++i)
        entries.push_back(File("\\2023\\other" + std::to_string(i) + ".dat", static_cast<uint64_t>(i)));
    WriteListing("0001.cpf", entries);
    const std::string good = ReadFileBytes(scratch.posix("data/0001.cpf"));
    std::string badCrc = good;
    // The header keeps the CRC in bytes 6 to 9 and the length in bytes 10 to 13, and the stream
    // starts at byte 18. One flipped bit in the CRC leaves the stream whole, so the mismatch shows
    // only after every record was read.
    badCrc[6] = static_cast<char>(badCrc[6] ^ 0x01);
    std::string cutStream = good.substr(0, good.size() - 4);
    const std::string stream = cutStream.substr(18);
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(stream.data()), static_cast<uInt>(stream.size())));
    // CRC and length are computed again for the shortened stream, so the header agrees with the
    // file and the damage shows only where the compressed data ends too early.
    cutStream.replace(6, 8, Le32(crc) + Le32(static_cast<uint32_t>(stream.size())));
    const std::pair<const char*, std::string> cases[] = {{"CRC changed", badCrc}, {"stream cut short", cutStream}};
    for (const auto& [what, listing] : cases) {
        SCOPED_TRACE(what);
        ResetShellAutomation();
        SetShellAutomation(true);
        ForgetWorkFile();
        WriteFileBytes(scratch.posix("data/0001.cpf"), listing);
        Search("memo.txt", nullptr, nullptr);
        EXPECT_EQ(Report(), "全体 >> Root Disc\r\n"
                            "  * 99/12/31 23:59        20B \\memo.txt\r\n"
                            " --- 1 個の該当ファイル有り。\r\n"
                            "全体 >> 仕事 >> 2023 >> Disc B\r\n" +
                                std::string(UnreadLine));
        EXPECT_EQ(RecordedMessageTexts(), std::vector<std::string>{UnreadBox + "Disc B"});
        EXPECT_EQ(RecordedShellExecutes().size(), 1u);
        EXPECT_EQ(workFile.expandedDisc, 3);  // Disc C, searched last
    }

    // Alone among the discs with matches, it leaves nothing to open.
    ResetShellAutomation();
    SetShellAutomation(true);
    // Disc A has no memo.txt, which leaves Disc B as the only possible match. The unread line
    // alone makes the report non-empty but does not count as a match, so the box for no match
    // comes first and the one naming the disc second.
    Search("memo.txt", nullptr, &Work());
    EXPECT_EQ(Report(), "仕事 >> 2023 >> Disc B\r\n" + std::string(UnreadLine));
    EXPECT_EQ(RecordedMessageTexts(), (std::vector<std::string>{"該当ファイルはありません。", UnreadBox + "Disc B"}));
    ExpectNothingOpened();
}

TEST_F(CatalogueSearch, TheDiscTheWorkFileHoldsIsSearchedFromIt)
{
    // The first disc of the search is expanded already: its records are read from the work
    // file, the others matched as they are expanded; the report is the same either way.
    Search("*.txt", nullptr, nullptr);
    const std::string fresh = Report();
    // Two empty reports would be equal as well, so the comparison below needs a first report with
    // content.
    ASSERT_NE(fresh, "");
    searchInProgress = 1;
    // The first search left Disc C in the work file. Root Disc is the first one a whole search
    // meets, so expanding it here makes the second search start from the work file.
    ASSERT_EQ(ExpandListing(owner, CatalogueRoot.discs[0]), 1);
    searchInProgress = 0;
    ResetShellAutomation();
    SetShellAutomation(true);
    Search("*.txt", nullptr, nullptr);
    EXPECT_EQ(Report(), fresh);
    ExpectReportOpened();
}

TEST_F(CatalogueSearch, SingleDiscWhoseExpansionFailsWarnsAndOpensNothing)
{
    // With the details shown, a disc whose expansion failed at its selection is not in the
    // work file: the search expands it itself rather than report no match unsearched.
    for (bool damaged : {true, false}) {
        SCOPED_TRACE(damaged ? "damaged listing" : "listing not yet expanded");
        ResetShellAutomation();
        SetShellAutomation(true);
        ForgetWorkFile();
        DetailsShown = 1;
        DiscEntry& disc = CatalogueRoot.discs[0];
        if (damaged)
            WriteFileBytes(scratch.posix("data/0003.cpf"), "cpfZ damaged");
        else
            WriteListing("0003.cpf", {File("\\a.txt", 999)});
        Search("a.txt", &disc, nullptr);
        // For a single disc the failure is told at once with a box of its own. The unread line in
        // the report and the list of titles belong to searches over several discs.
        if (damaged) {
            ExpectNothingOpened();
            EXPECT_EQ(RecordedMessageTexts(), std::vector<std::string>{"展開失敗!"});
        } else {
            EXPECT_EQ(Report(), "Root Disc\r\n"
                                "  * 99/12/31 23:59       999B \\a.txt\r\n"
                                " --- 1 個の該当ファイル有り。\r\n");
            ExpectReportOpened();
        }
        // Holds after the failed expansion as well as after the search that succeeded.
        EXPECT_EQ(searchPatternList.count, 0);
    }
}

TEST_F(CatalogueSearch, CancelOpensNothingAndTheNextSearchUsesOnlyItsOwnText)
{
    // Presses the cancel button as soon as the progress window opens, so the cancel comes at the
    // same point in every run.
    OnDialogOpen("ABORT2_DLG", [](HWND dialog) { ClickControl(dialog, IDCANCEL); });
    Search("*.txt", nullptr, nullptr);
    ExpectNothingOpened();
    EXPECT_TRUE(RecordedMessageBoxes().empty());
    EXPECT_EQ(ProgressWindow, nullptr);
    EXPECT_EQ(searchInProgress, 0);
    // The flag stays set after a cancelled search, which makes it a leftover that the next search
    // has to cope with.
    EXPECT_EQ(cancelRequested, 1);
    EXPECT_EQ(searchPatternList.count, 0);

    // A single-disc search opens no progress window: the earlier cancel must not end it.
    Search("memo.txt", &CatalogueRoot.discs[0], nullptr);
    // a.txt is on this disc too and would be listed if *.txt from the cancelled search were still
    // in the pattern list.
    EXPECT_EQ(Report(), "Root Disc\r\n"
                        "  * 99/12/31 23:59        20B \\memo.txt\r\n"
                        " --- 1 個の該当ファイル有り。\r\n");
    ExpectReportOpened();
}

TEST_F(CatalogueSearch, CancelWhileALargeListingIsExpandedShowsNothing)
{
    // A single disc's large listing is expanded with a progress window of its own; a cancel
    // there ends the search without "展開失敗!".
    std::vector<Entry> many;
    // 4000 records make the listing large enough for the expansion to open ABORT_DLG, a different
    // window from the ABORT2_DLG of a search over several discs.
    for (int i = 0; i < 4000; ++i)
        many.push_back(File("\\many\\file" + std::to_string(i) + ".dat", 1));
    WriteListing("0003.cpf", many);
    OnDialogOpen("ABORT_DLG", [](HWND dialog) { ClickControl(dialog, IDCANCEL); });
    Search("*.dat", &CatalogueRoot.discs[0], nullptr);
    ExpectNothingOpened();
    EXPECT_TRUE(RecordedMessageBoxes().empty());
    // A half expanded listing must not count as held, or the next search would read incomplete
    // records from the work file.
    EXPECT_EQ(workFile.expandedDisc, -1);
}

TEST_F(CatalogueSearch, ReportFailuresAreToldAndNothingIsOpened)
{
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*arm)();
        const char* warning;
    };
    const Case cases[] = {
        {"report cannot be created",
         [] { FaultFailCallForPath("CreateFileA", "Tomelog000tmp.txt"); },
         "検索用テンポラリファイルの作成に失敗しました。"},
        {"disk full while writing", [] { FaultLimitWrites(60, "Tomelog000tmp.txt"); },
         "検索結果の書き込みに失敗しました。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetShellAutomation();
        SetShellAutomation(true);
        // Clears the fault of the case before, so that only the one armed next is active.
        FaultReset();
        c.arm();
        Search("*.txt", nullptr, nullptr);
        // The fault is lifted right after the search, before the checks use the program again.
        FaultReset();
        ExpectNothingOpened();
        // Exactly one box: a failed report is not also told as a search without matches.
        EXPECT_EQ(RecordedMessageTexts(), std::vector<std::string>{c.warning});
        EXPECT_EQ(ProgressWindow, nullptr);
        EXPECT_EQ(searchInProgress, 0);
        EXPECT_EQ(searchPatternList.count, 0);
    }
}

TEST_F(CatalogueSearch, ButtonSearchTakesItsScopeFromTheTreeSelection)
{
    struct Case {
        const char* name;
        DiscEntry* disc;
        CatalogueFolder* folder;
        // Only the start of the report is compared, as the first heading already shows which scope
        // was taken.
        std::string firstHeader;
    };
    const Case cases[] = {
        {"a disc", &DiscB(), nullptr, "Disc B\r\n"},
        {"a folder", nullptr, &Work(), "仕事 >> 2023 >> Disc B\r\n"},
        {"the root item", nullptr, nullptr, "全体 >> Root Disc\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // RunCatalogueSearch gets no scope as an argument. It takes it from these two globals, and
        // null in both stands for the root item.
        SelectedDisc = c.disc;
        SelectedFolder = c.folder;
        RunCatalogueSearch(owner, "memo.txt");
        EXPECT_EQ(Report().substr(0, c.firstHeader.size()), c.firstHeader);
    }
    // Both may point into the catalogue that TearDown clears, and TearDown does not reset them
    // itself.
    SelectedDisc = nullptr;
    SelectedFolder = nullptr;
}

// What a search left behind: the report, the boxes, what was opened, the disc the work file
// holds, and every disc's size totals.
struct SearchOutcome {
    std::string report;
    std::vector<std::string> boxes;
    size_t opened;
    int32_t expandedDisc;
    std::vector<std::pair<uint32_t, uint64_t>> totals;
    // Compares every member, so a field added later takes part in the comparison without further
    // code.
    bool operator==(const SearchOutcome&) const = default;
};

// Walks a folder's own discs before its child folders. The order depends only on the tree, so the
// same position means the same disc in two outcomes.
void CollectTotals(const CatalogueFolder& folder, std::vector<std::pair<uint32_t, uint64_t>>& totals)
{
    for (const DiscEntry& disc : folder.discs)
        totals.emplace_back(disc.lowSizeSum, disc.totalSize);
    for (const CatalogueFolder& child : folder.folders)
        CollectTotals(child, totals);
}

// A catalogue larger than the workers' window: 30 discs in three folders, with matches or
// none, large listings, and listings damaged in each way a reader can meet.
class ParallelSearch : public CatalogueSearch {
protected:
    void SetUp() override
    {
        // The base creates the folders, the owner and the global state. Its small tree is then
        // dropped, and its four listings are overwritten by those of discs 0 to 3.
        CatalogueSearch::SetUp();
        ClearCatalogue();
        std::vector<Entry> large;
        for (int i = 0; i < 4000; ++i)  // above the size a listing is expanded in memory
            large.push_back(File("\\big\\photo" + std::to_string(i) + ".jpg", static_cast<uint64_t>(i) * 7777));
        CatalogueFolder folders[3] = {NamedFolder("写真", 100001), NamedFolder("表計算", 100002),
                                      NamedFolder("空", 100003)};
        for (int d = 0; d < 30; ++d) {
            char name[16];
            std::snprintf(name, sizeof name, "%04d.cpf", d);
            // Discs 3, 10, 17 and 24 get the large listing. The last three are damaged below, so
            // disc 3 is the only large one that can be read, while disc 4 is a damaged small one.
            if (d % 7 == 3) {
                WriteListing(name, large);
            } else {
                std::vector<Entry> entries = {Folder("\\d" + std::to_string(d))};
                // Disc d holds d + 1 files, so the work per disc is uneven and workers can finish
                // in another order than the catalogue's. Where d % 5 is 1 the files end in .dat,
                // which gives discs without a match for *.txt.
                for (int i = 0; i <= d; ++i)
                    entries.push_back(File("\\d" + std::to_string(d) + "\\memo" + std::to_string(i) +
                                               (d % 5 == 1 ? ".dat" : ".txt"),
                                           static_cast<uint64_t>(d) * 1000 + static_cast<uint64_t>(i)));
                WriteListing(name, entries);
            }
            std::string bytes = ReadFileBytes(scratch.posix(std::string("data/") + name));
            if (d == 4)
                bytes[bytes.size() - 3] = static_cast<char>(bytes[bytes.size() - 3] ^ 0x40);  // CRC fails
            if (d == 10)
                bytes.resize(bytes.size() - 10);  // shorter than its N
            if (d == 17)
                bytes = "not a listing";
            if (d == 24)
                std::remove(scratch.posix(std::string("data/") + name).c_str());
            else
                WriteFileBytes(scratch.posix(std::string("data/") + name), bytes);
            DiscEntry disc = Disc("Disc " + std::to_string(d), name, d + 1);
            // Every fourth disc goes into the root and the others by remainder into the three
            // folders. So CatalogueRoot.discs[1] is the damaged Disc 4, and folders[0].discs[1] is
            // the intact Disc 5.
            if (d % 4 == 0)
                CatalogueRoot.discs.push_back(disc);
            else
                folders[d % 4 - 1].discs.push_back(disc);
        }
        // The second folder becomes a child of the first, and this has to happen before the first
        // is copied into the root.
        folders[0].folders.push_back(folders[1]);
        CatalogueRoot.folders.push_back(folders[0]);
        CatalogueRoot.folders.push_back(folders[2]);
        RelinkParents(CatalogueRoot, nullptr);
    }
    void TearDown() override
    {
        // Zero means that no count is set, so later tests get the count from the environment or
        // the machine again.
        searchThreadCount = 0;
        CatalogueSearch::TearDown();
    }

    // Runs one search with the given number of threads and gathers everything it left behind. The
    // records are reset first, so boxes and openings belong to this run alone.
    SearchOutcome SearchOn(int threads, const char* text, DiscEntry* disc, CatalogueFolder* folder)
    {
        searchThreadCount = threads;
        ResetShellAutomation();
        SetShellAutomation(true);
        Search(text, disc, folder);
        SearchOutcome outcome = {Report(), RecordedMessageTexts(), RecordedShellExecutes().size(),
                                 workFile.expandedDisc, {}};
        CollectTotals(CatalogueRoot, outcome.totals);
        return outcome;
    }
};

TEST_F(ParallelSearch, WorkersWriteTheOneThreadReportByteForByte)
{
    struct Case {
        const char* name;
        const char* text;
        DiscEntry* disc;
        CatalogueFolder* folder;
        bool firstInWorkFile;  // the first disc of the search is expanded before it starts
    };
    const Case cases[] = {
        {"whole catalogue", "*.txt;photo1??.jpg", nullptr, nullptr, false},
        {"whole catalogue, first disc in the work file", "memo1*.*", nullptr, nullptr, true},
        {"folder with a child folder", "*.txt;*.jpg", nullptr, &CatalogueRoot.folders[0], false},
        {"nothing matches", "nowhere.*", nullptr, nullptr, false},
        {"a disc", "*.*", &CatalogueRoot.folders[0].discs[1], nullptr, false},
        {"a damaged disc", "*.*", &CatalogueRoot.discs[1], nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SearchOutcome> outcomes;
        // The run with one thread comes first and is the reference for the others.
        for (int threads : {1, 2, 3, 8}) {
            // Each run starts from the same work file, empty or holding the first disc. Otherwise
            // a run would begin with what the one before left expanded.
            ForgetWorkFile();
            if (c.firstInWorkFile) {
                searchInProgress = 1;
                ASSERT_EQ(ExpandListing(owner, CatalogueRoot.discs[0]), 1);
                searchInProgress = 0;
            }
            // The totals of the root's discs get a wrong value before every run. A run that failed
            // to store them would otherwise pass with the right ones left by the run before.
            for (DiscEntry& disc : CatalogueRoot.discs)
                disc.lowSizeSum = 1, disc.totalSize = 1;
            outcomes.push_back(SearchOn(threads, c.text, c.disc, c.folder));
        }
        // The setting of the last run is still in force, and it holds even on a machine with fewer
        // than eight cores.
        ASSERT_EQ(SearchWorkerCount(), 8);
        if (!c.disc) {
            EXPECT_NE(outcomes[0].report.find(UnreadLine), std::string::npos) << "damaged discs are marked";
            // The search for nowhere.* still writes the unread lines into its report, yet opens
            // nothing because no file matched.
            EXPECT_EQ(outcomes[0].opened, std::string(c.text) == "nowhere.*" ? 0u : 1u);
        }
        for (size_t i = 1; i < outcomes.size(); ++i) {
            // The text is compared on its own first, since a failure then prints both reports. The
            // comparison below covers the boxes, the openings, the expanded disc and the totals.
            EXPECT_EQ(outcomes[i].report, outcomes[0].report) << "run " << i;
            EXPECT_TRUE(outcomes[i] == outcomes[0]) << "run " << i;
        }
    }
}

TEST_F(ParallelSearch, CancelShowsNothingAndLeavesTheReportAsOneThreadDoes)
{
    std::vector<SearchOutcome> outcomes;
    for (int threads : {1, 4}) {
        OnDialogOpen("ABORT2_DLG", [](HWND dialog) { ClickControl(dialog, IDCANCEL); });
        outcomes.push_back(SearchOn(threads, "*.*", nullptr, nullptr));
        EXPECT_EQ(outcomes.back().opened, 0u);
        EXPECT_TRUE(outcomes.back().boxes.empty());
        EXPECT_EQ(ProgressWindow, nullptr);
        EXPECT_EQ(searchInProgress, 0);
    }
    // Covers the report file too: what a cancelled search leaves in it must not depend on the
    // number of threads.
    EXPECT_TRUE(outcomes[1] == outcomes[0]);

    // After the cancel the workers are gone, and the next search finds everything again.
    EXPECT_TRUE(SearchOn(4, "*.*", nullptr, nullptr) == SearchOn(1, "*.*", nullptr, nullptr));
}

TEST(SearchWorkers, TheCountComesFromTheSettingThenTheEnvironmentThenTheMachine)
{
    // The setting wins over the environment, which asks for one thread here.
    searchThreadCount = 3;
    setenv("TOMELOG_SEARCH_THREADS", "1", 1);
    EXPECT_EQ(SearchWorkerCount(), 3);
    searchThreadCount = 0;
    EXPECT_EQ(SearchWorkerCount(), 1);
    // A value above the limit is cut to 8, not ignored.
    setenv("TOMELOG_SEARCH_THREADS", "64", 1);
    EXPECT_EQ(SearchWorkerCount(), 8);
    unsetenv("TOMELOG_SEARCH_THREADS");

    // The cores the program may run on, not those of the machine: one core, one thread.
    cpu_set_t allowed;
    // The pid 0 stands for the calling thread. The mask is kept to be restored below.
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(SearchWorkerCount(), std::clamp(CPU_COUNT(&allowed), 1, 8));
    cpu_set_t one;
    CPU_ZERO(&one);
    // Takes the first core that is allowed. Core 0 may be outside the mask, and asking for it
    // would then fail.
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &one);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    // The count is taken while the mask is narrowed but checked only after it is restored. Threads
    // started later inherit the mask, so a narrowed one would affect the tests that follow.
    const int onOneCore = SearchWorkerCount();
    ASSERT_EQ(sched_setaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(onOneCore, 1);
}

TEST(SearchReport, FolderContainsDiscComparesTheAncestorsBelowTheRoot)
{
    CatalogueFolder root;
    CatalogueFolder outer = NamedFolder("outer", 100001);
    CatalogueFolder inner = NamedFolder("inner", 100002);
    inner.discs.push_back(Disc("deep", "0000.cpf", 1));
    outer.folders.push_back(inner);
    root.folders.push_back(outer);
    root.discs.push_back(Disc("top", "0001.cpf", 2));
    RelinkParents(root, nullptr);
    // Taken from the finished tree. The local folders inner and outer are only the sources of the
    // copies and have no part in its parent links.
    const DiscEntry& deep = root.folders[0].folders[0].discs[0];
    const DiscEntry& top = root.discs[0];
    // The disc lies two levels down, so the comparison has to climb past its direct parent.
    EXPECT_TRUE(FolderContainsDisc(root.folders[0], deep));
    EXPECT_TRUE(FolderContainsDisc(root.folders[0].folders[0], deep));
    EXPECT_FALSE(FolderContainsDisc(root, deep));  // the root does not count
    // The only ancestor of this disc is the root, which leaves nothing to compare.
    EXPECT_FALSE(FolderContainsDisc(root.folders[0], top));
}

} // namespace
