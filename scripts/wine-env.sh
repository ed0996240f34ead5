# Sourced by the demo and bench commands: the build's Wine prefix, one warm
# wineserver for the whole run, and an X display. VIS_OWN_DISPLAY=1 asks for a
# virtual display of its own (the bench wants a quiet one); the demo uses the
# user's display when there is one. The cleanup runs when the caller exits,
# before whatever the caller had put on its EXIT trap.
#
# Sourced with --functions it only defines the procedures: the test launcher
# (wine-run.sh) and the reference host's command (refhost.sh) use them for a
# display and a prefix of their own, and the test command for the launcher's
# log.

vis_env_exports() {
  VIS_BUILD=${VIS_BUILD:-$(pwd)/build}
  export WINEPREFIX="$VIS_BUILD/wineprefix"
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEDEBUG=-all
  # Wine takes the Linux file names in the locale's character set; in one
  # other than UTF-8 it finds no program in a folder whose name holds a letter
  # outside ASCII. C.UTF-8 is always there, and gives code page 1252.
  [ "$(locale charmap 2>/dev/null)" = UTF-8 ] || export LC_ALL=C.UTF-8
}

# The file in which the test launcher names each case that passed and whose
# Wine process then died by a signal, a line a case; scripts/test.sh reads
# it. VIS_DEATHS_LOG names another file (the launcher's own tests use one).
vis_deaths_log() {
  printf '%s\n' "${VIS_DEATHS_LOG:-$VIS_BUILD/tests/deaths-after-passing.txt}"
}

# Puts a command on the EXIT trap, ahead of what is already there: the
# caller's own cleanup still runs, after this one.
vis_on_exit() {
  local -a previous
  eval "previous=($(trap -p EXIT))" # trap -- 'command' EXIT, or nothing
  trap -- "$1${previous[2]:+; ${previous[2]}}" EXIT
}

vis_env_cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "${VIS_XVFB_PID:-}" ]; then kill "$VIS_XVFB_PID" 2>/dev/null || true; fi
}

# A virtual display: Xvfb picks a free display itself and writes its number
# once it listens, so that runs side by side never race for one.
vis_start_display() {
  local file number
  file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$file" >/dev/null 2>&1 &
  VIS_XVFB_PID=$!
  for _ in $(seq 100); do
    [ -s "$file" ] && break
    kill -0 "$VIS_XVFB_PID" 2>/dev/null || break
    sleep 0.05
  done
  number=$(tr -dc '0-9' <"$file")
  rm -f "$file"
  if [ -z "$number" ]; then
    echo "wine-env: Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=":$number"
}

# What the build's prefix sets beyond a fresh boot, as key, value, type and
# data, four words a setting. Without a window manager Wine stalls at every
# hide of an activated window unless its X11 driver leaves the windows
# unmanaged. An unhandled exception starts Wine's debugger, whose crash dialog
# would wait on the display until the run is killed; without the dialog the
# debugger prints the exception and a backtrace and ends the program at once.
vis_prefix_settings=(
  'HKCU\Software\Wine\X11 Driver' Managed REG_SZ N
  'HKCU\Software\Wine\WineDbg' ShowCrashDialog REG_DWORD 0
)

# Makes the build's prefix once per Wine version and settings. The stamp holds
# the version that booted it and the settings above, and is written only when
# that boot succeeded; a missing or other stamp makes the prefix anew. The
# lock lets one of several runs that start together boot it while the others
# wait.
vis_ready_prefix() {
  local stamp="$WINEPREFIX/.vis-ready" version ready i
  version=$(wine --version)
  ready="$version ${vis_prefix_settings[*]}"
  [ "$(cat "$stamp" 2>/dev/null)" = "$ready" ] && return 0
  mkdir -p "$VIS_BUILD"
  (
    flock 9
    [ "$(cat "$stamp" 2>/dev/null)" = "$ready" ] && exit 0
    echo "wine-env: preparing the Wine prefix $WINEPREFIX ($version)" >&2
    wineserver -k >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    wineboot --init >/dev/null 2>&1 || {
      echo "wine-env: wineboot failed in $WINEPREFIX" >&2
      exit 1
    }
    for ((i = 0; i < ${#vis_prefix_settings[@]}; i += 4)); do
      set -- "${vis_prefix_settings[@]:i:4}"
      wine reg add "$1" /v "$2" /t "$3" /d "$4" /f >/dev/null 2>&1 || {
        echo "wine-env: cannot set $1\\$2 in $WINEPREFIX" >&2
        exit 1
      }
    done
    wineserver -w
    echo "$ready" >"$stamp"
  ) 9>"$VIS_BUILD/wineprefix.lock"
}

# A Wine prefix of one run's own, <folder>/prefix, made from the build's
# ready one (WINEPREFIX) in a few tens of milliseconds instead of a boot: its
# drive_c as hard links (so <folder> lies on the build folder's file system).
# Copied instead are the small files at its top (the registry) and the .ini
# files of the Windows folder, which the platform's profile writer rewrites in
# place, through every link. Exports WINEPREFIX, and TMPDIR as <folder>/tmp.
# The prefix has a wineserver of its own: runs side by side share nothing.
# The caller and what it starts hold <folder>/.in-use locked while they
# live, so that scripts/test.sh, which removes what killed runs left, leaves
# a live run's folder alone (one started by hand beside the suite).
vis_run_prefix() {
  local ready=$WINEPREFIX ini
  exec {vis_in_use}>"$1/.in-use"
  flock "$vis_in_use"
  export WINEPREFIX="$1/prefix"
  mkdir "$WINEPREFIX"
  cp -al "$ready/drive_c" "$WINEPREFIX/"
  cp -a "$ready/dosdevices" "$WINEPREFIX/"
  # The ready prefix's file "wineserver" names its wineserver's folder under
  # /tmp; without it, this run's wineserver makes its folder in TMPDIR.
  find "$ready" -maxdepth 1 -type f ! -name wineserver -exec cp -p {} "$WINEPREFIX/" \;
  export TMPDIR="$1/tmp"
  mkdir "$TMPDIR"
  for ini in "$WINEPREFIX"/drive_c/windows/*.ini; do
    cp -p --remove-destination "$ready/drive_c/windows/$(basename "$ini")" "$ini"
  done
}

# Starts the wineserver and Wine's background services now, detached from any
# pipe: started by a program under test they would inherit its output pipe
# and keep the reader waiting. The wineserver stays until it is ended, or the
# given number of seconds after its last program.
vis_warm_wine() {
  wineserver "-p${1:-}" </dev/null >/dev/null 2>&1
  wine cmd /c exit >/dev/null 2>&1 </dev/null || true
}

if [ "${1:-}" != --functions ]; then
  vis_env_exports
  # Installed before anything is started, so a failing step leaves nothing behind.
  vis_on_exit vis_env_cleanup
  if [ "${VIS_OWN_DISPLAY:-0}" = 1 ] || [ -z "${DISPLAY:-}" ]; then
    vis_start_display || exit 1
  fi
  vis_ready_prefix || exit 1
  wineserver -k >/dev/null 2>&1 || true # one left by listing the tests has no display
  vis_warm_wine
fi
