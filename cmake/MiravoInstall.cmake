# Installing Miravo TV like any desktop program.
#
#   cmake --install build [--prefix DIR]                  the app (component "app")
#   cmake --install build --component cli                 miravo-cli
#   cmake --install build --component demo                miravo-demo-panel, the demo line
#   cd build && cpack -G DEB                              one Debian package per component
#
# Linux layout under the prefix: bin/MIRAVOTV, the app library and its QML
# modules in lib/miravo-tv (private: nothing else links it), the desktop entry,
# the icon theme's sizes and the AppStream metainfo under share/. The programs
# find the library through a RUNPATH relative to themselves, so an installed
# tree depends neither on the build folder nor on where it was put.
#
# macOS: MIRAVOTV.app from the Info.plist template in src/host/macos, with the
# icon set made from the same SVG as the Linux icons.

include(GNUInstallDirs)

set(MIRAVO_PRIVATE_LIBDIR "${CMAKE_INSTALL_LIBDIR}/miravo-tv")
set(MIRAVO_ICON_SOURCE "${PROJECT_SOURCE_DIR}/assets/icon.svg")
set(MIRAVO_HOST_DIR "${PROJECT_SOURCE_DIR}/src/host")
set(MIRAVO_ICON_DIR "${CMAKE_BINARY_DIR}/icons")

# ---------------------------------------------------------------- icons
# Every picture of the icon is rendered from assets/icon.svg at build time.
set(MIRAVO_ICON_SIZES 16 22 24 32 48 64 128 256 512)
set(_icon_outputs "")
foreach(_size IN LISTS MIRAVO_ICON_SIZES)
  set(_png "${MIRAVO_ICON_DIR}/hicolor/${_size}x${_size}/apps/${MIRAVO_APP_ID}.png")
  add_custom_command(
    OUTPUT "${_png}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${MIRAVO_ICON_DIR}/hicolor/${_size}x${_size}/apps"
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
            $<TARGET_FILE:miravo-render-svg> "${MIRAVO_ICON_SOURCE}" "${_png}" ${_size}
    DEPENDS miravo-render-svg "${MIRAVO_ICON_SOURCE}"
    COMMENT "Rendering the ${_size} px icon")
  list(APPEND _icon_outputs "${_png}")
endforeach()
set(MIRAVO_ICNS "${MIRAVO_ICON_DIR}/MIRAVOTV.icns")
# The macOS icon set is made on every system so that it is checked where the
# rest is built; only a Mac build puts it into the bundle.
add_custom_command(
  OUTPUT "${MIRAVO_ICNS}"
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
          $<TARGET_FILE:miravo-render-svg> --icns "${MIRAVO_ICON_SOURCE}" "${MIRAVO_ICNS}"
  DEPENDS miravo-render-svg "${MIRAVO_ICON_SOURCE}"
  COMMENT "Making the macOS icon set")
add_custom_target(miravo-icons ALL DEPENDS ${_icon_outputs} "${MIRAVO_ICNS}")

# ---------------------------------------------------------------- texts from the one version
# The project version (version name) and MIRAVO_VERSION_CODE (build number)
# are the only place either is written; the app, the package, the bundle and
# the metainfo read them from here.
configure_file("${MIRAVO_HOST_DIR}/linux/miravo-tv.desktop.in" "${CMAKE_BINARY_DIR}/share/${MIRAVO_APP_ID}.desktop" @ONLY)
configure_file("${MIRAVO_HOST_DIR}/linux/miravo-tv.metainfo.xml.in"
               "${CMAKE_BINARY_DIR}/share/${MIRAVO_APP_ID}.metainfo.xml" @ONLY)
configure_file("${MIRAVO_HOST_DIR}/macos/Info.plist.in" "${CMAKE_BINARY_DIR}/share/Info.plist" @ONLY)

# ---------------------------------------------------------------- programs and library
if(APPLE)
  set_target_properties(MIRAVOTV PROPERTIES
    MACOSX_BUNDLE_INFO_PLIST "${CMAKE_BINARY_DIR}/share/Info.plist"
    INSTALL_RPATH "@executable_path/../Frameworks")
  target_sources(MIRAVOTV PRIVATE "${MIRAVO_ICNS}")
  set_source_files_properties("${MIRAVO_ICNS}" PROPERTIES MACOSX_PACKAGE_LOCATION Resources)
  install(TARGETS MIRAVOTV BUNDLE DESTINATION . COMPONENT app)
  install(TARGETS App LIBRARY DESTINATION MIRAVOTV.app/Contents/Frameworks COMPONENT app)
  # macdeployqt copies Qt, its QML modules and the other libraries the
  # program links (libmpv from Homebrew among them) into the bundle.
  find_program(MIRAVO_MACDEPLOYQT macdeployqt HINTS "${QT6_INSTALL_PREFIX}/bin")
  if(MIRAVO_MACDEPLOYQT)
    install(CODE "execute_process(COMMAND \"${MIRAVO_MACDEPLOYQT}\" \"\${CMAKE_INSTALL_PREFIX}/MIRAVOTV.app\"
                    \"-qmldir=${PROJECT_SOURCE_DIR}/src\" -always-overwrite COMMAND_ERROR_IS_FATAL ANY)"
            COMPONENT app)
  endif()
  return()
endif()

file(RELATIVE_PATH _bin_to_lib "/${CMAKE_INSTALL_BINDIR}" "/${MIRAVO_PRIVATE_LIBDIR}")
set_target_properties(MIRAVOTV PROPERTIES INSTALL_RPATH "$ORIGIN/${_bin_to_lib}")
install(TARGETS MIRAVOTV RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT app)
install(TARGETS App LIBRARY DESTINATION ${MIRAVO_PRIVATE_LIBDIR} COMPONENT app)
# The modules' QML files are compiled into the library; their qmldir files
# and type descriptions are for QML tooling pointed at an installed tree,
# where the three modules sit in one import folder (the build keeps them
# apart, see src/CMakeLists.txt).
install(DIRECTORY "${MIRAVO_QML_DIR}/Miravo" DESTINATION ${MIRAVO_PRIVATE_LIBDIR}/qml COMPONENT app
        FILES_MATCHING PATTERN "qmldir" PATTERN "*.qmltypes")
install(DIRECTORY "${MIRAVO_QML_CORE_DIR}/Miravo/Core" "${MIRAVO_QML_WIDGETS_DIR}/Miravo/Widgets"
        DESTINATION ${MIRAVO_PRIVATE_LIBDIR}/qml/Miravo COMPONENT app
        FILES_MATCHING PATTERN "qmldir" PATTERN "*.qmltypes")

install(FILES "${CMAKE_BINARY_DIR}/share/${MIRAVO_APP_ID}.desktop"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT app)
install(FILES "${CMAKE_BINARY_DIR}/share/${MIRAVO_APP_ID}.metainfo.xml"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT app)
install(DIRECTORY "${MIRAVO_ICON_DIR}/hicolor" DESTINATION ${CMAKE_INSTALL_DATADIR}/icons COMPONENT app)
install(FILES "${MIRAVO_ICON_SOURCE}" DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME "${MIRAVO_APP_ID}.svg" COMPONENT app)

# Optional: the line checker and the demo line.
set_target_properties(miravo-cli PROPERTIES INSTALL_RPATH "$ORIGIN/${_bin_to_lib}")
install(TARGETS miravo-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cli EXCLUDE_FROM_ALL)
if(TARGET miravo-demo-panel)
  install(TARGETS miravo-demo-panel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT demo EXCLUDE_FROM_ALL)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/MiravoPackage.cmake)
