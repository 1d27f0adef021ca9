# Fish completion for quillmark.
#
# The line is [--dialogs=FORM] [--dry-run OPTIONS... ITEM | --undo | OPTIONS... ITEM], or --help
# or --version alone. Offers, each with what it does, the long options where they may stand:
# --dialogs=window, --dialogs=terminal, --help and --version as the first word, --dry-run and
# --undo as the first or after a first --dialogs=FORM; and the options /c, /t, /a:on and /a:off
# while every word before the one being completed (after a first --dialogs=FORM and --dry-run)
# is one. Once a word is neither, the rest of the
# line is the item's free text (dates, subject, location) or nothing at all, and nothing is
# offered, not even file names. An option word is a run of slash-letter options, the last of
# which may carry a value (/c, /c/t, /a:on).

# Whether the word being completed may be of the kind: "first" (the line's first word), "undo"
# (the first, or the one after a first --dialogs=FORM: --dry-run and --undo), "option" (every
# word before it, after a first --dialogs=FORM and --dry-run, is an option word).
function __quillmark_may_be -a kind
    set -l before (commandline -opc)[2..-1]
    if string match -qr '^--dialogs=(window|terminal)$' -- "$before[1]"
        test $kind = first; and return 1
        set -e before[1]
    end
    if test "$before[1]" = --dry-run
        test $kind = option; or return 1
        set -e before[1]
    end
    if test $kind != option
        test (count $before) -eq 0
        return
    end
    for word in $before
        string match -qr '^(/[A-Za-z0-9_])+(:\S+)?$' -- $word; or return 1
    end
end

complete -c quillmark -f
complete -c quillmark -n '__quillmark_may_be first' -a --dialogs=window -d 'show messages and the question in windows'
complete -c quillmark -n '__quillmark_may_be first' -a --dialogs=terminal -d 'show messages and the question on the terminal'
complete -c quillmark -n '__quillmark_may_be first' -a --help -d 'print the usage'
complete -c quillmark -n '__quillmark_may_be first' -a --version -d 'print the version'
complete -c quillmark -n '__quillmark_may_be undo' -a --dry-run -d 'show what would be stored, store nothing'
complete -c quillmark -n '__quillmark_may_be undo' -a --undo -d 'remove the item the last run stored'
complete -c quillmark -n '__quillmark_may_be option' -a /c -d 'ask for confirmation before registering'
complete -c quillmark -n '__quillmark_may_be option' -a /t -d 'register a task instead of an appointment'
complete -c quillmark -n '__quillmark_may_be option' -a /a:on -d 'set a reminder'
complete -c quillmark -n '__quillmark_may_be option' -a /a:off -d 'no reminder (the default)'
