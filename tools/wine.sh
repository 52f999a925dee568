# Sourced by the scripts that run the Windows programs: Wine's settings, and
# one wineserver for all their runs.  Needs $root, the project folder.
export WINEPREFIX="${WINEPREFIX:-$root/build/windows/wineprefix}" WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko: the programs need neither, and their installers would ask.
export WINEDLLOVERRIDES="mscoree,mshtml="

# Starts a wineserver that stays until `wineserver -k`.  Left to itself a
# server shuts down a few seconds after its last program ends, and a program
# started in that moment dies with "recvmsg: Connection reset by peer".  The
# services Wine starts beside the first program keep that program's standard
# output and error open for as long as the server runs, so the first program
# runs here on /dev/null, not under a caller that waits for its output to end.
wine_server_start() {
  mkdir -p "$WINEPREFIX"
  wineserver -p
  timeout 120 wine cmd /c exit </dev/null >/dev/null 2>&1
}
