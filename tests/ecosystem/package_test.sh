#!/usr/bin/env bash
# Builds the Debian package from the build tree into a temporary directory
# and checks its file list, its permissions and its declared dependencies:
# every shared library the packaged programs load must come from a package
# named in Depends, and no development package may be required.
# Usage: package_test.sh BUILD_DIR
set -euo pipefail
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND"' ERR
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1 || {
    cat "$out/cpack.log"
    exit 1
}
debs=("$out"/vantel_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || { echo "FAIL: expected one vantel_*.deb in: $(ls "$out")"; exit 1; }
deb=${debs[0]}

fails=0
fail() {
    echo "FAIL: $*"
    fails=$((fails + 1))
}

[[ $(dpkg-deb -f "$deb" Package) == vantel ]] || fail "package name $(dpkg-deb -f "$deb" Package)"
[[ $(dpkg-deb -f "$deb" Architecture) == "$(dpkg --print-architecture)" ]] || fail "architecture"

# Files (not directories), with their modes and owners.
expected="-rwxr-xr-x root/root ./usr/bin/vantel
-rwxr-xr-x root/root ./usr/bin/vantel-sim
-rw-r--r-- root/root ./usr/share/bash-completion/completions/vantel
-rw-r--r-- root/root ./usr/share/fish/vendor_completions.d/vantel.fish
-rw-r--r-- root/root ./usr/share/man/man1/vantel-sim.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/vantel.1.gz
-rw-r--r-- root/root ./usr/share/zsh/vendor-completions/_vantel"
actual=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $1, $2, $6}' | LC_ALL=C sort -k3)
if [[ "$actual" != "$expected" ]]; then
    fail "package contents differ"
    diff <(echo "$expected") <(echo "$actual") || true
fi

# The completion files sit where each shell looks for them once installed.
bash_dir=$(pkg-config --variable=completionsdir bash-completion)
[[ -n "$bash_dir" ]] || fail "bash-completion's completionsdir is unknown"
[[ "$actual" == *" .$bash_dir/vantel"* ]] || fail "bash completion is not in $bash_dir"
fish_dir=$(pkg-config --variable=completionsdir fish)
[[ -n "$fish_dir" ]] || fail "fish's completionsdir is unknown"
[[ "$actual" == *" .$fish_dir/vantel.fish"* ]] || fail "fish completion is not in $fish_dir"
zsh_path=$'\n'$(zsh -f -c 'print -l $fpath')$'\n'
[[ $zsh_path == *$'\n'/usr/share/zsh/vendor-completions$'\n'* ]] ||
    fail "zsh does not look in /usr/share/zsh/vendor-completions"

# apt accepts the package as it stands: every dependency can be met.
apt-get install --simulate "$deb" >"$out/apt.log" 2>&1 || {
    cat "$out/apt.log"
    fail "apt-get install --simulate refused the package"
}

depends=$(dpkg-deb -f "$deb" Depends)
[[ -n "$depends" ]] || fail "no Depends field"
declared=" $(sed 's/([^)]*)//g; s/[,|]/ /g' <<<"$depends" | xargs) "
for dep in $declared; do
    [[ $dep == *-dev ]] && fail "development package required: $dep"
done

# Each library a packaged program needs or loads, resolved the way the loader does,
# must belong to a declared package.
dpkg-deb -x "$deb" "$out/root"
for program in "$out/root/usr/bin/vantel" "$out/root/usr/bin/vantel-sim"; do
    [[ $(file "$program") == *", stripped"* ]] || fail "$program is not stripped"
    # Libraries linked in, and those named for loading at run time (dlopen).
    needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
    loaded=$(strings -a "$program" | grep -E '^lib[A-Za-z0-9_+-]+\.so\.[0-9]+$' | sort -u || true)
    for soname in $needed $loaded; do
        # awk reads to the end: an early exit would break ldconfig's pipe.
        path=$(ldconfig -p | awk -v lib="$soname" '$1 == lib && !found {print $NF; found = 1}')
        [[ -n "$path" ]] || { fail "$soname not found by ldconfig"; continue; }
        # With merged /usr, dpkg may know the file under /lib or /usr/lib.
        real=$(readlink -f "$path")
        owner=
        for candidate in "$real" "${real#/usr}" "$path" "${path#/usr}"; do
            owner=$(dpkg -S "$candidate" 2>/dev/null | sed -n 1p) && [[ -n "$owner" ]] && break
        done
        owner=${owner%%:*}
        [[ -n "$owner" ]] || { fail "no package owns $path"; continue; }
        [[ $declared == *" $owner "* ]] || fail "$(basename "$program") needs $soname from $owner, not in Depends: $depends"
    done
done

if ((fails)); then
    echo "$fails check(s) failed"
    exit 1
fi
echo "package $(basename "$deb") passed; Depends: $depends"
