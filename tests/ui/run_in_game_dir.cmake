# Makes a demo game directory with a space in its name and starts the editor
# on it from elsewhere, taking the pages' screenshots instead of running.
file(REMOVE_RECURSE ${WORK_DIR})
set(game_dir "${WORK_DIR}/Grand Prix 3")
set(shots "${WORK_DIR}/shots")
file(MAKE_DIRECTORY ${shots})
execute_process(COMMAND ${DEMO_GAME} ${game_dir} COMMAND_ERROR_IS_FATAL ANY)
set(ENV{VANTREL_SCREENSHOT_DIR} ${shots})
# EDITOR_OPTIONS: options before the directory, separated by commas.
string(REPLACE "," ";" options "${EDITOR_OPTIONS}")
execute_process(COMMAND ${EDITOR} ${options} ${game_dir} WORKING_DIRECTORY ${WORK_DIR}
                COMMAND_ERROR_IS_FATAL ANY)
foreach(page chassis drivetrain tires about)
    if(NOT EXISTS ${shots}/screenshot-${page}.png)
        message(FATAL_ERROR "no screenshot of the ${page} page")
    endif()
endforeach()
