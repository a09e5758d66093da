#!/usr/bin/env bash
# The CPU time stashfix uses while it waits a minute at the main menu, in a
# real terminal (tmux, 80 x 25): utime + stime from /proc/PID/stat.
#
#   bench/idle_menu_cpu.sh IMAGE [SECONDS]     (run from the top of the checkout,
#                                               after building the release preset)
set -euo pipefail
image=$(realpath "$1")
seconds=${2:-60}
binary=$PWD/build/release/stashfix
folder=$(mktemp -d)
socket=$folder/tmux.sock
trap 'tmux -S "$socket" kill-server 2>/dev/null || true; rm -rf "$folder"' EXIT
tmux -S "$socket" -f /dev/null new-session -d -x 80 -y 25 \
  "TERM=tmux-256color exec '$binary' --sound off --drive 'C=$image'"
pane() { tmux -S "$socket" capture-pane -p; }
# Page through the listing to the menu.
for _ in $(seq 1 50); do
  if pane | grep -q "Stashfix Options:"; then break; fi
  if pane | grep -q -e "More..." -e "Directory Listing"; then tmux -S "$socket" send-keys x; fi
  sleep 0.2
done
pane | grep -q "Stashfix Options:" || { echo "the main menu did not come" >&2; exit 1; }
pid=$(tmux -S "$socket" list-panes -F '#{pane_pid}')
hz=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
before=$(cpu_ticks)
sleep "$seconds"
after=$(cpu_ticks)
awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" \
  'BEGIN { printf "idle at the main menu for %d s: %.2f s of CPU (%.2f%% of one core)\n", s, t / hz, 100 * t / hz / s }'
tmux -S "$socket" send-keys q
