#!/usr/bin/env bash
# Installs the build into a temporary prefix, checks that exactly the
# programs, manual pages and completion files land there, and runs the
# installed programs.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND"' ERR
build=$1
source_dir=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

expected="bin/vantel
bin/vantel-sim
share/bash-completion/completions/vantel
share/bash-completion/completions/vantel-sim
share/doc/vantel-sim/changelog.gz
share/doc/vantel-sim/copyright
share/doc/vantel/changelog.gz
share/doc/vantel/copyright
share/fish/vendor_completions.d/vantel-sim.fish
share/fish/vendor_completions.d/vantel.fish
share/man/man1/vantel-sim.1.gz
share/man/man1/vantel.1.gz
share/zsh/vendor-completions/_vantel
share/zsh/vendor-completions/_vantel-sim"
actual=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
if [[ "$actual" != "$expected" ]]; then
    echo "FAIL: installed files differ"
    diff <(echo "$expected") <(echo "$actual") || true
    exit 1
fi

# The installed tool prints the same root help page as the built one.
help=$(env -u COLUMNS PATH="$prefix/bin:$PATH" vantel --help)
if [[ "$help" != "$(cat "$source_dir/tests/golden/root_help.txt")" ]]; then
    echo "FAIL: installed vantel --help differs from the golden root help page"
    diff <(cat "$source_dir/tests/golden/root_help.txt") <(echo "$help") || true
    exit 1
fi
sim_help=$("$prefix/bin/vantel-sim" --help)
[[ "$sim_help" == "Usage: vantel-sim [OPTIONS]"* ]] || { echo "FAIL: vantel-sim --help: $sim_help"; exit 1; }

# bash-completion's loader finds each completion under the prefix by the
# command's name, and it completes a word.
loaded=$(XDG_DATA_DIRS="$prefix/share:/usr/share" bash --norc -c '
    source /usr/share/bash-completion/bash_completion
    __load_completion vantel && complete -p vantel
    COMP_WORDS=(vantel pd) COMP_CWORD=1
    _vantel
    echo "${COMPREPLY[*]}"
    __load_completion vantel-sim && complete -p vantel-sim
    COMP_WORDS=(vantel-sim --scen) COMP_CWORD=1
    _vantel_sim
    echo "${COMPREPLY[*]}"')
[[ "$loaded" == $'complete -F _vantel vantel\npdisk\ncomplete -F _vantel_sim vantel-sim\n--scenario' ]] ||
    { echo "FAIL: bash-completion loader: [$loaded]"; exit 1; }

# man finds the installed pages by name.
for page in vantel vantel-sim; do
    name_line=$(MANWIDTH=200 man -M "$prefix/share/man" "$page" 2>&1 | sed -n '/^NAME/{n;p}')
    [[ "$name_line" == *"$page -"* ]] || { echo "FAIL: man $page: [$name_line]"; exit 1; }
done
echo "install into a prefix passed"
