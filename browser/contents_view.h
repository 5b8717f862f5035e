// The disc contents view: the directory tree, the file list and the size status of the
// disc whose listing the work file holds.
#pragma once

#include "platform/win32.h"

// Empties the directory tree and the file list, and forgets the items they held.
void ClearContentsView();
