#!/usr/bin/env bash
# Renders the generated manual pages and checks that groff finds nothing to
# warn about and that vantel(1) documents every command, the exit statuses
# and the sources of the access token.
# Usage: man_test.sh DOCS_DIR
set -uo pipefail
docs=$1
fails=0
fail() {
    echo "FAIL: $*"
    fails=$((fails + 1))
}

for page in vantel.1 vantel-sim.1; do
    warnings=$(groff -man -Tutf8 -ww -z "$docs/$page" 2>&1)
    [[ -z "$warnings" ]] || fail "groff warnings for $page: $warnings"
done

text=$(MANWIDTH=200 man -l "$docs/vantel.1" 2>/dev/null)
has_line() {
    grep -qxF -- "$1" <<<"$text" || fail "vantel.1 lacks the line [$1]"
}

for section in NAME SYNOPSIS DESCRIPTION "GLOBAL OPTIONS" COMMANDS "EXIT STATUS" "ACCESS TOKEN" ENVIRONMENT FILES; do
    has_line "$section"
done

# Every command of the tree has a subsection.
for command in "device list" "pdisk add-by-serial" "pdisk remove-by-serial" "pdisk set" "pdisk list" \
    "vdisk evict" "vdisk list" "vdisk set-read-only" "vdisk remove-donor" "vdisk wipe" \
    "group add" "group check" "group decommit" "group show blob-info" "group show storage-efficiency" \
    "group show usage-by-tablets" "group state" "group take-snapshot" "group list" "group virtual create" \
    "group virtual cancel" "pool list" "pool create virtual" "box list" "node list" "cluster balance" \
    "cluster get" "cluster set" "cluster workload run" "cluster list"; do
    has_line "   $command"
done
[[ $(grep -c '^   [a-z]' <<<"$text") -eq 30 ]] || fail "expected 30 command subsections"

# Options appear as on the help pages, with their help texts.
has_line "       --status {UNKNOWN,ACTIVE,INACTIVE,BROKEN,FAULTY,TO_BE_REMOVED}"
has_line "              Set status"
has_line "       {-e|--endpoint} [PROTOCOL://]HOST[:PORT]"
has_line "              Default protocol is http, default port is 8765"

# Exit statuses: 0, 1 and 100 plus each fail reason of the serial commands.
i=100
for reason in kGeneric kHostNotFound kPDiskNotFound kHostConfigNotFound kItemConfigGenerationMismatch \
    kMayLoseData kVDiskIdIncorrect kVSlotNotFound kDiskIsNotDonor kAlready kMayGetDegraded kGroupNotFound; do
    grep -qE "^ +$i +$reason\$" <<<"$text" || fail "exit status $i ($reason) missing"
    i=$((i + 1))
done
grep -qE "^ +0 +Success" <<<"$text" || fail "exit status 0 missing"
grep -qE "^ +1 +Any failure" <<<"$text" || fail "exit status 1 missing"

# The token sources, in the order they are tried.
order=$(grep -oE -- '--token-file|PELK_TOKEN|~/.pelk/token' <<<"$(sed -n '/^ACCESS TOKEN/,/^ENVIRONMENT/p' <<<"$text")" | uniq | paste -sd' ')
[[ "$order" == "--token-file PELK_TOKEN ~/.pelk/token"* ]] || fail "token sources in order: [$order]"

sim_text=$(MANWIDTH=200 man -l "$docs/vantel-sim.1" 2>/dev/null)
for line in "       --grpc-port N" "       --fault HOST=KIND" "       --pool NAME:SPECIES:GROUPS[:TYPE[:BOX]]"; do
    grep -qF -- "$line" <<<"$sim_text" || fail "vantel-sim.1 lacks [$line]"
done

if ((fails)); then
    echo "$fails check(s) failed"
    exit 1
fi
echo "manual pages passed"
