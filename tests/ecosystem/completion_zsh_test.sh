#!/usr/bin/env bash
# Loads the generated zsh completion with the completion builtins replaced by
# stand-ins that print what they were offered, then runs it on partial
# command lines. The stand-ins do not filter by the typed prefix: each case
# checks that the walk over the words reached the right list.
# Usage: completion_zsh_test.sh COMPLETION_FILE
set -uo pipefail
script=$1

fails=0
# expect "CANDIDATES" CURRENT_PREFIX WORD... (the last word is being completed)
expect() {
    local expected=$1 actual
    shift
    actual=$(zsh -f -c '
        compdef() { : }
        compadd() { while [[ $1 == -* && $1 != -- ]]; do shift; done; [[ $1 == -- ]] && shift; print -r -- "$@" }
        _describe() { local name=${@[-1]}; print -r -- ${${(P)name}%%:*} }
        _files() { print -r -- "(files)" }
        compset() { PREFIX=${PREFIX#*=} }
        source "$1"
        shift
        words=("$@")
        CURRENT=$#
        PREFIX=${words[-1]}
        _vantel' zsh "$script" "$@" 2>&1)
    if [[ "$actual" != "$expected" ]]; then
        echo "FAIL: ${*@Q}"
        echo "  expected: [$expected]"
        echo "  actual:   [$actual]"
        fails=$((fails + 1))
    fi
}

top="device pdisk vdisk group pool box node cluster"
expect "$top" vantel pd
expect "$top" vantel -vqe node1 --grpc-port 2135 ""
expect "blob-info storage-efficiency usage-by-tablets" vantel group show ""
expect "UNKNOWN ACTIVE INACTIVE BROKEN FAULTY TO_BE_REMOVED" vantel -e h pdisk set --status ""
expect "pretty json tsv csv" vantel pdisk list --format=j
expect "true false" vantel vdisk set-read-only --vdisk-id "[80000000:_:0:0:0]" ""
expect "(files)" vantel --token-file ""
expect "(files)" vantel group take-snapshot --output ""
# A command without further words offers its options.
expect "-h --help --show-pdisk-usage -H --human-readable --sort-by --reverse --format --no-header --columns -A --all-columns" \
    vantel pdisk list ""

if ((fails)); then
    echo "$fails case(s) failed"
    exit 1
fi
echo "all zsh completion cases passed"
