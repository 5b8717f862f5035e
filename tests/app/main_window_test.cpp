// Tests of the main window: how it opens, the details toggle, the enabling of its buttons,
// help, and the ways it closes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "base/progress.h"
#include "base/settings.h"
#include "catalogue/catalogue.h"
#include "catalogue/index_file.h"
#include "platform/automation.h"
#include "search/text_match.h"
#include "tests/support/test_support.h"

namespace {

// Texts of 512 bytes or more come back cut to 511, since GetWindowTextA keeps room for the
// terminator.
std::string TextOf(HWND window)
{
    char buffer[512];
    GetWindowTextA(window, buffer, sizeof buffer);
    return buffer;
}

// Screen coordinates of the outer frame, so rectangles taken before and after an action compare
// edge by edge.
RECT WindowRect(HWND window)
{
    RECT r;
    GetWindowRect(window, &r);
    return r;
}

// The designed outer size of MAIN_DLG (423 x 295 dialog units) in pixels.
POINT FullSize(HWND dialog)
{
    // With left and top at 0, the mapped right and bottom are the width and height themselves. The
    // mapping depends on the dialog's font, so this needs the open dialog and not just its
    // template.
    RECT r{0, 0, 423, 295};
    MapDialogRect(dialog, &r);
    return POINT{r.right, r.bottom};
}

// The window works on process-wide state (folders, catalogue, case flag), so every test starts
// from a new scratch folder and an empty catalogue. Checks on the open window go into the actions
// given to Run, and those actions must also close it: the modal call returns only then.
class MainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartRecordedAutomation();
        caseSensitiveSearch = 0;
        WriteFileBytes(scratch.posix("Tomelog.hlp"), "help");
        std::snprintf(helpPath, MAX_PATH, "%s", scratch.win("Tomelog.hlp").c_str());
        // The window's data folder is "data" below baseFolder, so the files a test puts in
        // scratch's data folder are the ones it loads and cleans up.
        std::snprintf(baseFolder, MAX_PATH, "%s", scratch.win().c_str());
        std::snprintf(tempFolder, MAX_PATH, "%s", scratch.win().c_str());
        MakePosixFolder(scratch.posix("data"));
        ClearCatalogue();
    }
    void TearDown() override
    {
        ResetShellAutomation();
        caseSensitiveSearch = 0;
        ClearCatalogue();
    }
    // Runs the main window with `actions` inside its loop; returns the dialog's result.
    INT_PTR Run(std::function<void(HWND)> actions)
    {
        // Registered first, because DialogBoxParamA does not return until the dialog has closed.
        OnDialogOpen("MAIN_DLG", std::move(actions));
        return DialogBoxParamA(nullptr, "MAIN_DLG", nullptr, MainDialogProc, 0);
    }
    bool HelpQuitRecorded()
    {
        // Searches all records, as a test may have opened help before the close. The file must
        // match as well as the command.
        for (const WinHelpRecord& r : RecordedWinHelps())
            if (r.command == HELP_QUIT && r.helpFile == helpPath)
                return true;
        return false;
    }
    ScratchFolder scratch;
};

TEST_F(MainWindow, OpensNarrowAndCentredWithItsCaptionIconAndFocus)
{
    // Shows that the actions ran; if the dialog never opened, the expectations inside them would
    // be skipped without a failure.
    bool checked = false;
    INT_PTR result = Run([&](HWND dialog) {
        checked = true;
        EXPECT_EQ(mainWindow, dialog);
        EXPECT_EQ(TextOf(dialog), "Tomelog ver.1.03");
        EXPECT_EQ(SendMessageA(dialog, WM_GETICON, ICON_BIG, 0),
                  reinterpret_cast<LRESULT>(LoadIconA(nullptr, MAKEINTRESOURCEA(101))));
        POINT full = FullSize(dialog);
        RECT r = WindowRect(dialog);
        // Integer arithmetic: a full width of 640 gives 24320 / 100 = 243, the fraction dropped.
        // The height stays whole.
        EXPECT_EQ(r.right - r.left, full.x * 38 / 100);
        EXPECT_EQ(r.bottom - r.top, full.y);
        // Centred at its full size, then narrowed keeping its top-left corner; on a screen
        // narrower than the window (at a scale of 2) that corner stays on the screen.
        EXPECT_NEAR(r.left, std::max(0, (GetSystemMetrics(SM_CXSCREEN) - full.x) / 2), 1);
        EXPECT_GE(r.top, 0);
        EXPECT_TRUE(IsWindowVisible(dialog));
        EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 1012));
        // 1005 starts the search and stays disabled while the name box 1002 is empty.
        for (int id : {1025, 1026, 1005})
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, id))) << id;
        for (int id : {1013, 1003, 1047, 1043, 1007, IDCANCEL, 1041, 1002, 1032})
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, id))) << id;
        EXPECT_EQ(IsDlgButtonChecked(dialog, 1032), static_cast<UINT>(BST_UNCHECKED));
        PressKey(dialog, VK_ESCAPE);
    });
    EXPECT_TRUE(checked);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(mainWindow, nullptr);
    EXPECT_TRUE(HelpQuitRecorded());
}

