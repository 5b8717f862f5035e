// Tests of the built-in resources: the dialog template reader, the six dialogs with every
// control as the program lays it out, the implicit styles and NOT, errors, and the icon files.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/resources/dialog_template.h"
#include "platform/resources/embedded_resources.h"
#include "platform/win32.h"
#include "tests/support/test_support.h"

namespace {

// One expected control: its place in the template, and style bits it must have and lack.
struct ExpectedControl {
    // Ids repeat, since many labels and group boxes share IDC_STATIC, so ExpectControls matches
    // controls by position in the template and never looks one up by id.
    int id;
    // The class as the parser stores it. The predefined classes come out in capitals, however the
    // script spells them, so write "BUTTON" here and not "Button".
    const char* className;
    // UTF-8 text; char8_t does not convert to std::string by itself, so ExpectControls passes it
    // through Utf8 before comparing.
    const char8_t* text;
    // Position and size in dialog units, as the script gives them, not in pixels.
    int x, y, cx, cy;
    // Compared for equality under the class's mask, not bit by bit: a test for the one bit of
    // BS_DEFPUSHBUTTON (1) would also accept BS_AUTOCHECKBOX (3).
    DWORD kind;     // the class's kind bits (BS_TYPEMASK / SS_TYPEMASK / ES_ / TVS_ / LVS_)
    // Bits outside the kind mask belong here, such as WS_BORDER or the SS_SUNKEN of a label; with
    // 0 the check passes trivially.
    DWORD present;  // further bits that must be set
    // Use this where a wrongly added bit would change behaviour, for instance WS_GROUP in the
    // middle of a radio group; bits in neither field go unchecked.
    DWORD absent;   // bits that must be clear
};

// Also used for edits, trees and lists: it stands for a visible child that the Tab key stops at.
constexpr DWORD kButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
// Says nothing about WS_TABSTOP; rows that must not be tab stops name that bit in their absent
// field.
constexpr DWORD kLabel = WS_CHILD | WS_VISIBLE;

// Compares a whole dialog row by row in script order. That order is part of the contract, because
// Windows takes the tab order and the extent of radio groups from it. An ASSERT that fails here
// leaves only this helper, so the calling test goes on to its next dialog.
void ExpectControls(const char* dialogName, const std::vector<ExpectedControl>& expected) {
    const DialogTemplate* dialog = FindDialogTemplate(dialogName);
    ASSERT_NE(dialog, nullptr) << dialogName;
    // Must stop the helper on a mismatch: the loop runs over the expected rows and would index
    // past the end of a shorter control list.
    ASSERT_EQ(dialog->controls.size(), expected.size()) << dialogName;
    for (size_t i = 0; i < expected.size(); ++i) {
        const ExpectedControl& want = expected[i];
        const ControlTemplate& got = dialog->controls[i];
        // Names the row in each failure below, since the checks themselves show only two values.
        SCOPED_TRACE(std::string(dialogName) + " control #" + std::to_string(i) + " id " +
                     std::to_string(want.id));
        EXPECT_EQ(got.id, want.id);
        EXPECT_EQ(got.className, want.className);
        EXPECT_EQ(got.text, Utf8(want.text));
        EXPECT_EQ(got.x, want.x);
        EXPECT_EQ(got.y, want.y);
        EXPECT_EQ(got.cx, want.cx);
        EXPECT_EQ(got.cy, want.cy);
        // The mask decides which style bits the kind must match exactly. SS_TYPEMASK does not
        // cover SS_SUNKEN, so a sunken centred label has kind SS_CENTER and carries SS_SUNKEN in
        // present. For edits, trees and lists all the low 16 bits count, so an ES_AUTOHSCROLL that
        // the row leaves out must be missing from the control too.
        DWORD kindMask = 0;
        if (got.className == "BUTTON") kindMask = BS_TYPEMASK;
        else if (got.className == "STATIC") kindMask = SS_TYPEMASK;
        else kindMask = 0xFFFF;  // edits and common controls: every class bit is given
        // Equality under the mask reports missing and surplus kind bits alike.
        EXPECT_EQ(got.style & kindMask, want.kind) << std::hex << got.style;
        EXPECT_EQ(got.style & want.present, want.present) << std::hex << got.style;
        EXPECT_EQ(got.style & want.absent, 0u) << std::hex << got.style;
        // None of the controls in these tables uses an extended style, so the rows have no field
        // for it.
        EXPECT_EQ(got.exStyle, 0u);
    }
}

// Checks what surrounds the controls: size, caption, font and frame styles. The present and absent
// masks hold only what differs between dialogs; the bits shared by all the tested ones are built
// in below.
void ExpectFrame(const char* dialogName, int cx, int cy, const char8_t* caption, DWORD present,
                 DWORD absent) {
    const DialogTemplate* dialog = FindDialogTemplate(dialogName);
    ASSERT_NE(dialog, nullptr) << dialogName;
    SCOPED_TRACE(dialogName);
    EXPECT_EQ(dialog->name, dialogName);
    EXPECT_EQ(dialog->cx, cx);
    EXPECT_EQ(dialog->cy, cy);
    EXPECT_EQ(dialog->caption, Utf8(caption));
    // The capitals in this font name are full-width characters, so a half-width spelling of the
    // same name does not match.
    EXPECT_EQ(dialog->fontName, Utf8(u8"ＭＳ Ｐゴシック"));
    EXPECT_EQ(dialog->fontPoints, 9);
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME together, which is why the next check
    // compares with the full mask and not with zero.
    DWORD always = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT;
    EXPECT_EQ(dialog->style & (always | present), always | present) << std::hex << dialog->style;
    // On a top-level window WS_MAXIMIZEBOX is the same bit that means WS_TABSTOP on a control, and
    // WS_MINIMIZEBOX the one that means WS_GROUP, so read these masks as window styles.
    EXPECT_EQ(dialog->style & (absent | WS_THICKFRAME | WS_MAXIMIZEBOX | WS_CHILD), 0u)
        << std::hex << dialog->style;
}

TEST(BuiltInDialogs, FramesCaptionsAndFonts) {
    // The main window: centred, minimise box, no modal frame; the progress windows start hidden.
    ExpectFrame("MAIN_DLG", 423, 295, u8"Tomelog ver.1.03", DS_CENTER | WS_MINIMIZEBOX | WS_VISIBLE,
                0);
    // WS_VISIBLE is in neither mask here, nor for JOIN_DLG and OPT_DLG, so for these three the
    // test accepts both settings.
    ExpectFrame("TOUROKU_DLG", 187, 141, u8"新規登録", DS_MODALFRAME, WS_MINIMIZEBOX);
    ExpectFrame("ABORT_DLG", 237, 51, u8"ディスク内容読み取り中...", DS_MODALFRAME,
                WS_VISIBLE | WS_MINIMIZEBOX);
    ExpectFrame("ABORT2_DLG", 237, 79, u8"検索中...", DS_MODALFRAME, WS_VISIBLE | WS_MINIMIZEBOX);
    ExpectFrame("JOIN_DLG", 187, 109, u8"データ結合", DS_MODALFRAME, WS_MINIMIZEBOX);
    ExpectFrame("OPT_DLG", 215, 165, u8"オプション", DS_MODALFRAME, WS_MINIMIZEBOX);
    // An unknown name and a null name both answer with a null pointer, which callers have to test
    // before use.
    EXPECT_EQ(FindDialogTemplate("NO_SUCH_DLG"), nullptr);
    EXPECT_EQ(FindDialogTemplate(nullptr), nullptr);
}

// Pins the main window down to each control. The two trees differ in one bit: Tree2 allows its
// labels to be edited and Tree1 does not, and since tree styles are compared over all 16 class
// bits, adding TVS_EDITLABELS to Tree1 would fail here.
TEST(BuiltInDialogs, MainWindowControls) {
    ExpectControls("MAIN_DLG", {
        {1012, "SysTreeView32", u8"Tree2", 4, 7, 149, 178,
         TVS_HASBUTTONS | TVS_HASLINES | TVS_EDITLABELS | TVS_SHOWSELALWAYS,
         kButton | WS_BORDER, 0},
        {1026, "BUTTON", u8"削除", 10, 190, 22, 15, BS_PUSHBUTTON, kButton, 0},
        {1025, "BUTTON", u8"更新", 35, 190, 22, 15, BS_PUSHBUTTON, kButton, 0},
        {1013, "BUTTON", u8"フォルダ作成", 60, 190, 46, 15, BS_PUSHBUTTON, kButton, 0},
        {1003, "BUTTON", u8"新規登録...", 109, 190, 43, 15, BS_PUSHBUTTON, kButton, 0},
        {1056, "BUTTON", u8"重複ファイル検索", 4, 207, 53, 15, BS_PUSHBUTTON, kButton, 0},
        {1047, "BUTTON", u8"オプション...", 60, 207, 46, 15, BS_PUSHBUTTON, kButton, 0},
        {1043, "BUTTON", u8"データ結合...", 109, 207, 43, 15, BS_PUSHBUTTON, kButton, 0},
        {IDC_STATIC, "BUTTON", u8"検索", 4, 221, 149, 45, BS_GROUPBOX, kLabel, WS_TABSTOP},
        {IDC_STATIC, "STATIC", u8"検索ファイル名", 13, 234, 45, 8, SS_LEFT, kLabel, WS_TABSTOP},
        {1002, "EDIT", u8"", 64, 231, 83, 13, ES_LEFT | ES_AUTOHSCROLL, kButton | WS_BORDER, 0},
        {1032, "BUTTON", u8"大文字と小文字を区別", 13, 251, 79, 9, BS_AUTOCHECKBOX, kButton, 0},
        {1005, "BUTTON", u8"検索開始", 105, 248, 36, 15, BS_PUSHBUTTON, kButton, 0},
        {1008, "SysTreeView32", u8"Tree1", 160, 7, 87, 173,
         TVS_HASBUTTONS | TVS_HASLINES | TVS_SHOWSELALWAYS, kButton | WS_BORDER, 0},
        {1040, "SysListView32", u8"List1", 249, 16, 169, 259, LVS_REPORT, kButton | WS_BORDER, 0},
        {1030, "STATIC", u8"", 160, 183, 87, 92, SS_ETCHEDFRAME, kLabel, 0},
        {1009, "STATIC", u8"", 162, 185, 82, 87, SS_GRAYFRAME, kLabel, 0},
        {1027, "STATIC", u8"", 160, 278, 87, 10, SS_CENTER, kLabel | SS_SUNKEN, 0},
        {1023, "STATIC", u8"", 249, 278, 169, 10, SS_CENTER, kLabel | SS_SUNKEN, 0},
        {1042, "STATIC", u8"", 249, 7, 169, 9, SS_RIGHT, kLabel, SS_SUNKEN},
        {1007, "BUTTON", u8"詳細表示 >>", 96, 273, 60, 15, BS_PUSHBUTTON, kButton, 0},
        {IDCANCEL, "BUTTON", u8"閉じる", 4, 274, 50, 14, BS_PUSHBUTTON, kButton, 0},
        {1041, "BUTTON", u8"ヘルプ", 61, 274, 29, 14, BS_PUSHBUTTON, kButton, 0},
    });
}

// Enter presses a dialog's default button, so one in the main window would start an action from
// any field. The rule is tested apart from the layout table so that it still holds when buttons
// are added.
TEST(BuiltInDialogs, MainWindowHasNoDefaultButton) {
    const DialogTemplate* dialog = FindDialogTemplate("MAIN_DLG");
    ASSERT_NE(dialog, nullptr);
    for (const ControlTemplate& control : dialog->controls) {
        if (control.className == "BUTTON") {
            // Compares the whole kind, because check boxes (3) and group boxes (7) are of class
            // BUTTON as well and contain the bit of BS_DEFPUSHBUTTON (1).
            EXPECT_NE(control.style & BS_TYPEMASK, static_cast<DWORD>(BS_DEFPUSHBUTTON)) << control.id;
        }
    }
}

TEST(BuiltInDialogs, RegistrationControls) {
    // The rows follow the script and not the picture: 1029 and 1031 are drawn above the OK button
    // (y 74 and 73 against 120) but come after it, so Tab reaches them after OK and Cancel.
    ExpectControls("TOUROKU_DLG", {
        {IDC_STATIC, "STATIC", u8"タイトル", 7, 9, 22, 8, SS_LEFT, kLabel, WS_TABSTOP},
        {1014, "EDIT", u8"", 32, 7, 148, 12, ES_LEFT, kButton | WS_BORDER, 0},
        {IDC_STATIC, "BUTTON", u8"メディアタイプ", 7, 27, 173, 28, BS_GROUPBOX, kLabel, WS_TABSTOP},
        // one group of automatic radio buttons, opened by the first, closed by the check box
        {1015, "BUTTON", u8"CD-ROM", 11, 41, 40, 8, BS_AUTORADIOBUTTON, kButton | WS_GROUP, 0},
        {1016, "BUTTON", u8"MO", 55, 41, 23, 8, BS_AUTORADIOBUTTON, kButton, WS_GROUP},
        {1017, "BUTTON", u8"ZIP", 82, 41, 21, 8, BS_AUTORADIOBUTTON, kButton, WS_GROUP},
        {1018, "BUTTON", u8"DVD", 107, 41, 27, 8, BS_AUTORADIOBUTTON, kButton, WS_GROUP},
        {1019, "BUTTON", u8"Floppy", 138, 41, 34, 8, BS_AUTORADIOBUTTON, kButton, WS_GROUP},
        {1020, "BUTTON", u8"画像のサムネイルを取る", 13, 60, 86, 12, BS_AUTOCHECKBOX,
         kButton | WS_GROUP, 0},
        {IDC_STATIC, "STATIC", u8"読取ドライブ", 7, 100, 37, 9, SS_LEFT, kLabel, WS_TABSTOP},
        {1021, "EDIT", u8"", 46, 99, 105, 12, ES_LEFT, kButton | WS_BORDER, 0},
        {1022, "BUTTON", u8"参照...", 154, 98, 26, 16, BS_PUSHBUTTON, kButton, 0},
        {IDOK, "BUTTON", u8"OK", 41, 120, 50, 14, BS_DEFPUSHBUTTON, kButton, 0},
        {IDCANCEL, "BUTTON", u8"ｷｬﾝｾﾙ", 103, 120, 50, 14, BS_PUSHBUTTON, kButton, 0},
        {1029, "BUTTON", u8"テキスト先頭取得", 13, 74, 65, 12, BS_AUTOCHECKBOX, kButton, 0},
        {1031, "EDIT", u8"", 79, 73, 39, 12, ES_LEFT | ES_NUMBER, kButton | WS_BORDER, 0},
        {IDC_STATIC, "STATIC", u8"バイトまで", 121, 76, 44, 8, SS_LEFT, kLabel, WS_TABSTOP},
    });
}

// The two progress windows share the id 1023 for their sunken status line; the second puts a flat
// label 1033 above it and moves the button down.
TEST(BuiltInDialogs, ProgressWindowControls) {
    ExpectControls("ABORT_DLG", {
        {1023, "STATIC", u8"", 7, 7, 223, 19, SS_CENTER, kLabel | SS_SUNKEN, 0},
        {IDCANCEL, "BUTTON", u8"中止", 93, 30, 50, 14, BS_PUSHBUTTON, kButton, 0},
    });
    ExpectControls("ABORT2_DLG", {
        {1033, "STATIC", u8"", 7, 7, 223, 19, SS_CENTER, kLabel, SS_SUNKEN},
        {1023, "STATIC", u8"", 7, 31, 223, 19, SS_CENTER, kLabel | SS_SUNKEN, 0},
        {IDCANCEL, "BUTTON", u8"中止", 94, 58, 50, 14, BS_PUSHBUTTON, kButton, 0},
    });
}

TEST(BuiltInDialogs, MergeControls) {
    // The long text is two adjacent literals that the compiler joins, so the template must hold it
    // as one string without a break.
    ExpectControls("JOIN_DLG", {
        {IDOK, "BUTTON", u8"結合開始", 130, 7, 50, 14, BS_DEFPUSHBUTTON, kButton, 0},
        {IDCANCEL, "BUTTON", u8"ｷｬﾝｾﾙ", 130, 24, 50, 14, BS_PUSHBUTTON, kButton, 0},
        {IDC_STATIC, "STATIC",
         u8"この機能は他のコンピュータ等で「Tomelog」を使って集められたデータをこのプログラムが"
         u8"管理するデータ部に結合する機能です。",
         7, 7, 118, 38, SS_LEFT, kLabel, 0},
        {IDC_STATIC, "STATIC", u8"結合したいデータのあるフォルダ", 7, 51, 119, 10, SS_LEFT, kLabel, 0},
        {1044, "EDIT", u8"", 13, 63, 125, 12, ES_LEFT | ES_AUTOHSCROLL, kButton | WS_BORDER, 0},
        {1045, "BUTTON", u8"参照...", 145, 61, 27, 14, BS_PUSHBUTTON, kButton, 0},
        {IDC_STATIC, "STATIC", u8"結合される「Tomelog」上のフォルダ名", 7, 75, 119, 10, SS_LEFT,
         kLabel, 0},
        {1046, "EDIT", u8"", 13, 87, 125, 12, ES_LEFT | ES_AUTOHSCROLL, kButton | WS_BORDER, 0},
    });
}

// Ids are unique only within a dialog: 1023 is a push button here but a status label in the main
// and progress windows, and 1021 and 1022 also occur in TOUROKU_DLG.
TEST(BuiltInDialogs, OptionsControls) {
    // The radio group runs from 1048, which has WS_GROUP, up to the next control that has it, the
    // edit 1021. LTEXT sets WS_GROUP by itself, as StatementsAddTheirImplicitStyles shows, so the
    // script has to keep that bit off label 1052, or 1048 and 1049 would no longer switch each
    // other off.
    ExpectControls("OPT_DLG", {
        {IDOK, "BUTTON", u8"閉じる", 82, 144, 50, 14, BS_DEFPUSHBUTTON, kButton, 0},
        {IDC_STATIC, "BUTTON", u8"データ格納フォルダの変更", 7, 7, 201, 91, BS_GROUPBOX, kLabel, 0},
        {1048, "BUTTON", u8"Tomelog.exe のあるフォルダ", 14, 19, 94, 8, BS_AUTORADIOBUTTON,
         kButton | WS_GROUP, 0},
        // the label between the two radio buttons must not split their group
        {1052, "STATIC", u8"", 30, 30, 167, 9, SS_LEFT, kLabel, WS_GROUP},
        {1049, "BUTTON", u8"指定フォルダ", 14, 45, 83, 8, BS_AUTORADIOBUTTON, kButton, WS_GROUP},
        {1021, "EDIT", u8"", 29, 58, 140, 12, ES_LEFT | ES_AUTOHSCROLL,
         kButton | WS_BORDER | WS_GROUP, 0},
        {1022, "BUTTON", u8"参照...", 173, 57, 27, 14, BS_PUSHBUTTON, kButton, 0},
        {1054, "BUTTON", u8"変更を有効にする", 17, 75, 77, 16, BS_PUSHBUTTON, kButton, 0},
        {IDC_STATIC, "STATIC", u8"指定フォルダ内にdataフォルダが作成されます。", 102, 73, 100, 19,
         SS_LEFT, kLabel, 0},
        {IDC_STATIC, "BUTTON", u8"一時ファイル作成フォルダー", 7, 103, 201, 30, BS_GROUPBOX,
         kLabel, 0},
        {1055, "EDIT", u8"", 12, 114, 155, 12, ES_LEFT | ES_AUTOHSCROLL, kButton | WS_BORDER, 0},
        {1023, "BUTTON", u8"参照...", 174, 114, 27, 14, BS_PUSHBUTTON, kButton, 0},
    });
}

// Parses the embedded text directly, so a mistake in the script shows up here with the parser's
// own message instead of as missing dialogs in the tests above.
TEST(BuiltInDialogs, ScriptIsEmbeddedAndTerminated) {
    const EmbeddedResource* script = FindEmbeddedResource("tomelog.rc");
    ASSERT_NE(script, nullptr);
    EXPECT_GT(script->size, 0u);
    // The byte just past the size is a zero that the size does not count, so the bytes can also be
    // read as a C string.
    EXPECT_EQ(script->bytes[script->size], 0);
    std::vector<DialogTemplate> dialogs;
    std::string error;
    EXPECT_TRUE(ParseResourceScript(std::string(reinterpret_cast<const char*>(script->bytes),
                                                script->size),
                                    dialogs, &error))
        << error;
    // Counts the dialogs the script defines; adding or removing one has to change this number.
    EXPECT_EQ(dialogs.size(), 7u);
    EXPECT_EQ(FindEmbeddedResource("no/such/file"), nullptr);
}

// The quoted strings of an XPM file, in order.
std::vector<std::string> XpmStrings(const EmbeddedResource& file) {
    std::vector<std::string> strings;
    // Copied by its size, so the result does not depend on a terminator.
    std::string text(reinterpret_cast<const char*>(file.bytes), file.size);
    // Walks from one opening quote to the next. For "a b" with its quotes at 0 and 4, the
    // substring starts at 1 and is 3 long. Backslash escapes are not recognised, so an icon must
    // not use the quote mark as a pixel character, and a quote inside a comment would be counted
    // too.
    for (size_t open = text.find('"'); open != std::string::npos;) {
        size_t close = text.find('"', open + 1);
        // A quote without a partner ends the scan; the strings found so far are kept.
        if (close == std::string::npos) break;
        strings.push_back(text.substr(open + 1, close - open - 1));
        // Searches behind the closing quote, which would otherwise be taken as the next opening
        // one.
        open = text.find('"', close + 1);
    }
    return strings;
}

TEST(BuiltInIcons, EveryIconIsAWellFormedPictureWithTransparency) {
    struct Case {
        const char* name;
        // Width and height in one number, since the icons are square.
        int size;
    };
    const Case cases[] = {
        {"icons/icon101.xpm", 16}, {"icons/icon101_32.xpm", 32}, {"icons/icon102.xpm", 16},
        {"icons/icon103.xpm", 16}, {"icons/icon104.xpm", 16}, {"icons/icon105.xpm", 16},
        {"icons/icon106.xpm", 16}, {"icons/icon107.xpm", 16}, {"icons/icon108.xpm", 16},
        {"icons/icon109.xpm", 16}, {"icons/icon110.xpm", 16}, {"icons/icon111.xpm", 16},
        {"icons/icon112.xpm", 16}, {"icons/icon113.xpm", 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EmbeddedResource* file = FindEmbeddedResource(c.name);
        ASSERT_NE(file, nullptr);
        std::vector<std::string> strings = XpmStrings(*file);
        // Guards strings[0] below, which does not exist when the file holds no quoted text.
        ASSERT_FALSE(strings.empty());
        // format: "width height colours 1", one "<char> c <colour>" line per colour, then rows
        int width = 0, height = 0, colours = 0, perPixel = 0;
        // All four numbers must be read; what follows them in the header is ignored.
        ASSERT_EQ(std::sscanf(strings[0].c_str(), "%d %d %d %d", &width, &height, &colours,
                              &perPixel),
                  4);
        EXPECT_EQ(width, c.size);
        EXPECT_EQ(height, c.size);
        // The rest of the test relies on one character per pixel: it takes the first character of
        // a colour line as its key and a row's length as its width.
        ASSERT_EQ(perPixel, 1);
        // Checked before any indexing. A 16 by 16 icon with 5 colours must have 1 + 5 + 16 = 22
        // strings.
        ASSERT_EQ(strings.size(), static_cast<size_t>(1 + colours + height));
        // Collects the key character of each colour line; the rows may use only these.
        std::string defined;
        bool transparent = false;
        for (int i = 1; i <= colours; ++i) {
            defined += strings[i][0];
            // None is XPM's name for the transparent colour, and one such line is enough.
            transparent = transparent || strings[i].find(" c None") != std::string::npos;
        }
        EXPECT_TRUE(transparent);
        for (int row = 0; row < height; ++row) {
            // The rows follow the header and the colour lines, so with 5 colours row 0 is string
            // 6.
            const std::string& pixels = strings[1 + colours + row];
            EXPECT_EQ(pixels.size(), static_cast<size_t>(width)) << "row " << row;
            // A character without a colour line would leave that pixel undefined.
            EXPECT_EQ(pixels.find_first_not_of(defined), std::string::npos) << "row " << row;
        }
    }
}

// Parses one dialog holding the given control statements.
ControlTemplate ParseOneControl(const std::string& statement) {
    std::vector<DialogTemplate> dialogs;
    std::string error;
    std::string script = "D DIALOGEX 0, 0, 10, 10\nBEGIN\n" + statement + "\nEND\n";
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(ParseResourceScript(script, dialogs, &error)) << statement << ": " << error;
    // Gives back a default control when the parse did not yield exactly one, so nothing is indexed
    // out of range and the caller's comparisons report the failure.
    if (dialogs.size() != 1 || dialogs[0].controls.size() != 1) return {};
    return dialogs[0].controls[0];
}

// Each statement stands for a window class plus a set of style bits. The expected styles are
// complete values, so a surplus implicit bit fails as surely as a missing one.
TEST(ResourceScript, StatementsAddTheirImplicitStyles) {
    struct Case {
        const char* statement;
        const char* className;
        DWORD style;
        DWORD exStyle;
    };
    const DWORD child = WS_CHILD | WS_VISIBLE;
    // All rows share id 5 and position 1, 2, which the loop checks as constants. CONTROL names its
    // class and style before the position and adds only WS_CHILD and WS_VISIBLE, never a tab stop.
    // For the edit with NOT, the implicit child, tab stop and border bits lose WS_BORDER and gain
    // ES_NUMBER. In the last row 0x1000 | (1 + 1) is 0x1002, which is SS_SUNKEN with SS_RIGHT.
    const Case cases[] = {
        {"PUSHBUTTON \"a\", 5, 1, 2, 3, 4", "BUTTON", child | WS_TABSTOP | BS_PUSHBUTTON, 0},
        {"DEFPUSHBUTTON \"a\", 5, 1, 2, 3, 4", "BUTTON", child | WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
        {"CHECKBOX \"a\", 5, 1, 2, 3, 4", "BUTTON", child | WS_TABSTOP | BS_CHECKBOX, 0},
        {"AUTOCHECKBOX \"a\", 5, 1, 2, 3, 4", "BUTTON", child | WS_TABSTOP | BS_AUTOCHECKBOX, 0},
        {"RADIOBUTTON \"a\", 5, 1, 2, 3, 4", "BUTTON", child | WS_TABSTOP | BS_RADIOBUTTON, 0},
        {"AUTORADIOBUTTON \"a\", 5, 1, 2, 3, 4", "BUTTON", child | WS_TABSTOP | BS_AUTORADIOBUTTON, 0},
        {"STATE3 \"a\", 5, 1, 2, 3, 4", "BUTTON", child | WS_TABSTOP | BS_3STATE, 0},
        {"GROUPBOX \"a\", 5, 1, 2, 3, 4", "BUTTON", child | BS_GROUPBOX, 0},
        {"LTEXT \"a\", 5, 1, 2, 3, 4", "STATIC", child | WS_GROUP | SS_LEFT, 0},
        {"CTEXT \"a\", 5, 1, 2, 3, 4", "STATIC", child | WS_GROUP | SS_CENTER, 0},
        {"RTEXT \"a\", 5, 1, 2, 3, 4", "STATIC", child | WS_GROUP | SS_RIGHT, 0},
        {"ICON \"a\", 5, 1, 2", "STATIC", child | SS_ICON, 0},
        {"EDITTEXT 5, 1, 2, 3, 4", "EDIT", child | WS_TABSTOP | WS_BORDER | ES_LEFT, 0},
        // given styles add to the implicit ones; NOT takes implicit bits away
        {"EDITTEXT 5, 1, 2, 3, 4, ES_NUMBER | NOT WS_BORDER", "EDIT",
         child | WS_TABSTOP | ES_NUMBER, 0},
        {"PUSHBUTTON \"a\", 5, 1, 2, 3, 4, NOT WS_VISIBLE | WS_DISABLED", "BUTTON",
         WS_CHILD | WS_TABSTOP | WS_DISABLED, 0},
        {"LTEXT \"a\", 5, 1, 2, 3, 4, NOT WS_GROUP, WS_EX_STATICEDGE", "STATIC", child,
         WS_EX_STATICEDGE},
        {"CONTROL \"a\", 5, \"SysListView32\", LVS_REPORT, 1, 2, 3, 4", "SysListView32",
         child | LVS_REPORT, 0},
        {"CONTROL \"a\", 5, \"Button\", BS_AUTOCHECKBOX | NOT WS_VISIBLE, 1, 2, 3, 4, 0x200",
         "BUTTON", WS_CHILD | BS_AUTOCHECKBOX, WS_EX_CLIENTEDGE},
        {"CONTROL \"a\", 5, static, 0x1000 | (1 + 1), 1, 2, 3, 4", "STATIC",
         child | SS_SUNKEN | SS_RIGHT, 0},
    };
    for (const Case& c : cases) {
        ControlTemplate control = ParseOneControl(c.statement);
        EXPECT_EQ(control.className, c.className) << c.statement;
        EXPECT_EQ(control.style, c.style) << c.statement << std::hex << " got " << control.style;
        EXPECT_EQ(control.exStyle, c.exStyle) << c.statement;
        EXPECT_EQ(control.id, 5) << c.statement;
        EXPECT_EQ(control.x, 1) << c.statement;
        EXPECT_EQ(control.y, 2) << c.statement;
    }
}

// The control ids' header is one built-in resource, read by the script as by the code: its
// names give the templates' ids; a quoted header that is not built in is an error.
TEST(ResourceScript, AQuotedIncludeTakesTheBuiltInHeadersDefinitions) {
    std::vector<DialogTemplate> dialogs;
    std::string error;
    ASSERT_TRUE(ParseResourceScript("#include \"control_ids.h\"\nA DIALOG 0, 0, 5, 5\nBEGIN\n"
                                    "  PUSHBUTTON \"x\", IDC_OPT_APPLY, 0, 0, 1, 1\nEND\n",
                                    dialogs, &error))
        << error;
    ASSERT_EQ(dialogs.size(), 1u);
    ASSERT_EQ(dialogs[0].controls.size(), 1u);
    // The number the header gives to IDC_OPT_APPLY, and the id that the options dialog's table
    // expects, so script and code cannot drift apart unnoticed.
    EXPECT_EQ(dialogs[0].controls[0].id, 1054);
    dialogs.clear();
    EXPECT_FALSE(ParseResourceScript("#include \"missing.h\"\n", dialogs, &error));
    // The message has to name the header, or the reader of the error could not tell which include
    // failed.
    EXPECT_NE(error.find("missing.h"), std::string::npos) << error;
}

TEST(ResourceScript, TextsIdsAndDialogStatements) {
    // One script for the lexical rules: block and line comments, both kinds of include lines and
    // defines, braces in place of BEGIN and END, doubled quotes, backslash escapes, and negative
    // and hexadecimal numbers.
    const std::string script =
        "/* block\n comment */\n"
        "#include <windows.h>\n"
        "#define IDC_NAME 1234\n"
        "A DIALOGEX 1, 2, 30, 40 // trailing comment\n"
        "STYLE DS_MODALFRAME | WS_POPUP | WS_SYSMENU\n"
        "EXSTYLE WS_EX_TOOLWINDOW\n"
        "CAPTION \"say \"\"hi\"\"\\t\\x41\"\n"
        "FONT 9, \"Font\", 400, 0, 0x80\n"
        "{\n"
        "  LTEXT \"a\\\\b\\r\\nc\", IDC_NAME, -1, 0, 3, 4\n"
        "  PUSHBUTTON \"x\", IDC_STATIC, 0, 0, 1, 1\n"
        "  PUSHBUTTON \"y\", 0xFFFF, 0, 0, 1, 1\n"
        "}\n"
        "B DIALOG 0, 0, 5, 5\n"
        "BEGIN\nEND\n";
    std::vector<DialogTemplate> dialogs;
    std::string error;
    ASSERT_TRUE(ParseResourceScript(script, dialogs, &error)) << error;
    ASSERT_EQ(dialogs.size(), 2u);
    const DialogTemplate& a = dialogs[0];
    EXPECT_EQ(a.name, "A");
    EXPECT_EQ(a.x, 1);
    EXPECT_EQ(a.cy, 40);
    // CAPTION adds the caption bar, FONT the font bit
    EXPECT_EQ(a.style, static_cast<DWORD>(DS_MODALFRAME | WS_POPUP | WS_SYSMENU | WS_CAPTION |
                                          DS_SETFONT));
    EXPECT_EQ(a.exStyle, static_cast<DWORD>(WS_EX_TOOLWINDOW));
    // In the script "" inside a string is one quote mark, \t a tab and \x41 the letter A. The C++
    // literal above escapes each of these once more.
    EXPECT_EQ(a.caption, "say \"hi\"\tA");
    EXPECT_EQ(a.fontName, "Font");
    EXPECT_EQ(a.fontPoints, 9);
    ASSERT_EQ(a.controls.size(), 3u);
    EXPECT_EQ(a.controls[0].text, "a\\b\r\nc");
    EXPECT_EQ(a.controls[0].id, 1234);
    EXPECT_EQ(a.controls[0].x, -1);
    EXPECT_EQ(a.controls[1].id, -1);
    EXPECT_EQ(a.controls[2].id, -1);  // ids are 16-bit: 0xFFFF is IDC_STATIC
    // without STYLE a dialog is a bordered pop-up with a system menu
    EXPECT_EQ(dialogs[1].style, static_cast<DWORD>(WS_POPUP | WS_BORDER | WS_SYSMENU));
    EXPECT_TRUE(dialogs[1].controls.empty());
}

TEST(ResourceScript, SyntaxErrorsNameTheLine) {
    struct Case {
        const char* script;
        // The line where the parser notices the error, which can be later than the mistake itself.
        const char* line;  // the error message starts with it
    };
    const Case cases[] = {
        {"D DIALOGEX 0, 0, 1, 1\nBEGIN\n  PUSHBUTTON \"a\" 1, 0, 0, 1, 1\nEND\n", "line 3:"},
        {"D DIALOGEX 0, 0, 1, 1\nBEGIN\n  LTEXT \"open, 1, 0, 0, 1, 1\nEND\n", "line 3:"},
        {"D DIALOGEX 0, 0, 1, 1\nSTYLE WS_NOSUCHSTYLE\nBEGIN\nEND\n", "line 2:"},
        {"D DIALOGEX 0, 0, 1, 1\nBEGIN\n\n  SLIDER \"a\", 1, 0, 0, 1, 1\nEND\n", "line 4:"},
        {"D DIALOGEX 0, 0, 1, 1\nBEGIN\n  EDITTEXT 1, 0, 0, 1, 1\n", "line 4:"},
        {"D DIALOGEX 0, 0, 1\nBEGIN\nEND\n", "line 2:"},
        {"D DIALOGEX 0, 0, 1, 1\nBEGIN\n  LTEXT \"a\\q\", 1, 0, 0, 1, 1\nEND\n", "line 3:"},
        {"D DIALOGEX 0, 0, 1, 1\n/* never closed\nBEGIN\nEND\n", "line 2:"},
        {"D DIALOGEX 0, 0, 1, 1\nBEGIN\nEND\nD DIALOGEX 0, 0, 1, 1\nBEGIN\nEND\n", "line 4:"},
        {"D MENU\nBEGIN\nEND\n", "line 1:"},
        {"D DIALOGEX 0, 0, 99999, 1\nBEGIN\nEND\n", "line 1:"},
        {"D DIALOGEX 0, 0, 1, 1\nBEGIN\n  CONTROL \"a\", 1, 42, 0, 0, 0, 1, 1\nEND\n", "line 3:"},
        {"#if 0\nD DIALOGEX 0, 0, 1, 1\nBEGIN\nEND\n", "line 1:"},
    };
    for (const Case& c : cases) {
        std::vector<DialogTemplate> dialogs;
        // One entry stands in for the caller's earlier content; the size check at the end of the
        // loop proves that nothing was added or cleared.
        dialogs.emplace_back();  // a failed parse leaves the caller's list alone
        std::string error;
        EXPECT_FALSE(ParseResourceScript(c.script, dialogs, &error)) << c.script;
        // rfind with position 0 can match only at the start, so this means "begins with".
        EXPECT_EQ(error.rfind(c.line, 0), 0u) << c.script << " gave: " << error;
        EXPECT_EQ(dialogs.size(), 1u);
    }
}

TEST(ResourceScript, TruncatedOrDamagedScriptsAreRefusedWithALine) {
    const EmbeddedResource* file = FindEmbeddedResource("tomelog.rc");
    ASSERT_NE(file, nullptr);
    const std::string script(reinterpret_cast<const char*>(file->bytes), file->size);
    // A changed script may still be valid, for instance when the damage lies inside a comment, so
    // either answer passes. What must not happen is a crash, a hang or an error without a line.
    auto parsesOrNamesALine = [](const std::string& text) {
        std::vector<DialogTemplate> dialogs;
        std::string error;
        return ParseResourceScript(text, dialogs, &error) || error.rfind("line ", 0) == 0;
    };
    // The step of 7 moves the cut through names, strings and statements without trying each
    // length.
    for (size_t length = 0; length < script.size(); length += 7) {
        ASSERT_TRUE(parsesOrNamesALine(script.substr(0, length))) << length;
    }
    // Bytes that matter to a scanner: a quote opens or closes a string, a newline ends one early,
    // the operators and the bracket break expressions, the zero must not be taken for the end of
    // the text, and 0xFF occurs in no UTF-8 text.
    const char damage[] = {'"', '\n', '|', ',', '(', '\0', '\xFF'};
    for (size_t at = 0; at < script.size(); at += 13) {
        for (char bad : damage) {
            // A fresh copy each time, so the script under test differs from the good one in a
            // single byte.
            std::string damaged = script;
            damaged[at] = bad;
            ASSERT_TRUE(parsesOrNamesALine(damaged)) << at;
        }
    }
    // deep nesting is refused, not followed
    std::string deep = "D DIALOGEX 0, 0, " + std::string(100000, '(') + "1, 1\nBEGIN\nEND\n";
    std::vector<DialogTemplate> dialogs;
    std::string error;
    // A parser that calls itself for each bracket would need 100000 nested calls here and could
    // run out of stack, so it has to give up at some depth and report an ordinary error.
    EXPECT_FALSE(ParseResourceScript(deep, dialogs, &error));
    EXPECT_EQ(error.rfind("line 1:", 0), 0u) << error;
}

}  // namespace
