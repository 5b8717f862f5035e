// The preview pane. It shows nothing yet, so it has nothing to release.
#include "picture/preview_pane.h"

void ReleasePreview()
{
}
