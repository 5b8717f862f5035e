// Text head capture: not built yet, so no file gets a head.
#include "listing/text_head.h"

int CaptureTextHead(FileRecord*, const char*)
{
    return 0;
}
