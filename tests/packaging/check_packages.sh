#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the Debian packages the distribution's way (dpkg-buildpackage from a copy of the
# sources), unpacks them into a scratch root and checks what they hold: the file lists, the
# debug symbols, the hardening of the binaries, that Depends covers every library the binaries
# load, that the unpacked tool runs, the manual page, the bash completion, the desktop metadata,
# the home page written once, and lintian --pedantic: no errors, no warnings.
#   check_packages.sh BUILD_DIR SOURCE_DIR
# The copy (src/), the packages and the unpacked root/ stay in BUILD_DIR/packaging for a look
# after a failure; the same place every run, so that ccache finds the objects of the last build.
set -euo pipefail
build=$(realpath "$1")
source=$(realpath "$2")
work="$build/packaging"
fail() { echo "FAIL: $*"; exit 1; }

rm -rf "$work/src" "$work/root" "$work"/quill-pcisp*_*
mkdir -p "$work/src"
# The sources as they are in the working tree, without build trees.
if git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git -C "$source" ls-files -z --cached --others --exclude-standard |
    (cd "$source" && tar --null -T - --ignore-failed-read -cf - 2>/dev/null) | tar -xf - -C "$work/src"
else
  tar -C "$source" --exclude='./build*' --exclude=./.git -cf - . | tar -xf - -C "$work/src"
fi

# debhelper gives the build a HOME of its own: ccache is told where its cache is.
if command -v ccache >/dev/null; then
  CCACHE_DIR=${CCACHE_DIR:-$(ccache -k cache_dir)}
  export CCACHE_DIR
fi
(cd "$work/src" && dpkg-buildpackage -b -us -uc) >"$work/build.log" 2>&1 ||
  { tail -n 60 "$work/build.log"; fail "dpkg-buildpackage"; }

