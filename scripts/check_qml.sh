#!/usr/bin/env bash
# Runs qmllint over the QML of the widgets and the pages, each against the
# modules it may import, and fails on any warning.
#   bash scripts/check_qml.sh [BUILD_DIR]       (after a build; default build/)
# QMLLINT names the program when it is not Debian's /usr/lib/qt6/bin/qmllint,
# QT_QML the folder of Qt's own QML modules.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="$(cd "${1:-${MIRAVO_BUILD_DIR:-build}}" && pwd)"
QMLLINT="${QMLLINT:-/usr/lib/qt6/bin/qmllint}"
QT_QML="${QT_QML:-$(qtpaths6 --query QT_INSTALL_QML 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/qml)}"

# Where Qt 6.4's qmllint misreads code that runs as written:
#  - unqualified: it reports every id of the file reached from inside a
#    delegate or another component given inline (`delegate: Item { ... }`,
#    `placeholder: Rectangle { ... }`), which QML resolves through the
#    component's creation context; the same category flags the model roles
#    (index, modelData, model) our delegates read by name, which the views
#    provide to them.
#  - deferred-property-id: kept as information. It points at every id inside
#    a control's contentItem or background; these ids are how the control
#    takes its size from its own content, and giving one only creates that
#    item at once instead of on first use.
# Four lines where it misreads plain JavaScript or a Qt API carry a
# `qmllint disable type` note: Qt.callLater (a method it takes for a
# property), Qt.application.state (it looks it up on the wrong type of
# Qt.application), a qint64 property of a controller (it knows no type
# qlonglong) and concat() on an array literal (it takes the literal for a
# QML list).
LEVELS=(--unqualified disable --deferred-property-id info)

cd src
status=0
"$QMLLINT" --bare -I "$BUILD_DIR/qml-core" -I "$BUILD_DIR/qml-widgets" -I "$QT_QML" "${LEVELS[@]}" \
  widgets/*.qml || status=1
"$QMLLINT" --bare -I "$BUILD_DIR/qml-core" -I "$BUILD_DIR/qml-widgets" -I "$BUILD_DIR/qml" -I "$QT_QML" \
  "${LEVELS[@]}" screens/*.qml || status=1
exit $status
