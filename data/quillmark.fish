# Fish completion for quillmark.
#
# Offers the options /c, /t, /a:on and /a:off, each with what it does, while every word before the
# one being completed is an option; once a word is not one, the rest of the line is the item's
# free text (dates, subject, location) and nothing is offered, not even file names. An option
# word is a run of slash-letter options, the last of which may carry a value (/c, /c/t, /a:on).

function __quillmark_only_options_before
    for word in (commandline -opc)[2..-1]
        string match -qr '^(/[A-Za-z0-9_])+(:\S+)?$' -- $word; or return 1
    end
end

complete -c quillmark -f
complete -c quillmark -n __quillmark_only_options_before -a /c -d 'ask for confirmation before registering'
complete -c quillmark -n __quillmark_only_options_before -a /t -d 'register a task instead of an appointment'
complete -c quillmark -n __quillmark_only_options_before -a /a:on -d 'set a reminder'
complete -c quillmark -n __quillmark_only_options_before -a /a:off -d 'no reminder (the default)'
