// Benchmark: the cost of each step as the catalogue grows, each size ten times the last, so
// that a step worse than linear shows as a growing cost per disc or per record.
//   Start-up to the main window shown with the catalogue tree filled, the close with its
//   index save, and the peak memory, at 1,500, 15,000 and 150,000 discs in a third as many
//   folders (see MakeStartCatalogue), each start a process of its own running the whole
//   program, against a start with an empty catalogue in the same run; in the same window the
//   tree cleared and filled again, and the first folder, which holds a fifteenth of the discs
//   (10,000 at the largest size), expanded by its button.
//   The whole-catalogue search of 200, 2,000 and 20,000 discs of 1,000 records, by the search
//   button of the real main window, against zlib inflating the same listings alone.
// Usage: bench_catalogue_growth <scratch folder> [largest start-up discs] [largest search
// discs] [rounds]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/start_up.h"
#include "base/settings.h"
#include "bench/bench_listing.h"
#include "browser/catalogue_view.h"
#include "catalogue/catalogue.h"
#include "catalogue/index_file.h"
#include "listing/listing_file.h"
#include "listing/work_file.h"
#include "platform/automation.h"
#include "platform/automation_treeview.h"
#include "resources/control_ids.h"

namespace {

using bench::Now;

void Fail(const char* what)
{
    std::fprintf(stderr, "%s failed\n", what);
    std::exit(1);
}

// Points the program at the program folder `folder` (POSIX path), as its start does.
void UseProgramFolder(const std::string& folder)
{
    SetModuleFileNameForTests(bench::ProgramName(folder + "/tomelog").c_str());
    InitProgramPaths();
}

// A fresh program folder with its data folder and nothing in them.
void MakeProgramFolder(const std::string& folder)
{
    if (std::system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "/data'").c_str()) != 0)
        Fail("making the program folder");
}

DiscEntry Disc(int number, const char* listingFormat)
{
    DiscEntry disc;
    char text[32];
    std::snprintf(text, sizeof text, "ディスク %06d", number);
    disc.title = text;
    std::snprintf(text, sizeof text, listingFormat, number);
    disc.listingFile = text;
    disc.mediaType = static_cast<int16_t>(number % 5);
    return disc;
}

// The catalogue of a start: discs / 3 folders, a hundredth of them (at least one) at the top,
// each with its share of the others below it; the first top folder holds discs / 15 discs
// of its own, the other discs go round the other folders, and one disc lies in the root.
// The listing files are not made: a start reads only the index.
void MakeStartCatalogue(int discs)
{
    ClearCatalogue();
    const int folders = discs / 3;
    const int top = std::max(1, folders / 500);
    std::vector<CatalogueFolder*> all;
    CatalogueRoot.folders.resize(static_cast<size_t>(top));
    for (int t = 0; t < top; ++t) {
        CatalogueFolder& shelf = CatalogueRoot.folders[static_cast<size_t>(t)];
        shelf.name = "棚 " + std::to_string(t);
        const int below = folders / top - 1 + (t < folders % top ? 1 : 0);
        shelf.folders.resize(static_cast<size_t>(below));
        for (int s = 0; s < below; ++s)
            shelf.folders[static_cast<size_t>(s)].name = "箱 " + std::to_string(t) + "-" + std::to_string(s);
    }
    for (CatalogueFolder& shelf : CatalogueRoot.folders) {
        all.push_back(&shelf);
        for (CatalogueFolder& box : shelf.folders)
            all.push_back(&box);
    }
    int number = 0;
    const int large = discs / 15;
    for (; number < large; ++number)
        all[0]->discs.push_back(Disc(number, "%06d.cpf"));
    for (size_t next = 1; number < discs; ++number, next = next + 1 < all.size() ? next + 1 : 1)
        all[all.size() > 1 ? next : 0]->discs.push_back(Disc(number, "%06d.cpf"));
    CatalogueRoot.discs.push_back(Disc(number, "%06d.cpf"));
    RelinkParents(CatalogueRoot, nullptr);
    if (SaveIndex() != 1)
        Fail("SaveIndex");
    ClearCatalogue();
}

// The figures of one start, as the child process prints them.
struct StartFigures {
    double shown = 1e9, clear = 1e9, fill = 1e9, expand = 1e9, close = 1e9;
    long peakKilobytes = 0;
    void Best(const StartFigures& run)
    {
        shown = std::min(shown, run.shown);
        clear = std::min(clear, run.clear);
        fill = std::min(fill, run.fill);
        expand = std::min(expand, run.expand);
        close = std::min(close, run.close);
        peakKilobytes = std::max(peakKilobytes, run.peakKilobytes);
    }
};

void PumpAndPaint(HWND window)
{
    ProcessPendingMessages();
    UpdateWindow(window);
}

