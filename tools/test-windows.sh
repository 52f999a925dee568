#!/usr/bin/env bash
# The Windows programs for real: cross-builds the windows preset with
# MinGW-w64, makes one fresh Wine prefix, and inside a virtual X display
# runs the cross-built unit tests, the driver against Kestrow.exe, and the
# Linux build's command-line tests against kestrow-cli.exe.
#
#   tools/test-windows.sh                 build and test
#   tools/test-windows.sh --screenshots   also photograph the window and a
#                                         message box into docs/
#
# Needs the packages of tools/deps.sh.  Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
screenshots=0
[[ "${1:-}" == --screenshots ]] && screenshots=1

# Everything after the build runs inside one virtual display.
if [[ -z "${KESTROW_IN_XVFB:-}" ]]; then
  cmake --preset windows >/dev/null
  cmake --build --preset windows
  # The command-line tests are a Linux program that starts kestrow-cli.exe.
  cmake --preset default >/dev/null
  cmake --build --preset default --target kestrow_cli_tests
  KESTROW_IN_XVFB=1 exec timeout 900 xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$0" "$@"
fi

export WINEPREFIX=$root/build/windows/wineprefix
source tools/wine.sh
# The prefix's own wineserver, and only it, goes when we are done.
trap 'wineserver -k 2>/dev/null || true' EXIT

echo "== Fresh Wine prefix"
rm -rf "$WINEPREFIX"
timeout 300 wineboot -i
timeout 300 wineserver -w
# Wine's own bitmap "MS Sans Serif" (the font the window asks for, as on
# Windows, with its text height of 13 at 96 ppi) and Marlett (the caption
# buttons' glyphs) are shipped in Wine's font folder but not installed in a
# new prefix; without them Wine substitutes other fonts.
cp /usr/share/wine/fonts/sserife.fon /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
# Wine draws the window frames itself: there is no window manager here.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null
# A regional decimal separator of ",": the program must read "0,1" as no
# number and write "." all the same.
wine reg add 'HKCU\Control Panel\International' /v sDecimal /t REG_SZ /d , /f >/dev/null
timeout 120 wineserver -w
wine_server_start

echo "== Unit tests, the window and the command line under Wine"
ctest --preset windows --timeout 600

if ((screenshots)); then
  echo "== Screenshots"
  driver=build/windows/tests/KestrowDriver.exe
  exe="Z:${root//\//\\}\\build\\windows\\ui\\Kestrow.exe"
  for what in window box; do
    coproc POSE { timeout 120 wine "$driver" --pose "$exe" "$what"; }
    ready=
    while read -r ready x y w h <&"${POSE[0]}"; do [[ "$ready" == READY ]] && break; done
    h=${h%$'\r'}  # the Wine console ends lines in CR LF
    [[ "$ready" == READY ]] || { echo "the driver did not get the $what ready" >&2; exit 1; }
    m=6  # a little of the background around the windows
    import -window root -crop "$((w + 2 * m))x$((h + 2 * m))+$((x - m))+$((y - m))" +repage \
      "docs/kestrow-$what.png"
    echo >&"${POSE[1]}"
    wait "$POSE_PID"
    echo "docs/kestrow-$what.png"
  done
fi
