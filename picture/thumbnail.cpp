// Thumbnail making: not built yet, so no file gets a thumbnail.
#include "picture/thumbnail.h"

int MakeThumbnail(FileRecord*, const char*)
{
    return 0;
}
