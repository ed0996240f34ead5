# Sourced by the demo and test commands: a throwaway Wine prefix in the build
# tree, one warm wineserver for the whole run, and an X display. The tests
# always get a virtual display of their own (VIS_OWN_DISPLAY=1), because they
# move the cursor and take the focus; the demo uses the user's display when
# there is one.
VIS_BUILD=${VIS_BUILD:-$(pwd)/build}
export WINEPREFIX="$VIS_BUILD/wineprefix"
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG=-all

vis_env_cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "${VIS_XVFB_PID:-}" ]; then kill "$VIS_XVFB_PID" 2>/dev/null || true; fi
}
# Installed before anything is started, so a failing step leaves nothing behind.
trap vis_env_cleanup EXIT

if [ "${VIS_OWN_DISPLAY:-0}" = 1 ] || [ -z "${DISPLAY:-}" ]; then
  # Xvfb picks a free display itself and writes its number once it listens,
  # so two runs never race for one.
  vis_display_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$vis_display_file" >/dev/null 2>&1 &
  VIS_XVFB_PID=$!
  for _ in $(seq 100); do
    [ -s "$vis_display_file" ] && break
    kill -0 "$VIS_XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  vis_display=$(tr -dc '0-9' <"$vis_display_file")
  rm -f "$vis_display_file"
  if [ -z "$vis_display" ]; then
    echo "wine-env: Xvfb did not start" >&2
    exit 1
  fi
  export DISPLAY=":$vis_display"
fi

if [ ! -f "$WINEPREFIX/.vis-ready" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot --init >/dev/null 2>&1 || true
  # Without a window manager Wine stalls at every hide of an activated window.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  wineserver -w
  touch "$WINEPREFIX/.vis-ready"
fi
wineserver -p
# Start Wine's background services now, detached from any pipe: started by a
# test they would inherit its output pipe and keep the reader waiting.
wine cmd /c exit >/dev/null 2>&1 </dev/null || true
