// The disc contents view. Only its clearing exists so far: the view itself comes later.
#include "browser/contents_view.h"

void ClearContentsView()
{
}
