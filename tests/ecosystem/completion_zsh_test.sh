#!/usr/bin/env bash
# Loads the generated zsh completion with the completion builtins replaced by
# stand-ins that print what they were offered, then runs it on partial
# command lines. The stand-ins do not filter by the typed prefix: each case
# checks that the walk over the words reached the right list. What compset
# moved out of the word being completed (IPREFIX) is shown in brackets.
# Usage: completion_zsh_test.sh COMPLETION_FILE SIM_COMPLETION_FILE VANTEL_SIM
set -uo pipefail
script=$1
sim_script=$2
sim=$3

fails=0
# expect "CANDIDATES" WORD... (the last word is being completed; the first
# names the program)
expect() {
    local expected=$1 actual file=$script function=_vantel
    shift
    if [[ $1 == vantel-sim ]]; then
        file=$sim_script function=_vantel_sim
    fi
    actual=$(zsh -f -c '
        compdef() { : }
        compadd() { while [[ $1 == -* && $1 != -- ]]; do shift; done; [[ $1 == -- ]] && shift; print -r -- ${IPREFIX:+"[$IPREFIX]"} "$@" }
        _describe() { local name=${@[-1]}; print -r -- ${${(P)name}%%:*} }
        _files() { print -r -- ${IPREFIX:+"[$IPREFIX]"} "(files)" }
        compset() { [[ $1 == -P ]] && { IPREFIX+=${(M)PREFIX##$~2}; PREFIX=${PREFIX##$~2} } }
        function=$1
        source "$2"
        shift 2
        words=("$@")
        CURRENT=$#
        PREFIX=${words[-1]}
        IPREFIX=
        $function' zsh "$function" "$file" "$@" 2>&1)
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
expect "[--format=] pretty json tsv csv" vantel pdisk list --format=j
expect "true false" vantel vdisk set-read-only --vdisk-id "[80000000:_:0:0:0]" ""
expect "(files)" vantel --token-file ""
expect "(files)" vantel group take-snapshot --output ""
# A command without further words offers its options.
expect "-h --help --show-pdisk-usage -H --human-readable --sort-by --reverse --format --no-header --columns -A --all-columns" \
    vantel pdisk list ""

# Column names of the listing after --columns (every word up to the next
# option) and after --sort-by, also after each comma.
pdisk_columns="NodeId:PDiskId NodeId PDiskId ExpectedSerial LastSeenSerial FQDN Path Type Status DecommitStatus Kind \
BoxId Guid NumStaticSlots ExpectedSlotCount PDiskConfig Usage UsedSize AvailableSize TotalSize MaxReadThroughput \
MaxWriteThroughput MaxIOPS"
group_columns="GroupId BoxId:PoolId PoolName BoxId PoolId Generation ErasureSpecies ExpectedStatus OperatingStatus \
SeenOperational VDisks_TOTAL VDisks_READY VDisks_ERROR VDisks_REPLICATING VDisks_INIT_PENDING Usage UsedSize \
AvailableSize TotalSize VirtualGroupState VirtualGroupName RuroRodadId ErrorReason DecommitStatus"
expect "$pdisk_columns" vantel pdisk list --columns Node
expect "$pdisk_columns" vantel -e h pdisk list --columns NodeId:PDiskId Status Dec
expect "-h --help --show-pdisk-usage -H --human-readable --sort-by --reverse --format --no-header --columns -A --all-columns" \
    vantel pdisk list --columns Status --s
expect "$pdisk_columns" vantel pdisk list --columns Status --sort-by Pa
expect "[Type,] $pdisk_columns" vantel pdisk list --sort-by Type,No
expect "[--sort-by=Type,NodeId:PDiskId,] $pdisk_columns" vantel pdisk list --sort-by=Type,NodeId:PDiskId,S
expect "$group_columns" vantel group list --columns VD
expect "[GroupId,] $group_columns" vantel group list --sort-by GroupId,VDisks_RE
# vantel-sim: every option its --help lists (and -h, --help, --version),
# and file names after a FILE option.
sim_options="$("$sim" --help | sed -n 's/^  \(--[a-z-]*\).*/\1/p' | paste -sd' ') -h --help --version"
expect "$sim_options" vantel-sim --s
expect "$sim_options" vantel-sim --nodes 3 ""
expect "(files)" vantel-sim --scenario ""
expect "[--request-log=] (files)" vantel-sim --request-log=x
expect "" vantel-sim --nodes ""

if ((fails)); then
    echo "$fails case(s) failed"
    exit 1
fi
echo "all zsh completion cases passed"
