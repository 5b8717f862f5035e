// The tree view control of the subset (WC_TREEVIEW) and the image lists it and the list
// view draw their icons from.
#pragma once

#include "platform/win32_types.h"
