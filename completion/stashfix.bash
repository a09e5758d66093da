# bash completion for stashfix and stashfix-dos: their options (as their
# --help lists them, short forms too), the drive letters of --drive and
# --diskettes, and the files and folders after "=" and after the options
# that name a file. Installed as share/bash-completion/completions/stashfix
# and .../stashfix-dos, where bash-completion finds it by the command's name;
# it needs nothing of bash-completion itself.

# The options of a program's --help, each with the word that names its value
# ("--drive L=PATH", "--headless", "-h"), one a line.
_stashfix_help_options() {
  "$1" --help 2>/dev/null |
    sed -nE 's;^  (-[A-Za-z]), (--[a-z][a-z-]*).*;\1\n\2;p; s;^  (--[a-z][a-z-]*|/[A-Z])( [^ ]+)?.*;\1\2;p'
}

# The candidates for the value of an option whose --help names it as
# metavariable, for value as typed so far, each whole, into the array
# candidates of the caller; sets files when they are paths, and more when a
# candidate is only the start of a value (no blank after it).
_stashfix_value_candidates() {  # METAVARIABLE VALUE
  local metavariable=$1 value=$2 letter
  case $metavariable in
    L=PATH* | L=FOLDER*)
      if [[ $value != *=* ]]; then
        local letters="A B C D E F G H I J K L M N O P Q R S T U V W X Y Z"
        [[ $metavariable == L=FOLDER* ]] && letters="A B"
        for letter in $letters; do
          [[ $letter= == "${value^^}"* ]] && candidates+=("$letter=")
        done
        more=1
        return
      fi
      letter=${value%%=*}
      files=1
      if [[ $metavariable == L=FOLDER* ]]; then
        mapfile -t candidates < <(compgen -d -- "${value#*=}" | sed "s|^|$letter=|")
      else
        mapfile -t candidates < <(compgen -f -- "${value#*=}" | sed "s|^|$letter=|")
      fi
      ;;
    FILE | SINK)
      files=1
      mapfile -t candidates < <(compgen -f -- "$value")
      ;;
    OPTION)
      mapfile -t candidates < <(compgen -W "2 3 4 5" -- "$value")
      ;;
    'A|B')
      mapfile -t candidates < <(compgen -W "A B" -- "${value^^}")
      ;;
    MODE)
      if [[ $value == wav:* ]]; then
        files=1
        mapfile -t candidates < <(compgen -f -- "${value#wav:}" | sed 's|^|wav:|')
      else
        mapfile -t candidates < <(compgen -W "speaker off wav:" -- "$value")
        [[ wav: == "$value"* ]] && more=1
      fi
      ;;
  esac
}

_stashfix_complete() {  # the completion function: COMMAND WORD PREVIOUS_WORD
  local program=$1 line=${COMP_LINE:0:COMP_POINT}
  local -a words
  COMPREPLY=()
  # The arguments as typed, a blank escaped with a backslash kept in its word.
  read -a words <<<"$line"
  local count=${#words[@]} current="" previous="" index
  if [[ -z $line || ($line == *[[:space:]] && $line != *\\[[:space:]]) ]]; then
    previous=${words[count - 1]:-}
  else
    current=${words[count - 1]}
    ((count > 1)) && previous=${words[count - 2]}
    ((count -= 1))
  fi
  # After "--" (stashfix) or /C (stashfix-dos) the words are the program's tail or its DOS line.
  for ((index = 1; index < count; index++)); do
    case ${words[index]} in
      --) return ;;
      /[Cc])
        [[ ${program##*/} == stashfix-dos ]] || continue
        ((index == count - 1)) &&
          mapfile -t COMPREPLY < <(compgen -W "BACKUP RESTORE DIR ATTRIB CD CHDIR VER EXIT" -- "${current^^}")
        return
        ;;
    esac
  done

  local -a options
  mapfile -t options < <(_stashfix_help_options "$program")
  local option="" value=$current typed="" known metavariable=""
  if [[ $current == --*=* ]]; then
    option=${current%%=*}
    value=${current#*=}
    typed=$option=
  elif [[ $previous == -* ]]; then
    option=$previous
  fi
  for known in "${options[@]}"; do
    [[ -n $option && $known == "$option "* ]] && metavariable=${known#* }
  done

  local -a candidates=()
  local files="" more=""
  if [[ -n $metavariable ]]; then
    _stashfix_value_candidates "$metavariable" "$value"
  elif [[ -z $typed && ($current == [-/]* || -z $current) ]]; then
    mapfile -t candidates < <(printf '%s\n' "${options[@]%% *}" | sort -u |
      while read -r known; do [[ $known == "$current"* ]] && echo "$known"; done)
  fi

  # bash replaces only what follows the last "=" or ":" of the word (when
  # COMP_WORDBREAKS holds them), so that part of each candidate is what it gets.
  local breaks=${COMP_WORDBREAKS//[^=:]/} replaced=$current
  [[ -n $breaks ]] && replaced=${current##*[$breaks]}
  local prefix=${current%"$replaced"}
  local candidate
  for candidate in "${candidates[@]}"; do
    candidate=$typed$candidate
    COMPREPLY+=("${candidate#"$prefix"}")
  done
  # Paths are quoted as the shell needs and folders get their "/".
  [[ -z $files ]] || compopt -o filenames 2>/dev/null
  [[ -z $more ]] || compopt -o nospace 2>/dev/null
  return 0
}

complete -F _stashfix_complete stashfix stashfix-dos
