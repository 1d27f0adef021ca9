# Bash completion for quillmark.
#
# The line is [--dialogs=FORM] [--dry-run OPTIONS... ITEM | --undo | OPTIONS... ITEM], or --help
# or --version alone. Offers the long options where they may stand: --dialogs=window,
# --dialogs=terminal, --help and --version as the first word, --dry-run and --undo as the first
# or after a first --dialogs=FORM; and the options /c, /t, /a:on and /a:off while every word
# before the one being completed (after a first --dialogs=FORM and --dry-run) is one. Once a word is neither, the rest of the line is the item's free text
# (dates, subject, location) or nothing at all, and nothing is offered, not even file names. An
# option word is a run of slash-letter options, the last of which may carry a value (/c, /c/t,
# /a:on); its letters match in either case, the long options as written. The words are split
# from the line itself, since bash's own split breaks /a:on and --dialogs=window at the colon
# and the equals sign.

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
  local -a before=("${words[@]:1}") long=(--dialogs=window --dialogs=terminal --help --version --dry-run --undo)
  if [[ ${before[0]-} =~ ^--dialogs=(window|terminal)$ ]]; then  # the form of the messages
    before=("${before[@]:1}")
    long=(--dry-run --undo)
  fi
  if [[ ${before[0]-} == --dry-run ]]; then  # the options and the item follow
    before=("${before[@]:1}")
    long=()
  fi
  ((${#before[@]} == 0)) || long=()
  local word
  for word in "${before[@]}"; do
    [[ $word =~ ^(/[A-Za-z0-9_])+(:[^[:space:]]+)?$ ]] || return 0
  done
  local option lowered=${current,,}
  for option in "${long[@]}"; do
    [[ $option == "$current"* ]] && COMPREPLY+=("$option")
  done
  for option in /c /t /a:on /a:off; do
    [[ $option == "$lowered"* ]] && COMPREPLY+=("$option")
  done
  # bash replaces only the text after the word's last word-break character (by default ':' and
  # '=' are ones), so the replies lose as many characters as the word has up to it (its case
  # may differ from theirs: /A:o).
  local breaks=${COMP_WORDBREAKS//[^:=]/}
  if [[ -n $breaks && $current == *["$breaks"]* ]]; then
    local kept=${current%"${current##*["$breaks"]}"}
    local i
    for i in "${!COMPREPLY[@]}"; do
      COMPREPLY[i]=${COMPREPLY[i]:${#kept}}
    done
  fi
  return 0
}
complete -F _quillmark quillmark
