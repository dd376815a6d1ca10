#!/usr/bin/env bash
# Renders the generated manual pages and checks that groff and mandoc find
# nothing to warn about, that the title line carries the build's version
# and a date, that values can be copied (no hyphenation at 80 columns), and
# that vantel(1) documents every command, the exit statuses, the sources of
# the access token and the README's common tasks as examples.
# Usage: man_test.sh DOCS_DIR BUILD_DIR SOURCE_DIR
set -uo pipefail
docs=$1
build=$2
source_dir=$3
fails=0
fail() {
    echo "FAIL: $*"
    fails=$((fails + 1))
}

version=$("$build/vantel" --version)
for page in vantel.1 vantel-sim.1; do
    warnings=$(groff -man -Tutf8 -ww -z "$docs/$page" 2>&1)
    [[ -z "$warnings" ]] || fail "groff warnings for $page: $warnings"
    # Nothing above STYLE (long input lines are a matter of style).
    lint=$(mandoc -Tlint -W warning "$docs/$page" 2>&1)
    [[ -z "$lint" ]] || fail "mandoc -Tlint for $page: $lint"
    title=$(head -1 "$docs/$page")
    [[ $title =~ ^\.TH\ [A-Z\\-]+\ 1\ \"[0-9]{4}-[0-9]{2}-[0-9]{2}\"\ \"(.*)\"\ \"User\ Commands\"$ &&
        ${BASH_REMATCH[1]//\\-/-} == "$version" ]] || fail "$page: title line without a date or $version: $title"
    rendered=$(MANWIDTH=200 man -l "$docs/$page" 2>/dev/null)
    grep -qxE " +${page%.1} --version" <<<"$rendered" || fail "$page: --version missing from the synopsis"
done

# At 80 columns no word is hyphenated, and every choice value of every
# option (as the help pages show them) stands whole on the page.
narrow=$(MANWIDTH=80 man -l "$docs/vantel.1" 2>/dev/null)
hyphenated=$(grep -E '(‐|[[:alpha:]]-)$' <<<"$narrow")
[[ -z "$hyphenated" ]] || fail "hyphenated at 80 columns: $hyphenated"
commands=$(MANWIDTH=200 man -l "$docs/vantel.1" 2>/dev/null | sed -n 's/^   \([a-z].*\)$/\1/p')
values=$(
    { COLUMNS=1000 "$build/vantel" --help
      while read -r command; do COLUMNS=1000 "$build/vantel" $command --help; done <<<"$commands"
    } | grep -oE '\{[^}]+\}' | tr -d '{}' | tr ',' '\n' | LC_ALL=C sort -u)
[[ $(wc -l <<<"$values") -gt 20 ]] || fail "too few choice values found on the help pages: $values"
for value in $values; do
    grep -qF -- "$value" <<<"$narrow" || fail "choice value $value is not whole on the page at 80 columns"
done

text=$(MANWIDTH=200 man -l "$docs/vantel.1" 2>/dev/null)
has_line() {
    grep -qxF -- "$1" <<<"$text" || fail "vantel.1 lacks the line [$1]"
}

for section in NAME SYNOPSIS DESCRIPTION "GLOBAL OPTIONS" COMMANDS "EXIT STATUS" "ACCESS TOKEN" ENVIRONMENT FILES EXAMPLES; do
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
has_line "       100 + reason"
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

# The examples are the README's common tasks, every command line whole.
has_line "EXAMPLES"
while read -r command; do
    grep -qxF -- "           $command" <<<"$text" || fail "example missing: [$command]"
done < <(sed -n '/^## Common tasks/,/^## [^C]/s/^    \(vantel .*\)/\1/p' "$source_dir/README.md")
[[ $(sed -n '/^EXAMPLES/,/^NOTES/p' <<<"$text" | grep -c '^           vantel ') -ge 10 ]] || fail "too few examples"

sim_text=$(MANWIDTH=200 man -l "$docs/vantel-sim.1" 2>/dev/null)
for line in "       --grpc-port N" "       --fault HOST=KIND" "       --pool NAME:SPECIES:GROUPS[:TYPE[:BOX]]"; do
    grep -qF -- "$line" <<<"$sim_text" || fail "vantel-sim.1 lacks [$line]"
done

if ((fails)); then
    echo "$fails check(s) failed"
    exit 1
fi
echo "manual pages passed"
