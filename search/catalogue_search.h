// The search over the catalogue and its report.
#pragma once

// 1 while a search runs: its progress window is ABORT2_DLG, and expansions during the
// search use that window instead of opening their own.
extern int searchInProgress;
