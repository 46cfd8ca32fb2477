#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The desktop entry and the program's MIME types as a desktop reads them: both validate, the
# entry opens what the user chose (%F) and names exactly the types the XML defines, and in a
# desktop tree of its own (its MIME database and applications folder built by the tools the
# desktop uses) the globs are known and xdg-mime names the program as the types' application.
# Usage: desktop_files_test.sh <packaging folder> <application id>
set -euo pipefail
packaging="$1"
app_id="$2"
entry="$packaging/$app_id.desktop"
types="$packaging/$app_id.xml"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "desktop_files_test: $*" >&2; exit 1; }

desktop-file-validate "$entry"
xmllint --noout "$types"
grep -qx 'Exec=QevGraph %F' "$entry" || fail "the entry's Exec line does not take the files (%F)"
declared="$(sed -n 's/^MimeType=//p' "$entry" | tr ';' '\n' | sed '/^$/d' | sort)"
defined="$(xmllint --xpath '//*[local-name()="mime-type"]/@type' "$types" |
  grep -o '"[^"]*"' | tr -d '"' | sort)"
[ -n "$defined" ] || fail "$types defines no type"
[ "$declared" = "$defined" ] || fail "the entry names '$declared', the XML defines '$defined'"

data="$work/share"
mkdir -p "$data/mime/packages" "$data/applications" "$work/home" "$work/config"
cp "$types" "$data/mime/packages/"
cp "$entry" "$data/applications/"
# Nothing of the machine's own desktop: the tree is the only one, and no desktop is running
# (xdg-mime then reads the freedesktop.org files itself).
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_DATA_DIRS="$data" \
  XDG_CONFIG_HOME="$work/config" XDG_CONFIG_DIRS="$work/config" XDG_CURRENT_DESKTOP= \
  DESKTOP_SESSION= KDE_FULL_SESSION= GNOME_DESKTOP_SESSION_ID=
# update-mime-database says what it does not understand on stderr.
update-mime-database "$data/mime" 2>"$work/mime.log"
[ ! -s "$work/mime.log" ] || { cat "$work/mime.log" >&2; fail "update-mime-database complained"; }
for glob in "application/x-qev:*.qev" "application/x-qev-calibration:*.clb"; do
  cut -d: -f2- "$data/mime/globs2" | grep -qxF "$glob" || fail "no glob $glob in the MIME database"
done
grep -qx 'application/x-qev text/plain' "$data/mime/subclasses" ||
  fail "application/x-qev is not text"
update-desktop-database "$data/applications"

for type in $defined; do
  default="$(xdg-mime query default "$type")"
  [ "$default" = "$app_id.desktop" ] || fail "xdg-mime query default $type: '$default'"
  echo "$type: $default"
done
