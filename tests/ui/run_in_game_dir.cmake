# Makes a demo game directory with a space in its name and starts the editor
# on it from elsewhere (or, with IN_GAME_DIR, in it without naming it): its
# screenshot tool (EDITOR), which takes the pages' screenshots and ends. A start where the game
# is asks for no folder (the dialog would wait for ever) and writes no
# setting: the settings go to a scratch folder, which must stay empty.
file(REMOVE_RECURSE ${WORK_DIR})
set(game_dir "${WORK_DIR}/Grand Prix 3")
set(shots "${WORK_DIR}/shots")
set(config "${WORK_DIR}/config")
file(MAKE_DIRECTORY ${shots} ${config})
execute_process(COMMAND ${DEMO_GAME} ${game_dir} COMMAND_ERROR_IS_FATAL ANY)
set(ENV{VANTREL_SCREENSHOT_DIR} ${shots})
set(ENV{XDG_CONFIG_HOME} ${config})
# EDITOR_OPTIONS: options before the directory, separated by commas.
string(REPLACE "," ";" options "${EDITOR_OPTIONS}")
if(IN_GAME_DIR)
    execute_process(COMMAND ${EDITOR} ${options} WORKING_DIRECTORY ${game_dir}
                    COMMAND_ERROR_IS_FATAL ANY)
else()
    execute_process(COMMAND ${EDITOR} ${options} ${game_dir} WORKING_DIRECTORY ${WORK_DIR}
                    COMMAND_ERROR_IS_FATAL ANY)
endif()
foreach(page chassis drivetrain tires about)
    if(NOT EXISTS ${shots}/screenshot-${page}.png)
        message(FATAL_ERROR "no screenshot of the ${page} page")
    endif()
endforeach()
file(GLOB_RECURSE settings ${config}/*)
if(settings)
    message(FATAL_ERROR "a start in the game directory wrote settings: ${settings}")
endif()
