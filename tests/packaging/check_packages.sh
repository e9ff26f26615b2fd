#!/usr/bin/env bash
# Builds the Debian packages from the build tree, unpacks them and checks what they hold: the
# file lists, that Depends covers every library the binaries load, that the unpacked tool runs,
# the manual page, the desktop metadata and lintian (errors fail, warnings are printed).
#   check_packages.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
terminal="$work/out/quill-pcisp_${version}_amd64.deb"
window="$work/out/quill-pcisp-gui_${version}_amd64.deb"
[ -f "$terminal" ] && [ -f "$window" ] || fail "packages missing: $(ls "$work/out")"

# Each package holds its own files and nothing else.
files() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ {print $6}' | sort; }
expect_files() {
  local deb=$1
  shift
  diff <(printf '%s\n' "$@" | sort) <(files "$deb") || fail "files of $(basename "$deb")"
}
expect_files "$terminal" ./usr/bin/quill-pcisp ./usr/lib/udev/rules.d/70-quill-pcisp.rules \
  ./usr/share/man/man1/quill-pcisp.1.gz ./usr/share/doc/quill-pcisp/copyright \
  ./usr/share/doc/quill-pcisp/changelog.gz
expect_files "$window" ./usr/lib/quill-pcisp/quill-pcisp-window.so \
  ./usr/share/applications/quill-pcisp.desktop \
  ./usr/share/icons/hicolor/128x128/apps/quill-pcisp.png \
  ./usr/share/metainfo/org.quillpcisp.quill_pcisp.metainfo.xml \
  ./usr/share/doc/quill-pcisp-gui/copyright ./usr/share/doc/quill-pcisp-gui/changelog.gz

# The udev rules are reloaded and the product's nodes triggered on install and removal.
for script in postinst postrm; do
  dpkg-deb --ctrl-tarfile "$terminal" | tar -xO "./$script" | grep -q "udevadm trigger" ||
    fail "$script does not trigger udev"
done

root="$work/root"
dpkg-deb -x "$terminal" "$root"
dpkg-deb -x "$window" "$root"

# Depends names the package of every library the binaries link (the libraries those load in
# turn are their packages' own dependencies), and the window package depends on the terminal
# one.
depends() { dpkg-deb -f "$1" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//'; }
check_libraries() {
  local deb=$1 binary=$2
  local needed
  needed=$(depends "$deb")
  ! ldd "$binary" | grep "not found" || fail "$binary misses libraries"
  while read -r library; do
    local owner="" path
    # The package database may name the library by its /lib or its /usr/lib path.
    for path in "$library" "$(realpath "$library")" "${library#/usr}" "/usr$library"; do
      owner=$(dpkg -S "$path" 2>/dev/null | grep -v '^diversion' | head -n1 | cut -d: -f1) ||
        true
      [ -z "$owner" ] || break
    done
    [ -n "$owner" ] || fail "no package owns $library, needed by $binary"
    grep -qx "$owner" <<<"$needed" || fail "$(basename "$deb") needs $owner for $library"
  done < <(objdump -p "$binary" | awk '$1 == "NEEDED" {print $2}' | while read -r name; do
    ldd "$binary" | awk -v name="$name" '$1 == name && $3 ~ /^\// {print $3}'
  done)
}
check_libraries "$terminal" "$root/usr/bin/quill-pcisp"
check_libraries "$window" "$root/usr/lib/quill-pcisp/quill-pcisp-window.so"
depends "$window" | grep -qx quill-pcisp || fail "quill-pcisp-gui does not depend on quill-pcisp"
ldd "$root/usr/bin/quill-pcisp" | grep -q libQt && fail "the terminal tool links Qt"

# The unpacked tool runs from where it was unpacked.
"$root/usr/bin/quill-pcisp" --version | grep -qx "quill-pcisp $version" || fail "--version"
"$root/usr/bin/quill-pcisp" --headless --simulate application-old --update --tick-ms 5 \
  >"$work/run.log" 2>&1 || { tail "$work/run.log"; fail "simulated update"; }
tail -n1 "$work/run.log" | grep -qx "== progress: 0/7" || fail "simulated update ended early"

# The manual page renders without warnings.
man_warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l \
  "$root/usr/share/man/man1/quill-pcisp.1.gz" 2>&1 >/dev/null)
[ -z "$man_warnings" ] || fail "man: $man_warnings"
zcat "$root/usr/share/man/man1/quill-pcisp.1.gz" | grep -q '^\.SH "EXIT STATUS"' ||
  fail "the manual page has no exit statuses"

# The desktop metadata validates.
desktop-file-validate "$root/usr/share/applications/quill-pcisp.desktop" ||
  fail "desktop-file-validate"
appstreamcli validate --no-net \
  "$root/usr/share/metainfo/org.quillpcisp.quill_pcisp.metainfo.xml" ||
  fail "appstreamcli validate"
grep -q 'docs/window-ready.png</image>' \
  "$root/usr/share/metainfo/org.quillpcisp.quill_pcisp.metainfo.xml" ||
  fail "the metainfo has no screenshot"
[ -f "$source/docs/window-ready.png" ] || fail "the screenshot is missing from docs/"

lintian --fail-on error "$terminal" "$window" 2>/dev/null || fail "lintian reported errors"
echo "packages ok"
