# Cross-compiling for 64-bit Windows (x64), run under wine64.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(LUMAK3_MINGW x86_64-w64-mingw32)
set(LUMAK3_WINE_NAMES wine64)
set(LUMAK3_WINESERVER_NAMES wineserver64 wineserver)
set(LUMAK3_WINE_ARCH win64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
