#!/usr/bin/env bash
# Measures the sysop's console in a real tmux window of 80 x 25 (not a test; it prints figures):
#  - the CPU time the probe door uses while it waits in GetKey for 10 seconds;
#  - how long a key typed with tmux send-keys takes to show on the screen (tmux capture-pane
#    polled; the figure includes the tmux client's own round trips, so it is an upper bound;
#    build/console_measure gives the program's own latency on a pty).
# Usage: tests/terminal/measure_in_tmux.sh [build dir] [keys]
set -euo pipefail
build=${1:-build}
keys=${2:-50}
probe=$(cd "$build" && pwd)/terminal_probe
dir=$(mktemp -d)
sock=slx-measure-$$
trap 'tmux -L $sock kill-server 2>/dev/null || true; rm -rf "$dir"' EXIT

tmux -L $sock -f /dev/null new-session -d -s m -x 80 -y 25 "SLX_PROBE_PID=$dir/pid $probe"
tmux -L $sock set-option -t m status off >/dev/null
for _ in $(seq 200); do tmux -L $sock capture-pane -p -t m | grep -q 'Keys:' && break; sleep 0.02; done
pid=$(cat "$dir/pid")

ticks=$(getconf CLK_TCK)
cpu() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
c0=$(cpu); t0=$(date +%s.%N)
sleep 10
c1=$(cpu); t1=$(date +%s.%N)
awk -v c="$((c1 - c0))" -v hz="$ticks" -v t0="$t0" -v t1="$t1" \
  'BEGIN { printf "waiting in GetKey (tmux): %.2f s CPU in %.2f s = %.3f %% of one core\n", c / hz, t1 - t0, 100 * c / hz / (t1 - t0) }'

typed=abcdefgijklmnoprstuvwxyz
set +o pipefail
shown() { tmux -L $sock capture-pane -p -t m | grep -o "$1" | wc -l; }
: > "$dir/lat"
for i in $(seq 0 $((keys - 1))); do
  k=${typed:$((i % ${#typed})):1}
  code=$(printf '%d' "'$k")
  before=$(shown "$code")
  s=$(date +%s%N)
  tmux -L $sock send-keys -t m "$k"
  for _ in $(seq 2000); do [ "$(shown "$code")" -gt "$before" ] && break; done
  e=$(date +%s%N)
  echo $(((e - s) / 1000)) >> "$dir/lat"
  sleep 0.02
done
sort -n "$dir/lat" | awk '{ v[NR] = $1; s += $1 } END {
  printf "key echo in tmux over %d keys: median %.2f ms, mean %.2f ms, max %.2f ms (tmux round trips included)\n",
         NR, v[int((NR + 1) / 2)] / 1000, s / NR / 1000, v[NR] / 1000 }'
tmux -L $sock send-keys -t m q
