# Sourced from the project folder by the bench, demo, release and test
# commands: takes the build folder's lock, so that a second command in the
# same folder waits for the first, installs what is missing, and configures
# the folder with the project's preset (CMakePresets.json). VIS_BUILD names
# another build folder, from the folder that the command was started in: the
# command's cd to the project folder left that one in OLDPWD.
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
if ! cmake --preset default -B "$VIS_BUILD" >"$VIS_BUILD/configure.log" 2>&1; then
  cat "$VIS_BUILD/configure.log" >&2
  exit 1
fi
