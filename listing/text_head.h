// The scanner's hook that attaches the first bytes of a text file to its record.
#pragma once

#include "listing/work_file.h"

// Attaches the head of the file at path as a TextHead attachment, replacing whatever the
// record had; 1 when a head was attached, else 0.
int CaptureTextHead(FileRecord* record, const char* path);
