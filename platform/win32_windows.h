// Windows, dialogs, controls, messages, message boxes and the shell calls of the subset.
#pragma once

#include "platform/win32_types.h"

// The program's entry, defined by the program; the layer's main() calls it.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);
