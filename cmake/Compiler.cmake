set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")

# Paths are hashed relative to the checkout, so that all checkouts share their compiled objects.
set(CMAKE_CXX_COMPILER_LAUNCHER
    env "CCACHE_DIR=${FELKO_CACHE}/ccache" "CCACHE_TEMPDIR=${FELKO_CACHE}/ccache/tmp"
    "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}" CCACHE_NOHASHDIR=1 CCACHE_DEPEND=1 CCACHE_INODECACHE=1 CCACHE_MAXSIZE=10G
    CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ccache)

add_compile_definitions(UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0A00)

# A designated initialiser leaves the members that it does not name at their defaults, which is the point of it.
set(flags -Wall -Wextra -Werror -Wno-missing-field-initializers -fstack-protector-strong -pipe)
# GCC 12 reports these within its own std::string, wherever that is inlined.
list(APPEND flags -Wno-array-bounds -Wno-restrict -Wno-stringop-overflow -Wno-stringop-overread)
if(FELKO_TESTING)
    list(APPEND flags -O1 -gdwarf-4 -g1 -Wa,-mbig-obj -fsanitize=undefined -fsanitize-undefined-trap-on-error)
    add_compile_definitions(_GLIBCXX_ASSERTIONS)
else()
    list(APPEND flags -O2)
    add_compile_definitions(NDEBUG)
    add_link_options(-s -Wl,--dynamicbase,--high-entropy-va,--nxcompat,--no-insert-timestamp)
endif()
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:${flags}>")
add_link_options(-static -fstack-protector-strong)

# Windows' own import libraries. The linker imports only what is called.
string(APPEND CMAKE_CXX_STANDARD_LIBRARIES
    " -lbcrypt -lcrypt32 -lntdll -lpsapi -lshlwapi -luserenv -lversion -lwinhttp -lwintrust -lwtsapi32")
