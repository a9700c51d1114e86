# What both Windows toolchains share; OMVI_MINGW_TRIPLE names the target.
set(CMAKE_C_COMPILER ${OMVI_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${OMVI_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${OMVI_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${OMVI_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Narrow strings in the Windows ANSI code page, which the A functions show.
set(CMAKE_CXX_FLAGS_INIT "-fexec-charset=CP1252")
# No runtime DLL beside the program.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
