#!/bin/bash
# Runs one command with a desktop keyring of its own. Start it inside
# `dbus-run-session` with a temporary HOME: the keyring daemon serves that
# session's bus only, its keyring file lives in that HOME, and the daemon is
# killed by its pid at the end (a daemonised one would outlive the bus).
# The command's environment is passed on as it is; only this script's own
# tools are named by path.
set -u
printf '\n' | /usr/bin/gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
daemon=$!
# The command must not start before the daemon owns its name: a request
# sooner would have the bus start a second daemon of its own.
ready=
for ((i = 0; i < 200; i++)); do
  if /usr/bin/dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
       org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | /bin/grep -q 'boolean true'; then
    ready=1
    break
  fi
  /bin/sleep 0.05
done
if [ -z "$ready" ]; then
  echo "keyring_session: the keyring daemon did not start" >&2
  kill "$daemon" 2>/dev/null
  exit 125
fi
"$@"
status=$?
kill "$daemon" 2>/dev/null
wait "$daemon" 2>/dev/null
exit $status
