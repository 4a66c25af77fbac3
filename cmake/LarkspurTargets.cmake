# Shared compile settings for every target of the project.

add_library(larkspur_options INTERFACE)
target_compile_options(larkspur_options INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
    -Wcast-qual -Wformat=2 -Wimplicit-fallthrough)
target_compile_definitions(larkspur_options INTERFACE
    QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_URL_CAST_FROM_STRING
    QT_STRICT_ITERATORS QT_NO_KEYWORDS
    LARKSPUR_VERSION="${PROJECT_VERSION}" LARKSPUR_APP_ID="${LARKSPUR_APP_ID}")
if(LARKSPUR_WERROR)
    target_compile_options(larkspur_options INTERFACE -Werror)
endif()
if(LARKSPUR_SANITIZE)
    target_compile_options(larkspur_options INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(larkspur_options INTERFACE -fsanitize=address,undefined)
endif()

# larkspur_add_library(NAME SOURCES ... LIBS ...): one library per folder of the source tree.
function(larkspur_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/..)
    target_link_libraries(${name} PUBLIC ${ARG_LIBS} PRIVATE larkspur_options)
    set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON POSITION_INDEPENDENT_CODE ON)
endfunction()
