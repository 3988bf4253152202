// Compiled with the platform's include folders, as its sources are: the
// program's headers are out of reach, so this must not compile.
#include "TableRun.h"
