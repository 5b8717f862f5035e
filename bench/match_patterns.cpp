// Benchmark of name matching: 1,000,000 record paths of made-up discs (ASCII and Shift-JIS
// names) matched against "*.jpg;*写真*" as the search does. --write FILE writes the paths,
// one per line; --count FILE reads them back and prints how many match, so that
// match_patterns.sh times this program and grep -c -E alike on the same file.
#include "search/text_match.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int PathCount = 1000000;
constexpr const char* SearchText = "*.jpg;*写真*";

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
// File stems. 複写の写真 matches *写真* only at its second 写.
const char* const asciiStems[] = {
    "IMG_", "DSC", "report", "readme", "setup", "index", "photo", "track", "data", "memo"};
const char* const japaneseStems[] = {
    "写真", "旅行の写真", "見積書", "議事録", "ソフト一覧", "表紙", "請求書", "アルバム",
    "がぞう", "ﾒﾓ", "報告書", "予定表", "地図", "名簿", "①資料", "複写の写真"};
const char* const extensions[] = {
    ".jpg", ".JPG", ".txt", ".png", ".bmp", ".doc", ".xls", ".exe", ".htm", ".dwg",
    ".jpg", ".txt", ".png", ".gif", ".ini", ".dat", ".csv", ".mp3", ".zip", ".lzh",
    ".ＪＰＧ", ".ｊｐｇ"};  // full-width letters fold to the ASCII ones
// Names without a dot, folders' own records among them.
const char* const plainNames[] = {
    "README", "写真", "家族写真", "写真メモ", "Makefile", "ファイル", "新しいフォルダ", "表", "複写の写真"};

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

// Counts the lines of the file that match, reading it in pieces as grep does and giving
// each line to MatchSearchPatterns as a record's path. -1 when the file cannot be read or
// holds a line longer than a piece.
long CountMatchingLines(const char* namesFile)
{
    std::FILE* file = std::fopen(namesFile, "rb");
    if (!file) return -1;
    constexpr size_t PieceSize = 128 * 1024;
    std::vector<char> piece(PieceSize + 1);
    size_t held = 0;  // bytes of an unfinished line at the start of piece
    long matches = 0;
    for (;;) {
        const size_t got = std::fread(piece.data() + held, 1, PieceSize - held, file);
        const size_t end = held + got;
        if (got == 0) {
            // A last line without a newline is a line too.
            if (held > 0) {
                piece[held] = '\0';
                matches += MatchSearchPatterns(piece.data());
            }
            break;
        }
        char* line = piece.data();
        char* const stop = piece.data() + end;
        while (char* newline = static_cast<char*>(std::memchr(line, '\n', static_cast<size_t>(stop - line)))) {
            *newline = '\0';
            matches += MatchSearchPatterns(line);
            line = newline + 1;
        }
        held = static_cast<size_t>(stop - line);
        if (held == PieceSize) {
            matches = -1;
            break;
        }
        std::memmove(piece.data(), line, held);
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return failed ? -1 : matches;
}

int WriteNames(const char* namesFile)
{
    std::FILE* file = std::fopen(namesFile, "wb");
    if (!file) {
        std::fprintf(stderr, "cannot write %s\n", namesFile);
        return 1;
    }
    Random random;
    size_t bytes = 0;
    for (int i = 0; i < PathCount; ++i) {
        const std::string path = MakePath(random);
        bytes += path.size();
        std::fputs(path.c_str(), file);
        std::fputc('\n', file);
    }
    if (std::fclose(file) != 0) {
        std::fprintf(stderr, "cannot write %s\n", namesFile);
        return 1;
    }
    std::printf("paths %d bytes %zu\n", PathCount, bytes);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--write") == 0) return WriteNames(argv[2]);
    if (argc != 3 || std::strcmp(argv[1], "--count") != 0) {
        std::fprintf(stderr, "usage: %s --write FILE | --count FILE\n", argv[0]);
        return 2;
    }
    caseSensitiveSearch = 0;
    ParseSearchPatterns(SearchText);
    const long matches = CountMatchingLines(argv[2]);
    ClearSearchPatterns();
    if (matches < 0) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    std::printf("%ld\n", matches);
    return 0;
}
