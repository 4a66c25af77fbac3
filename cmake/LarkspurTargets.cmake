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

# larkspur_add_library(NAME [FOLDER folder] SOURCES ... LIBS ...): one library per folder of the
# source tree.
#
# A library's public headers are the headers named in SOURCES and the header beside each listed
# source (Foo.h for Foo.cpp). The build gives each library an include folder of its own that holds
# only those, under the library's folder name as everyone includes them ("EditorCore/Foo.h"), as
# forwarding headers. The source tree itself is on no include path, so a file can include only
# the headers of the libraries it links, and a header of a higher library does not compile below
# it. A private header (Foo_p.h) is never exported: only the sources beside it reach it.
# FOLDER names the headers' folder for a library that does not sit at its own path below the
# project root (the tests' support library is included as "TestSupport/Foo.h").
function(larkspur_add_library name)
    cmake_parse_arguments(ARG "" "FOLDER" "SOURCES;LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    if(ARG_FOLDER)
        set(folder ${ARG_FOLDER})
    else()
        file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
    set(include_dir ${PROJECT_BINARY_DIR}/include/${name})
    foreach(source IN LISTS ARG_SOURCES)
        if(source MATCHES "\\.h$")
            set(header ${source})
        elseif(source MATCHES "\\.cpp$")
            string(REGEX REPLACE "\\.cpp$" ".h" header ${source})
        else()
            continue()
        endif()
        if(header MATCHES "_p\\.h$" OR NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${header})
            continue()
        endif()
        # Rewritten only when it changes, so that a new configure does not rebuild everything.
        file(CONFIGURE OUTPUT ${include_dir}/${folder}/${header}
             CONTENT "#include \"${CMAKE_CURRENT_SOURCE_DIR}/${header}\"\n" @ONLY)
    endforeach()
    target_include_directories(${name} PUBLIC ${include_dir})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS} PRIVATE larkspur_options)
    set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON POSITION_INDEPENDENT_CODE ON)
endfunction()