TEST_F(MainWindow, DetailsToggleChangesOnlyTheWidth)
{
    Run([](HWND dialog) {
        POINT full = FullSize(dialog);
        RECT narrow = WindowRect(dialog);
        HWND toggle = GetDlgItem(dialog, 1007);
        EXPECT_EQ(TextOf(toggle), "詳細表示 >>");

        ClickControl(dialog, 1007);
        // Lets queued messages run before the new size is read.
        ProcessPendingMessages();
        RECT wide = WindowRect(dialog);
        EXPECT_EQ(wide.right - wide.left, full.x);
        // Only the right edge may move when the window widens; the other three must equal those of
        // the narrow window.
        EXPECT_EQ(wide.left, narrow.left);
        EXPECT_EQ(wide.top, narrow.top);
        EXPECT_EQ(wide.bottom, narrow.bottom);
        EXPECT_EQ(TextOf(toggle), "<< 詳細非表示");

        ClickControl(dialog, 1007);
        ProcessPendingMessages();
        // The second click must restore the exact starting rectangle, so repeated toggling cannot
        // make the window drift or grow.
        RECT again = WindowRect(dialog);
        EXPECT_EQ(again.left, narrow.left);
        EXPECT_EQ(again.top, narrow.top);
        EXPECT_EQ(again.right, narrow.right);
        EXPECT_EQ(again.bottom, narrow.bottom);
        EXPECT_EQ(TextOf(toggle), "詳細表示 >>");
        ClickControl(dialog, IDCANCEL);
    });
}

TEST_F(MainWindow, SearchNameAndCaseBoxDriveTheSearchControls)
{
    Run([](HWND dialog) {
        HWND start = GetDlgItem(dialog, 1005);
        TypeText(GetDlgItem(dialog, 1002), "*.jpg");
        ProcessPendingMessages();
        EXPECT_TRUE(IsWindowEnabled(start));
        // Clears the box without keystrokes; the button must follow the text however it changes.
        SetDlgItemTextA(dialog, 1002, "");
        ProcessPendingMessages();
        EXPECT_FALSE(IsWindowEnabled(start));

        // SetUp left the flag at 0, so the first click must give 1 and the second 0 again.
        ClickControl(dialog, 1032);
        ProcessPendingMessages();
        EXPECT_EQ(caseSensitiveSearch, 1);
        ClickControl(dialog, 1032);
        ProcessPendingMessages();
        EXPECT_EQ(caseSensitiveSearch, 0);
        ClickControl(dialog, IDCANCEL);
    });
}

TEST_F(MainWindow, HelpOpensTheContents)
{
    Run([](HWND dialog) {
        ClickControl(dialog, 1041);
        ProcessPendingMessages();
        ClickControl(dialog, IDCANCEL);
    });
    // Guards the index below, and makes sure the first and last records are two different calls:
    // the contents from the button, then the quit from the close.
    ASSERT_GE(RecordedWinHelps().size(), 2u);
    EXPECT_EQ(RecordedWinHelps()[0].command, static_cast<unsigned>(HELP_CONTENTS));
    EXPECT_EQ(RecordedWinHelps()[0].helpFile, helpPath);
    EXPECT_EQ(RecordedWinHelps().back().command, static_cast<unsigned>(HELP_QUIT));
}

