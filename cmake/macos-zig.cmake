# Cross-compiling for macOS without Apple's SDK: Zig's clang compiles, LLVM's ld64.lld links (both through
# cmake/macos/tvo-mac-driver). One architecture per build folder; scripts/build-mac.sh builds both and joins
# them into universal files with lipo.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/macos-zig.cmake -DTVO_MAC_ARCH=arm64|x86_64 ...
set(CMAKE_SYSTEM_NAME Darwin)
# The oldest macOS the binaries load on: the first that runs on Apple silicon.
set(TVO_MAC_MIN_OS 11.0)
if(NOT TVO_MAC_ARCH)
  set(TVO_MAC_ARCH arm64)
endif()
if(TVO_MAC_ARCH STREQUAL arm64)
  set(TVO_MAC_ZIG_ARCH aarch64)
elseif(TVO_MAC_ARCH STREQUAL x86_64)
  set(TVO_MAC_ZIG_ARCH x86_64)
else()
  message(FATAL_ERROR "TVO_MAC_ARCH is arm64 or x86_64, not '${TVO_MAC_ARCH}'")
endif()
set(CMAKE_SYSTEM_PROCESSOR ${TVO_MAC_ARCH})
# try_compile projects read this file again and need the architecture too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TVO_MAC_ARCH)

set(CMAKE_C_COMPILER ${CMAKE_CURRENT_LIST_DIR}/macos/tvo-mac-cc)
set(CMAKE_CXX_COMPILER ${CMAKE_CURRENT_LIST_DIR}/macos/tvo-mac-c++)
set(CMAKE_C_FLAGS_INIT "-target ${TVO_MAC_ZIG_ARCH}-macos.${TVO_MAC_MIN_OS}")
set(CMAKE_CXX_FLAGS_INIT "-target ${TVO_MAC_ZIG_ARCH}-macos.${TVO_MAC_MIN_OS}")
# Unreferenced code and data stay out of the binaries.
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-Wl,-dead_strip")
endforeach()

# Archives and Mach-O tools from Debian's LLVM, which read and write Mach-O objects.
set(TVO_MAC_LLVM_BIN /usr/lib/llvm-14/bin)
set(CMAKE_AR ${TVO_MAC_LLVM_BIN}/llvm-ar)
set(CMAKE_RANLIB ${TVO_MAC_LLVM_BIN}/llvm-ranlib)
set(CMAKE_INSTALL_NAME_TOOL ${TVO_MAC_LLVM_BIN}/llvm-install-name-tool)
set(CMAKE_LIPO ${TVO_MAC_LLVM_BIN}/llvm-lipo)

# No Apple SDK, no deployment-target flag: the target option above says both.
set(CMAKE_OSX_SYSROOT "" CACHE PATH "" FORCE)
set(CMAKE_OSX_DEPLOYMENT_TARGET "" CACHE STRING "" FORCE)
set(CMAKE_OSX_ARCHITECTURES "" CACHE STRING "" FORCE)
# The compiler checks compile without linking: a link needs the whole driver, which they do not test.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
