// Window, dialog and control style bits of the subset, with their documented Win32 values.
#pragma once
