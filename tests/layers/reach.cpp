// Compiled as the sources of one layer are, with its include folders and
// those of the libraries it links: LUMAK3_REACH names a header out of that
// layer's reach, so this must not compile.
#include LUMAK3_REACH
