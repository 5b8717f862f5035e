// Files, folders, times, the module path and the profile (INI) functions of the subset.
#pragma once

#include "platform/win32_types.h"
