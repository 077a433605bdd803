# bash completion for stressanalyzer: its options, the values of those that take a word from a
# fixed set, and file names elsewhere (.svg after --plot, .csv after --table).

_stressanalyzer() {
  local cur="${COMP_WORDS[COMP_CWORD]}" prev="${COMP_WORDS[COMP_CWORD - 1]}"
  local options="-h --help --version --age --db --window --json --trace --sliding --every
    --correct --plot --unit --comma --no-hrv --segment --column --format --fs --beats --lead
    --beats-out --ignore-crc --table --annotator -j --jobs --progress --quiet"
  local words=""
  case "$prev" in
    --db) words="kep heartmath" ;;
    --unit) words="ms s" ;;
    --comma) words="decimal delimiter" ;;
    --format) words="auto list table wfdb hrm ecg-text edf wfdb-signal fit" ;;
    --beats) words="all normal" ;;
    --annotator) words="atr qrs ecg wqrs" ;;
    --segment | --sliding | --every) words="10s 1m 5m 1h" ;;
    --age | --window | --column | --fs | --lead | -j | --jobs) return 0 ;;  # a number or a name
    --beats-out)
      COMPREPLY=($(compgen -f -- "$cur"))
      return 0
      ;;
    --plot | --table)
      local suffix="svg"
      [ "$prev" = --table ] && suffix="csv"
      COMPREPLY=($(compgen -f -X "!*.$suffix" -- "$cur") $(compgen -d -S / -- "$cur"))
      compopt -o nospace 2>/dev/null
      return 0
      ;;
  esac
  if [ -n "$words" ]; then
    COMPREPLY=($(compgen -W "$words" -- "$cur"))
  elif [[ "$cur" == -* ]]; then
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
  else
    COMPREPLY=($(compgen -f -- "$cur"))  # recordings and folders of them
  fi
}
complete -o filenames -F _stressanalyzer stressanalyzer
