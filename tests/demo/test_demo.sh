#!/usr/bin/env bash
# scripts/demo as an operator runs it twice, with stand-ins for the counter (the real window
# needs a display) around the real ticketing-service:
#  - the service's token secret lives in the demo folder and stays the same from run to run, so
#    a token an offline sign-in kept is still good; a folder of an older demo gets one;
#  - the script ends with the counter's own status, also when the service ended first;
#  - it prints a demo password only while it still works (ravi changes his at first sign-in);
#  - the counter's exports (Qt's Documents folder) and backups (USERPROFILE) stay in the folder;
#  - the service keeps its port from run to run, and --service-only starts it there alone.
#   test_demo.sh SOURCE_DIR TICKETING_SERVICE
set -euo pipefail
source_dir="$1"
real_service="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

make_build() { # FOLDER SERVICE_BODY COUNTER_BODY
  mkdir -p "$1/service" "$1/lib"
  printf '#!/usr/bin/env bash\n%s\n' "$2" > "$1/service/ticketing-service"
  printf '#!/usr/bin/env bash\n%s\n' "$3" > "$1/lib/ticket-counter"
  chmod +x "$1/service/ticketing-service" "$1/lib/ticket-counter"
}

run_demo() { # BUILD DEMO_DIR -> status in $status, stderr in $work/err
  status=0
  DEMO_BUILD_DIR="$1" DEMO_DIR="$2" QT_QPA_PLATFORM=offscreen \
    timeout 120 "$source_dir/scripts/demo" >"$work/out" 2>"$work/err" || status=$?
}

secret_of() { sed -n 's/^jwt_secret = //p' "$1/service.ini"; }
port_of() { sed -n 's|^base_url = https://127.0.0.1:\([0-9]*\)/.*|\1|p' "$1/counter.ini"; }

# The real service; the counter stands in by checking its settings, saying where Qt puts its
# Documents folder (the exports) and the profile (the backups), and ending at once.
qtpaths="$(command -v qtpaths6 || command -v qtpaths || true)"
make_build "$work/real" "exec '$real_service' \"\$@\"" \
  'grep -q "^base_url = https://127.0.0.1:" "$COUNTER_CONFIG" || exit 9
{ echo "$USERPROFILE"; [ -z "'"$qtpaths"'" ] || "'"$qtpaths"'" --writable-path DocumentsLocation; } >"'"$work/paths"'"
exit 0'

run_demo "$work/real" "$work/demo"
[ "$status" -eq 0 ] || { cat "$work/err" >&2; fail "first run ended with $status"; }
first="$(secret_of "$work/demo")"
[ "${#first}" -ge 32 ] || fail "service.ini holds no jwt_secret of 32 characters or more"
[ "$(stat -c %a "$work/demo/service.ini")" = 600 ] || fail "service.ini is not 0600"
grep -q "ravi / Ravi@2024 " "$work/out" || { cat "$work/out" >&2; fail "the first run did not print ravi's password"; }
[ -n "$qtpaths" ] || echo "note: no qtpaths6, the exports folder is not checked"
[ "$(wc -l <"$work/paths")" -eq "$([ -n "$qtpaths" ] && echo 2 || echo 1)" ] || fail "the counter's folders were not reported"
while read -r folder; do
  case "$folder" in "$work/demo"/*) ;; *) fail "the counter writes to $folder, outside the demo folder" ;; esac
done <"$work/paths"
port="$(port_of "$work/demo")"

# ravi's first sign-in changes his password, as the service stores it: a new password generation.
(cd "$work/demo" && echo 'Ravi@2025' | "$real_service" --config service.ini --data service-data.json \
  --orders-db service-orders.db --cert service-cert.pem --key service-key.pem --set-password ravi >/dev/null)
run_demo "$work/real" "$work/demo"
[ "$status" -eq 0 ] || { cat "$work/err" >&2; fail "second run ended with $status"; }
[ "$(secret_of "$work/demo")" = "$first" ] || fail "the second run drew a new jwt_secret"
grep -q "ravi / (changed" "$work/out" && grep -q "asha / Asha@2024 " "$work/out" \
  || { cat "$work/out" >&2; fail "the second run printed ravi's old password or lost asha's"; }
[ "$(port_of "$work/demo")" = "$port" ] || fail "the second run moved the service from port $port"

# --service-only: the service alone, on the port the counter was given; without a run before, a word.
DEMO_BUILD_DIR="$work/real" DEMO_DIR="$work/demo" timeout 60 "$source_dir/scripts/demo" --service-only >"$work/alone" 2>"$work/err" </dev/null &
alone=$!
for _ in $(seq 100); do grep -q "^listening on" "$work/alone" && break; sleep 0.2; done
kill "$alone" 2>/dev/null || true
wait "$alone" 2>/dev/null || true
grep -q "^listening on https://127.0.0.1:$port/" "$work/alone" \
  || { cat "$work/alone" "$work/err" >&2; fail "--service-only did not listen on port $port"; }
DEMO_BUILD_DIR="$work/real" DEMO_DIR="$work/none" "$source_dir/scripts/demo" --service-only 2>"$work/err" && fail "--service-only ran with no demo folder"
grep -q "run scripts/demo first" "$work/err" || { cat "$work/err" >&2; fail "--service-only without a folder said nothing useful"; }

# A folder of an earlier demo, whose keys.env has no secret yet, gets one and keeps it.
sed -i '/^jwt_secret=/d' "$work/demo/keys.env"
run_demo "$work/real" "$work/demo"
[ "$status" -eq 0 ] || { cat "$work/err" >&2; fail "run on an older folder ended with $status"; }
older="$(secret_of "$work/demo")"
[ "${#older}" -ge 32 ] || fail "an older demo folder got no jwt_secret"
run_demo "$work/real" "$work/demo"
[ "$(secret_of "$work/demo")" = "$older" ] || fail "the older folder's new secret was not kept"

# The service ends right after it has said where it listens; the counter a second later, with a
# status of its own.
make_build "$work/early" \
  "case \" \$* \" in *' --set-password '*) exec '$real_service' \"\$@\" ;; esac
echo 'listening on https://127.0.0.1:9/zoroffline/v1/api/'; exit 0" \
  'sleep 1; exit 7'
run_demo "$work/early" "$work/demo-early"
grep -q "unbound variable" "$work/err" && { cat "$work/err" >&2; fail "the script broke when the service ended first"; }
[ "$status" -eq 7 ] || { cat "$work/err" >&2; fail "ended with $status, not the counter's 7"; }
echo "demo: all checks passed"
