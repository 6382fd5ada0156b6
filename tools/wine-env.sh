# Sourced by the tools: the private Wine prefix of this checkout and a warm wineserver.
KV_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX="$KV_ROOT/build/wineprefix"
export WINEDEBUG=-all
# Wine's menu builder would mirror every shortcut a setup makes as a Linux .desktop file,
# which is Wine's doing, not the setup's, and outlives the removal.
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
export WINE=/usr/lib/wine/wine64
export WINESERVER=/usr/lib/wine/wineserver

# Creates the prefix once (about 10 s) with window management off, so that hidden windows
# do not each wait for a window manager that is not there.
kv_wine_prefix() {
  if [ ! -f "$WINEPREFIX/.kv-ready" ]; then
    mkdir -p "$WINEPREFIX"
    xvfb-run -a "$WINE" wineboot -i >/dev/null 2>&1
    xvfb-run -a "$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
    "$WINESERVER" -w
    touch "$WINEPREFIX/.kv-ready"
  fi
  # Wine links the user's Desktop, Documents ... to the Linux home folder: what a setup puts on
  # the desktop would land outside the prefix, unseen by the snapshots. Real folders instead.
  local link
  for link in "$WINEPREFIX"/drive_c/users/*/{Desktop,Documents,Downloads,Music,Pictures,Videos,Templates}; do
    if [ -L "$link" ]; then rm "$link"; mkdir "$link"; fi
  done
}

# Keeps the server alive between processes so that each start takes ~0.1 s. Must be called
# inside the xvfb-run that the Windows programs use.
kv_wine_warm() {
  # Detached from our output, so that a pipe reading it is not held open by the server.
  "$WINESERVER" -p 600 </dev/null >/dev/null 2>&1
  # The first program of a session starts Wine's own services, which live on and inherit its
  # standard handles: start them here, so that they never hold a test runner's pipe open.
  "$WINE" cmd /c exit </dev/null >/dev/null 2>&1 || true
}

# Stops the server of this prefix (and the programs still running in it).
kv_wine_stop() {
  "$WINESERVER" -k >/dev/null 2>&1 || true
}
