# The layers of the app, checked on every build: core/ knows nothing above
# it, widgets/ knows core/ only, the pages (screens/) know both. The build
# stops, naming the line at fault, when
#   - a widget's QML imports the pages module `Miravo` or names one of its
#     types (a page, a page's controller): qmllint reads the widgets with
#     only Miravo.Core and Miravo.Widgets on its import path, and only its
#     import check on;
#   - C++ in core/ includes a header of widgets/ or screens/, or C++ in
#     widgets/ one of screens/ (this file, run as a script).

if(CMAKE_SCRIPT_MODE_FILE)
  # cmake -DSOURCE_DIR=<src> -P MiravoLayers.cmake
  set(_faults "")
  foreach(_layer core widgets)
    if(_layer STREQUAL "core")
      set(_above "widgets|screens")
    else()
      set(_above "screens")
    endif()
    file(GLOB _files "${SOURCE_DIR}/${_layer}/*.h" "${SOURCE_DIR}/${_layer}/*.cpp")
    foreach(_file IN LISTS _files)
      file(STRINGS "${_file}" _includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"(${_above})/")
      foreach(_line IN LISTS _includes)
        file(RELATIVE_PATH _name "${SOURCE_DIR}" "${_file}")
        string(STRIP "${_line}" _line)
        string(APPEND _faults "  src/${_name}: ${_line}\n")
      endforeach()
    endforeach()
  endforeach()
  if(_faults)
    message(FATAL_ERROR "A layer includes a header of a layer above it:\n${_faults}"
                        "core/ includes core/ only, widgets/ core/ and widgets/.")
  endif()
  return()
endif()

# miravo_check_layers(CORE_IMPORTS <dir> WIDGETS_IMPORTS <dir> WIDGETS_QML <file>...
#                     SOURCES <file>... DEPENDS <target>...)
# Adds the check to every build. The QML and C++ files are given relative to
# the calling folder; DEPENDS are the targets that write the lower modules'
# type descriptions.
function(miravo_check_layers)
  cmake_parse_arguments(L "" "CORE_IMPORTS;WIDGETS_IMPORTS" "WIDGETS_QML;SOURCES;DEPENDS" ${ARGN})
  # Every check of qmllint off but the one of imports and the types they bring.
  set(_off alias compiler controls-sanity deferred-property-id deprecated inheritance-cycle multiline-strings
      multiple-attached-objects plugin property required signal type unqualified unused-imports with)
  set(_levels "")
  foreach(_category IN LISTS _off)
    list(APPEND _levels --${_category} disable)
  endforeach()
  set(_stamp ${CMAKE_CURRENT_BINARY_DIR}/layers.checked)
  add_custom_command(
    OUTPUT ${_stamp}
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR} -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
    COMMAND $<TARGET_FILE:Qt6::qmllint> --bare -I ${L_CORE_IMPORTS} -I ${L_WIDGETS_IMPORTS}
            -I ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_QML} ${_levels} ${L_WIDGETS_QML}
    COMMAND ${CMAKE_COMMAND} -E touch ${_stamp}
    DEPENDS ${L_WIDGETS_QML} ${L_SOURCES} ${CMAKE_CURRENT_FUNCTION_LIST_FILE} Qt6::qmllint
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    COMMENT "Checking that core and the widgets use nothing of the layers above them"
    VERBATIM)
  add_custom_target(miravo_layers ALL DEPENDS ${_stamp})
  add_dependencies(miravo_layers ${L_DEPENDS})
endfunction()
