# bash completion for xq: its options, the keys that take a value and those
# values (date words, attribute letters, verbosity levels, variable names,
# file names), and file names for the specifications.
#
# Plain bash only (no bash-completion helpers): installed as
# share/bash-completion/completions/xq it is loaded on first use; else
# "source completion/xq.bash".

# The options that stand alone, and the keys that take their value in the
# same word.
_xq_flags=(+s +q +d +x +b +r +m +0 +g +k -c --dry-run --help --version)
_xq_slash_flags=(/s /q /d /x /b /r /m /0 /g /k /v)
_xq_keys=('v=' 'j=' 'w=' 'P=' 'p=' 'x=' 'S=' 'J=' 'R=' 'h=' 't='
          'a=' 'a!' 'a$' 'a+' 's=' 's{' 's}'
          'd=' 'd{' 'd}' 'c=' 'c{' 'c}' 'l=' 'l{' 'l}')

# The date words: a day, or a unit this, last or next time, or its start.
_xq_date_words() {
  local unit
  printf '%s\n' now today yesterday tomorrow
  for unit in minute hour day week month year; do
    printf '%s\n' "this$unit" "last$unit" "next$unit" \
      "startofthis$unit" "startoflast$unit" "startofnext$unit"
  done
}

# Values of one key: KEY is the key's two characters, VALUE the text typed
# after it. Prints the candidates for VALUE, one a line.
_xq_values() {
  local key=$1 value=$2 letter
  case $key in
    v=) compgen -W '0 1 2 3 5 10' -- "$value" ;;
    j=) compgen -W "0 1 2 $(nproc 2>/dev/null)" -- "$value" ;;
    P=) compgen -v -- "$value" ;;
    [wpJR]=) compgen -f -- "$value" ;;
    h=) compgen -W '1 2 5 10' -- "$value" ;;
    t=) compgen -W '10 30 60 300' -- "$value" ;;
    [dcl][={}]) compgen -W "$(_xq_date_words)" -- "$value" ;;
    a[=!\$+])
      # Letters added to what is typed, each once.
      for letter in R H S A; do
        [[ ${value^^} == *"$letter"* ]] || printf '%s\n' "$value$letter"
      done
      ;;
  esac
}

# Reads candidates, one a line, and puts each behind PREFIX into COMPREPLY.
_xq_reply_behind() {
  local prefix=$1 line
  COMPREPLY=()
  while IFS= read -r line; do COMPREPLY+=("$prefix$line"); done
}

_xq() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()

  # The template comes first: a command name (or the usage screen).
  if ((COMP_CWORD == 1)); then
    if [[ $cur == -* ]]; then
      mapfile -t COMPREPLY < <(compgen -W '--help --version' -- "$cur")
    else
      mapfile -t COMPREPLY < <(compgen -c -- "$cur")
    fi
    return 0
  fi

  # bash splits "d=today" at "=" into "d", "=" and "today": the value is
  # completed on its own then, the key read from the words before.
  if [[ $cur == = ]]; then
    _xq_reply_behind = < <(_xq_values "$prev=" "")
    return 0
  fi
  if [[ $prev == = ]] && ((COMP_CWORD >= 2)); then
    mapfile -t COMPREPLY < <(_xq_values "${COMP_WORDS[COMP_CWORD - 2]}=" "$cur")
    [[ ${COMP_WORDS[COMP_CWORD - 2]} == [wpJR] ]] && compopt -o filenames 2>/dev/null
    return 0
  fi

  # A key and its value in one word ("d}today", "a!R", or "v=2" where "="
  # does not split words).
  if [[ ${#cur} -ge 2 && " ${_xq_keys[*]} " == *" ${cur:0:2} "* ]]; then
    local key=${cur:0:2}
    _xq_reply_behind "$key" < <(_xq_values "$key" "${cur:2}")
    # A key's value that is a file name is completed as one.
    [[ $key == [wpJR]= ]] && compopt -o filenames 2>/dev/null
    return 0
  fi

  case $cur in
    +* | -*)
      mapfile -t COMPREPLY < <(compgen -W "${_xq_flags[*]}" -- "$cur")
      ;;
    [vjwPpxSasdcl])
      # A key begun, or a file name.
      mapfile -t COMPREPLY < <(compgen -W "${_xq_keys[*]}" -- "$cur"; compgen -f -- "$cur")
      compopt -o nospace 2>/dev/null
      ;;
    *)
      # A specification: a file name; "/" begins a slash option too.
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      if [[ $cur == /? || $cur == / ]]; then
        mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(compgen -W "${_xq_slash_flags[*]}" -- "$cur")
      fi
      compopt -o filenames 2>/dev/null
      ;;
  esac
  return 0
}

complete -F _xq xq
