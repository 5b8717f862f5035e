// Benchmark: selecting a disc of 100,000 records (2,000 folders, 20,000 files in its root
// folder) in the real main window with the details shown, from the click on its catalogue
// item to a filled and painted view, against ExpandListing alone of the same listing in the
// same run; and the fill alone (directory tree, sort, file list, paint) after an expansion.
// Usage: bench_select_disc <scratch folder> [rounds] [picture.png]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/main_window.h"
#include "base/progress.h"
#include "bench/bench_listing.h"
#include "browser/catalogue_view.h"
#include "browser/contents_view.h"
#include "catalogue/catalogue.h"
#include "catalogue/index_file.h"
#include "listing/listing_file.h"
#include "listing/work_file.h"
#include "platform/automation.h"
#include "platform/automation_listview.h"
#include "platform/automation_treeview.h"

namespace {

constexpr int RecordCount = 100000;
constexpr int RootFiles = 20000;
constexpr int TopFolders = 40;
constexpr int SubFolders = 49;  // under each top folder: 40 + 40 x 49 = 2,000 folders

void Append(const char* path, bool folder, uint32_t& seed)
{
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    FileRecord record = {};
    record.path = static_cast<char*>(calloc(strlen(path) + 1, 1));
    strcpy(record.path, path);
    record.info.dwFileAttributes = folder ? 0x10 : 0x20;
    if (!folder) {
        uint32_t when = 0x01D00000u + (next() >> 12);
        record.info.ftCreationTime = {next(), when};
        record.info.ftLastWriteTime = {next(), when};
        record.info.nFileSizeLow = next() >> 10;
        if (next() % 25 == 0) {
            record.attachmentKind = TextHead;
            record.attachmentLength = 64;
            record.attachment = static_cast<uint8_t*>(calloc(64, 1));
            memset(record.attachment, 'x', 63);
        }
    }
    if (!AppendRecord(&record, folder, PathDepth(path))) {
        fprintf(stderr, "AppendRecord failed at %s\n", path);
        exit(1);
    }
}

// The disc in scan order: the root's files in no particular order, then each top folder
// with its sub-folders and their files.
void WriteDisc()
{
    ForgetWorkFile();
    uint32_t seed = 4711;
    char path[MAX_PATH];
    Append("", true, seed);
    for (int i = 0; i < RootFiles; ++i) {
        snprintf(path, sizeof path, "\\写真_%05d.JPG", (i * 7919) % RootFiles);
        Append(path, false, seed);
    }
    int left = RecordCount - 1 - RootFiles - TopFolders * (1 + SubFolders);
    int subFolders = TopFolders * SubFolders;
    for (int top = 0, sub = 0; top < TopFolders; ++top) {
        snprintf(path, sizeof path, "\\フォルダ%02d", TopFolders - 1 - top);
        Append(path, true, seed);
        for (int s = 0; s < SubFolders; ++s, ++sub) {
            snprintf(path, sizeof path, "\\フォルダ%02d\\表%02d", TopFolders - 1 - top, s);
            Append(path, true, seed);
            int files = left / (subFolders - sub);
            left -= files;
            for (int f = 0; f < files; ++f) {
                snprintf(path, sizeof path, "\\フォルダ%02d\\表%02d\\doc%03d.txt", TopFolders - 1 - top, s, f);
                Append(path, false, seed);
            }
        }
    }
    if (workFile.recordCount != RecordCount || !WriteListingFile("0001.cpf")) {
        fprintf(stderr, "the listing was not written (%d records)\n", workFile.recordCount);
        exit(1);
    }
    ForgetWorkFile();
}

// Seconds of processor time of this thread: steadier than the wall clock on a busy machine.
double CpuNow()
{
    timespec t = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The best wall and processor times of one step over the rounds.
struct Timing {
    double wall = 1e9, cpu = 1e9;
    double startWall = 0, startCpu = 0;
    void Start()
    {
        startWall = bench::Now();
        startCpu = CpuNow();
    }
    void Stop()
    {
        wall = std::min(wall, bench::Now() - startWall);
        cpu = std::min(cpu, CpuNow() - startCpu);
    }
};

HWND Control(int id)
{
    return GetDlgItem(mainWindow, id);
}

void Pump()
{
    ProcessPendingMessages();
}

// Dispatches what the step left queued, then paints the window unless the loop already
// did: the one paint the window system makes once the program is back in its loop (the
// benchmark's pump visits the window system only every few milliseconds).
void PumpAndPaint(int paintsBefore)
{
    Pump();
    if (ListViewPaints(Control(FileListId)) == paintsBefore)
        UpdateWindow(mainWindow);
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (argc < 2) {
        fprintf(stderr, "usage: %s <scratch folder> [rounds] [picture.png]\n", argv[0]);
        return 2;
    }
    int rounds = argc > 2 ? atoi(argv[2]) : 5;
    bench::UseFolder(argv[1]);
    WriteDisc();
    long listingBytes = static_cast<long>(bench::FileSize(std::string(argv[1]) + "/data/0001.cpf"));

    ClearCatalogue();
    DiscEntry entry;
    entry.title = "ベンチ";
    entry.listingFile = "0001.cpf";
    AppendDisc(CatalogueRoot, entry);
    if (!SaveIndex()) {
        fprintf(stderr, "SaveIndex failed\n");
        return 1;
    }
    ClearCatalogue();

    HWND dialog = CreateDialogParamA(nullptr, "MAIN_DLG", nullptr, MainDialogProc, 0);
    if (!dialog) {
        fprintf(stderr, "MAIN_DLG did not open\n");
        return 1;
    }
    ShowWindow(dialog, SW_SHOW);
    Pump();
    ClickControl(dialog, 1007);  // details shown
    Pump();
    DiscEntry& disc = CatalogueRoot.discs[0];
    HWND catalogue = Control(CatalogueTreeId);

    Timing expand, select, fill;
    for (int round = 0; round < rounds; ++round) {
        // ExpandListing alone.
        ClearContentsView();
        ForgetWorkFile();
        expand.Start();
        if (!ExpandListing(dialog, disc)) {
            fprintf(stderr, "ExpandListing failed\n");
            return 1;
        }
        expand.Stop();

        // The fill alone, after that expansion.
        int paints = ListViewPaints(Control(FileListId));
        fill.Start();
        FillDirectoryTree(dialog, disc);
        SortDirectoryTree(dialog);
        PumpAndPaint(paints);
        fill.Stop();

        // The user's selection: away to the root item, then the click on the disc.
        ClickTreeItem(catalogue, RootItem, TreeClick::Single);
        Pump();
        ForgetWorkFile();
        paints = ListViewPaints(Control(FileListId));
        select.Start();
        ClickTreeItem(catalogue, reinterpret_cast<HTREEITEM>(disc.treeItem), TreeClick::Single);
        PumpAndPaint(paints);
        select.Stop();
    }

    long listed = static_cast<long>(SendMessageA(Control(FileListId), LVM_GETITEMCOUNT, 0, 0));
    long folders = static_cast<long>(SendMessageA(Control(DirectoryTreeId), TVM_GETCOUNT, 0, 0));
    if (workFile.expandedDisc != disc.itemId || listed != RootFiles || folders != 1 + TopFolders * (1 + SubFolders)) {
        fprintf(stderr, "the view was not filled: %ld files, %ld folder items\n", listed, folders);
        return 1;
    }
    if (argc > 3)
        GrabWindowToPng(dialog, argv[3]);

    printf("records                         %d (%d folders, %d files in the root)\n", RecordCount,
           TopFolders * (1 + SubFolders), RootFiles);
    printf("listing file bytes              %ld\n", listingBytes);
    printf("best of %d rounds                wall      processor\n", rounds);
    printf("ExpandListing alone             %.3f s   %.3f s\n", expand.wall, expand.cpu);
    printf("selecting the disc, painted     %.3f s   %.3f s\n", select.wall, select.cpu);
    printf("  of which filling the view     %.3f s   %.3f s (measured apart)\n", fill.wall, fill.cpu);
    printf("ratio (aim: at most 1.5)        %.2f      %.2f\n", select.wall / expand.wall, select.cpu / expand.cpu);
    DestroyWindow(dialog);
    Pump();
    ClearFileList();
    ForgetWorkFile();
    ClearCatalogue();
    return 0;
}
