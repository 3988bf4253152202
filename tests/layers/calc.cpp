// Compiled with the calculation's include folders, as its sources are: the
// platform's headers are out of reach, so this must not compile.
#include "SysUtils.h"
