// Resource identifiers shared by brimquell.rc and the code that loads them.
#pragma once

#define BQ_IDI_APP 1
// The glyphs at 1x, 1.5x and 2x (32, 48 and 64 px).
#define BQ_IDB_REFRESH 101
#define BQ_IDB_CONFIRM 102
#define BQ_IDB_REFRESH_48 111
#define BQ_IDB_CONFIRM_48 112
#define BQ_IDB_REFRESH_64 121
#define BQ_IDB_CONFIRM_64 122
