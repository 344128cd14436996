cmake_minimum_required(VERSION 3.25)
# Installs the build into a fresh prefix and checks what a desktop needs:
# the program, its launcher entry, and the icon the entry names, with the
# entry's command and window class matching the program.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
set(entry "${PREFIX}/share/applications/scrivo.desktop")
foreach(path "${PREFIX}/bin/scrivo" "${entry}" "${PREFIX}/share/icons/hicolor/scalable/apps/scrivo.svg")
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
file(STRINGS "${entry}" lines)
foreach(wanted "Exec=scrivo" "Icon=scrivo" "StartupWMClass=Scrivo")
  if(NOT wanted IN_LIST lines)
    message(FATAL_ERROR "${entry} lacks ${wanted}")
  endif()
endforeach()
