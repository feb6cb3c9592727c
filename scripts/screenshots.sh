#!/usr/bin/env bash
# Takes the AppStream screenshots again from the app under Xvfb: the sign-in
# run against the demo line drives the real window through login, profiles
# and Live TV and keeps a picture of each step; three of them go to
# assets/screenshots/ (published under MIRAVO_HOMEPAGE/capturas/VERSION/).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${MIRAVO_BUILD_DIR:-build}"
bash scripts/test.sh -R '^tst_signin$'
SHOTS="$BUILD_DIR/tests/e2e/signin-shots"
mkdir -p assets/screenshots
take() {
  # Metadata stripped so that a retake without visible change stays the same file.
  convert "$SHOTS/$1.png" -strip assets/screenshots/"$2".png
  echo "assets/screenshots/$2.png ($(identify -format '%wx%h' assets/screenshots/"$2".png))"
}
take 1-login inicio-de-sesion
take 2-profiles perfiles
take 10-live-tv tv-en-vivo
