# The Windows side of the build, included once by the top-level
# CMakeLists.txt, anywhere after project(): the programs are looked at when
# the top-level directory is done.
# - The editor is a GUI-subsystem program, so no console window opens with it.
# - Both programs carry the application icon and the version information
#   that Explorer shows.
# - The install rules lay out a folder that runs as it is, in the shape of
#   Qt's own deployment: the programs with the Qt and MinGW DLLs they load
#   beside them, and the plugins Qt loads in platforms/, styles/ and
#   iconengines/.
include_guard(GLOBAL)
if(NOT WIN32)
    return()
endif()

enable_language(RC)
if(CMAKE_CROSSCOMPILING)
    # The DLLs each program loads are read from the files with objdump.
    set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM windows+pe)
    set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
endif()

set(VANTREL_ICON ${PROJECT_SOURCE_DIR}/res/windows/vantrel.ico)
set(VANTREL_EDITOR_DESCRIPTION "Vantrel, editor of the Grand Prix 3 car physics")
# The copyright line of LICENSE, and the holder it names: the company of the
# version information and the publisher of the installer.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE VANTREL_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
string(REGEX REPLACE "^Copyright \\(c\\) [0-9, -]+ " "" VANTREL_HOLDER "${VANTREL_COPYRIGHT}")
# The numeric version has four parts; "1.02" is 1,2,0,0.
math(EXPR vantrel_version_minor "${PROJECT_VERSION_MINOR} + 0")
set(VANTREL_VERSION_NUMBERS ${PROJECT_VERSION_MAJOR} ${vantrel_version_minor} 0 0)

