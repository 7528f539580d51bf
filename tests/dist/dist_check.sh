#!/usr/bin/env bash
# `make dist` as a packager runs it: the release tarball made from this tree, unpacked in a
# scratch folder (no git checkout), and `make dist` run there; then the downloads it leaves in
# build-dist/: the tarball (the tree's files and nothing else, the same bytes again), the Debian
# package, the Windows zip (no folder inside, 32-bit setup.exe, 64-bit setup64.exe, no debug
# sections, Windows line ends) and SHA256SUMS over them. The downloads are moved to OUT.
#   dist_check.sh SOURCE-FOLDER OUT
# KVN_JOBS: the build's parallel jobs (default: every core).
set -euo pipefail
src=$(cd "$1" && pwd) out=$2
jobs=${KVN_JOBS:-$(nproc)}
fail() { echo "FAIL (dist): $*" >&2; exit 1; }
rm -rf "$out" "$out.work"
work=$out.work
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
version=$(head -n 1 "$src/VERSION")
name=korvane-setup-$version

# The tarball from this tree: its files under one top folder, and nothing of a build or of git.
first=$("$src/scripts/make-tarball.sh" "$work/first")
[ "$first" = "$work/first/$name.tar.gz" ] || fail "the tarball is $first"
tar -tzf "$first" | LC_ALL=C sort > "$work/listed"
if [ -d "$src/.git" ] || [ -f "$src/.git" ]; then
  (cd "$src" && git ls-files -co --exclude-standard) | grep -v '^build' | sed "s|^|$name/|"
else
  (cd "$src" && find . \( -path './build*' -o -path ./out \) -prune -o -type f -printf "$name/%P\n")
fi | LC_ALL=C sort > "$work/expected"
diff "$work/expected" "$work/listed" >&2 || fail "the tarball holds other files (< the tree, > the tarball)"
grep -E "^$name/(build[^/]*|\.git)/" "$work/listed" && fail "the tarball holds a build folder or git's"
grep -qx "$name/debian/changelog" "$work/listed" || fail "the tarball lacks debian/changelog"

tar -xzf "$first" -C "$work"
tree=$work/$name
[ ! -e "$tree/.git" ] || fail "the unpacked tarball is a git checkout"
# Not the make flags of a `make test` that runs this: its own jobs, and its own build folders.
(cd "$tree" && env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL DEB_BUILD_OPTIONS="nocheck parallel=$jobs" \
  make dist JOBS="$jobs") > "$work/dist.log" 2>&1 || { tail -n 40 "$work/dist.log" >&2; fail "make dist failed"; }
dist=$tree/build-dist
[ "$(tail -n 1 "$work/dist.log")" = "$dist" ] ||
  { tail -n 5 "$work/dist.log" >&2; fail "make dist does not end by naming its folder"; }

deb=korvane-setup_${version}_$(dpkg --print-architecture).deb
zip=$name-windows.zip
diff <(printf '%s\n' "$name.tar.gz" SHA256SUMS "$deb" "$zip" | LC_ALL=C sort) <(ls "$dist" | LC_ALL=C sort) >&2 ||
  fail "build-dist holds other files (< expected, > held)"
(cd "$dist" && sha256sum --strict -c SHA256SUMS) >&2 || fail "SHA256SUMS does not verify"
[ "$(wc -l < "$dist/SHA256SUMS")" = 3 ] || fail "SHA256SUMS is not over the three downloads"
# The same tree gives the same tarball, whether read through git or from the unpacked files.
cmp "$first" "$dist/$name.tar.gz" || fail "the tarball made from the unpacked tarball differs"

[ "$(dpkg-deb -f "$dist/$deb" Package)" = korvane-setup ] && [ "$(dpkg-deb -f "$dist/$deb" Version)" = "$version" ] ||
  fail "$deb is not korvane-setup $version"
grep -q ' ./usr/bin/korvane-setup$' <<<"$(dpkg-deb -c "$dist/$deb")" || fail "$deb holds no /usr/bin/korvane-setup"

# The zip: no folder inside, to be unpacked straight into the game's folder.
diff <(printf '%s\n' setup-LICENSE.txt setup-README.txt setup-probe.exe setup-probe64.exe setup.exe setup64.exe) \
  <(unzip -Z1 "$dist/$zip" | LC_ALL=C sort) >&2 || fail "the zip holds other entries (< expected, > held)"
mkdir "$work/zip" && (cd "$work/zip" && unzip -q "$dist/$zip")
objdump=x86_64-w64-mingw32-objdump
for exe in setup setup-probe setup64 setup-probe64; do
  case $exe in *64) format=pei-x86-64 type='PE32+ executable' ;; *) format=pei-i386 type='PE32 executable' ;; esac
  f=$work/zip/$exe.exe
  grep -q "^$type " <<<"$(file -b "$f")" || fail "$exe.exe is $(file -b "$f")"
  grep -q "file format $format\$" <<<"$("$objdump" -f "$f")" || fail "$exe.exe is not $format"
  sections=$("$objdump" -h "$f" | awk '$2 ~ /^\./ { print $2 }')
  grep -qx .text <<<"$sections" || fail "no sections read from $exe.exe"
  ! grep -q '^\.debug' <<<"$sections" || fail "$exe.exe keeps its debug sections: $(grep '^\.debug' <<<"$sections" | tr '\n' ' ')"
done
# Stripped copies: the build's own program keeps its symbols.
grep -q ' \.debug_info ' <<<"$("$objdump" -h "$tree/build-zip/win32/bin/setup.exe")" ||
  fail "the build's setup.exe lost its symbols"
for txt in setup-README.txt setup-LICENSE.txt; do
  f=$work/zip/$txt
  [ -s "$f" ] && [ "$(grep -c $'\r$' "$f")" = "$(wc -l < "$f")" ] && [ "$(tail -c 2 "$f" | od -An -c | tr -d ' ')" = '\r\n' ] ||
    fail "$txt lacks Windows line ends"
done
readme=$work/zip/setup-README.txt
grep -q "^Korvane Setup $version"$'\r$' "$readme" || fail "the README names no version"
grep -q $'^Deutsch\r$' "$readme" && grep -q $'^English\r$' "$readme" || fail "the README is not in both languages"
grep -q 'setup64.exe' "$readme" && grep -q 'protontricks-launch --appid APPID setup.exe' "$readme" ||
  fail "the README lacks the Wine and Proton lines"
grep -q '^MIT License' "$work/zip/setup-LICENSE.txt" || fail "no licence"

mv "$dist" "$out"
echo "PASS (dist): $(ls "$out" | tr '\n' ' ')in $out"
