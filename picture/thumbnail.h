// The scanner's hook that attaches a thumbnail of a picture file to its record.
#pragma once

#include "listing/work_file.h"

// Attaches a thumbnail of the picture at path (JpegThumbnail or PngThumbnail); the record
// is left as it was when the file is no picture or cannot be decoded. 1 when attached.
int MakeThumbnail(FileRecord* record, const char* path);