# res/windows/vantrel.rc.in filled in for one program.
function(vantrel_windows_resource target description)
    set(VANTREL_RC_TARGET ${target})
    set(VANTREL_RC_FILE_NAME ${target}.exe)
    set(VANTREL_RC_DESCRIPTION "${description}")
    set(VANTREL_RC_ICON ${VANTREL_ICON})
    set(VANTREL_RC_MANIFEST ${PROJECT_SOURCE_DIR}/res/windows/vantrel.manifest)
    set(VANTREL_RC_COPYRIGHT "${VANTREL_COPYRIGHT}")
    set(VANTREL_RC_COMPANY "${VANTREL_HOLDER}")
    list(JOIN VANTREL_VERSION_NUMBERS "," VANTREL_RC_VERSION_NUMBERS)
    set(rc_file ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
    configure_file(${PROJECT_SOURCE_DIR}/res/windows/vantrel.rc.in ${rc_file} @ONLY)
    target_sources(${target} PRIVATE ${rc_file})
    set_source_files_properties(${rc_file} PROPERTIES OBJECT_DEPENDS
                                "${VANTREL_RC_ICON};${VANTREL_RC_MANIFEST}")
endfunction()

# The folders where the DLLs the programs load are looked for: Qt's and the
# compiler's own, and where Windows' own DLLs are, which stay out of the
# package. On Windows those are found in system32; when cross-building,
# Wine's copies stand for that folder.
function(vantrel_runtime_search search_dirs_var system_regexes_var)
    set(search_dirs $<TARGET_FILE_DIR:Qt6::Core>)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-search-dirs
                        OUTPUT_VARIABLE compiler_dirs COMMAND_ERROR_IS_FATAL ANY)
        string(REGEX MATCH "libraries: =([^\n]*)" _ "${compiler_dirs}")
        set(library_dirs "${CMAKE_MATCH_1}")
        if(NOT CMAKE_HOST_WIN32)
            string(REPLACE ":" ";" library_dirs "${library_dirs}")
        endif()
        list(APPEND search_dirs ${library_dirs})
    endif()
    set(system_regexes "[/\\\\][Ss][Yy][Ss][Tt][Ee][Mm]32[/\\\\]")
    if(CMAKE_CROSSCOMPILING)
        file(GLOB wine_dirs LIST_DIRECTORIES true
             /usr/lib/wine/x86_64-windows /usr/lib/*/wine/x86_64-windows)
        if(NOT wine_dirs)
            message(FATAL_ERROR "Wine's Windows DLLs (x86_64-windows) tell Windows' own DLLs "
                                "from the ones to deploy: run tools/install-windows-deps")
        endif()
        list(APPEND search_dirs ${wine_dirs})
        foreach(dir ${wine_dirs})
            list(APPEND system_regexes "^${dir}/")
        endforeach()
    endif()
    set(${search_dirs_var} "${search_dirs}" PARENT_SCOPE)
    set(${system_regexes_var} "${system_regexes}" PARENT_SCOPE)
endfunction()

# The licences of the libraries that travel with the programs: Qt's LGPL
# (with the GPL it adds to) and a note of the Qt and its source, and on
# Debian those of the MinGW runtime.
function(vantrel_windows_licences)
    get_filename_component(qt_prefix ${Qt6_DIR}/../../.. ABSOLUTE)
    foreach(licence LGPL-3.0-only GPL-3.0-only)
        if(NOT EXISTS ${qt_prefix}/LICENSES/${licence}.txt)
            message(FATAL_ERROR "Qt's licence ${licence}.txt is not in ${qt_prefix}/LICENSES")
        endif()
        install(FILES ${qt_prefix}/LICENSES/${licence}.txt DESTINATION licenses/Qt)
    endforeach()
    # tools/windows-qt keeps the Debian source versions it built from.
    set(QT_VERSION ${Qt6Core_VERSION})
    set(QT_MODULES qtbase)
    set(QT_SOURCES "the Qt of its own build")
    if(EXISTS ${qt_prefix}/vantrel-configuration)
        file(STRINGS ${qt_prefix}/vantrel-configuration base_line LIMIT_COUNT 1)
        string(REGEX MATCH "^[^ ]+" base_version "${base_line}")
        set(QT_SOURCES "qt6-base ${base_version}")
        if(EXISTS ${qt_prefix}/vantrel-qtsvg AND TARGET Qt6::Svg)
            file(STRINGS ${qt_prefix}/vantrel-qtsvg svg_version LIMIT_COUNT 1)
            set(QT_SOURCES "${QT_SOURCES} and qt6-svg ${svg_version}")
        endif()
    endif()
    if(TARGET Qt6::Svg)
        set(QT_MODULES "qtbase and qtsvg")
    endif()
    set(note ${CMAKE_BINARY_DIR}/windows/Qt.txt)
    configure_file(${PROJECT_SOURCE_DIR}/dist/windows/qt-licence-note.txt.in ${note} @ONLY
                   NEWLINE_STYLE CRLF)
    install(FILES ${note} DESTINATION licenses/Qt RENAME README.txt)
    foreach(package gcc-mingw-w64-base mingw-w64-x86-64-dev)
        if(EXISTS /usr/share/doc/${package}/copyright)
            install(FILES /usr/share/doc/${package}/copyright DESTINATION licenses
                    RENAME ${package}.txt)
        endif()
    endforeach()
endfunction()

function(vantrel_windows_programs)
    set(programs "")
    if(TARGET vantrel)
        set_target_properties(vantrel PROPERTIES WIN32_EXECUTABLE ON)
        vantrel_windows_resource(vantrel "${VANTREL_EDITOR_DESCRIPTION}")
        list(APPEND programs vantrel)
    endif()
    if(TARGET vantrel-cli)
        vantrel_windows_resource(vantrel-cli "Vantrel command line")
        list(APPEND programs vantrel-cli)
    endif()

    # cmake --install makes the folder that is handed out. Qt's DLLs are
    # installed from their targets; the runtime dependency set adds the DLLs
    # these load in turn.
    install(TARGETS ${programs} RUNTIME_DEPENDENCY_SET vantrel_runtime RUNTIME DESTINATION .)
    set(qt_modules Qt6::Core)
    if(TARGET vantrel)
        # The plugins' targets come with the modules, found here again as
        # imported targets are seen only in the folder that found them.
        find_package(Qt6 REQUIRED COMPONENTS Gui Widgets)
        list(APPEND qt_modules Qt6::Gui Qt6::Widgets)
        # The platform plugin every Qt program on Windows needs, and the
        # native look. The icon and the About picture are PNG, which Qt
        # reads without an image-format plugin.
        install(IMPORTED_RUNTIME_ARTIFACTS Qt6::QWindowsIntegrationPlugin
                RUNTIME_DEPENDENCY_SET vantrel_runtime LIBRARY DESTINATION platforms)
        install(IMPORTED_RUNTIME_ARTIFACTS Qt6::QWindowsVistaStylePlugin
                RUNTIME_DEPENDENCY_SET vantrel_runtime LIBRARY DESTINATION styles)
        # The icon's sizes beyond its pictures are drawn from its SVG by the
        # svg icon engine, loaded at run time, when the Qt has it; without it,
        # from the largest picture.
        find_package(Qt6 QUIET COMPONENTS Svg)
        if(TARGET Qt6::Svg AND TARGET Qt6::QSvgIconPlugin)
            list(APPEND qt_modules Qt6::Svg)
            install(IMPORTED_RUNTIME_ARTIFACTS Qt6::QSvgIconPlugin
                    RUNTIME_DEPENDENCY_SET vantrel_runtime LIBRARY DESTINATION iconengines)
        else()
            message(STATUS "Qt Svg for Windows not found: the package draws the icon's larger "
                           "sizes from its 256-pixel picture")
        endif()
    endif()
    install(IMPORTED_RUNTIME_ARTIFACTS ${qt_modules}
            RUNTIME_DEPENDENCY_SET vantrel_runtime RUNTIME DESTINATION .)
    vantrel_runtime_search(search_dirs system_regexes)
    install(RUNTIME_DEPENDENCY_SET vantrel_runtime
            DESTINATION .
            DIRECTORIES ${search_dirs}
            # Qt's own DLLs come from their targets above: the set looks for
            # each DLL under its name in lower case, which a case-sensitive
            # file system does not find.
            PRE_EXCLUDE_REGEXES "^api-ms-" "^ext-ms-" "^qt6"
            POST_EXCLUDE_REGEXES ${system_regexes})
    if(MSVC)
        # The Visual C++ runtime, which is not part of Windows.
        set(CMAKE_INSTALL_SYSTEM_RUNTIME_DESTINATION .)
        include(InstallRequiredSystemLibraries)
    endif()

    # For players: a README.txt of their own, in Windows' line ends, and the
    # licence under a name Windows opens.
    set(readme ${CMAKE_BINARY_DIR}/windows/README.txt)
    configure_file(${PROJECT_SOURCE_DIR}/dist/windows/README.txt.in ${readme} @ONLY
                   NEWLINE_STYLE CRLF)
    configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/windows/LICENSE.txt @ONLY
                   NEWLINE_STYLE CRLF)
    install(FILES ${PROJECT_SOURCE_DIR}/docs/VANTRL-help.htm ${readme}
                  ${CMAKE_BINARY_DIR}/windows/LICENSE.txt
            DESTINATION .)
    vantrel_windows_licences()

    # What the installer takes from the build (tools/windows-build runs
    # makensis on dist/windows/vantrel.nsi).
    list(JOIN VANTREL_VERSION_NUMBERS "." VANTREL_VERSION_DOTTED)
    configure_file(${PROJECT_SOURCE_DIR}/dist/windows/installer-settings.nsh.in
                   ${CMAKE_BINARY_DIR}/windows/installer-settings.nsh @ONLY)
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL vantrel_windows_programs)
