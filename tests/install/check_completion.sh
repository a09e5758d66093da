#!/usr/bin/env bash
# The bash completion of stashfix and stashfix-dos (completion/stashfix.bash):
#   1. it loads in a bash without bash-completion and registers both programs;
#   2. its function, given command lines as bash hands them over, completes
#      options (every one its program's --help lists, short forms too),
#      drive letters, files and folders after "=", and the DOS commands
#      after /C; nothing after "--";
#   3. typed in an interactive bash in tmux, "stashfix --dri" and Tab becomes
#      "stashfix --drive ", and a file name after "C=" is completed.
#
#   check_completion.sh COMPLETION_SCRIPT STASHFIX STASHFIX_DOS
set -euo pipefail
script=${1:?usage: check_completion.sh COMPLETION_SCRIPT STASHFIX STASHFIX_DOS}
stashfix=${2:?usage: check_completion.sh COMPLETION_SCRIPT STASHFIX STASHFIX_DOS}
dos=${3:?usage: check_completion.sh COMPLETION_SCRIPT STASHFIX STASHFIX_DOS}
script=$(realpath "$script")
scratch=$(mktemp -d)
socket=$scratch/tmux.socket
# The interactive bash may still be writing into the scratch folder while the
# server goes down: the folder is removed once it has gone quiet.
trap 'tmux -S "$socket" kill-server 2>/dev/null || true
  for _ in 1 2 3 4 5; do rm -rf "$scratch" 2>/dev/null && break; sleep 0.2; done' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The programs by their own names on the PATH, and a folder to complete in.
mkdir -p "$scratch/bin" "$scratch/work/box" "$scratch/work/dos"
ln -s "$(realpath "$stashfix")" "$scratch/bin/stashfix"
ln -s "$(realpath "$dos")" "$scratch/bin/stashfix-dos"
touch "$scratch/work/disk.img" "$scratch/work/my c.img" "$scratch/work/report.json"
export PATH=$scratch/bin:$PATH

# 1. Loading it.
registered=$(bash --norc --noprofile -c "source '$script' && complete -p stashfix stashfix-dos" 2>&1) ||
  fail "the script does not load: $registered"
for program in stashfix stashfix-dos; do
  grep -qx "complete -F _stashfix_complete $program" <<<"$registered" ||
    fail "the script does not register $program: $registered"
done

# 2. The function, for a line up to the cursor: the replies, sorted, one a line.
replies() {  # replies LINE
  (
    cd "$scratch/work"
    source "$script"
    COMP_LINE=$1
    COMP_POINT=${#1}
    COMP_WORDBREAKS=$' \t\n"\'><=;|&(:'
    _stashfix_complete "${1%% *}" "" ""
    [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}" | sort
  ) 2>&1
}
expect() {  # expect LINE REPLY...   (no REPLY: nothing is offered)
  local line=$1 got wanted
  shift
  got=$(replies "$line")
  wanted=$( [ $# -eq 0 ] || printf '%s\n' "$@" | sort)
  [ "$got" = "$wanted" ] || fail "'$line' completes to [$(tr '\n' ' ' <<<"$got")], not [$*]"
}
expect "stashfix --dri" --drive
expect "stashfix --dis" --diskettes
expect "stashfix --fail" --fail-if-changed
expect "stashfix -V" -V
expect "stashfix --drive C" C=
expect "stashfix --drive c" C=
expect "stashfix --diskettes " A= B=
expect "stashfix --drive C=di" disk.img
expect "stashfix --drive=C=di" disk.img
expect "stashfix --drive C=my" "my c.img"
expect "stashfix --drive C=my\\ " "my c.img"
expect "stashfix --diskettes A=" box dos
expect "stashfix --report rep" report.json
expect "stashfix --screen-log=rep" report.json
expect "stashfix --sound " off speaker wav:
expect "stashfix --sound wav:di" disk.img
expect "stashfix --keys "
expect "stashfix -- --dri"
expect "stashfix-dos --back" --backup-set
expect "stashfix-dos --drive D=di" disk.img
expect "stashfix-dos /" /C
expect "stashfix-dos /C d" DIR
expect "stashfix-dos /C DIR d"
# Every option of --help is offered, and nothing else.
for program in stashfix stashfix-dos; do
  listed=$("$program" --help | sed -nE 's;^  (-[A-Za-z]), (--[a-z][a-z-]*).*;\1\n\2;p; s;^  (--[a-z][a-z-]*).*;\1;p' | sort)
  offered=$(replies "$program -" | sort)
  [ "$listed" = "$offered" ] ||
    fail "$program - offers [$(tr '\n' ' ' <<<"$offered")], its --help lists [$(tr '\n' ' ' <<<"$listed")]"
done

# 3. As a person types it.
tmux -S "$socket" -f /dev/null new-session -d -x 100 -y 10 -c "$scratch/work" \
  "env -i HOME=$scratch/work HISTFILE=/dev/null TERM=tmux-256color PATH=$PATH bash --norc --noprofile -i"
tmux -S "$socket" set-option -g status off
pane_line() { tmux -S "$socket" capture-pane -p | grep -v '^$' | tail -n 1; }
# Waits (up to five seconds) until the prompt is back: bash has read the line typed.
tmux -S "$socket" send-keys "PS1='$ '; source '$script'" Enter
for _ in $(seq 50); do [ "$(pane_line)" = '$' ] && break; sleep 0.1; done
# capture-pane drops blanks at the end of a line: the cursor's column shows them.
typed() {  # typed KEYS... EXPECTED: keys typed on an empty line, then the line they leave
  local expected="\$ ${*: -1}" line column
  tmux -S "$socket" send-keys C-u "${@:1:$#-1}"
  # Waits (up to five seconds) for the line the completion should leave.
  for _ in $(seq 50); do
    line=$(pane_line)
    column=$(tmux -S "$socket" display-message -p '#{cursor_x}')
    [ "$line" = "${expected% }" ] && [ "$column" = "${#expected}" ] && return
    sleep 0.1
  done
  fail "typing $(printf '[%s]' "${@:1:$#-1}") gave '$line' (cursor in column $column), not '$expected'"
}
typed "stashfix --dri" Tab "stashfix --drive "
typed "stashfix --drive C=my" Tab "stashfix --drive C=my\\ c.img "
typed "stashfix-dos --back" Tab "stashfix-dos --backup-set "
typed "stashfix --diskettes A=b" Tab "stashfix --diskettes A=box/"

if [ "$failures" -gt 0 ]; then
  echo "$failures problems"
  exit 1
fi
echo "the completion loads and completes options, letters, files and folders"
