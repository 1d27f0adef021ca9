# What zsh's own completion offers at the end of a line, in an interactive zsh on a pseudo-terminal
# (zpty) with compinit loading the completion functions from a directory: one line per word
# offered, then one line "WORD  -- DESCRIPTION" per word as the listing shows it.
# Usage: zsh -f zsh_completion.zsh FUNCTION_DIRECTORY LINE
zmodload zsh/zpty || exit 3
setup=$(mktemp) || exit 3
# compadd is wrapped to print what it adds: the words that match (-O, as zsh's matching finds
# them) and the descriptions (-d) of those words. Markers bound the output of one completion,
# after which the shell exits.
cat >"$setup" <<SETUP
PROMPT=
fpath=(${(q)1} \$fpath)
autoload -U compinit && compinit -u -D
bindkey '^I' complete-word
compprefuncs=(begin-marker)
comppostfuncs=(end-marker exit)
begin-marker() { print -r -- '<<<begin>>>'; }
end-marker() { print -r -- '<<<end>>>'; }
compadd() {
  if [[ \${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then builtin compadd "\$@"; return; fi
  local -a hits shown
  builtin compadd -O hits "\$@"
  local -i at=\${@[(i)-d]}
  (( at < \$# )) && shown=("\${(@P)\${@[at+1]}}")
  local hit
  for hit in "\${hits[@]}"; do
    print -r -- "offer \$hit"
    print -rl -- "describe "\${(M)^shown:#\$hit *}
  done
  builtin compadd "\$@"
}
SETUP
zpty quillmark_zsh zsh -f -i
zpty -w quillmark_zsh "source ${(q)setup}"
zpty -w -n quillmark_zsh "$2"$'\t'
integer started=0 tries=0
local line
# Bounded: at most 200 reads, each waiting at most a moment.
while (( tries++ < 200 )); do
  if ! zpty -r -t quillmark_zsh line; then
    sleep 0.05
    continue
  fi
  line=${line//$'\r'/}
  line=${line%$'\n'}
  if [[ $line == *'<<<begin>>>'* ]]; then started=1; continue; fi
  [[ $line == *'<<<end>>>'* ]] && break
  (( started )) && [[ $line == (offer|describe)\ * ]] && print -r -- "$line"
done
zpty -d quillmark_zsh
rm -f "$setup"
(( started )) || { print -u2 "no completion ran"; exit 4; }
