# Debian packages by CPack, one per install component:
#   miravo-tv          the app (MIRAVOTV, its library, desktop entry, icons, metainfo)
#   miravo-cli         the line checker
#   miravo-demo-panel  the local demo line
# `apt-get install ./miravo-tv_*.deb` on a fresh Debian 12 pulls in what the
# app needs: the libraries it links come from dpkg-shlibdeps; what it loads by
# name at run time (QML modules, the icon font, libsecret, which QtKeychain
# opens itself to reach the Secret Service) is listed below. Each description
# starts with its one-line summary.

set(CPACK_PACKAGE_NAME "miravo-tv")
set(CPACK_PACKAGE_VENDOR "Miravo TV")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${MIRAVO_HOMEPAGE}")
set(CPACK_PACKAGE_CONTACT "Miravo TV <soporte@miravo.tv>")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL app cli demo)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The build number is the package's revision: a rebuild of the same version
# with a higher build number upgrades an installed one.
set(CPACK_DEBIAN_PACKAGE_RELEASE "${MIRAVO_VERSION_CODE}")
set(CPACK_DEBIAN_PACKAGE_SECTION "video")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_APP_PACKAGE_NAME "miravo-tv")
set(CPACK_DEBIAN_APP_PACKAGE_SECTION "video")
set(CPACK_DEBIAN_APP_DESCRIPTION "Televisión por internet para tu línea IPTV
Miravo TV reproduce los canales en vivo, las películas y las series de una
línea IPTV (panel compatible con Xtream Codes): guía de programación,
vista previa en vivo, puntos de reanudación, multipantalla, eventos
deportivos, perfiles con modo infantil y reportes de fallas.")
# The fonts the pages are drawn with: Roboto for the controls' Material
# style, Noto Sans for the rest of the text. libmpv is opened when the first
# player is made, not linked, so the library scan cannot see it.
set(CPACK_DEBIAN_APP_PACKAGE_DEPENDS
    "libmpv2, qml6-module-qtqml, qml6-module-qtqml-models, qml6-module-qtqml-workerscript, qml6-module-qtquick, qml6-module-qtquick-window, qml6-module-qtquick-controls, qml6-module-qtquick-dialogs, qml6-module-qtquick-templates, qml6-module-qtquick-layouts, qml6-module-qtquick-shapes, qml6-module-qt5compat-graphicaleffects, fonts-material-design-icons-iconfont, fonts-roboto-unhinted, fonts-noto-core, libsecret-1-0")
# A Secret Service to keep the line's password in; colour emoji for the
# notices; Qt's own texts in Spanish; SVG channel logos and posters.
set(CPACK_DEBIAN_APP_PACKAGE_RECOMMENDS "gnome-keyring, fonts-noto-color-emoji, qt6-translations-l10n, libqt6svg6")

set(CPACK_DEBIAN_CLI_PACKAGE_NAME "miravo-cli")
set(CPACK_DEBIAN_CLI_PACKAGE_SECTION "utils")
set(CPACK_COMPONENT_CLI_DEPENDS app)
set(CPACK_DEBIAN_CLI_DESCRIPTION "Comprobador de líneas de Miravo TV
miravo-cli consulta una línea IPTV desde la terminal: cuenta, catálogo,
búsqueda, guía y una prueba de reproducción. Para soporte y scripts.")
# Links only the app's library and what it links: the app package brings all
# of it.
set(CPACK_DEBIAN_CLI_PACKAGE_SHLIBDEPS OFF)

set(CPACK_DEBIAN_DEMO_PACKAGE_NAME "miravo-demo-panel")
set(CPACK_DEBIAN_DEMO_PACKAGE_SECTION "video")
set(CPACK_DEBIAN_DEMO_DESCRIPTION "Línea de demostración de Miravo TV
Un servidor local (solo 127.0.0.1) que hace de panel IPTV y de panel de
Miravo TV, para probar la app sin suscripción: MIRAVOTV --panel URL.")
# ffmpeg makes the demo's streams; the catalogue is kept in SQLite.
set(CPACK_DEBIAN_DEMO_PACKAGE_DEPENDS "ffmpeg, libqt6sql6-sqlite")

include(CPack)
