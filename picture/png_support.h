// What the PNG decoder and encoder share: the error handler given to libpng and the start of
// their states, which tells it whose warning a library error is.
#pragma once

#include <png.h>

#include "platform/win32.h"

// The first member of PngReadState and PngWriteState: libpng's error pointer is one of them.
struct PngErrorTarget {
    HWND owner;
};

// libpng's error function: shows "libpng error: %s\n" owned by the state's window (no owner
// without a state), then jumps back to the recovery point set on the library's own jump
// buffer. It never ends the process: without a state the one decoding or encoding fails.
void PngErrorHandler(png_structp png, png_const_charp message);
