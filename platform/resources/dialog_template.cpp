// Reader of the resource script subset that holds the dialog templates: DIALOG(EX) with
// STYLE, EXSTYLE, CAPTION, FONT, CLASS, and CONTROL and the short control statements.
#include "platform/resources/dialog_template.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string_view>

#include "platform/resources/embedded_resources.h"
#include "platform/api/win32_styles.h"

namespace {

// The named constants a script may use in expressions.
const std::map<std::string, long long>& KnownConstants() {
    // NAMED stores a constant's spelling beside its value, so the two cannot drift apart. The
    // values are widened to long long so that Sum can add and subtract without 32-bit wrap.
    static const std::map<std::string, long long> constants = {
#define NAMED(name) {#name, static_cast<long long>(name)}
        NAMED(WS_OVERLAPPED), NAMED(WS_POPUP), NAMED(WS_CHILD), NAMED(WS_MINIMIZE),
        NAMED(WS_VISIBLE), NAMED(WS_DISABLED), NAMED(WS_CLIPSIBLINGS), NAMED(WS_CLIPCHILDREN),
        NAMED(WS_MAXIMIZE), NAMED(WS_CAPTION), NAMED(WS_BORDER), NAMED(WS_DLGFRAME),
        NAMED(WS_VSCROLL), NAMED(WS_HSCROLL), NAMED(WS_SYSMENU), NAMED(WS_THICKFRAME),
        NAMED(WS_GROUP), NAMED(WS_TABSTOP), NAMED(WS_MINIMIZEBOX), NAMED(WS_MAXIMIZEBOX),
        NAMED(WS_TILED), NAMED(WS_ICONIC), NAMED(WS_SIZEBOX), NAMED(WS_OVERLAPPEDWINDOW),
        NAMED(WS_POPUPWINDOW), NAMED(WS_CHILDWINDOW),
        NAMED(WS_EX_DLGMODALFRAME), NAMED(WS_EX_NOPARENTNOTIFY), NAMED(WS_EX_TOPMOST),
        NAMED(WS_EX_ACCEPTFILES), NAMED(WS_EX_TRANSPARENT), NAMED(WS_EX_MDICHILD),
        NAMED(WS_EX_TOOLWINDOW), NAMED(WS_EX_WINDOWEDGE), NAMED(WS_EX_CLIENTEDGE),
        NAMED(WS_EX_CONTEXTHELP), NAMED(WS_EX_RIGHT), NAMED(WS_EX_LEFT), NAMED(WS_EX_RTLREADING),
        NAMED(WS_EX_LTRREADING), NAMED(WS_EX_LEFTSCROLLBAR), NAMED(WS_EX_RIGHTSCROLLBAR),
        NAMED(WS_EX_CONTROLPARENT), NAMED(WS_EX_STATICEDGE), NAMED(WS_EX_APPWINDOW),
        NAMED(WS_EX_OVERLAPPEDWINDOW), NAMED(WS_EX_PALETTEWINDOW),
        NAMED(DS_ABSALIGN), NAMED(DS_SYSMODAL), NAMED(DS_3DLOOK), NAMED(DS_FIXEDSYS),
        NAMED(DS_NOFAILCREATE), NAMED(DS_LOCALEDIT), NAMED(DS_SETFONT), NAMED(DS_MODALFRAME),
        NAMED(DS_NOIDLEMSG), NAMED(DS_SETFOREGROUND), NAMED(DS_CONTROL), NAMED(DS_CENTER),
        NAMED(DS_CENTERMOUSE), NAMED(DS_CONTEXTHELP), NAMED(DS_SHELLFONT),
        NAMED(BS_PUSHBUTTON), NAMED(BS_DEFPUSHBUTTON), NAMED(BS_CHECKBOX), NAMED(BS_AUTOCHECKBOX),
        NAMED(BS_RADIOBUTTON), NAMED(BS_3STATE), NAMED(BS_AUTO3STATE), NAMED(BS_GROUPBOX),
        NAMED(BS_USERBUTTON), NAMED(BS_AUTORADIOBUTTON), NAMED(BS_PUSHBOX), NAMED(BS_OWNERDRAW),
        NAMED(BS_TYPEMASK), NAMED(BS_LEFTTEXT), NAMED(BS_RIGHTBUTTON), NAMED(BS_TEXT),
        NAMED(BS_ICON), NAMED(BS_BITMAP), NAMED(BS_LEFT), NAMED(BS_RIGHT), NAMED(BS_CENTER),
        NAMED(BS_TOP), NAMED(BS_BOTTOM), NAMED(BS_VCENTER), NAMED(BS_PUSHLIKE),
        NAMED(BS_MULTILINE), NAMED(BS_NOTIFY), NAMED(BS_FLAT),
        NAMED(ES_LEFT), NAMED(ES_CENTER), NAMED(ES_RIGHT), NAMED(ES_MULTILINE),
        NAMED(ES_UPPERCASE), NAMED(ES_LOWERCASE), NAMED(ES_PASSWORD), NAMED(ES_AUTOVSCROLL),
        NAMED(ES_AUTOHSCROLL), NAMED(ES_NOHIDESEL), NAMED(ES_OEMCONVERT), NAMED(ES_READONLY),
        NAMED(ES_WANTRETURN), NAMED(ES_NUMBER),
        NAMED(SS_LEFT), NAMED(SS_CENTER), NAMED(SS_RIGHT), NAMED(SS_ICON), NAMED(SS_BLACKRECT),
        NAMED(SS_GRAYRECT), NAMED(SS_WHITERECT), NAMED(SS_BLACKFRAME), NAMED(SS_GRAYFRAME),
        NAMED(SS_WHITEFRAME), NAMED(SS_USERITEM), NAMED(SS_SIMPLE), NAMED(SS_LEFTNOWORDWRAP),
        NAMED(SS_OWNERDRAW), NAMED(SS_BITMAP), NAMED(SS_ENHMETAFILE), NAMED(SS_ETCHEDHORZ),
        NAMED(SS_ETCHEDVERT), NAMED(SS_ETCHEDFRAME), NAMED(SS_TYPEMASK), NAMED(SS_REALSIZECONTROL),
        NAMED(SS_NOPREFIX), NAMED(SS_NOTIFY), NAMED(SS_CENTERIMAGE), NAMED(SS_RIGHTJUST),
        NAMED(SS_REALSIZEIMAGE), NAMED(SS_SUNKEN), NAMED(SS_EDITCONTROL), NAMED(SS_ENDELLIPSIS),
        NAMED(SS_PATHELLIPSIS), NAMED(SS_WORDELLIPSIS), NAMED(SS_ELLIPSISMASK),
        NAMED(TVS_HASBUTTONS), NAMED(TVS_HASLINES), NAMED(TVS_LINESATROOT), NAMED(TVS_EDITLABELS),
        NAMED(TVS_DISABLEDRAGDROP), NAMED(TVS_SHOWSELALWAYS), NAMED(TVS_RTLREADING),
        NAMED(TVS_NOTOOLTIPS), NAMED(TVS_CHECKBOXES), NAMED(TVS_TRACKSELECT),
        NAMED(TVS_SINGLEEXPAND), NAMED(TVS_INFOTIP), NAMED(TVS_FULLROWSELECT), NAMED(TVS_NOSCROLL),
        NAMED(TVS_NONEVENHEIGHT), NAMED(TVS_NOHSCROLL),
        NAMED(LVS_ICON), NAMED(LVS_REPORT), NAMED(LVS_SMALLICON), NAMED(LVS_LIST),
        NAMED(LVS_TYPEMASK), NAMED(LVS_SINGLESEL), NAMED(LVS_SHOWSELALWAYS),
        NAMED(LVS_SORTASCENDING), NAMED(LVS_SORTDESCENDING), NAMED(LVS_SHAREIMAGELISTS),
        NAMED(LVS_NOLABELWRAP), NAMED(LVS_AUTOARRANGE), NAMED(LVS_EDITLABELS),
        NAMED(LVS_OWNERDRAWFIXED), NAMED(LVS_ALIGNTOP), NAMED(LVS_ALIGNLEFT), NAMED(LVS_ALIGNMASK),
        NAMED(LVS_OWNERDATA), NAMED(LVS_NOSCROLL), NAMED(LVS_NOCOLUMNHEADER),
        NAMED(LVS_NOSORTHEADER),
        NAMED(IDOK), NAMED(IDCANCEL), NAMED(IDABORT), NAMED(IDRETRY), NAMED(IDIGNORE),
        NAMED(IDYES), NAMED(IDNO), NAMED(IDC_STATIC),
#undef NAMED
    };
    return constants;
}

// The predefined window classes, which a script may name without quotes; stored upper case.
bool IsPredefinedClass(const std::string& upper) {
    // The comparison is exact, so callers pass the name through Upper first.
    return upper == "BUTTON" || upper == "EDIT" || upper == "STATIC" || upper == "LISTBOX" ||
           upper == "SCROLLBAR" || upper == "COMBOBOX";
}

std::string Upper(std::string text) {
    // toupper is undefined for negative values, which bytes above 0x7F would be where char is
    // signed; hence the cast.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// kind tells which field counts: text for Name, String and Punct, value for Number. A default
// token is End.
struct Token {
    enum Kind { End, Name, Number, String, Punct } kind = End;
    std::string text;      // the name, the string's decoded bytes, or the punctuation mark
    long long value = 0;   // the number
    int line = 0;
};

// Raised inside the reader to unwind to ParseResourceScript with the message.
struct ScriptError {
    int line;
    std::string message;
};

// Turns the script into tokens in one pass. Directives are handled while blanks are skipped, so a
// #define is known to the tokens after it and not to those before.
class Lexer {
public:
    explicit Lexer(std::string_view script) : text_(script) {}

    // The next token; comments, blanks and preprocessor lines are skipped.
    Token Next() {
        // Blanks go first so that the token gets the line it stands on, not the line where the
        // previous one ended.
        SkipBlanks();
        Token token;
        token.line = line_;
        // At the end of the script this returns End again on further calls, so the parser can ask
        // as often as it likes.
        if (pos_ >= text_.size()) return token;
        char c = text_[pos_];
        if (c == '"') {
            token.kind = Token::String;
            token.text = ReadString();
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            token.kind = Token::Number;
            token.value = ReadNumber();
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            token.kind = Token::Name;
            while (pos_ < text_.size() &&
                   (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_')) {
                token.text += text_[pos_++];
            }
        } else if (c == ',' || c == '|' || c == '(' || c == ')' || c == '-' || c == '+' ||
                   c == '~' || c == '{' || c == '}') {
            // A sign is a token of its own: "-1" arrives as "-" and 1, and Unary puts them
            // together. "10-5" therefore reads as a subtraction.
            token.kind = Token::Punct;
            token.text = std::string(1, c);
            ++pos_;
        } else {
            Fail(std::string("unexpected character '") + c + "'");
        }
        return token;
    }

    // Being noreturn, this can end a branch that would otherwise have to return a value.
    [[noreturn]] void Fail(const std::string& message) const { throw ScriptError{line_, message}; }

    // #define NAME value lines seen so far.
    std::map<std::string, long long> defines;

private:
    void SkipBlanks() {
        // A '#' starts a directive when nothing but blanks and comments precede it on its line.
        // After a token on the same line this is false, and Next then rejects the '#'.
        bool atLineStart = pos_ == 0 || text_[pos_ - 1] == '\n';
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (c == '\n') {
                // Line comments and directives stop in front of their newline so that it is
                // counted here, once.
                ++line_;
                ++pos_;
                atLineStart = true;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++pos_;
            } else if (pos_ == 0 && text_.substr(0, 3) == "\xEF\xBB\xBF") {
                // atLineStart stays true, so a directive may follow the mark on the first line.
                pos_ += 3;  // byte order mark of a UTF-8 file
            } else if (text_.substr(pos_, 2) == "//") {
                while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
            } else if (text_.substr(pos_, 2) == "/*") {
                size_t end = text_.find("*/", pos_ + 2);
                if (end == std::string_view::npos) Fail("unterminated comment");
                // Adds 1 for each newline inside the comment, which keeps later error messages on
                // the right line.
                for (size_t i = pos_; i < end; ++i) line_ += text_[i] == '\n';
                pos_ = end + 2;
            } else if (c == '#' && atLineStart) {
                Directive();
            } else {
                return;
            }
        }
    }

    // format: "#include <anything>" is ignored (the constants are built in); "#include
    // "name"" takes the #define lines of that built-in resource (the control ids' header,
    // which the program's code includes too); "#define NAME number" names a number for
    // later expressions.
    void Directive() {
        size_t end = text_.find('\n', pos_);
        if (end == std::string_view::npos) end = text_.size();
        std::string lineText(text_.substr(pos_ + 1, end - pos_ - 1));
        // Leaves the position on the newline, for SkipBlanks to count.
        pos_ = end;
        Directive(lineText);
    }

    // Handles the text after '#', whether from the script or from a header that Include reads, so
    // both follow the same rules. A lone '#' leaves word empty and fails as unsupported.
    void Directive(const std::string& lineText) {
        size_t p = lineText.find_first_not_of(" \t");
        std::string word;
        while (p < lineText.size() && std::isalpha(static_cast<unsigned char>(lineText[p]))) {
            word += lineText[p++];
        }
        if (word == "include") {
            Include(lineText.substr(p));
            return;
        }
        if (word == "pragma") return;
        if (word != "define") Fail("unsupported directive #" + word);
        // The widths of 127 in the sscanf format leave room for the terminator; change them
        // together with these sizes.
        char name[128];
        char rest[128];
        if (std::sscanf(lineText.c_str() + p, " %127[A-Za-z0-9_] %127s", name, rest) != 2) {
            Fail("bad #define");
        }
        char* tail = nullptr;
        // Base 0 takes the base from the prefix: 1000 and 0x3E8 both give 1000.
        long long value = std::strtoll(rest, &tail, 0);
        // tail == rest means that no number was read, so a #define whose value is another name is
        // refused.
        if (tail == rest || (*tail != '\0' && *tail != 'L' && *tail != 'l')) Fail("bad #define");
        // A later #define of the same name replaces the earlier value.
        defines[name] = value;
    }

    // The #define lines of the quoted built-in header; everything else in it (comments, its
    // #pragma) is passed over.
    void Include(const std::string& rest) {
        size_t open = rest.find('"');
        if (open == std::string::npos) return;  // <...>: the constants are built in
        size_t close = rest.find('"', open + 1);
        if (close == std::string::npos) Fail("bad #include");
        const std::string name = rest.substr(open + 1, close - open - 1);
        // The quoted name is looked up among the built-in resources, not on disk.
        const EmbeddedResource* header = FindEmbeddedResource(name.c_str());
        if (!header) Fail("no resource " + name + " to include");
        std::string_view text(reinterpret_cast<const char*>(header->bytes), header->size);
        while (!text.empty()) {
            size_t end = text.find('\n');
            std::string_view line = text.substr(0, end);
            // The last line may lack a newline. Adding 1 to npos would give 0, and the loop would
            // then make no progress.
            text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
            size_t first = line.find_first_not_of(" \t");
            if (first != std::string_view::npos && line[first] == '#')
                Directive(std::string(line.substr(first + 1)));
        }
    }

    long long ReadNumber() {
        size_t start = pos_;
        int base = 10;
        if (text_[pos_] == '0' && pos_ + 1 < text_.size() &&
            (text_[pos_ + 1] == 'x' || text_[pos_ + 1] == 'X')) {
            base = 16;
            pos_ += 2;
        }
        unsigned long long value = 0;
        size_t digits = 0;
        while (pos_ < text_.size()) {
            int c = static_cast<unsigned char>(text_[pos_]);
            int digit;
            if (c >= '0' && c <= '9') digit = c - '0';
            else if (base == 16 && std::isxdigit(c)) digit = std::tolower(c) - 'a' + 10;
            else break;
            value = value * base + static_cast<unsigned>(digit);
            // Checked after each digit, so value is at most 0xFFFFFFFF before the next
            // multiplication and cannot overflow 64 bits. 0xFFFFFFFF passes, 0x100000000 fails.
            if (value > 0xFFFFFFFFull) Fail("number too large");
            ++digits;
            ++pos_;
        }
        // Next calls this on a digit, so a decimal number has at least one; this catches "0x" with
        // no hex digit behind it.
        if (digits == 0) Fail("bad number");
        while (pos_ < text_.size() && (text_[pos_] == 'L' || text_[pos_] == 'l' ||
                                       text_[pos_] == 'U' || text_[pos_] == 'u')) {
            ++pos_;
        }
        // Refuses "12abc" as a whole instead of reading it as the number 12 and the name abc.
        if (pos_ < text_.size() &&
            (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_')) {
            Fail("bad number " + std::string(text_.substr(start, pos_ - start + 1)));
        }
        return static_cast<long long>(value);
    }

    // format: "..." on one line; "" stands for one quote; \\ \" \n \r \t \a \xHH escapes.
    std::string ReadString() {
        std::string out;
        ++pos_;
        for (;;) {
            // A string must close on its own line, so a forgotten quote is reported where it is
            // and does not swallow the following statements.
            if (pos_ >= text_.size() || text_[pos_] == '\n') Fail("unterminated string");
            char c = text_[pos_++];
            if (c == '"') {
                // A quote directly after a quote continues the string: "a""b" yields a"b.
                if (pos_ < text_.size() && text_[pos_] == '"') {
                    out += '"';
                    ++pos_;
                    continue;
                }
                return out;
            }
            // Ordinary bytes are copied as they stand, so text keeps the encoding of the script.
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= text_.size()) Fail("unterminated string");
            char e = text_[pos_++];
            switch (e) {
            case '\\': out += '\\'; break;
            case '"': out += '"'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'a': out += '\a'; break;
            case 'x': {
                int value = 0;
                int digits = 0;
                // Takes two hex digits at most: \x41B gives the byte 0x41 and then the letter B.
                while (digits < 2 && pos_ < text_.size() &&
                       std::isxdigit(static_cast<unsigned char>(text_[pos_]))) {
                    int h = std::tolower(static_cast<unsigned char>(text_[pos_++]));
                    value = value * 16 + (h <= '9' ? h - '0' : h - 'a' + 10);
                    ++digits;
                }
                if (digits == 0) Fail("bad \\x escape");
                out += static_cast<char>(value);
                break;
            }
            default: Fail(std::string("unknown escape \\") + e);
            }
        }
    }

    // A view, not a copy: the script's text must outlive the lexer.
    std::string_view text_;
    size_t pos_ = 0;
    int line_ = 1;
};

// How a control statement reads and what it implies.
struct ControlKind {
    // Written in upper case, as ParseControl compares it with the upper-cased token.
    const char* keyword;
    const char* className;
    DWORD implicitStyle;  // besides WS_CHILD | WS_VISIBLE, which every control gets
    bool hasText;         // the statement starts with "text",
};

// The implicit styles are those the resource compiler documents for each statement.
const ControlKind kControlKinds[] = {
    {"LTEXT", "STATIC", SS_LEFT | WS_GROUP, true},
    {"CTEXT", "STATIC", SS_CENTER | WS_GROUP, true},
    {"RTEXT", "STATIC", SS_RIGHT | WS_GROUP, true},
    {"ICON", "STATIC", SS_ICON, true},
    {"PUSHBUTTON", "BUTTON", BS_PUSHBUTTON | WS_TABSTOP, true},
    {"DEFPUSHBUTTON", "BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP, true},
    {"PUSHBOX", "BUTTON", BS_PUSHBOX | WS_TABSTOP, true},
    {"CHECKBOX", "BUTTON", BS_CHECKBOX | WS_TABSTOP, true},
    {"AUTOCHECKBOX", "BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP, true},
    {"STATE3", "BUTTON", BS_3STATE | WS_TABSTOP, true},
    {"AUTO3STATE", "BUTTON", BS_AUTO3STATE | WS_TABSTOP, true},
    {"RADIOBUTTON", "BUTTON", BS_RADIOBUTTON | WS_TABSTOP, true},
    {"AUTORADIOBUTTON", "BUTTON", BS_AUTORADIOBUTTON | WS_TABSTOP, true},
    {"GROUPBOX", "BUTTON", BS_GROUPBOX, true},
    {"EDITTEXT", "EDIT", ES_LEFT | WS_BORDER | WS_TABSTOP, false},
};

// Recursive descent with one token of lookahead. token_ is the first token not yet consumed: a
// parse method starts on its own first token and leaves token_ on the one after its last. Errors
// unwind as ScriptError.
class Parser {
public:
    explicit Parser(std::string_view script) : lexer_(script) { Advance(); }

    // Appends the dialogs one by one, so after an error the vector holds those read before it;
    // ParseResourceScript passes in a scratch vector for that reason.
    void ParseScript(std::vector<DialogTemplate>& dialogs) {
        while (token_.kind != Token::End) {
            if (IsName("LANGUAGE")) {  // LANGUAGE primary, sub: accepted and ignored
                Advance();
                Expression(0);
                ExpectComma();
                Expression(0);
                continue;
            }
            if (token_.kind != Token::Name && token_.kind != Token::Number) {
                Fail("resource name expected");
            }
            // A number becomes decimal text, so 0x65 and 101 both name the dialog "101". A name is
            // kept as spelled, even if a #define gives it a value.
            std::string name = token_.kind == Token::Name ? token_.text : std::to_string(token_.value);
            Advance();
            if (!IsName("DIALOGEX") && !IsName("DIALOG")) {
                Fail("DIALOGEX expected after " + name);
            }
            bool extended = IsName("DIALOGEX");
            Advance();
            for (const DialogTemplate& earlier : dialogs) {
                if (earlier.name == name) Fail("dialog " + name + " defined twice");
            }
            dialogs.push_back(ParseDialog(name, extended));
        }
    }

private:
    DialogTemplate ParseDialog(const std::string& name, bool extended) {
        DialogTemplate dialog;
        dialog.name = name;
        dialog.x = Int();
        ExpectComma();
        dialog.y = Int();
        ExpectComma();
        dialog.cx = Int();
        ExpectComma();
        dialog.cy = Int();
        // The help id belongs to DIALOGEX; it is read and dropped.
        if (extended && IsPunct(",")) {  // help id
            Advance();
            Expression(0);
        }
        // Without STYLE a dialog is a bordered pop-up with a system menu.
        DWORD style = WS_POPUP | WS_BORDER | WS_SYSMENU;
        // The two flags are applied after the loop, so a STYLE that follows CAPTION or FONT does
        // not wipe out the bits they imply.
        bool hasCaption = false;
        bool hasFont = false;
        for (;;) {
            // The statements may come in any order, and a repeated one replaces the earlier value.
            // The first token that is none of them ends the header and must open the body.
            if (IsName("STYLE")) {
                Advance();
                // Starts from 0, so a STYLE replaces the default style instead of adding to it.
                style = Expression(0);
            } else if (IsName("EXSTYLE")) {
                Advance();
                dialog.exStyle = Expression(0);
            } else if (IsName("CAPTION")) {
                Advance();
                dialog.caption = String();
                hasCaption = true;
            } else if (IsName("FONT")) {
                Advance();
                dialog.fontPoints = Int();
                ExpectComma();
                dialog.fontName = String();
                // These are optional; they are parsed for their syntax and dropped.
                for (int extra = 0; extra < 3 && IsPunct(","); ++extra) {  // weight, italic, charset
                    Advance();
                    Expression(0);
                }
                hasFont = true;
            } else if (IsName("CLASS")) {
                Advance();
                // The class is accepted as a string or a number and not kept.
                if (token_.kind == Token::String) String();
                else Expression(0);
            } else if (IsName("LANGUAGE")) {
                Advance();
                Expression(0);
                ExpectComma();
                Expression(0);
            } else if (IsName("MENU")) {
                Fail("MENU is not supported in dialogs");
            } else {
                break;
            }
        }
        // A caption implies the caption bar, a font the DS_SETFONT bit.
        if (hasCaption) style |= WS_CAPTION;
        if (hasFont) style |= DS_SETFONT;
        dialog.style = style;

        if (!IsName("BEGIN") && !IsPunct("{")) Fail("BEGIN expected in " + name);
        Advance();
        while (!IsName("END") && !IsPunct("}")) {
            // End of script is tested here so that an unclosed dialog is reported by name;
            // ParseControl would complain of a missing control statement instead.
            if (token_.kind == Token::End) Fail("END expected in " + name);
            dialog.controls.push_back(ParseControl());
        }
        Advance();
        return dialog;
    }

    // Reads one statement in either of two forms: the general CONTROL, which spells out class and
    // style, or a keyword whose class and basic style come from kControlKinds.
    ControlTemplate ParseControl() {
        if (token_.kind != Token::Name) Fail("control statement expected");
        std::string keyword = Upper(token_.text);
        ControlTemplate control;
        if (keyword == "CONTROL") {
            // format: CONTROL text, id, class, style, x, y, cx, cy [, exstyle [, helpid]]
            Advance();
            control.text = TextOrNumber();
            ExpectComma();
            control.id = Int();
            ExpectComma();
            if (token_.kind == Token::String) {
                control.className = String();
                std::string upper = Upper(control.className);
                // A quoted "Button" is stored as BUTTON, the same as the unquoted form, so users
                // of the template can compare one spelling. Other class names keep theirs.
                if (IsPredefinedClass(upper)) control.className = upper;
            } else if (token_.kind == Token::Name && IsPredefinedClass(Upper(token_.text))) {
                control.className = Upper(token_.text);
                Advance();
            } else {
                Fail("class name expected");
            }
            ExpectComma();
            // The two bits are the starting value, not added afterwards, so that NOT WS_VISIBLE in
            // the script can create a hidden control.
            control.style = Expression(WS_CHILD | WS_VISIBLE);
            ExpectComma();
            Rectangle(control);
            if (IsPunct(",")) {
                Advance();
                control.exStyle = Expression(0);
                if (IsPunct(",")) {
                    Advance();
                    // The trailing help id is read and dropped.
                    Expression(0);
                }
            }
            return control;
        }
        const ControlKind* kind = nullptr;
        for (const ControlKind& candidate : kControlKinds) {
            if (keyword == candidate.keyword) kind = &candidate;
        }
        if (kind == nullptr) Fail("unknown control statement " + token_.text);
        // format: KEYWORD [text,] id, x, y, cx, cy [, style [, exstyle]]
        // (ICON: text, id, x, y [, cx, cy [, style [, exstyle]]])
        Advance();
        control.className = kind->className;
        // EDITTEXT has no text field and goes straight to its id.
        if (kind->hasText) {
            control.text = TextOrNumber();
            ExpectComma();
        }
        control.id = Int();
        ExpectComma();
        // For PUSHBUTTON this is WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP. It stands as
        // the style if the statement gives none.
        DWORD implicitStyle = WS_CHILD | WS_VISIBLE | kind->implicitStyle;
        control.style = implicitStyle;
        if (keyword == "ICON") {
            control.x = Int();
            ExpectComma();
            control.y = Int();
            // An ICON may stop after its position; cx and cy then keep the defaults of
            // ControlTemplate. Once a comma follows, both sizes are required.
            if (!IsPunct(",")) return control;
            Advance();
            control.cx = Int();
            ExpectComma();
            control.cy = Int();
        } else {
            Rectangle(control);
        }
        if (IsPunct(",")) {
            Advance();
            // The given style adds to the statement's own; NOT takes bits away.
            control.style = Expression(implicitStyle);
            if (IsPunct(",")) {
                Advance();
                control.exStyle = Expression(0);
            }
        }
        return control;
    }

    void Rectangle(ControlTemplate& control) {
        control.x = Int();
        ExpectComma();
        control.y = Int();
        ExpectComma();
        control.cx = Int();
        ExpectComma();
        control.cy = Int();
    }

    // A style expression: terms joined by |, each term added to the bits so far, or with
    // NOT in front taken away from them (so NOT also clears an implicit bit).
    DWORD Expression(DWORD start) {
        // Terms apply from left to right. With WS_CHILD | WS_VISIBLE as the start, "NOT WS_VISIBLE
        // | WS_BORDER" leaves WS_CHILD | WS_BORDER. NOT covers the one term behind it.
        DWORD bits = start;
        for (;;) {
            bool negate = false;
            if (IsName("NOT")) {
                negate = true;
                Advance();
            }
            DWORD value = static_cast<DWORD>(Sum());
            if (negate) bits &= ~value;
            else bits |= value;
            if (!IsPunct("|")) return bits;
            Advance();
        }
    }

    // term { (+|-) term }
    long long Sum() {
        // Plus and minus bind tighter than |, since Expression takes whole sums as its terms. They
        // group from the left: 10 - 4 - 3 is 3.
        long long value = Unary();
        while (IsPunct("+") || IsPunct("-")) {
            bool minus = IsPunct("-");
            Advance();
            long long rhs = Unary();
            value = minus ? value - rhs : value + rhs;
        }
        return value;
    }

    long long Unary() {
        // Nesting is bounded so a damaged script cannot exhaust the stack.
        struct Depth {
            // Counts one level for the lifetime of this call; the destructor takes it back on each
            // return and when Fail throws.
            int& depth;
            explicit Depth(int& d) : depth(d) { ++depth; }
            ~Depth() { --depth; }
        } depth(depth_);
        // Signs, complements and parentheses each add a level. The 64th nested call still passes,
        // the 65th fails.
        if (depth_ > 64) Fail("expression nested too deeply");
        if (IsPunct("-")) {
            Advance();
            return -Unary();
        }
        if (IsPunct("~")) {
            Advance();
            // The complement is taken within a DWORD, so ~1 is 0xFFFFFFFE and not the long long
            // -2.
            return static_cast<long long>(~static_cast<DWORD>(Unary()));
        }
        if (IsPunct("(")) {
            Advance();
            // For "(-5)" Expression returns 0xFFFFFFFB; subtracting 0x100000000 below gives -5
            // again, which Int accepts. In a style the later cast to DWORD restores the same bits.
            long long value = static_cast<long long>(Expression(0));
            // Expression yields a DWORD; a parenthesised negative number stays negative.
            if (value > 0x7FFFFFFFLL && value <= 0xFFFFFFFFLL) value -= 0x100000000LL;
            if (!IsPunct(")")) Fail("')' expected");
            Advance();
            return value;
        }
        if (token_.kind == Token::Number) {
            long long value = token_.value;
            Advance();
            return value;
        }
        if (token_.kind == Token::Name) {
            // The script's own #defines are searched first, so they win over a built-in constant
            // of the same name.
            auto defined = lexer_.defines.find(token_.text);
            long long value;
            if (defined != lexer_.defines.end()) {
                value = defined->second;
            } else {
                auto known = KnownConstants().find(token_.text);
                if (known == KnownConstants().end()) Fail("unknown name " + token_.text);
                value = known->second;
            }
            // By now value is copied out. Advance overwrites token_ and may run a directive that
            // changes defines.
            Advance();
            return value;
        }
        Fail("number or name expected");
    }

    // A signed 16-bit quantity: an id, a position or a size.
    int Int() {
        long long value = Sum();
        // Admits both readings of a 16-bit word, signed from -32768 and unsigned up to 65535.
        if (value < -32768 || value > 65535) Fail("value out of range");
        // 65535 becomes -1 and 40000 becomes -25536, so -1 and 0xFFFF in a script give the same
        // id.
        if (value > 32767) value -= 65536;  // ids are 16-bit words; 0xFFFF is IDC_STATIC
        return static_cast<int>(value);
    }

    std::string TextOrNumber() {
        if (token_.kind == Token::Number) {  // an ICON names its picture by number
            // The number is kept as decimal text, so 0x65 arrives as "101".
            std::string text = std::to_string(token_.value);
            Advance();
            return text;
        }
        return String();
    }

    std::string String() {
        if (token_.kind != Token::String) Fail("string expected");
        // Copied before Advance replaces token_.
        std::string text = token_.text;
        Advance();
        return text;
    }

    void ExpectComma() {
        if (!IsPunct(",")) Fail("',' expected");
        Advance();
    }

    bool IsName(const char* word) const {
        // Script keywords match in any letter case, but word itself must be given in upper case. A
        // quoted "END" does not match, because its kind is String.
        return token_.kind == Token::Name && Upper(token_.text) == word;
    }
    bool IsPunct(const char* mark) const {
        return token_.kind == Token::Punct && token_.text == mark;
    }
    // Replaces the single lookahead token; nothing can be read twice, so callers copy what they
    // need first.
    void Advance() { token_ = lexer_.Next(); }
    [[noreturn]] void Fail(const std::string& message) const {
        throw ScriptError{token_.line, message};
    }

    Lexer lexer_;
    Token token_;
    // Current nesting of Unary, back at 0 between expressions.
    int depth_ = 0;
};

}  // namespace

// All or nothing: on success dialogs is replaced, not extended, and on failure it keeps its old
// content. error may be null; it receives the message, or is cleared on success.
bool ParseResourceScript(const std::string& script, std::vector<DialogTemplate>& dialogs,
                         std::string* error) {
    std::vector<DialogTemplate> parsed;
    try {
        // The parser is made inside the try because its constructor already reads the first token,
        // which can throw.
        Parser parser(script);
        parser.ParseScript(parsed);
    } catch (const ScriptError& failure) {
        if (error != nullptr) *error = "line " + std::to_string(failure.line) + ": " + failure.message;
        return false;
    }
    dialogs = std::move(parsed);
    if (error != nullptr) error->clear();
    return true;
}

// The returned pointer stays valid for the rest of the run, as it points into a static vector that
// does not change after it is filled. An unknown or null name gives null.
const DialogTemplate* FindDialogTemplate(const char* name) {
    // The built-in script is read once, on first use.
    static const std::vector<DialogTemplate> dialogs = [] {
        std::vector<DialogTemplate> result;
        const EmbeddedResource* script = FindEmbeddedResource("tomelog.rc");
        if (script == nullptr) {
            std::fprintf(stderr, "tomelog: the built-in dialog script is missing\n");
            return result;
        }
        std::string error;
        // If the script has an error, result stays empty. The message is printed once, and later
        // lookups find nothing without parsing again.
        if (!ParseResourceScript(
                std::string(reinterpret_cast<const char*>(script->bytes), script->size), result,
                &error)) {
            std::fprintf(stderr, "tomelog: tomelog.rc: %s\n", error.c_str());
        }
        return result;
    }();
    if (name == nullptr) return nullptr;
    for (const DialogTemplate& dialog : dialogs) {
        // The match is exact, letter case included. A dialog with a numeric name is found by its
        // decimal text, such as "101".
        if (dialog.name == name) return &dialog;
    }
    return nullptr;
}
