// The list view control of the subset (WC_LISTVIEW), report style.
#pragma once

#include "platform/win32_types.h"
