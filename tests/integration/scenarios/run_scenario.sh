#!/usr/bin/env bash
# Plays one host-sim scenario against the native module beside a fresh loyalty-sim on a free
# loopback port. Usage: run_scenario.sh HOST_SIM LOYALTY_SIM MODULE SCENARIO [host-sim options]
set -euo pipefail
host_sim=$1 loyalty_sim=$2 module=$3 scenario=$4
shift 4
work=$(mktemp -d "${TMPDIR:-/tmp}/kl-scenario.XXXXXX")
"$loyalty_sim" --port 0 --log "$work/loyalty-sim.log" >"$work/sim.out" 2>&1 &
sim=$!
# Passwords a scenario saves are encrypted under a key of the run's own, not the user's.
export KL_SECRET_KEY_FILE="$work/settings.key"
trap 'kill $sim 2>/dev/null || true; wait $sim 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 100); do grep -q listening "$work/sim.out" && break; sleep 0.1; done
url=$(sed -n 's/^loyalty-sim listening on //p' "$work/sim.out")
if [ -z "$url" ]; then
  echo "loyalty-sim did not start:" >&2
  cat "$work/sim.out" >&2
  exit 2
fi
"$host_sim" --scenario "$scenario" --module "$module" --service "$url" --quiet "$@"
