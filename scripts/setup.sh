#!/usr/bin/env bash
# Installs every Debian package the build, the app, the demo line and the
# tests need; only what is missing, so a second run is quick.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools qt6-svg-dev qt6-httpserver-dev
  qt6-tools-dev-tools qt6-l10n-tools qt6-translations-l10n libqt6opengl6-dev libqt6svg6 libqt6sql6-sqlite libgl-dev
  qt6-shadertools-dev qt6-shader-baker
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts qml6-module-qtquick-window
  qml6-module-qtquick-templates qml6-module-qtquick-dialogs qml6-module-qtqml-workerscript qml6-module-qttest
  qml6-module-qtquick-shapes qml6-module-qt-labs-platform qml6-module-qtqml qml6-module-qtqml-models
  libmpv-dev qcoro-qt6-dev libsimdjson-dev nlohmann-json3-dev qtkeychain-qt6-dev
  gnome-keyring dbus dbus-x11 libsecret-tools
  ffmpeg xvfb xauth libgl1-mesa-dri mesa-utils fonts-dejavu-core fonts-material-design-icons-iconfont
  imagemagick mpv fonts-noto-color-emoji qml6-module-qt5compat-graphicaleffects openssl
  dpkg-dev desktop-file-utils appstream icnsutils libxml2-utils clang-format
  clang libclang-rt-14-dev fonts-roboto-unhinted fonts-noto-core zlib1g-dev libexpat1-dev libpugixml-dev libssl-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Instalando: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
