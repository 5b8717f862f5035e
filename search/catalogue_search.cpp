// The search over the catalogue and its report.
#include "search/catalogue_search.h"

int searchInProgress = 0;
