#!/usr/bin/env bash
# `cmake --install` into a scratch prefix: both programs, the desktop entry (valid under
# desktop-file-validate, starting the viewer so that start failures show in a message box) and
# the scalable icon, at the usual places; the installed programs answer --version and --help.
#   installed_tree.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "installed_tree: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/vokora bin/vokora-export share/applications/vokora.desktop \
         share/icons/hicolor/scalable/apps/vokora.svg; do
  [ -e "$prefix/$f" ] || fail "missing $f"
done
[ -x "$prefix/bin/vokora" ] && [ -x "$prefix/bin/vokora-export" ] || fail "programs not executable"
desktop-file-validate "$prefix/share/applications/vokora.desktop" || fail "invalid desktop entry"
grep -qx 'Exec=vokora --gui-errors %f' "$prefix/share/applications/vokora.desktop" ||
  fail "the entry does not start the viewer with --gui-errors"
for type in audio/x-wav audio/flac audio/ogg audio/x-opus+ogg audio/mpeg audio/x-aiff; do
  grep -q "^MimeType=.*$type;" "$prefix/share/applications/vokora.desktop" ||
    fail "the entry does not name $type"
done
"$prefix/bin/vokora" --version | grep -q '^vokora ' || fail "vokora --version"
"$prefix/bin/vokora-export" --help | grep -q '^usage: vokora-export' || fail "vokora-export --help"
echo "installed_tree: ok"
