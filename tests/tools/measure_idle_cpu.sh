#!/bin/bash
# Measures the CPU time the screen probe uses while it idles at its key-wait
# loop in a tmux pane: screen_probe --idle, left alone for SECONDS (default 60),
# CPU time read from /proc/PID/stat (utime + stime).
#   measure_idle_cpu.sh PATH/TO/screen_probe [SECONDS]
set -eu
probe=$1
seconds=${2:-60}
folder=$(mktemp -d)
socket=$folder/tmux.sock
tmux -S "$socket" -f /dev/null new-session -d -x 80 -y 25 -e TERM=tmux-256color \
  "TERM=tmux-256color exec '$probe' '$folder/keys' --idle"
trap 'tmux -S "$socket" kill-server 2>/dev/null; rm -rf "$folder"' EXIT
sleep 1
pid=$(tmux -S "$socket" list-panes -F '#{pane_pid}')
ticks_per_second=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
before=$(cpu_ticks)
sleep "$seconds"
after=$(cpu_ticks)
echo "idle key wait: $((after - before)) clock ticks of CPU ($ticks_per_second a second) in $seconds s"
awk -v t=$((after - before)) -v hz="$ticks_per_second" -v s="$seconds" \
  'BEGIN { printf "= %.3f s CPU, %.3f%% of one core\n", t / hz, 100 * t / hz / s }'
