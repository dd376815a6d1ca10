#!/usr/bin/env bash
# Builds the two Debian packages (vantel and vantel-sim) from the build tree
# into a temporary directory and checks what an operator gets: lintian finds
# no error or warning, the file lists and permissions, the hardening of both
# programs, their split debug information in the build tree, the version
# they print once unpacked, and their declared dependencies: every shared
# library a packaged program loads must come from a package named in its
# Depends, no development package may be required, and apt can meet them all.
# Nothing is installed into the machine.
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

fails=0
fail() {
    echo "FAIL: $*"
    fails=$((fails + 1))
}

declare -A deb
for package in vantel vantel-sim; do
    found=("$out/${package}"_*.deb)
    [[ ${#found[@]} -eq 1 && -f ${found[0]} ]] || { echo "FAIL: expected one ${package}_*.deb in: $(ls "$out")"; exit 1; }
    deb[$package]=${found[0]}
done

# The files (not directories) of each package, with their modes and owners.
declare -A expected_files
expected_files[vantel]="-rwxr-xr-x root/root ./usr/bin/vantel
-rw-r--r-- root/root ./usr/share/bash-completion/completions/vantel
-rw-r--r-- root/root ./usr/share/doc/vantel/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/vantel/copyright
-rw-r--r-- root/root ./usr/share/fish/vendor_completions.d/vantel.fish
-rw-r--r-- root/root ./usr/share/man/man1/vantel.1.gz
-rw-r--r-- root/root ./usr/share/zsh/vendor-completions/_vantel"
expected_files[vantel-sim]="-rwxr-xr-x root/root ./usr/bin/vantel-sim
-rw-r--r-- root/root ./usr/share/bash-completion/completions/vantel-sim
-rw-r--r-- root/root ./usr/share/doc/vantel-sim/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/vantel-sim/copyright
-rw-r--r-- root/root ./usr/share/fish/vendor_completions.d/vantel-sim.fish
-rw-r--r-- root/root ./usr/share/man/man1/vantel-sim.1.gz
-rw-r--r-- root/root ./usr/share/zsh/vendor-completions/_vantel-sim"

# lintian, pedantic: no error and no warning (information and pedantic
# notes are allowed). Both packages in one run, which is quicker.
if ! lintian --pedantic --fail-on error,warning "${deb[vantel]}" "${deb[vantel-sim]}" >"$out/lintian.log" 2>&1 ||
    grep -q '^[EW]: ' "$out/lintian.log"; then
    fail "lintian reports errors or warnings:"
    cat "$out/lintian.log"
fi

# The completion files sit where each shell looks for them once installed.
bash_dir=$(pkg-config --variable=completionsdir bash-completion)
fish_dir=$(pkg-config --variable=completionsdir fish)
zsh_path=$'\n'$(zsh -f -c 'print -l $fpath')$'\n'
[[ -n "$bash_dir" && -n "$fish_dir" ]] || fail "a shell's completionsdir is unknown"
[[ $zsh_path == *$'\n'/usr/share/zsh/vendor-completions$'\n'* ]] ||
    fail "zsh does not look in /usr/share/zsh/vendor-completions"

for package in vantel vantel-sim; do
    file=${deb[$package]}
    [[ $(dpkg-deb -f "$file" Package) == "$package" ]] || fail "package name $(dpkg-deb -f "$file" Package)"
    [[ $(dpkg-deb -f "$file" Architecture) == "$(dpkg --print-architecture)" ]] || fail "$package: architecture"
    actual=$(dpkg-deb -c "$file" | awk '$1 !~ /^d/ {print $1, $2, $6}' | LC_ALL=C sort -k3)
    if [[ "$actual" != "${expected_files[$package]}" ]]; then
        fail "$package: package contents differ"
        diff <(echo "${expected_files[$package]}") <(echo "$actual") || true
    fi
    [[ "$actual" == *" .$bash_dir/$package"* ]] || fail "$package: bash completion is not in $bash_dir"
    [[ "$actual" == *" .$fish_dir/$package.fish"* ]] || fail "$package: fish completion is not in $fish_dir"

    depends=$(dpkg-deb -f "$file" Depends)
    [[ -n "$depends" ]] || fail "$package: no Depends field"
    declared=" $(sed 's/([^)]*)//g; s/[,|]/ /g' <<<"$depends" | xargs) "
    for dep in $declared; do
        [[ $dep == *-dev ]] && fail "$package: development package required: $dep"
    done

    root="$out/root-$package"
    dpkg-deb -x "$file" "$root"
    program="$root/usr/bin/$package"

    # The unpacked program prints the package's version.
    version=$(dpkg-deb -f "$file" Version)
    printed=$("$program" --version) || fail "$package --version failed"
    [[ "$printed" == "vantel $version" ]] || fail "$package --version printed [$printed], the package is $version"
    gzip -dc "$root/usr/share/doc/$package/changelog.gz" | head -1 | grep -qF "vantel ($version) " ||
        fail "$package: the changelog's latest entry is not $version"

    # Hardening and stripping, read from the program itself.
    dynamic=$(readelf -d "$program")
    headers=$(readelf -lW "$program")
    symbols=$(readelf --dyn-syms -W "$program")
    sections=$(readelf -SW "$program")
    [[ $(file "$program") == *", stripped"* ]] || fail "$package: not stripped"
    [[ $(readelf -h "$program") == *"DYN (Position-Independent Executable"* ]] || fail "$package: not PIE"
    grep -q 'GNU_RELRO' <<<"$headers" || fail "$package: no RELRO segment"
    grep -qE 'FLAGS.*\bNOW\b|BIND_NOW' <<<"$dynamic" || fail "$package: not linked with BIND_NOW"
    grep -q '__stack_chk_fail' <<<"$symbols" || fail "$package: no stack protector"
    grep -qE '__[a-z_]+_chk\b' <<<"$symbols" || fail "$package: no fortified libc calls"
    grep -qE ' \.comment | \.note ' <<<"$sections" && fail "$package: .comment or .note left in"
    # Its debug information stays in the build tree, found by build id.
    build_id=$(readelf -n "$program" | sed -n 's/.*Build ID: \([0-9a-f]*\)/\1/p')
    debug_file="$build/debug/.build-id/${build_id:0:2}/${build_id:2}.debug"
    [[ -n $build_id && -f $debug_file ]] || fail "$package: no debug file for build id [$build_id]"
    if [[ -f $debug_file ]]; then
        debug_sections=$(readelf -SW "$debug_file" 2>/dev/null || true)
        grep -q '\.debug_info' <<<"$debug_sections" || fail "$package: $debug_file has no .debug_info"
    fi

    # Each library the program needs or loads, resolved the way the loader
    # does, must belong to a declared package.
    needed=$(sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' <<<"$dynamic")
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
        [[ $declared == *" $owner "* ]] || fail "$package needs $soname from $owner, not in Depends: $depends"
    done
done

# The tool alone brings none of the simulator's libraries.
[[ $(dpkg-deb -f "${deb[vantel]}" Depends) != *grpc* ]] || fail "vantel depends on gRPC libraries"

# apt accepts both packages as they stand: every dependency can be met.
apt-get install --simulate "${deb[vantel]}" "${deb[vantel-sim]}" >"$out/apt.log" 2>&1 || {
    cat "$out/apt.log"
    fail "apt-get install --simulate refused the packages"
}
for package in vantel vantel-sim; do
    grep -qE "^Inst $package " "$out/apt.log" || fail "apt-get would not install $package: $(cat "$out/apt.log")"
done

if ((fails)); then
    echo "$fails check(s) failed"
    exit 1
fi
echo "packages $(basename "${deb[vantel]}") and $(basename "${deb[vantel-sim]}") passed"
