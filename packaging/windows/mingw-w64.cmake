# Cross-building for 64-bit Windows with Debian's mingw-w64 (POSIX threads,
# so that std::thread and std::mutex work). Tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ORVALIS_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ORVALIS_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORVALIS_MINGW}-g++-posix)
set(CMAKE_Fortran_COMPILER ${ORVALIS_MINGW}-gfortran-posix)
set(CMAKE_RC_COMPILER ${ORVALIS_MINGW}-windres)
set(CMAKE_AR ${ORVALIS_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${ORVALIS_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")

# Libraries and headers only from the target's root and the prefixes given
# with CMAKE_PREFIX_PATH (the cross-built dependencies); programs from the
# host. A prefix must be a root too, or the ONLY modes would skip it.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${ORVALIS_MINGW} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Statically linked runtime: the programs run without the compiler's DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
