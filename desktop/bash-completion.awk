# Writes the bash completion of the programs from their option tables, as
# morvanel-optiontable prints them: one option a line, fields parted by tabs
#   program  option  alias  kind  value-en  value-nl  low  high  whole
#   listed  choices  help-en  help-nl
# The result is one file for all the programs, which bash-completion loads
# under any of their names.
#   morvanel-optiontable | awk -f bash-completion.awk > morvanel
BEGIN { FS = "\t" }

# The values of a whole-number option worth offering one by one.
function fewNumbers(low, high,    out, n) {
  if (low == "" || high == "" || high - low > 9) return ""
  out = ""
  for (n = low; n <= high; ++n) out = out (out == "" ? "" : " ") n
  return out
}

NF >= 4 {
  program = $1
  if (!(program in words)) { order[++programs] = program; words[program] = "" }
  spellings = $2 ($3 == "" ? "" : " " $3)
  words[program] = words[program] (words[program] == "" ? "" : " ") spellings
  values = ""
  if ($4 == "path") values = "@path"
  else if ($4 == "choice") { values = $11; gsub(/,/, " ", values) }
  else if ($4 == "number" && $9 == "whole") values = fewNumbers($7, $8)
  if ($4 != "none") {
    n = split(spellings, each, " ")
    for (k = 1; k <= n; ++k) valued[program, each[k]] = values == "" ? "@any" : values
    valuedKeys[program] = valuedKeys[program] " " spellings
  }
}

END {
  print "# bash completion of the options, and of file names where an option takes"
  print "# a path, for: " list(" ")
  print "# Written at build time from the programs' option tables: do not edit."
  print ""
  print "_morvanel_values() {"
  print "  case \"$1 $2\" in"
  for (p = 1; p <= programs; ++p) {
    program = order[p]
    n = split(valuedKeys[program], each, " ")
    for (k = 1; k <= n; ++k) printf "    \"%s %s\") echo '%s' ;;\n", program, each[k], valued[program, each[k]]
  }
  print "    *) return 1 ;;"
  print "  esac"
  print "}"
  print ""
  print "_morvanel_words() {"
  print "  case \"$1\" in"
  for (p = 1; p <= programs; ++p) printf "    %s) echo '%s' ;;\n", order[p], words[order[p]]
  print "  esac"
  print "}"
  print ""
  print "_morvanel_complete() {"
  print "  local program=${1##*/} cur=${COMP_WORDS[COMP_CWORD]} option values"
  print "  COMPREPLY=()"
  # The value of the option before, or after its "=": bash makes a word of
  # the "=" itself, unless COMP_WORDBREAKS lacks it.
  print "  if [[ $cur == = ]] && ((COMP_CWORD > 0)); then"
  print "    option=${COMP_WORDS[COMP_CWORD - 1]}"
  print "    cur="
  print "  elif ((COMP_CWORD > 1)) && [[ ${COMP_WORDS[COMP_CWORD - 1]} == = ]]; then"
  print "    option=${COMP_WORDS[COMP_CWORD - 2]}"
  print "  elif [[ $cur == -*=* ]]; then"
  print "    option=${cur%%=*}"
  print "    cur=${cur#*=}"
  print "  elif ((COMP_CWORD > 0)); then"
  print "    option=${COMP_WORDS[COMP_CWORD - 1]}"
  print "  fi"
  print "  if [[ -n $option ]] && values=$(_morvanel_values \"$program\" \"$option\"); then"
  print "    case $values in"
  print "      @path)"
  print "        compopt -o filenames 2>/dev/null"
  print "        mapfile -t COMPREPLY < <(compgen -f -- \"$cur\") ;;"
  print "      @any) ;;"
  print "      *) mapfile -t COMPREPLY < <(compgen -W \"$values\" -- \"$cur\") ;;"
  print "    esac"
  print "    return 0"
  print "  fi"
  print "  [[ $cur == -* ]] && mapfile -t COMPREPLY < <(compgen -W \"$(_morvanel_words \"$program\")\" -- \"$cur\")"
  print "  return 0"
  print "}"
  print ""
  print "complete -F _morvanel_complete " list(" ")
}

function list(separator,    out, p) {
  out = ""
  for (p = 1; p <= programs; ++p) out = out (p == 1 ? "" : separator) order[p]
  return out
}
