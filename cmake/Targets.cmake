# felko_add_layer(NAME [LINKS ...] [PRIVATE_LINKS ...])
# A static library of all that is under src/NAME.
function(felko_add_layer name)
    cmake_parse_arguments(arg "" "" "LINKS;PRIVATE_LINKS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/${name}/*.cpp")
    add_library(${name} STATIC ${sources} "${PROJECT_BINARY_DIR}/Empty.cpp")
    target_link_libraries(${name} PUBLIC felko_headers ${arg_LINKS} PRIVATE ${arg_PRIVATE_LINKS})
    felko_use_precompiled_headers(${name})
endfunction()
file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/Empty.cpp" CONTENT "")

# felko_add_dll(NAME DESCRIPTION text SOURCES ... LINKS ...)
# NAME.dll with a version resource and our own entry point, installed with the release. A .def file among the sources
# names its exports.
function(felko_add_dll name)
    cmake_parse_arguments(arg "" "DESCRIPTION" "SOURCES;LINKS" ${ARGN})
    configure_file("${PROJECT_SOURCE_DIR}/cmake/Version.rc.in" ${name}.rc @ONLY)
    add_library(${name} SHARED ${arg_SOURCES} "${PROJECT_SOURCE_DIR}/src/DllMain.cpp"
        "${CMAKE_CURRENT_BINARY_DIR}/${name}.rc")
    set_target_properties(${name} PROPERTIES PREFIX "" DEFINE_SYMBOL "")
    target_link_libraries(${name} PRIVATE ${arg_LINKS})
    felko_use_precompiled_headers(${name})
    install(TARGETS ${name} RUNTIME)
endfunction()

function(felko_use_precompiled_headers target)
    target_precompile_headers(${target} REUSE_FROM felko_precompiled)
endfunction()

add_library(felko_headers INTERFACE)
target_include_directories(felko_headers INTERFACE "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}/include")

add_library(felko_precompiled OBJECT "${PROJECT_BINARY_DIR}/Empty.cpp")
target_link_libraries(felko_precompiled PRIVATE felko_headers)
target_precompile_headers(felko_precompiled PRIVATE <core/Precompiled.h>)
