#!/usr/bin/env bash
# Shows that scripts/check-xp-imports.sh catches what it must: a probe program
# importing functions Windows XP lacks is named with each of them, the same
# program passes against a list that holds none of its imports, and a missing
# binary is an error rather than a pass.
set -u
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
probe="${1:?usage: check-xp-imports-test.sh <probe.exe>}"
name="$(basename "$probe")"
status=0
fail() { echo "FAILED: $*"; status=1; }

out="$("$here/check-xp-imports.sh" "$probe")"; rc=$?
[[ $rc -eq 1 ]] || fail "probe: exit code $rc, expected 1"
for expected in "InitializeSRWLock from kernel32.dll" "AcquireSRWLockExclusive from kernel32.dll" \
                "ReleaseSRWLockExclusive from kernel32.dll" "inet_pton from ws2_32.dll"; do
  grep -qxF "NOT ON XP  $name imports $expected" <<<"$out" || fail "probe: no line for $expected"
done
[[ "$(grep -c '^NOT ON XP' <<<"$out")" -eq 4 ]] || fail "probe: expected exactly 4 hits, got: $out"

list="$(mktemp)"
printf '# none of the probe'"'"'s imports\nkernel32.dll CancelIoEx\n' >"$list"
out="$(KOV_XP_MISSING_LIST="$list" "$here/check-xp-imports.sh" "$probe")"; rc=$?
rm -f "$list"
[[ $rc -eq 0 ]] || fail "clean list: exit code $rc, expected 0: $out"

"$here/check-xp-imports.sh" "$probe.missing" >/dev/null; rc=$?
[[ $rc -eq 2 ]] || fail "missing binary: exit code $rc, expected 2"

[[ $status -eq 0 ]] && echo "the import check names the probe and each function XP lacks"
exit $status