// The child process of one start: the whole program run on the program folder, timed from
// the moment the parent started the process. Prints one line of figures.
int RunStart(const std::string& folder, double spawned)
{
    SetShellAutomation(true);
    SetModuleFileNameForTests(bench::ProgramName(folder + "/tomelog").c_str());
    StartFigures figures;
    double closeStart = 0;
    bool expanded = true;
    OnDialogOpen("MAIN_DLG", [&](HWND main) {
        PumpAndPaint(main);
        figures.shown = Now() - spawned;
        HWND tree = GetDlgItem(main, CatalogueTreeId);

        // The tree filled again, as after a rebuild: first cleared, then filled and painted.
        double start = Now();
        SendMessageA(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
        PumpAndPaint(main);
        figures.clear = Now() - start;
        start = Now();
        FillCatalogueView(main);
        SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(RootItem));
        PumpAndPaint(main);
        figures.fill = Now() - start;

        // The first folder's expand button, which shows its discs.
        if (!CatalogueRoot.folders.empty()) {
            HTREEITEM item = reinterpret_cast<HTREEITEM>(CatalogueRoot.folders[0].treeItem);
            start = Now();
            ClickTreeItem(tree, item, TreeClick::Branch);
            PumpAndPaint(main);
            figures.expand = Now() - start;
            TVITEMA fields{};
            fields.mask = TVIF_HANDLE | TVIF_IMAGE;
            fields.hItem = item;
            expanded = SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&fields)) &&
                       fields.iImage == OpenFolderIcon;
        } else {
            figures.expand = 0;
        }
        closeStart = Now();
        PressCloseBox(main);
    });
    if (RunProgram(nullptr) != 0)
        Fail("RunProgram");
    figures.close = Now() - closeStart;
    if (!expanded)
        Fail("expanding the first folder");
    figures.peakKilobytes = bench::PeakResidentKilobytes();
    std::printf("%.6f %.6f %.6f %.6f %.6f %ld\n", figures.shown, figures.clear, figures.fill, figures.expand,
                figures.close, figures.peakKilobytes);
    return 0;
}

// Starts this program again as the child of one start on the folder; its figures.
StartFigures SpawnStart(const std::string& self, const std::string& folder)
{
    char spawned[64];
    std::snprintf(spawned, sizeof spawned, "%.6f", Now());
    std::string command = "'" + self + "' --start '" + folder + "' " + spawned;
    FILE* child = popen(command.c_str(), "r");
    StartFigures run;
    if (!child || std::fscanf(child, "%lf %lf %lf %lf %lf %ld", &run.shown, &run.clear, &run.fill, &run.expand,
                              &run.close, &run.peakKilobytes) != 6)
        Fail("the start's child process");
    if (pclose(child) != 0)
        Fail("the start's child process");
    return run;
}

// The child process of the searches: the real main window on the program folder, the
// search text typed into its box and its search button pressed over the whole catalogue,
// the best of the rounds; then the listings inflated alone. Prints the seconds of both and
// the matches.
int RunSearch(const std::string& folder, int rounds)
{
    SetShellAutomation(true);  // the report is recorded, not opened
    UseProgramFolder(folder);
    HWND main = CreateDialogParamA(nullptr, "MAIN_DLG", nullptr, MainDialogProc, 0);
    if (!main)
        Fail("opening the main window");
    ShowWindow(main, SW_SHOW);
    ProcessPendingMessages();
    TypeText(GetDlgItem(main, IDC_MAIN_SEARCH_NAME), "IMG_0001?0.JPG");
    ProcessPendingMessages();
    std::vector<std::string> listings;
    std::vector<const CatalogueFolder*> folders{&CatalogueRoot};
    while (!folders.empty()) {
        const CatalogueFolder* at = folders.back();
        folders.pop_back();
        for (const DiscEntry& disc : at->discs)
            listings.push_back(folder + "/data/" + disc.listingFile);
        for (const CatalogueFolder& child : at->folders)
            folders.push_back(&child);
    }
    double best = 1e9, floor = 1e9;
    for (int round = 0; round < rounds; ++round) {
        ForgetWorkFile();
        double start = Now();
        ClickControl(main, IDC_MAIN_SEARCH);
        ProcessPendingMessages();
        best = std::min(best, Now() - start);
        floor = std::min(floor, bench::InflateAlone(listings, DiscListingHeaderSize));
    }
    if (floor < 0)
        Fail("inflating the listings");
    std::printf("%.6f %.6f %d\n", best, floor, bench::ReportMatches(folder + "/Tomelog000tmp.txt"));
    DestroyWindow(main);
    ProcessPendingMessages();
    return 0;
}

