# Cross-compiles the Windows side with MinGW-w64 (posix thread model, which
# has <thread>, <mutex> and <future>). Header-only libraries come from a
# folder of their own, never from the host's /usr/include.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
if(NOT VELK_WIN_HEADERS)
  set(VELK_WIN_HEADERS ${CMAKE_CURRENT_LIST_DIR}/../build-win/include)
endif()
include_directories(SYSTEM ${VELK_WIN_HEADERS})
add_compile_definitions(FMT_HEADER_ONLY _WIN32_WINNT=0x0A00 UNICODE _UNICODE)
