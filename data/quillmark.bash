# Bash completion for quillmark.
#
# Offers the options /c, /t, /a:on and /a:off while every word before the one being completed
# is an option (a first --dialogs=FORM is passed over); once a word is not one, the rest of the
# line is the item's free text (dates, subject, location) and nothing is offered, not even file
# names. An option word is a run of slash-letter options, the last of which may carry a value
# (/c, /c/t, /a:on). The words are split from the line itself, since bash's own split breaks
# /a:on at the colon.

_quillmark() {
  local line=${COMP_LINE:0:COMP_POINT}
  local -a words
  read -r -a words <<<"$line"
  local current=""
  if [[ $line != *[[:space:]] && ${#words[@]} -gt 0 ]]; then
    current=${words[-1]}
    unset 'words[-1]'
  fi
  COMPREPLY=()
  local word
  [[ ${words[1]-} == --dialogs=* ]] && unset 'words[1]'  # the form of the messages, no part of the line
  for word in "${words[@]:1}"; do
    [[ $word =~ ^(/[A-Za-z0-9_])+(:[^[:space:]]+)?$ ]] || return 0
  done
  local option lowered=${current,,}
  for option in /c /t /a:on /a:off; do
    [[ $option == "$lowered"* ]] && COMPREPLY+=("$option")
  done
  # With ':' in COMP_WORDBREAKS bash replaces only the text after the last colon, so the replies
  # lose as many characters as the word has up to it (its case may differ from theirs: /A:o).
  if [[ $current == *:* && $COMP_WORDBREAKS == *:* ]]; then
    local kept=${current%"${current##*:}"}
    local i
    for i in "${!COMPREPLY[@]}"; do
      COMPREPLY[i]=${COMPREPLY[i]:${#kept}}
    done
  fi
  return 0
}
complete -F _quillmark quillmark
