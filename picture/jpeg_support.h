// What the JPEG decoder and encoder share: an error manager whose errors jump back to the
// one call that drives libjpeg, and whose messages are formatted and discarded.
#pragma once

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

struct JpegErrorManager {
    jpeg_error_mgr library;
    jmp_buf recovery;
};

// Frees a calloc'd block: the owner of the zero-filled state of one library call.
struct FreeBlock {
    void operator()(void* block) const { std::free(block); }
};

// Sets up the manager: jpeg_std_error with output_message and error_exit replaced.
jpeg_error_mgr* UseJpegErrorManager(JpegErrorManager* manager);
