// Shared inside platform/ only: the Qt application and the widget behind a window handle.
// Program code never includes this header.
#pragma once

#include "platform/api/win32_types.h"

class QWidget;

// Creates the QApplication on first use (tests and the program alike); safe to call often.
void EnsureQtApplication();

// The widget of a window handle of ours, or null for null or an unknown handle.
QWidget* WidgetFromHwnd(HWND window);
