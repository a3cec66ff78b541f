#!/usr/bin/env bash
# The Windows build under Wine: the platform tests, the launch modes and their exit codes, the keeper restarting a
# crashed application and the update runner with its console scripts in a folder whose name holds Korean, "%" and "&".
# Run by ./dev e2e windows after the cross-build.
set -uo pipefail
cd "$(dirname "$0")/.."
# A Windows program always has a desktop, which Wine makes only on a display: without one, the scenarios get their own.
if [[ -z ${DISPLAY:-} ]]; then exec xvfb-run -a "$0" "$@"; fi

# A Wine prefix of this checkout's own, so that ending its server ends only what these scenarios started. It lies
# outside the checkout, since its drive Z: leads back to the whole file system.
WINEPREFIX=${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/quorvane-wine-$(printf %s "$PWD" | sha256sum | cut -c1-16)
# A program that crashes under Wine starts its debugger, which waits for ever: without it, the crash ends the program
# with a failing code.
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
build=build/windows
exe=$PWD/$build/Quorvane.exe
work=$PWD/build/e2e-windows
passed=0
failed=0

pass() { echo "ok: $1"; passed=$((passed + 1)); }
failure() { echo "FAILED: $1" >&2; failed=$((failed + 1)); }
# expect NAME CONDITION...
expect() {
  local name=$1
  shift
  if "$@"; then pass "$name"; else failure "$name"; fi
}
windows_path() { winepath -w "$1" 2>/dev/null; }
# waits up to SECONDS for the file to hold the text
await_text() {
  local file=$1 text=$2 seconds=$3
  for ((i = 0; i < seconds * 4; i++)); do
    grep -qF -- "$text" "$file" 2>/dev/null && return 0
    sleep 0.25
  done
  return 1
}
# waits up to SECONDS for the file
await_file() {
  for ((i = 0; i < $2 * 4; i++)); do
    [[ -e $1 ]] && return 0
    sleep 0.25
  done
  return 1
}
run_quorvane() { wine "$exe" "$@" 2>"$work/stderr"; }
# Wine sets LOCALAPPDATA in every process it starts from outside, so the application is started through the
# interpreter, which hands its own environment on.
run_with_local_app_data() {
  printf '@set "LOCALAPPDATA=%s"\r\n@"%s"\r\n@exit /b %%ERRORLEVEL%%\r\n' "$(windows_path "$1")" "$(windows_path "$exe")" \
    >"$work/start.cmd"
  wine cmd /d /c "$(windows_path "$work/start.cmd")" 2>"$work/stderr"
}

stop_wine() { wineserver -k 2>/dev/null || true; }
trap stop_wine EXIT
rm -rf "$work"
mkdir -p "$work"
wineboot --init >/dev/null 2>&1 || true

# The executable needs no DLL beyond the system's.
system_dlls=" advapi32.dll bcrypt.dll kernel32.dll msvcrt.dll ole32.dll shell32.dll user32.dll winhttp.dll ws2_32.dll "
foreign=
for dll in $(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr '[:upper:]' '[:lower:]'); do
  [[ $system_dlls == *" $dll "* ]] || foreign+=" $dll"
done
expect "the executable needs only the system's DLLs${foreign:+ (not:$foreign)}" test -z "$foreign"

# The platform tests, as on Linux, and the tests of the modules whose fixtures hold on Windows too: the reports with
# their HTTPS requests, the bridge to the connection host, the execution store with the live state, the supervision,
# the order path, start-up with the relaunch, the update runner and keeper, and the webview (less the tests that drive
# a real browser, a Linux program here).
for module in platform base reports bridge live supervision orders main update webview; do
  filter=()
  [[ $module == webview ]] && filter=("--gtest_filter=-RealBrowser.*")
  # A module takes seconds; one that hangs is cut off and fails.
  if timeout 600 wine "$build/tests/${module}_test.exe" --gtest_brief=1 "${filter[@]}" >"$work/$module.log" 2>&1; then
    pass "$module tests ($(grep -o '[0-9]* tests\? from' "$work/$module.log" | head -1 | cut -d' ' -f1) tests)"
  else
    cat "$work/$module.log" >&2
    failure "$module tests"
  fi
done

# The launch modes and their exit codes.
run_quorvane --launch-override
expect "an argument is refused with 70" test $? = 70
# The console gets the one fixed line (Wine may add lines of its own); the cause goes to the event log.
fixed_line="Quorvane could not start. Check the packaged configuration and runtime."
says_fixed_line() { tr -d '\r' <"$work/stderr" | grep -qxF "$fixed_line"; }
expect "the refusal prints the fixed line" says_fixed_line
run_quorvane --quorvane-keeper 12
expect "a keeper with bad arguments exits 2" test $? = 2
run_quorvane --quorvane-update 12 a b
expect "an update runner with bad arguments exits 2" test $? = 2
mkdir -p "$work/lonely"
run_quorvane --quorvane-keeper 999999999 "$(windows_path "$exe")" "$(windows_path "$work/lonely")"
expect "a keeper without its application exits 0" test $? = 0
expect "and says so in the log" grep -q "result=no_app appPid=999999999" "$work/lonely/logs/host.log"
mkdir -p "$work/no-browser"
QUORVANE_NO_KEEPER=1 QUORVANE_BROWSER= run_with_local_app_data "$work/no-browser"
expect "an application without a browser exits 70" test $? = 70
expect "and prints the fixed line" says_fixed_line
expect "and its log tells why" grep -q "No browser was found" "$work/no-browser/Quorvane/Desktop/logs/host.log"

# The keeper restarts an application that ended with a crash code: here 70, as it has no browser.
mkdir -p "$work/keeper"
QUORVANE_BROWSER= run_with_local_app_data "$work/keeper"
expect "the crashing application exits 70" test $? = 70
log=$work/keeper/Quorvane/Desktop/logs/host.log
expect "it started its keeper" await_text "$log" "event=keeper result=spawned" 5
expect "the keeper sees the crash" await_text "$log" "result=app_crashed" 20
expect "and waits before the restart" await_text "$log" "result=restart_wait attempt=1 waitS=15" 5
if await_text "$log" "result=restarted attempt=1" 40 || grep -q "result=restart_crashed attempt=1" "$log"; then
  pass "the keeper restarted the application"
else
  failure "the keeper restarted the application"
fi
stop_wine

# The update runner: the installer runs silently, its code is kept, the window script waits for the runner's marker
# and the program is opened again, all below a folder whose name the command interpreter would otherwise parse.
base=$work/"업데이트 100% & co"
updates=$base/Quorvane/Desktop/updates
mkdir -p "$updates" "$base/program" "$base/data"
x86_64-w64-mingw32-gcc-posix -O2 -o "$updates/Quorvane-Windows-0.21.0-https-setup.exe" e2e/windows/stand_in.c -lshell32
cp "$updates/Quorvane-Windows-0.21.0-https-setup.exe" "$base/program/Quorvane.exe"
run_quorvane --quorvane-update 999999999 "$(windows_path "$base/program/Quorvane.exe")" \
  "$(windows_path "$base/data")" "$(windows_path "$updates/Quorvane-Windows-0.21.0-https-setup.exe")"
expect "the update runner exits 0" test $? = 0
expect "the installer ran silently" grep -qx "/S" "$updates/installer-args"
expect "its exit code was kept" grep -qx "3" "$updates/apply-result.txt"
expect "the window script was shown" grep -q '"window":"shown"' "$updates/apply-stage.json"
expect "the program was opened again" await_file "$base/program/relaunched" 10
expect "the log tells the installer's failure" grep -q "result=install_failed exitCode=3" "$base/data/logs/host.log"

# The application on the practice tables. Edge cannot be had here, so the browser that QUORVANE_BROWSER names and
# the connection host are relays to the practice world's Linux programs: the browser wrapper around Chromium and the
# practice connection host.
x86_64-w64-mingw32-gcc-posix -O2 -o "$work/relay.exe" e2e/windows/relay.c -lws2_32
esbuild e2e/windows/practice.ts --bundle --platform=node --format=esm --packages=external \
  --outfile="$work/practice.mjs" --log-level=warning
node "$work/practice.mjs" "$work" "$work/relay.exe" >"$work/practice.log" 2>&1
practice_code=$?
cat "$work/practice.log"
passed=$((passed + $(grep -c '^ok: ' "$work/practice.log")))
failed=$((failed + $(grep -c '^FAILED: ' "$work/practice.log")))
((practice_code == 0)) || grep -q '^FAILED: ' "$work/practice.log" || failure "the practice run ended with $practice_code"
stop_wine

echo "windows: $passed passed, $failed failed"
((failed == 0))
