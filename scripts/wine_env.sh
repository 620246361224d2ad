# Sourced by the scripts that run Windows programs under Wine; needs no
# arguments. Exports a Wine environment that lives wholly in the build folder
# and defines velk_wine_prefix, which makes the prefix before the first run.
#
# The tests must leave nothing in the user's home. Wine links a new prefix's
# Documents, Desktop, Downloads and the like to folders of $HOME, and
# winemenubuilder writes menu entries and file types under the XDG folders.
# So HOME and the XDG folders point into the build folder for every Wine run
# (Wine may update the prefix, and make those links again, on any start), and
# winemenubuilder is turned off as well.

velk_wine_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && realpath -m "${VELK_BUILD_DIR:-build}-win")
export WINEPREFIX="$velk_wine_root/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export HOME="$velk_wine_root/wine-home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
export XDG_CACHE_HOME="$HOME/.cache" XDG_STATE_HOME="$HOME/.local/state"

# Makes the prefix unless it exists and was made with this HOME: a prefix made
# with another one (the user's, before) links into it, and is made again.
velk_wine_prefix() {
  local marker="$WINEPREFIX/.velk-home"
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
  if [ -d "$WINEPREFIX" ] && [ "$(cat "$marker" 2>/dev/null)" = "$HOME" ]; then
    return 0
  fi
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
  wineboot --init >/dev/null 2>&1 || true
  wineserver -w
  printf '%s\n' "$HOME" > "$marker"
}
