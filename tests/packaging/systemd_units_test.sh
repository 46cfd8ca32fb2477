#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The recording service's systemd files, as the packages install them:
#   systemd_units_test.sh UNITS_DIR SYSUSERS TMPFILES QEVCTL
# UNITS_DIR holds system/ and user/ qevctl-record@.service (configured by the build).
#   - systemd-analyze verify of each unit as the instances a lab uses (a serial, all), for the
#     system and the user manager; any complaint fails (verify itself returns 0 for unknown
#     keys and values it cannot parse). The units name the installed qevctl, which is not
#     installed here: the copies verified name the built one instead, nothing else changes;
#   - the command line of each unit's ExecStart run with the built qevctl on the simulated bus
#     for a moment, into a folder of the test's: qevctl takes it and records where it says;
#   - systemd-sysusers into an empty root: the user qevgraph, in the group plugdev;
#   - systemd-tmpfiles into that root (as root only: it gives the folder to that user):
#     /var/lib/qevgraph, 0750, the user's.
set -euo pipefail
units="$1"
sysusers="$2"
tmpfiles="$3"
qevctl="$4"
temp="$(mktemp -d)"
trap 'rm -rf "$temp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The unit with the built qevctl in place of the installed one.
with_built_qevctl() {  # SOURCE TARGET
  sed -E "s#^(ExecStart=)[^ ]*/qevctl #\\1$qevctl #" "$1" >"$2"
  grep -q "^ExecStart=$qevctl " "$2" || fail "$1 starts no qevctl"
}

verify() {  # KIND (system or user) UNIT_FILE
  local output status=0
  if [ "$1" = user ]; then
    mkdir -p "$temp/runtime"
    output="$(XDG_RUNTIME_DIR="$temp/runtime" systemd-analyze --user verify --man=no "$2" 2>&1)" ||
      status=$?
  else
    output="$(systemd-analyze verify --man=no "$2" 2>&1)" || status=$?
  fi
  [ "$status" -eq 0 ] && [ -z "$output" ] || fail "systemd-analyze verify $2 ($1): $output"
  echo "verified ($1): $(basename "$2")"
}

for kind in system user; do
  mkdir -p "$temp/$kind"
  template="$temp/$kind/qevctl-record@.service"
  with_built_qevctl "$units/$kind/qevctl-record@.service" "$template"
  for instance in QEV00417 all; do verify "$kind" "$temp/$kind/qevctl-record@$instance.service"; done
  grep -qx 'Type=notify' "$template" || fail "$kind unit is not Type=notify"
  grep -qx 'Restart=on-failure' "$template" || fail "$kind unit does not restart on failure"
  grep -q '^WatchdogSec=' "$template" || fail "$kind unit has no watchdog"

  # ExecStart as systemd would split it, for the instance QEV00417 (%I), a home (%h) and the
  # options left empty; the recording folder is the test's.
  line="$(sed -n 's/^ExecStart=//p' "$template")"
  read -r -a words <<<"$line"
  command=()
  for word in "${words[@]}"; do
    case "$word" in
      '$QEVCTL_RECORD_OPTIONS') continue ;;
      /var/lib/qevgraph/ | %h/.local/share/QevGraph/recordings/) word="$temp/$kind/recordings/" ;;
      *%h*) fail "$kind unit: a %h outside the recording folder: $word" ;;
    esac
    command+=("${word//%I/QEV00417}")
  done
  [ "${command[0]}" = "$qevctl" ] || fail "$kind unit runs ${command[0]}"
  # --simulate is an option of qevctl's own, before the command; --duration ends the run.
  env -u NOTIFY_SOCKET -u WATCHDOG_USEC "$qevctl" --simulate=QEV00417 "${command[@]:1}" \
    --duration 0.5 -i 0.1 >"$temp/$kind/run.log" 2>&1 ||
    fail "$kind unit's command failed: ${command[*]}: $(cat "$temp/$kind/run.log")"
  recorded=("$temp/$kind/recordings"/QEV00417-*.qev)
  [ -f "${recorded[0]}" ] || fail "$kind unit's command recorded nothing: $(ls -R "$temp/$kind")"
  grep -q '^>[0-9/]* [0-9:]* QEV00417' "${recorded[0]}" ||
    fail "$kind unit's recording has no header: $(cat "${recorded[0]}")"
  echo "ExecStart ($kind) records into $(basename "${recorded[0]}")"
done

root="$temp/root"
mkdir -p "$root/etc"
systemd-sysusers --root="$root" "$sysusers" || fail "systemd-sysusers $sysusers"
entry="$(grep '^qevgraph:' "$root/etc/passwd")" || fail "no user qevgraph: $(cat "$root/etc/passwd")"
IFS=: read -r _ _ uid gid _ home shell <<<"$entry"
[ "$home" = /var/lib/qevgraph ] || fail "qevgraph's home is $home"
case "$shell" in */nologin) ;; *) fail "qevgraph may log in ($shell)" ;; esac
grep -q '^plugdev:.*[:,]qevgraph\(,\|$\)' "$root/etc/group" ||
  fail "qevgraph is not in plugdev: $(cat "$root/etc/group")"
echo "sysusers: qevgraph ($uid:$gid) in plugdev"

if [ "$(id -u)" -eq 0 ]; then
  systemd-tmpfiles --root="$root" --create "$tmpfiles" || fail "systemd-tmpfiles $tmpfiles"
  [ -d "$root/var/lib/qevgraph" ] || fail "tmpfiles made no /var/lib/qevgraph"
  made="$(stat -c '%a %u %g' "$root/var/lib/qevgraph")"
  [ "$made" = "750 $uid $gid" ] || fail "/var/lib/qevgraph is $made, not 750 $uid $gid"
  echo "tmpfiles: /var/lib/qevgraph $made"
else
  echo "tmpfiles: not root, so /var/lib/qevgraph cannot be given to qevgraph: not checked"
fi
echo "PASS"
