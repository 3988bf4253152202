# Cross-compiling for 32-bit Windows (x86), run under Wine's 32-bit loader
# (Debian's wine32, an i386 package) in a 32-bit Wine prefix.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(LUMAK3_MINGW i686-w64-mingw32)
set(LUMAK3_WINE_NAMES wine)
set(LUMAK3_WINESERVER_NAMES wineserver32 wineserver)
set(LUMAK3_WINE_ARCH win32)
# Doubles in SSE2 registers, as on x64: the x87 unit keeps intermediate
# results in 80 bits, so one expression may round differently from one
# place to another, and from the other builds.  (Every x86 processor since
# the Pentium 4 has SSE2; Windows 8 and later require it.)
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