// The program folder of the searches, grown to `discs` copies of one listing of 1,000
// records (the copies it has are kept), with an index naming them in folders of 100.
void GrowSearchCatalogue(const std::string& folder, int discs, int& made)
{
    UseProgramFolder(folder);
    const std::string data = folder + "/data/";
    if (made == 0) {
        bench::FillWorkFile(1000);
        if (WriteListingFile("00000.cpf") != 1)
            Fail("WriteListingFile");
        ForgetWorkFile();
        made = 1;
    }
    for (; made < discs; ++made) {
        char name[32];
        std::snprintf(name, sizeof name, "%05d.cpf", made);
        if (!bench::CopyWholeFile(data + "00000.cpf", data + name))
            Fail("copying the listing");
    }
    ClearCatalogue();
    for (int d = 0; d < discs; ++d) {
        if (d % 100 == 0)
            CatalogueRoot.folders.emplace_back().name = "棚 " + std::to_string(d / 100);
        CatalogueRoot.folders.back().discs.push_back(Disc(d, "%05d.cpf"));
    }
    RelinkParents(CatalogueRoot, nullptr);
    if (SaveIndex() != 1)
        Fail("SaveIndex");
    ClearCatalogue();
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (argc == 4 && std::strcmp(argv[1], "--start") == 0)
        return RunStart(argv[2], std::atof(argv[3]));
    if (argc == 4 && std::strcmp(argv[1], "--search") == 0)
        return RunSearch(argv[2], std::atoi(argv[3]));
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <scratch folder> [largest start-up discs] [largest search discs] [rounds]\n",
                     argv[0]);
        return 2;
    }
    const std::string scratch = argv[1];
    const std::string self = argv[0];
    const int largestStart = argc > 2 ? std::atoi(argv[2]) : 150000;
    const int largestSearch = argc > 3 ? std::atoi(argv[3]) : 20000;
    const int rounds = argc > 4 ? std::atoi(argv[4]) : 3;
    SetShellAutomation(true);

    // Start-up and close, the empty catalogue first as the reference.
    const std::string program = scratch + "/start";
    std::printf("start-up and close, best of %d starts (each a process of its own)\n", rounds);
    std::printf("%8s %8s %9s %9s %9s %9s %9s %9s %9s %8s %10s\n", "discs", "folders", "index", "shown", "shown",
                "tree", "tree", "expand", "close", "peak", "memory");
    std::printf("%8s %8s %9s %9s %9s %9s %9s %9s %9s %8s %10s\n", "", "", "bytes", "s", "+/disc", "clear s",
                "fill s", "s", "s", "MB", "B/disc");
    StartFigures empty;
    std::vector<int> sizes{0};
    for (int discs = largestStart; discs >= 1500; discs /= 10)
        sizes.insert(sizes.begin() + 1, discs);
    StartFigures largest;
    for (int discs : sizes) {
        MakeProgramFolder(program);
        UseProgramFolder(program);
        if (discs > 0)
            MakeStartCatalogue(discs);
        StartFigures best;
        for (int round = 0; round < rounds; ++round)
            best.Best(SpawnStart(self, program));
        if (discs == 0)
            empty = best;
        const int stored = discs > 0 ? discs + 1 : 0;
        const double perDisc = stored ? 1.0 / stored : 0;
        std::printf("%8d %8d %9ld %9.3f %7.2fus %9.3f %9.3f %9.3f %9.3f %8.1f %10.0f\n", stored, discs / 3,
                    static_cast<long>(bench::FileSize(program + "/data/tomelog.bm")), best.shown,
                    (best.shown - empty.shown) * perDisc * 1e6, best.clear, best.fill, best.expand, best.close,
                    best.peakKilobytes / 1024.0, (best.peakKilobytes - empty.peakKilobytes) * 1024.0 * perDisc);
        largest = best;
    }
    std::printf("the largest: start-up %.3f s (aim: at most 0.3 s), close %.3f s (aim: at most 0.5 s), %.0f B of "
                "memory a disc (aim: at most 1024)\n",
                largest.shown, largest.close,
                (largest.peakKilobytes - empty.peakKilobytes) * 1024.0 / (sizes.back() + 1));
    std::printf("(+/disc: the start's time beyond the empty catalogue's, a disc; expand: the first folder, of a "
                "fifteenth of the discs)\n\n");

    // The whole-catalogue search as the catalogue grows.
    const std::string searched = scratch + "/search";
    MakeProgramFolder(searched);
    std::printf("whole-catalogue search of discs of 1,000 records, best of %d rounds\n", rounds);
    std::printf("%8s %9s %9s %12s %12s %8s %9s\n", "discs", "search s", "inflate s", "search/rec", "inflate/rec",
                "ratio", "matches");
    int made = 0;
    double firstPerRecord = 0;
    bool linear = true;
    for (int discs = largestSearch / 100; discs <= largestSearch; discs *= 10) {
        GrowSearchCatalogue(searched, discs, made);
        std::string command = "'" + self + "' --search '" + searched + "' " + std::to_string(rounds);
        FILE* child = popen(command.c_str(), "r");
        double search = 0, floor = 0;
        int matches = 0;
        if (!child || std::fscanf(child, "%lf %lf %d", &search, &floor, &matches) != 3 || pclose(child) != 0)
            Fail("the search's child process");
        const double perRecord = search / (discs * 1000.0);
        if (firstPerRecord == 0)
            firstPerRecord = perRecord;
        linear = linear && perRecord < 1.5 * firstPerRecord;
        std::printf("%8d %9.3f %9.3f %10.1fns %10.1fns %8.2f %9d\n", discs, search, floor, perRecord * 1e9,
                    floor / (discs * 1000.0) * 1e9, search / floor, matches);
    }
    std::printf("search time a record %s (aim: no size above 1.5 times the smallest's)\n",
                linear ? "stays linear" : "GROWS");
    std::system(("rm -rf '" + program + "' '" + searched + "'").c_str());
    return 0;
}
