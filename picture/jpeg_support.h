// What the JPEG decoder and encoder share: an error manager whose errors jump back to the
// one call that drives libjpeg, and whose messages are formatted and discarded.
#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

struct JpegErrorManager {
    jpeg_error_mgr library;
    jmp_buf recovery;
};

// Sets up the manager: jpeg_std_error with output_message and error_exit replaced.
jpeg_error_mgr* UseJpegErrorManager(JpegErrorManager* manager);
