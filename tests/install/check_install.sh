#!/usr/bin/env bash
# Installs the built tree into a temporary prefix and checks what a Linux user gets: the files in
# their usual places, the bundles loading from there, the version everywhere, metadata that LV2
# hosts can read, and the Debian package holding the same tree.
#   check_install.sh BUILD_DIR VERSION HOST_CHECK
set -euo pipefail
build="$1"
version="$2"
host_check="$3"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "check_install: $*" >&2; exit 1; }

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

for file in \
    lib/vst3/TAVIRO.vst3/Contents/x86_64-linux/TAVIRO.so \
    lib/lv2/TAVIRO.lv2/manifest.ttl lib/lv2/TAVIRO.lv2/dsp.ttl lib/lv2/TAVIRO.lv2/ui.ttl \
    lib/lv2/TAVIRO.lv2/libTAVIRO.so \
    bin/taviro bin/taviro-render \
    share/applications/taviro.desktop \
    share/icons/hicolor/256x256/apps/taviro.png share/icons/hicolor/48x48/apps/taviro.png; do
    [ -e "$prefix/$file" ] || fail "missing $file after cmake --install"
done
[ -x "$prefix/bin/taviro" ] && [ -x "$prefix/bin/taviro-render" ] || fail "programs are not executable"

# The same version everywhere.
[ "$("$prefix/bin/taviro-render" --version)" = "taviro-render $version" ] || fail "taviro-render --version"
grep -q "lv2:minorVersion $(echo "$version" | cut -d. -f2) ;" "$prefix/lib/lv2/TAVIRO.lv2/dsp.ttl" || fail "LV2 minor version"
grep -q "lv2:microVersion $(echo "$version" | cut -d. -f3) ;" "$prefix/lib/lv2/TAVIRO.lv2/dsp.ttl" || fail "LV2 micro version"
# The Standalone's window says its version (the test command runs under a virtual display).
"$prefix/bin/taviro" >/dev/null 2>&1 &
standalone=$!
for _ in $(seq 1 100); do
    xdotool search --name "^TAVIRO $version\$" >/dev/null 2>&1 && break
    sleep 0.1
done
found=$(xdotool search --name "^TAVIRO $version\$" 2>/dev/null | wc -l)
kill "$standalone" 2>/dev/null || true
wait "$standalone" 2>/dev/null || true
[ "$found" -gt 0 ] || fail "no Standalone window titled 'TAVIRO $version'"

# LV2 metadata: Turtle that parses, a real e-mail address, no nameless preset.
for ttl in manifest.ttl dsp.ttl ui.ttl; do
    serdi -i turtle -o ntriples "$prefix/lib/lv2/TAVIRO.lv2/$ttl" >/dev/null || fail "$ttl does not parse"
done
grep -q "foaf:mbox <mailto:" "$prefix/lib/lv2/TAVIRO.lv2/dsp.ttl" || fail "no author e-mail in dsp.ttl"
if grep -q 'rdfs:label "" ;' "$prefix/lib/lv2/TAVIRO.lv2/"*.ttl; then fail "a nameless preset"; fi
grep -q 'rdfs:label "Default" ;' "$prefix/lib/lv2/TAVIRO.lv2/manifest.ttl" || fail "the preset is not called Default"

# The installed bundles load as a host loads them.
TAVIRO_VST3_BUNDLE="$prefix/lib/vst3/TAVIRO.vst3" TAVIRO_LV2_BUNDLE="$prefix/lib/lv2/TAVIRO.lv2" \
    "$host_check" --gtest_brief=1 >/dev/null || fail "the installed bundles do not load"

# The Debian package: its fields, and the same tree as an install under /usr.
(cd "$build" && cpack -G DEB >/dev/null 2>&1) || fail "cpack failed"
package="$build/taviro_${version}_$(dpkg --print-architecture).deb"
[ -f "$package" ] || fail "no $package"
info="$(dpkg-deb --info "$package")"
for field in "Package: taviro" "Version: $version" "Section: sound" "Maintainer: Halden Audio" "Depends: " "Description: "; do
    grep -q "$field" <<<"$info" || fail "the package has no '$field'"
done
grep "Depends: " <<<"$info" | grep -q "libc6" || fail "the package's dependencies were not computed"
contents="$(dpkg-deb --contents "$package")"
for path in ./usr/lib/vst3/TAVIRO.vst3/ ./usr/lib/lv2/TAVIRO.lv2/dsp.ttl ./usr/bin/taviro ./usr/bin/taviro-render \
    ./usr/share/applications/taviro.desktop; do
    grep -qF "$path" <<<"$contents" || fail "no $path in the package"
done
dpkg-deb -x "$package" "$work/unpacked"
cmake --install "$build" --prefix "$work/usr-install/usr" >/dev/null
diff -r "$work/unpacked/usr" "$work/usr-install/usr" >/dev/null || fail "the package differs from the install"
echo "check_install: all clean"
