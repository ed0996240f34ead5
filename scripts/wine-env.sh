# Sourced by the demo and test commands: a throwaway Wine prefix in the build
# tree, one warm wineserver for the whole run, and an X display (Xvfb when
# there is none).
VIS_BUILD=${VIS_BUILD:-$(pwd)/build}
export WINEPREFIX="$VIS_BUILD/wineprefix"
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG=-all

if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
  done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  VIS_XVFB_PID=$!
  export DISPLAY=":$n"
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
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

vis_env_cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  [ -n "${VIS_XVFB_PID:-}" ] && kill "$VIS_XVFB_PID" 2>/dev/null || true
}
trap vis_env_cleanup EXIT
