#!/usr/bin/env bash
# Asks fish for completions of partial command lines (complete -C) with the
# generated fish completions of vantel and vantel-sim loaded.
# Usage: completion_fish_test.sh COMPLETION_FILE SIM_COMPLETION_FILE
set -uo pipefail
script=$1
sim_script=$2
files=$(mktemp -d)
trap 'rm -rf "$files"' EXIT
touch "$files/tok-a" "$files/tok-b" "$files/other"

fails=0
# expect "CANDIDATES" "COMMAND LINE": the candidates without descriptions,
# in the order of the command tree, joined by blanks.
expect() {
    local expected=$1 line=$2 actual
    actual=$(HOME="$files" fish --no-config -c "source '$script'; source '$sim_script'; complete -C '$line'" | cut -f1 | paste -sd' ')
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
# Column names of the listing after --columns (every word up to the next
# option) and after --sort-by, also after each comma; fish keeps
# "NodeId:PDiskId" one word.
expect "NodeId:PDiskId NodeId" "vantel pdisk list --columns Node"
expect "DecommitStatus" "vantel -e h pdisk list --columns NodeId:PDiskId Status Dec"
expect "Path" "vantel pdisk list --columns Status --sort-by Pa"
expect "Type,NodeId:PDiskId Type,NodeId" "vantel pdisk list --sort-by Type,No"
expect "--sort-by=Type,NodeId:PDiskId,Status" "vantel pdisk list --sort-by=Type,NodeId:PDiskId,St"
expect "VDisks_READY VDisks_REPLICATING" "vantel group list --columns GroupId VDisks_RE"
expect "GroupId,BoxId:PoolId GroupId,BoxId" "vantel group list --sort-by GroupId,Box"
expect "" "vantel group list --columns ExpectedSer"
# vantel-sim: its options (fish sorts them), and file names after a FILE
# option.
expect "--dump-only --dump-scenario" "vantel-sim --du"
expect "$files/tok-a $files/tok-b" "vantel-sim --scenario $files/tok"
expect "--version" "vantel-sim --vers"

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
