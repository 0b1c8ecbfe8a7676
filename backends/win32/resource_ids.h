// Resource identifiers shared by brimquell.rc and the code that loads them.
#pragma once

#define BQ_IDI_APP 1
#define BQ_IDB_REFRESH 101
#define BQ_IDB_CONFIRM 102
