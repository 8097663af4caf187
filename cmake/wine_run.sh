#!/bin/sh
# Runs a Windows program under wine in a wine prefix of its own, for the
# tests of the Windows build.
#
#   wine_run.sh PREFIX PROGRAM.exe [ARGUMENT...]   run the program
#   wine_run.sh PREFIX --prepare                   create the prefix, start wine
#                                                  (with drives M: and N:)
#   wine_run.sh PREFIX --stop                      stop the prefix's wineserver
#
# The first start creates the prefix (a few seconds) and starts a wineserver
# that stays up while programs keep starting, so that each further start
# takes a few hundredths of a second. The server ends by itself
# TARNWICK_WINE_LINGER seconds (default 10) after the last program, or at
# once with --stop. Many starts may run at the same time.
set -e

prefix=$1
shift

export WINEPREFIX="$prefix"
export WINEDEBUG=-all
# Nothing that the tests start needs .NET or a browser engine; without these
# the prefix is created in seconds and no installer is asked for.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Console programs need no display; wine then never opens a window.
unset DISPLAY WAYLAND_DISPLAY

if [ "$1" = "--stop" ]; then
  wineserver -k >/dev/null 2>&1 || true
  exit 0
fi

mkdir -p "$prefix"
linger=${TARNWICK_WINE_LINGER:-10}

# One start at a time makes sure that the server runs. A server started here
# gets its helper programs (services.exe, explorer.exe, ...) at once, with
# their output sent to /dev/null: helpers started by the test's own program
# would keep the test's output pipes open until the server ends. Neither gets
# the lock's descriptor, which would hold the lock for the server's life.
(
  flock 9
  if wineserver "-p$linger" </dev/null >/dev/null 2>&1 9>&-; then
    wine cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
  fi
) 9>"$prefix/.start.lock"

if [ "$1" = "--prepare" ]; then
  # Drives M: and N:, each a folder of the prefix, on which end-to-end cases
  # mount file systems of their own. Wine's mount manager learns of a drive
  # only when it starts: a prefix that gets them here stops its wine, so
  # that the next program starts one that knows them.
  added=
  for letter in m n; do
    if [ ! -L "$prefix/dosdevices/$letter:" ]; then
      mkdir -p "$prefix/drive_$letter"
      ln -s "../drive_$letter" "$prefix/dosdevices/$letter:"
      added=yes
    fi
  done
  if [ -n "$added" ]; then
    wineserver -k >/dev/null 2>&1 || true
  fi
  exit 0
fi

exec wine "$@"
