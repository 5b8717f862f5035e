// Text operations of the search on Shift-JIS (code page 932) names: folding, and the
// wildcard patterns of the search box.
#pragma once

#include <cstddef>

// One row of the fold table: a double-byte character (or either of two) and what it
// folds to. Sources are two-byte CP932 texts; secondSource is null when the row has one.
struct SearchFoldRow {
    const char* result;        // 1 or 2 bytes: half-width katakana (+ ﾞ or ﾟ), or an ASCII digit or letter
    const char* firstSource;   // full-width katakana, ー, a full-width digit or letter
    const char* secondSource;  // hiragana, ー or a circled digit, or null
    int resultLength;          // the byte length of result
};
constexpr int SearchFoldRowCount = 143;
// Searched from the first row; no double-byte character occurs in two rows.
extern const SearchFoldRow SearchFoldTable[SearchFoldRowCount];

// Writes the folded copy of in to out (which holds limit + 1 bytes): hiragana and full-width
// katakana become half-width katakana, full-width and circled digits and full-width letters
// become ASCII. Single bytes pass unchanged; letter case is kept.
void FoldSearchText(char* out, const char* in, int limit);

// The own name of a path given as its first length bytes (the text after its last "\"),
// folded as the search folds and with its ASCII letters in lower case, into out (which
// holds limit + 1 bytes): the key by which two names are one name whatever their case.
// Returns the key's length.
int FoldCaselessName(char* out, const char* path, size_t length, int limit);

// One pattern of the search text, split at its first dot. Both parts are owned by the
// pattern (zero-filled blocks released by ClearSearchPatterns); extensionPart is "" when
// the pattern has no dot.
struct SearchPattern {
    char* namePart;
    char* extensionPart;
};

// The patterns of the running search; empty (null, 0) between searches.
struct SearchPatternList {
    SearchPattern* patterns;
    int count;
};
extern SearchPatternList searchPatternList;

// 1 while the main window's check box 1032 "大文字と小文字を区別" is ticked; 0 at start.
extern int caseSensitiveSearch;

// Folds the search text and appends one pattern per ";"-separated segment, empty segments
// included, nothing trimmed. Does not empty the list first. Stops appending when memory
// runs out, keeping the patterns appended so far.
void ParseSearchPatterns(const char* searchText);
// 1 when the own name of the record's path (the text after its last "\") matches a
// pattern of searchPatternList, else 0. Allocates nothing.
int MatchSearchPatterns(const char* path);
// The same for a path given as its first length bytes, as a listing stores it; a terminator
// among them ends it there.
int MatchSearchPatterns(const char* path, size_t length);
// Frees both parts of every pattern and the array, and sets the count to 0.
void ClearSearchPatterns();

// Matches one pattern part against one subject part: "?" takes one character (a listed
// name's escape 〓XXXX, 〓+XXXXXX or 〓xHH whole), "*" takes any run of characters, none
// included, and any other character must equal the subject's character there: a double-byte
// one exactly, a single byte with A-Z equal to a-z unless caseSensitiveSearch is 1.
int MatchWildcardPart(const char* pattern, const char* subject);
