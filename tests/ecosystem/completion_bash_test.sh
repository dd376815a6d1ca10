#!/usr/bin/env bash
# Drives the generated bash completion through COMP_WORDS/COMP_CWORD on
# partial command lines. Words are given as bash splits them: "=" and ":"
# are word breaks, so --format=j is "--format" "=" "j".
# Usage: completion_bash_test.sh COMPLETION_FILE SIM_COMPLETION_FILE
set -uo pipefail
source "$1"
source "$2"

files=$(mktemp -d)
trap 'rm -rf "$files"' EXIT
touch "$files/tok-a" "$files/tok-b" "$files/other"

fails=0
# expect "CANDIDATES" WORD... (the last word is the one being completed; the
# first names the program)
expect() {
    local expected=$1
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    if [[ $1 == vantel-sim ]]; then
        _vantel_sim 2>/dev/null
    else
        _vantel 2>/dev/null
    fi
    # Readline sorts what it shows, and file names come in directory order:
    # compare as sorted sets.
    local actual
    actual=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd' ')
    expected=$(printf '%s\n' $expected | LC_ALL=C sort | paste -sd' ')
    if [[ "$actual" != "$expected" ]]; then
        echo "FAIL: ${*@Q}"
        echo "  expected: [$expected]"
        echo "  actual:   [$actual]"
        fails=$((fails + 1))
    fi
}

# Command words, at the top and further down.
expect "pdisk" vantel pd
expect "pdisk pool" vantel p
expect "blob-info storage-efficiency usage-by-tablets" vantel group show ""
expect "virtual" vantel pool create v
# Global options and their values do not hide the command word that follows.
expect "pdisk" vantel -e node1 --grpc-port 2135 pd
expect "pdisk" vantel -vqe node1 pd
expect "pdisk" vantel --endpoint = node1 pd
expect "pdisk" vantel -e 127.0.0.1 : 8765 pd
# A value is expected: an option without choices offers nothing.
expect "" vantel -e pd
# Choices of an option, also after "=" and as one word.
expect "UNKNOWN ACTIVE INACTIVE BROKEN FAULTY TO_BE_REMOVED" vantel -e h pdisk set --status ""
expect "DECOMMIT_PENDING" vantel pdisk set --decommit-status DECOMMIT_P
expect "UNKNOWN ACTIVE INACTIVE BROKEN FAULTY TO_BE_REMOVED" vantel pdisk set --pdisk-ids "[1" : "1]" --status ""
# Right after a ":" the value goes on: nothing to offer.
expect "" vantel pdisk set --pdisk-ids "[1" : ""
expect "" vantel pdisk set --pdisk-ids "[1" :
expect "pretty json tsv csv" vantel pdisk list --format = ""
expect "json" vantel pdisk list --format = j
expect "--format=json" vantel pdisk list --format=j
expect "http https" vantel --mon-protocol ""
# Options of the level typed on; options of other levels are not offered.
expect "--show-pdisk-usage --sort-by" vantel pdisk list --s
expect "--dry-run" vantel --dr
expect "" vantel pdisk list --dr
# A positional argument with choices, after an id that bash split at ":".
expect "true false" vantel vdisk set-read-only --vdisk-id "[80000000" : _ : 0 : 0 : "0]" ""
# File options complete paths.
expect "$files/tok-a $files/tok-b" vantel --token-file "$files/tok"
expect "$files/other" vantel --ca-file "$files/ot"
expect "$files/other" vantel group take-snapshot --output "$files/o"
expect "$files/other" vantel group show usage-by-tablets --cache-file "$files/o"

# Column names of the listing after --columns (every word up to the next
# option) and after --sort-by (also after each comma). bash splits
# "NodeId:PDiskId" at ":" and replaces only what follows the ":".
expect "NodeId:PDiskId NodeId" vantel pdisk list --columns Node
expect "DecommitStatus" vantel -e h pdisk list --columns NodeId : PDiskId Status Dec
expect "PDiskId" vantel pdisk list --columns NodeId : P
expect "PDiskId" vantel pdisk list --columns NodeId :
expect "--show-pdisk-usage --sort-by" vantel pdisk list --columns Status --s
expect "Path" vantel pdisk list --columns Status --sort-by Pa
expect "Type,NodeId:PDiskId Type,NodeId" vantel pdisk list --sort-by Type,Node
expect "PDiskId" vantel pdisk list --sort-by Type,NodeId : P
expect "Type,Status" vantel pdisk list --sort-by = Type,St
expect "--sort-by=Type,Status" vantel pdisk list --sort-by=Type,St
expect "VDisks_TOTAL VDisks_READY VDisks_ERROR VDisks_REPLICATING VDisks_INIT_PENDING" vantel group list --columns VD
expect "GroupId,VDisks_READY GroupId,VDisks_REPLICATING" vantel group list --sort-by GroupId,VDisks_RE
expect "BoxId:PoolId BoxId" vantel group list --columns GroupId Box
# The column names are the listing's own: none of another listing's.
expect "" vantel group list --columns ExpectedSer
expect "" vantel pdisk list --sort-by VDisks_
# vantel-sim: its options, and file names after a FILE option.
expect "--scenario --seed --slots-per-pdisk --static-groups" vantel-sim --s
expect "--dump-scenario --dump-only --donor-mode --dcs" vantel-sim --d
expect "$files/tok-a $files/tok-b" vantel-sim --scenario "$files/tok"
expect "$files/other" vantel-sim --nodes 3 --request-log = "$files/o"
expect "" vantel-sim --nodes ""
expect "--version" vantel-sim --vers

if ((fails)); then
    echo "$fails case(s) failed"
    exit 1
fi
echo "all bash completion cases passed"