version=$(cd "$work/src" && dpkg-parsechangelog -S Version)
project_version=$(sed -n 's/^project(QuillPCISP VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
[ "$version" = "$project_version" ] ||
  fail "debian/changelog says $version, CMakeLists.txt $project_version"
arch=$(dpkg --print-architecture)
terminal="$work/quill-pcisp_${version}_${arch}.deb"
window="$work/quill-pcisp-gui_${version}_${arch}.deb"
terminal_dbg="$work/quill-pcisp-dbgsym_${version}_${arch}.deb"
window_dbg="$work/quill-pcisp-gui-dbgsym_${version}_${arch}.deb"
for deb in "$terminal" "$window" "$terminal_dbg" "$window_dbg"; do
  [ -f "$deb" ] || fail "$(basename "$deb") missing: $(cd "$work" && ls ./*.deb)"
done

# Each package holds its own files and nothing else.
files() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ {print $6}' | sort; }
expect_files() {
  local deb=$1
  shift
  diff <(printf '%s\n' "$@" | sort) <(files "$deb") || fail "files of $(basename "$deb")"
}
expect_files "$terminal" ./usr/bin/quill-pcisp ./lib/udev/rules.d/70-quill-pcisp.rules \
  ./usr/share/man/man1/quill-pcisp.1.gz ./usr/share/bash-completion/completions/quill-pcisp \
  ./usr/lib/sysusers.d/quill-pcisp.conf ./usr/share/lintian/overrides/quill-pcisp \
  ./usr/share/doc/quill-pcisp/copyright ./usr/share/doc/quill-pcisp/changelog.gz
expect_files "$window" ./usr/lib/quill-pcisp/quill-pcisp-window.so \
  ./usr/share/applications/quill-pcisp.desktop \
  ./usr/share/icons/hicolor/128x128/apps/quill-pcisp.png \
  ./usr/share/metainfo/org.quillpcisp.quill_pcisp.metainfo.xml \
  ./usr/share/lintian/overrides/quill-pcisp-gui \
  ./usr/share/doc/quill-pcisp-gui/copyright ./usr/share/doc/quill-pcisp-gui/changelog.gz

# On install and removal the udev rules are reloaded and the product's nodes triggered; the
# optional group of the rule is made on install.
control() { dpkg-deb --ctrl-tarfile "$1" | tar -xO "./$2"; }
for script in postinst postrm; do
  control "$terminal" $script | grep -q "udevadm trigger" || fail "$script does not trigger udev"
done
control "$terminal" postinst | grep -q "systemd-sysusers.*quill-pcisp.conf" ||
  fail "postinst does not make the group"

root="$work/root"
for deb in "$terminal" "$window" "$terminal_dbg" "$window_dbg"; do dpkg-deb -x "$deb" "$root"; done

group=$(awk '$1 == "g" {print $2}' "$root/usr/lib/sysusers.d/quill-pcisp.conf")
[ "$group" = quill-pcisp ] || fail "sysusers makes '$group'"
rules="$root/lib/udev/rules.d/70-quill-pcisp.rules"
[ "$(grep -c '^SUBSYSTEM' "$rules")" = "$(grep -c "TAG+=\"uaccess\", GROUP=\"$group\"" "$rules")" ] ||
  fail "a rule line lacks the uaccess tag or the group"

# The debug symbols of each binary are in its -dbgsym package, found by its build id; the
# binaries themselves are stripped and built with the distribution's hardening flags.
for binary in usr/bin/quill-pcisp usr/lib/quill-pcisp/quill-pcisp-window.so; do
  id=$(readelf -n "$root/$binary" | awk '/Build ID:/ {print $3}')
  [ -n "$id" ] || fail "$binary has no build id"
  [ -f "$root/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" ] || fail "no debug symbols for $binary"
  ! readelf -S "$root/$binary" | grep -q '\.debug_info' || fail "$binary is not stripped"
  readelf -d "$root/$binary" | grep -Eq 'FLAGS.*(BIND_NOW| NOW)' || fail "$binary: no BIND_NOW"
  readelf -l "$root/$binary" | grep -q GNU_RELRO || fail "$binary: no RELRO"
  readelf -lW "$root/$binary" | grep -q 'GNU_STACK.*RW ' || fail "$binary: executable stack"
  symbols=$(readelf --dyn-syms -W "$root/$binary")
  grep -q __stack_chk_fail <<<"$symbols" || fail "$binary: no stack protector"
  grep -Eq '__[a-z_]+_chk@' <<<"$symbols" || fail "$binary: no fortified functions"
done
readelf -h "$root/usr/bin/quill-pcisp" | grep -q 'Type:.*DYN' || fail "quill-pcisp is not PIE"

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

# The bash completion is the one the packaged tool writes, and bash takes it.
diff <("$root/usr/bin/quill-pcisp" --bash-completion) \
  "$root/usr/share/bash-completion/completions/quill-pcisp" >/dev/null ||
  fail "the packaged completion is not the tool's"
bash -c "source '$root/usr/share/bash-completion/completions/quill-pcisp' && complete -p quill-pcisp" \
  >/dev/null || fail "bash does not take the completion"

# The desktop metadata validates; its home page is the one of debian/control.
metainfo="$root/usr/share/metainfo/org.quillpcisp.quill_pcisp.metainfo.xml"
desktop-file-validate "$root/usr/share/applications/quill-pcisp.desktop" ||
  fail "desktop-file-validate"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
homepage=$(dpkg-deb -f "$terminal" Homepage)
grep -q "<url type=\"homepage\">$homepage</url>" "$metainfo" ||
  fail "the metainfo's home page is not $homepage"
grep -q 'docs/window-ready.png</image>' "$metainfo" || fail "the metainfo has no screenshot"
[ -f "$source/docs/window-ready.png" ] || fail "the screenshot is missing from docs/"

lintian --pedantic --fail-on error,warning "$work/quill-pcisp_${version}_${arch}.changes" ||
  fail "lintian reported errors or warnings"
echo "packages ok"
