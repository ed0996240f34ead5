# Sourced from the project folder by the bench, demo, reference host, release
# and test commands: takes the build folder's lock, so that a second command
# in the same folder waits for the first, installs what is missing, and
# configures the folder with the project's preset (CMakePresets.json) unless
# it is configured already. VIS_BUILD names another build folder, from the
# folder that the command was started in: the command's cd to the project
# folder left that one in OLDPWD.
export VIS_BUILD=${VIS_BUILD:-$PWD/build}
VIS_BUILD=$(cd "${OLDPWD:-.}" && realpath -m "$VIS_BUILD")
mkdir -p "$VIS_BUILD"
# The command starts again under flock, which holds the lock until it ends;
# nothing the command starts (a wineserver, Xvfb) inherits the lock's file.
if [ "${VIS_LOCKED:-}" != "$VIS_BUILD" ]; then
  if ! flock -n "$VIS_BUILD/.lock" true; then
    echo "$(basename "$0"): waiting for the other command in $VIS_BUILD" >&2
  fi
  exec env VIS_LOCKED="$VIS_BUILD" flock -o "$VIS_BUILD/.lock" "scripts/$(basename "$0")" "$@"
fi
scripts/setup.sh
# Runs a command with its output in the log file given, shown only when the
# command fails, as it then fails: log, command.
vis_quietly() {
  local log=$1
  shift
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    return 1
  fi
}
# Once configured, the build configures again by itself when a CMakeLists.txt
# or another file that the configure step read has changed; the presets are
# the one input it does not watch. Configuring when nothing changed would
# rewrite the scripts that list each test program's cases, and CTest would
# list them all again, seconds at every run. The stamp is written only when
# configuring succeeded.
stamp="$VIS_BUILD/.configured"
if [ ! -f "$stamp" ] || [ CMakePresets.json -nt "$stamp" ] || [ ! -f "$VIS_BUILD/CMakeCache.txt" ]; then
  rm -f "$stamp"
  vis_quietly "$VIS_BUILD/configure.log" cmake --preset default -B "$VIS_BUILD" || exit 1
  touch "$stamp"
fi

# Builds the reference host and every skin build's DLL, and nothing else: what
# the demo and the reference host's command run.
vis_build_host_and_dlls() {
  local -a targets=(refhost_cli)
  local variant
  while read -r variant; do
    targets+=("vis_qz_$variant")
  done <"$VIS_BUILD/generated/builds.txt"
  cmake --build "$VIS_BUILD" -j"$(nproc)" --target "${targets[@]}"
}
