# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (posix threads flavour, so that std::thread and
# std::mutex are available):  cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake ...  (scripts/build-windows.sh)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TVO_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TVO_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TVO_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TVO_MINGW_PREFIX}-windres)
set(CMAKE_DLLTOOL ${TVO_MINGW_PREFIX}-dlltool)
set(CMAKE_OBJDUMP ${TVO_MINGW_PREFIX}-objdump)

# Libraries and headers come from the mingw-w64 sysroot only, never from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${TVO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
