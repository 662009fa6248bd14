# Refuses an include that goes up a layer: each library folder may include
# its own headers and those of the layers below it, never one beside it or
# above it. Run as a test: cmake -DSOURCE_ROOT=<folder> -P check-layers.cmake
# Includes without a folder (generated headers such as ui_editordlg.h or
# buildinfo.h) and system headers are not looked at.
if(NOT SOURCE_ROOT)
    message(FATAL_ERROR "SOURCE_ROOT names the folder whose layers are checked")
endif()

# Folder and layer, lowest first; a folder includes only from lower layers
# and from itself.
set(layers model=0 fileio=1 gamefile=2 physfile=2 packfile=3 ui=4 cli=4)
set(layer_folders "")
foreach(entry ${layers})
    string(REPLACE "=" ";" entry "${entry}")
    list(GET entry 0 folder)
    list(GET entry 1 level)
    set(level_of_${folder} ${level})
    list(APPEND layer_folders ${folder})
endforeach()

set(violations "")
foreach(folder ${layer_folders})
    file(GLOB_RECURSE sources LIST_DIRECTORIES false
         ${SOURCE_ROOT}/${folder}/*.h ${SOURCE_ROOT}/${folder}/*.cpp)
    foreach(source ${sources})
        file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]+/")
        foreach(line ${includes})
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">/]+)/.*" "\\1" target
                   "${line}")
            string(REGEX MATCH "[\"<]" opening "${line}")
            if(opening STREQUAL "<" AND NOT DEFINED level_of_${target})
                continue() # a system or library header
            endif()
            if(target STREQUAL folder)
                continue()
            endif()
            if(NOT DEFINED level_of_${target} OR NOT level_of_${target} LESS level_of_${folder})
                file(RELATIVE_PATH shown ${SOURCE_ROOT} ${source})
                string(STRIP "${line}" line)
                list(APPEND violations "${shown}: ${line}")
            endif()
        endforeach()
    endforeach()
endforeach()

if(violations)
    list(JOIN violations "\n" text)
    message(FATAL_ERROR "Includes that go up or across a layer (a folder includes only "
                        "from itself and the layers below it):\n${text}")
endif()
message(STATUS "Every include keeps to its layer")
