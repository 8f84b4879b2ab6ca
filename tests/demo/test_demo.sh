#!/usr/bin/env bash
# scripts/demo as an operator runs it twice, with stand-ins for the counter (the real window
# needs a display) around the real ticketing-service:
#  - the service's token secret lives in the demo folder and stays the same from run to run, so
#    a token an offline sign-in kept is still good; a folder of an older demo gets one;
#  - the script ends with the counter's own status, also when the service ended first.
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

# The real service; the counter stands in by checking its settings and ending at once.
make_build "$work/real" "exec '$real_service' \"\$@\"" \
  'grep -q "^base_url = https://127.0.0.1:" "$COUNTER_CONFIG" || exit 9; exit 0'

run_demo "$work/real" "$work/demo"
[ "$status" -eq 0 ] || { cat "$work/err" >&2; fail "first run ended with $status"; }
first="$(secret_of "$work/demo")"
[ "${#first}" -ge 32 ] || fail "service.ini holds no jwt_secret of 32 characters or more"
[ "$(stat -c %a "$work/demo/service.ini")" = 600 ] || fail "service.ini is not 0600"
run_demo "$work/real" "$work/demo"
[ "$status" -eq 0 ] || { cat "$work/err" >&2; fail "second run ended with $status"; }
[ "$(secret_of "$work/demo")" = "$first" ] || fail "the second run drew a new jwt_secret"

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
