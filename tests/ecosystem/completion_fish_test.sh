#!/usr/bin/env bash
# Asks fish for completions of partial command lines (complete -C) with the
# generated fish completion loaded.
# Usage: completion_fish_test.sh COMPLETION_FILE
set -uo pipefail
script=$1
files=$(mktemp -d)
trap 'rm -rf "$files"' EXIT
touch "$files/tok-a" "$files/tok-b" "$files/other"

fails=0
# expect "CANDIDATES" "COMMAND LINE": the candidates without descriptions,
# in the order of the command tree, joined by blanks.
expect() {
    local expected=$1 line=$2 actual
    actual=$(HOME="$files" fish --no-config -c "source '$script'; complete -C '$line'" | cut -f1 | paste -sd' ')
    if [[ "$actual" != "$expected" ]]; then
        echo "FAIL: $line"
        echo "  expected: [$expected]"
        echo "  actual:   [$actual]"
        fails=$((fails + 1))
    fi
}

expect "pdisk" "vantel pd"
expect "blob-info storage-efficiency usage-by-tablets" "vantel group show "
expect "pdisk" "vantel -vqe node1 pd"
expect "UNKNOWN ACTIVE INACTIVE BROKEN FAULTY TO_BE_REMOVED" "vantel -e h pdisk set --status "
expect "--format=json" "vantel pdisk list --format=j"
expect "--show-pdisk-usage --sort-by" "vantel pdisk list --s"
expect "true false" "vantel vdisk set-read-only --vdisk-id [80000000:_:0:0:0] "
expect "$files/tok-a $files/tok-b" "vantel --token-file $files/tok"

# The description of a command word comes from its help line.
described=$(fish --no-config -c "source '$script'; complete -C 'vantel pdisk l'")
if [[ "$described" != $'list\tList pdisks' ]]; then
    echo "FAIL: description of pdisk list: [$described]"
    fails=$((fails + 1))
fi

if ((fails)); then
    echo "$fails case(s) failed"
    exit 1
fi
echo "all fish completion cases passed"
