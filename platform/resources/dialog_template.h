// Dialog templates read from the resource script built into the program: the dialog's
// caption, font, style and size, and its controls in template (tab) order. Used inside
// platform/ only; positions and sizes are in dialog units, texts are UTF-8.
#pragma once

#include <string>
#include <vector>

#include "platform/api/win32_types.h"

struct ControlTemplate {
    int id = -1;               // -1 for IDC_STATIC
    std::string className;     // "BUTTON", "EDIT", "STATIC", "SysTreeView32", "SysListView32"
    std::string text;          // UTF-8
    DWORD style = 0;           // WS_* | the class's own style bits, as the script makes them
    DWORD exStyle = 0;         // WS_EX_*
    int x = 0, y = 0, cx = 0, cy = 0;
};

struct DialogTemplate {
    std::string name;          // "MAIN_DLG", "TOUROKU_DLG", ...
    int x = 0, y = 0, cx = 0, cy = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::string caption;       // UTF-8
    std::string fontName;      // UTF-8, e.g. "ＭＳ Ｐゴシック"
    int fontPoints = 0;
    std::vector<ControlTemplate> controls;
};

// Parses a resource script (the DIALOGEX subset); false with a message on a syntax error.
bool ParseResourceScript(const std::string& script, std::vector<DialogTemplate>& dialogs,
                         std::string* error);

// The template of that name from the built-in resources, or null.
const DialogTemplate* FindDialogTemplate(const char* name);
