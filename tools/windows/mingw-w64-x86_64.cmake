# Cross-compiling for 64-bit Windows on Debian 12 with Debian's MinGW-w64 GCC 12 (posix threads).
#
# Debian 12's own mingw-w64 headers (version 10) are too old for JUCE 8's Windows code, so the
# compiler's built-in header directory is replaced by the mingw-w64 12 headers and import
# libraries that tools/windows/setup.sh unpacks into .deps/windows/mingw. The Windows builds of
# zlib, libpng and libjpeg (Debian's JUCE has its bundled copies removed) come from
# .deps/windows/codecs. Everything links statically: the module needs no MinGW runtime DLL.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(brr_triple x86_64-w64-mingw32)

get_filename_component(brr_deps "${CMAKE_CURRENT_LIST_DIR}/../../.deps/windows" ABSOLUTE)
set(BRR_MINGW_SYSROOT "${brr_deps}/mingw/usr/${brr_triple}" CACHE PATH "mingw-w64 12 headers and import libraries")
set(BRR_WIN_CODECS "${brr_deps}/codecs" CACHE PATH "Windows static zlib, libpng and libjpeg (include/, lib/)")
# try_compile projects read this file again: hand the settings on.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES BRR_MINGW_SYSROOT BRR_WIN_CODECS BRR_WIN_NO_SYSTEM_LIBS)

set(CMAKE_C_COMPILER ${brr_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${brr_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${brr_triple}-windres)
set(CMAKE_AR ${brr_triple}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${brr_triple}-gcc-ranlib-posix CACHE FILEPATH "")

# GCC's own directories (libstdc++, intrinsics) in their usual order, then mingw-w64 12 in place
# of the built-in mingw-w64 10. NTDDI_VERSION: the Windows 10 declarations JUCE 8 uses.
set(brr_gcc /usr/lib/gcc/${brr_triple}/12-posix)
set(brr_c_includes
    "-DNTDDI_VERSION=0x0A00000C -nostdinc -isystem ${brr_gcc}/include -isystem ${brr_gcc}/include-fixed -isystem ${BRR_MINGW_SYSROOT}/include -isystem ${BRR_WIN_CODECS}/include")
set(CMAKE_C_FLAGS_INIT "${brr_c_includes}")
set(CMAKE_CXX_FLAGS_INIT
    "-nostdinc -isystem ${brr_gcc}/include/c++ -isystem ${brr_gcc}/include/c++/${brr_triple} -isystem ${brr_gcc}/include/c++/backward ${brr_c_includes}")
set(CMAKE_RC_FLAGS_INIT "-I${BRR_MINGW_SYSROOT}/include")

# mingw-w64 12's start files (-B) and import libraries first; libgcc, libstdc++ and winpthread static.
set(brr_link_flags "-B${BRR_MINGW_SYSROOT}/lib/ -L${BRR_MINGW_SYSROOT}/lib -L${BRR_WIN_CODECS}/lib -static")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${brr_link_flags}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${brr_link_flags}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${brr_link_flags}")
# Release modules and programs without symbols, as they ship.
set(CMAKE_SHARED_LINKER_FLAGS_RELEASE_INIT "-s")
set(CMAKE_MODULE_LINKER_FLAGS_RELEASE_INIT "-s")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")

# JUCE names the Windows libraries it needs with #pragma comment(lib), which GCC ignores: they are
# listed here, after the image codecs that Debian's JUCE expects from the system. Not while the
# codecs themselves are built (BRR_WIN_NO_SYSTEM_LIBS).
if(NOT BRR_WIN_NO_SYSTEM_LIBS)
    set(brr_win_libs
        "-lpng16 -ljpeg -lz -ld2d1 -ld3d11 -ldxgi -ldcomp -ldwrite -lwindowscodecs -lole32 -loleaut32 -luuid -lshlwapi -lversion -lwininet -lws2_32 -lwsock32 -limm32 -lcomdlg32 -lrpcrt4 -lwinmm -lgdi32 -luser32 -lkernel32 -lshell32 -ladvapi32 -lcomctl32 -lsetupapi -luxtheme -ldwmapi -lcrypt32 -ldbghelp -lsapi")
    set(CMAKE_CXX_STANDARD_LIBRARIES "${brr_win_libs}" CACHE STRING "")
    set(CMAKE_C_STANDARD_LIBRARIES "${brr_win_libs}" CACHE STRING "")
endif()

set(CMAKE_FIND_ROOT_PATH ${BRR_WIN_CODECS} ${BRR_MINGW_SYSROOT} /usr/${brr_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# Programs built here run under wine (JUCE's VST3 manifest helper during the build).
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(CMAKE_CROSSCOMPILING_EMULATOR wine)
endif()
