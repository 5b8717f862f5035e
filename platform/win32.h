// The Win32 subset Tomelog is written against: types, constants, messages and calls,
// each with the behaviour the program relies on. Program code includes only this header.
#pragma once

#include "platform/api/win32_types.h"
#include "platform/api/win32_files.h"
#include "platform/api/win32_text.h"
#include "platform/api/win32_styles.h"
#include "platform/api/win32_windows.h"
#include "platform/api/win32_shell.h"
#include "platform/api/win32_commctrl.h"
#include "platform/api/win32_gdi.h"
