// The process entry: hands over to the program's WinMain as Windows would.
#include "platform/win32.h"

int main(int, char**)
{
    // The program takes no command-line arguments; the window layer starts Qt on its first use.
    return WinMain(nullptr, nullptr, const_cast<LPSTR>(""), 1);
}
