# What the two mingw-w64 toolchains share, included by
# mingw-w64-x86_64.cmake and mingw-w64-i686.cmake once they have set
# CMAKE_SYSTEM_PROCESSOR, LUMAK3_MINGW (the compilers' prefix), the Wine
# loader and server to look for (LUMAK3_WINE_NAMES, LUMAK3_WINESERVER_NAMES)
# and the prefix's architecture (LUMAK3_WINE_ARCH).
# Debian's mingw-w64 with posix threads (for std::thread and oneTBB), one
# self-contained executable each: libstdc++, libgcc and winpthread linked
# statically.  Built programs run under Wine, so that CTest can run the
# tests here.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${LUMAK3_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LUMAK3_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${LUMAK3_MINGW}-windres)

# Libraries, headers and packages for Windows only: mingw-w64's own, and
# those built for it under the prefixes given in CMAKE_PREFIX_PATH (oneTBB).
set(CMAKE_FIND_ROOT_PATH /usr/${LUMAK3_MINGW} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Wine's own loader for the architecture, by its path: /usr/bin/wine is a
# wrapper that picks the 32-bit loader wherever it is installed, even where
# the kernel cannot start it.  With a Wine prefix of the build tree's own,
# made at the first run.  Nothing here runs a built program: the tests do,
# once the tree's probe (tests/wine_probe.sh) has found that they can.
find_program(LUMAK3_WINE NAMES ${LUMAK3_WINE_NAMES} PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(LUMAK3_WINE NAMES ${LUMAK3_WINE_NAMES})
find_program(LUMAK3_WINESERVER NAMES ${LUMAK3_WINESERVER_NAMES} wineserver PATHS /usr/lib/wine
  NO_DEFAULT_PATH)
find_program(LUMAK3_WINESERVER NAMES wineserver)
# Wine names Linux files in the locale's character set: UTF-8, so that
# names beyond ASCII can be made whatever locale the tests start in.
set(LUMAK3_WINE_ENVIRONMENT WINEPREFIX=${CMAKE_BINARY_DIR}/wine WINEARCH=${LUMAK3_WINE_ARCH}
  WINEDEBUG=-all LC_ALL=C.UTF-8)
# Every Wine program of a test run sees the run's X display, once the Wine
# session (tests/wine_session.sh) has made one.
set(LUMAK3_WINE_SESSION ${CMAKE_BINARY_DIR}/wine-session)
set(LUMAK3_WINE_RUN ${CMAKE_CURRENT_LIST_DIR}/wine-env.sh ${LUMAK3_WINE_SESSION})
set(CMAKE_CROSSCOMPILING_EMULATOR ${LUMAK3_WINE_RUN} env ${LUMAK3_WINE_ENVIRONMENT} ${LUMAK3_WINE})
