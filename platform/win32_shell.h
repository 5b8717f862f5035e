// Message boxes, the beep, the shell's folder chooser, opening documents and the help viewer.
#pragma once

#include "platform/win32_types.h"