TEST_F(MainWindow, ClosesByEscCloseBoxCloseButtonAndEnter)
{
    struct Case {
        const char* name;
        std::function<void(HWND)> close;
        INT_PTR result;
    };
    const Case cases[] = {
        {"Esc", [](HWND d) { PressKey(d, VK_ESCAPE); }, IDCANCEL},
        {"close box", [](HWND d) { PressCloseBox(d); }, IDCANCEL},
        {"閉じる", [](HWND d) { ClickControl(d, IDCANCEL); }, IDCANCEL},
        // Enter in the search box: no default push button, so IDOK, which closes too.
        {"Enter", [](HWND d) { SetFocus(GetDlgItem(d, 1002)); PressKey(d, VK_RETURN); }, IDOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case afresh, so that a HELP_QUIT recorded for the previous close cannot pass
        // for this one's. Automation is then switched on again for the next run.
        ResetShellAutomation();
        SetShellAutomation(true);
        EXPECT_EQ(Run(c.close), c.result);
        EXPECT_TRUE(HelpQuitRecorded());
        EXPECT_EQ(mainWindow, nullptr);
    }
}

TEST_F(MainWindow, LoadsTheIndexRemovesOrphansAndSavesAtClose)
{
    WriteFileBytes(scratch.posix("data/0000.cpf"), "listing of a registered disc");
    // No catalogue entry names this listing, which makes it the orphan; 0000.cpf is named by the
    // disc below and must stay.
    WriteFileBytes(scratch.posix("data/0001.cpf"), "left over by an earlier run");
    DiscEntry disc;
    disc.title = "写真 2003年夏";
    disc.listingFile = "0000.cpf";
    disc.itemId = 1;
    ASSERT_NE(AppendDisc(CatalogueRoot, disc), nullptr);
    ASSERT_EQ(SaveIndex(), 1);
    // Empties the memory copy after saving, so the disc seen in the window can only have come from
    // the index file.
    ClearCatalogue();

    Run([&](HWND dialog) {
        ASSERT_EQ(CatalogueRoot.discs.size(), 1u);
        EXPECT_EQ(CatalogueRoot.discs[0].title, "写真 2003年夏");
        EXPECT_TRUE(PosixExists(scratch.posix("data/0000.cpf")));
        EXPECT_FALSE(PosixExists(scratch.posix("data/0001.cpf")));
        // What is changed while the window runs reaches the index at the close.
        CatalogueRoot.discs[0].title = "renamed";
        PressKey(dialog, VK_ESCAPE);
    });
    // The close leaves the catalogue empty, so the title checked below is read back from the saved
    // index.
    EXPECT_TRUE(CatalogueRoot.discs.empty());
    ASSERT_EQ(LoadIndex(), 1);
    ASSERT_EQ(CatalogueRoot.discs.size(), 1u);
    EXPECT_EQ(CatalogueRoot.discs[0].title, "renamed");
    EXPECT_TRUE(RecordedMessageBoxes().empty());
}

// An index that cannot be read names no discs, so every listing would look like an orphan; the
// clean-up must not delete them on that ground.
TEST_F(MainWindow, DamagedIndexCostsNoListingFile)
{
    const std::string damaged("\x01\x02\x03", 3);
    WriteFileBytes(scratch.posix("data/tomelog.bm"), damaged);
    WriteFileBytes(scratch.posix("data/0000.cpf"), "listing the damaged index named");

    Run([](HWND dialog) { PressKey(dialog, VK_ESCAPE); });

    EXPECT_TRUE(PosixExists(scratch.posix("data/0000.cpf")));
    ASSERT_FALSE(RecordedMessageBoxes().empty());
    // The sentence is 12 double-byte characters, 24 bytes in CP932; whatever follows it in the
    // message is left unchecked.
    EXPECT_EQ(RecordedMessageBoxes()[0].text.substr(0, 24), "ファイルが壊れています。");
    // The damaged bytes survive somewhere in the data folder, for the user to recover.
    bool kept = false;
    // Looks for the bytes by content, under any file name directly in the folder. Once found, the
    // || skips further reads.
    for (const auto& entry : std::filesystem::directory_iterator(scratch.posix("data")))
        kept = kept || ReadFileBytes(entry.path().string()) == damaged;
    EXPECT_TRUE(kept);
}

}  // namespace
