#!/usr/bin/env bash
# Shows that a crash under Wine fails the run: the crash probe must end with
# a non-zero code through the wrapper, with the test main's filter (its fixed
# code 86) and without it.
set -u
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
probe="$1"
status=0
"$here/wine-run.sh" "$probe" filtered >/dev/null 2>&1; rc=$?
if [[ $rc -eq 86 ]]; then echo "filtered crash: exit code 86, as expected"
else echo "filtered crash: exit code $rc, expected 86"; status=1; fi
"$here/wine-run.sh" "$probe" raw >/dev/null 2>&1; rc=$?
if [[ $rc -ne 0 ]]; then echo "unfiltered crash: exit code $rc (a failure, as expected)"
else echo "unfiltered crash: exit code 0 - a crash would pass"; status=1; fi
exit $status
