# Cross-compiling for 32-bit Windows (x86), run under Wine's 32-bit loader
# (Debian's wine32, an i386 package) in a 32-bit Wine prefix.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(LUMAK3_MINGW i686-w64-mingw32)
set(LUMAK3_WINE_NAMES wine)
set(LUMAK3_WINESERVER_NAMES wineserver32 wineserver)
set(LUMAK3_WINE_ARCH win32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
