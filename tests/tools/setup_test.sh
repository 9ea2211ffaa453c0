#!/usr/bin/env bash
# tools/setup started twice at once on a machine that lacks packages, as a
# newcomer running tools/run-arena and tools/run-tests in two terminals
# does: both must succeed, the packages installed once. The package tools
# are stand-ins on PATH that record what they were asked and, like apt,
# refuse at once when another holds their lock.
#
#   setup_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
bin=$scratch/bin
mkdir -p "$bin" "$scratch/installed"

cat > "$bin/dpkg-query" <<'STUB'
#!/usr/bin/env bash
# dpkg-query -W -f=FORMAT PACKAGE
package=${!#}
[ -e "$FAKE_ROOT/installed/$package" ] && printf 'install ok installed' && exit 0
exit 1
STUB
cat > "$bin/apt-get" <<'STUB'
#!/usr/bin/env bash
if ! mkdir "$FAKE_ROOT/apt.lock" 2>/dev/null; then
  echo "E: Could not get lock $FAKE_ROOT/apt.lock" >&2
  exit 100
fi
echo "$*" >> "$FAKE_ROOT/apt.log"
sleep 0.5
if [ "$1" != update ]; then
  for a in "$@"; do
    case "$a" in -*|install|DPkg::*) ;; *) touch "$FAKE_ROOT/installed/$a" ;; esac
  done
fi
rmdir "$FAKE_ROOT/apt.lock"
STUB
# Root or not, the stand-ins are what runs.
printf '#!/bin/sh\nexec "$@"\n' > "$bin/sudo"
printf '#!/bin/sh\necho 0\n' > "$bin/id"
chmod +x "$bin"/*

export FAKE_ROOT=$scratch TMPDIR=$scratch PATH="$bin:$PATH"
"$source_dir/tools/setup" --run > "$scratch/first.out" 2>&1 &
first=$!
"$source_dir/tools/setup" --run > "$scratch/second.out" 2>&1 &
second=$!
wait $first; first_status=$?
wait $second; second_status=$?

failed=0
for run in first second; do
  status_var=${run}_status
  if [ "${!status_var}" -ne 0 ]; then
    echo "FAIL: the $run setup ended with status ${!status_var}:"
    cat "$scratch/$run.out"
    failed=1
  fi
done
installs=$(grep -c '^install ' "$scratch/apt.log" 2>/dev/null || true)
if [ "$installs" != 1 ]; then
  echo "FAIL: apt-get install ran ${installs:-0} times, not once:"
  cat "$scratch/apt.log" 2>/dev/null
  failed=1
fi
if ! grep -q -- '-o DPkg::Lock::Timeout=' "$scratch/apt.log"; then
  echo "FAIL: apt-get install does not wait for a package manager started elsewhere"
  failed=1
fi
for package in cmake libsdl2-dev; do
  if [ ! -e "$scratch/installed/$package" ]; then
    echo "FAIL: $package was not installed"
    failed=1
  fi
done
# Once they are there, a setup finds nothing to do.
"$source_dir/tools/setup" --run > "$scratch/third.out" 2>&1 || { echo "FAIL: a third setup failed"; failed=1; }
if [ "$(grep -c '^install ' "$scratch/apt.log")" != 1 ]; then
  echo "FAIL: a setup with everything installed ran apt-get install again"
  failed=1
fi
[ $failed -eq 0 ] && echo "both setups succeeded, the packages installed once"
exit $failed
