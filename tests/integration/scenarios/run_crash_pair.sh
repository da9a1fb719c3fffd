#!/usr/bin/env bash
# Plays a pair of host-sim scenarios beside one loyalty-sim with one outbox: the first ends with
# the host killed (SIGKILL), the second is the host started again. Usage:
# run_crash_pair.sh HOST_SIM LOYALTY_SIM MODULE FOLDER (FOLDER holds 1-before.json, 2-after.json)
set -euo pipefail
host_sim=$1 loyalty_sim=$2 module=$3 folder=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/kl-crash.XXXXXX")
"$loyalty_sim" --port 0 --log "$work/loyalty-sim.log" >"$work/sim.out" 2>&1 &
sim=$!
export KL_SECRET_KEY_FILE="$work/settings.key"
trap 'kill $sim 2>/dev/null || true; wait $sim 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 100); do grep -q listening "$work/sim.out" && break; sleep 0.1; done
url=$(sed -n 's/^loyalty-sim listening on //p' "$work/sim.out")
[ -n "$url" ] || { cat "$work/sim.out" >&2; exit 2; }
# The outbox and the kept store data outlive the host, as they do on the workstation's disk.
mkdir "$work/outbox" "$work/cache"
printf '{"OutboxFolder": "%s", "CacheFolder": "%s"}\n' "$work/outbox" "$work/cache" \
  >"$work/module-settings.json"
export KL_MODULE_SETTINGS="$work/module-settings.json"
set +e
"$host_sim" --scenario "$folder/1-before.json" --module "$module" --service "$url" --quiet
status=$?
set -e
if [ "$status" -ne 137 ]; then
  echo "the first run was to end killed (137), it ended with $status" >&2
  exit 1
fi
echo "---- the host is started again ----"
"$host_sim" --scenario "$folder/2-after.json" --module "$module" --service "$url" --quiet
