// Benchmark of name matching: 1,000,000 record paths of made-up discs (ASCII and Shift-JIS
// names) matched against "*.jpg;*写真*" as the search does. With --write FILE it also writes
// the paths, one per line, for match_patterns.sh to time grep on the same names.
#include "search/text_match.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr int PathCount = 1000000;
constexpr int Rounds = 5;

// Milliseconds of a wall clock. (<chrono> cannot be compiled with the CP932 execution
// character set: its "µs" suffix has no CP932 form.)
double NowMs()
{
    std::timespec now;
    std::timespec_get(&now, TIME_UTC);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// A small fixed generator, so every run matches the same names.
struct Random {
    uint64_t state = 0x9E3779B97F4A7C15ull;
    uint32_t Next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<uint32_t>(state >> 16);
    }
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
    template <typename T, size_t N>
    const T& Pick(const T (&items)[N]) { return items[Below(static_cast<int>(N))]; }
};

// Folder names; several hold trail bytes 0x5C (表, ソ) and kana that fold.
const char* const topFolders[] = {
    "DCIM", "写真", "資料", "ソフト", "Music", "表計算", "旅行2003", "プロジェクト",
    "バックアップ", "Documents", "デジカメ", "がっこう", "WINDOWS", "ﾃﾞｰﾀ", "お客様"};
const char* const subFolders[] = {
    "100CANON", "2003年", "家族", "sub", "データ", "北海道", "images", "old", "会議",
    "ぱそこん", "家族写真", "表示", "backup", "ｿﾌﾄｳｪｱ", "第１回", "Ｗｏｒｋ", "src"};
// File stems; the ones with 写真 keep it where neither "." nor "\" comes before it in the name.
const char* const asciiStems[] = {
    "IMG_", "DSC", "report", "readme", "setup", "index", "photo", "track", "data", "memo"};
const char* const japaneseStems[] = {
    "写真", "旅行の写真", "見積書", "議事録", "ソフト一覧", "表紙", "請求書", "アルバム",
    "がぞう", "ﾒﾓ", "報告書", "予定表", "地図", "名簿", "①資料"};
const char* const extensions[] = {
    ".jpg", ".JPG", ".txt", ".png", ".bmp", ".doc", ".xls", ".exe", ".htm", ".dwg",
    ".jpg", ".txt", ".png", ".gif", ".ini", ".dat", ".csv", ".mp3", ".zip", ".lzh"};
// Names without a dot, folders' own records among them.
const char* const plainNames[] = {
    "README", "写真", "家族写真", "写真メモ", "Makefile", "ファイル", "新しいフォルダ", "表"};

std::string MakePath(Random& random)
{
    std::string path;
    const int depth = 1 + random.Below(4);
    path += '\\';
    path += random.Pick(topFolders);
    for (int d = 1; d < depth; ++d) {
        path += '\\';
        path += random.Pick(subFolders);
    }
    const int kind = random.Below(20);
    if (kind == 0) return path;  // the folder's own record
    path += '\\';
    if (kind == 1) {
        path += random.Pick(plainNames);
        return path;
    }
    char number[16];
    std::snprintf(number, sizeof number, "%04d", random.Below(10000));
    if (kind < 11) {
        path += random.Pick(asciiStems);
    } else {
        path += random.Pick(japaneseStems);
    }
    path += number;
    path += random.Pick(extensions);
    return path;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* namesFile = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--write") == 0 && i + 1 < argc) namesFile = argv[++i];
    }

    // All paths in one block, each with its terminator, as records would be read.
    Random random;
    std::string block;
    std::vector<uint32_t> offsets;
    offsets.reserve(PathCount);
    block.reserve(PathCount * 32);
    for (int i = 0; i < PathCount; ++i) {
        offsets.push_back(static_cast<uint32_t>(block.size()));
        block += MakePath(random);
        block += '\0';
    }

    if (namesFile) {
        std::FILE* file = std::fopen(namesFile, "wb");
        if (!file) {
            std::fprintf(stderr, "cannot write %s\n", namesFile);
            return 1;
        }
        for (uint32_t offset : offsets) {
            std::fputs(block.data() + offset, file);
            std::fputc('\n', file);
        }
        std::fclose(file);
    }

    caseSensitiveSearch = 0;
    ParseSearchPatterns("*.jpg;*写真*");
    double best = 1e30;
    long matches = 0;
    for (int round = 0; round < Rounds; ++round) {
        const double start = NowMs();
        long count = 0;
        for (uint32_t offset : offsets) count += MatchSearchPatterns(block.data() + offset);
        const double elapsed = NowMs() - start;
        if (elapsed < best) best = elapsed;
        matches = count;
    }
    ClearSearchPatterns();

    std::printf("paths %d bytes %zu\n", PathCount, block.size() - offsets.size());
    std::printf("matches %ld\n", matches);
    std::printf("match_ms %.1f\n", best);
    return 0;
}
