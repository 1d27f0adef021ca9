#!/usr/bin/env bash
# The pattern probe's three modes: one match, the automaton dump and batch cases, with the
# matcher's and the match object's edge cases run through the probe, and its input errors.
# $1 is build/quillmark; the probe is built beside it.
source "$(dirname "$0")/../support/harness.sh"
tool_command=("$(dirname "$1")/pattern-probe")

# Each row is a case.
# expect NAME EXPECTED_OUTPUT ARGS...: the probe's standard output must be EXPECTED_OUTPUT.
expect() {
  start_case "$1"
  local expected=$2
  shift 2
  run_tool -- "$@"
  expect_equal "args: $(printf '%q ' "$@")" "$out" "$expected"
  end_case
}

# expect_error NAME STATUS STDERR_PART ARGS... (a line $input on standard input): exit status
# and a piece of the message on standard error.
expect_error() {
  start_case "$1"
  local wanted=$2 message=$3
  shift 3
  run_tool --stdin "$input"$'\n' -- "$@"
  expect_status "$wanted"
  [[ $err == *"$message"* ]] || fail "stderr: $err (want: $message)"
  end_case
}

nl=$'\n'

# --- One match: the matcher's edge cases -------------------------------------------------
expect "empty pattern" $'match 1\n0 0 0\nend 1' "" abc
expect "empty text" $'match 0\nend null' "" ""
expect "greedy star at 0" $'match 1\n0 0 0\nend 1' "a*" baaa
expect "lazy star then b" $'match 1\n0 0 4\nend null' "a*?b" aaab
expect "lazy star alone" $'match 1\n0 0 0\nend 1' "a*?" aaa
expect "^b after a line feed" $'match 1\n0 2 3\nend null' "^b" "a${nl}b"
expect "^b on ab" $'match 0\nend null' "^b" ab
expect "b\$ before a line feed" $'match 1\n0 1 2\nend 2' 'b$' "ab${nl}c"
expect "a\\s*\$ stops at the line feed" $'match 1\n0 0 2\nend 2' 'a\s*$' "a ${nl}b"
expect "ignore case" $'match 1\n0 1 4\nend null' --ignore-case abc xABC
expect "exact case" $'match 0\nend null' abc xABC
expect "class ignores IgnoreCase" $'match 1\n0 2 3\nend null' --ignore-case '[a-z]' ABc
expect "(a)?ab keeps the abandoned capture" $'match 2\n0 0 2\n1 0 1\nend null' "(a)?ab" ab
expect "(a)*b keeps an empty span" $'match 2\n0 0 3\n1 2 2\nend null' "(a)*b" aab
expect "end before start" $'match 2\n0 0 5\n1 5 4\nend null' ".*?(ab)c|.*" ababy
expect "(a*)* on b" $'match 0\nend null' "(a*)*" b
expect "(a*)* on aab" $'match 0\nend null' "(a*)*" aab
expect "class ^a-z takes A" $'match 1\n0 0 1\nend null' "[^a-z]" A
expect "class ^a-z refuses m" $'match 0\nend null' "[^a-z]" m
expect "class a- takes a" $'match 1\n0 0 1\nend null' "[a-]" a
expect "class a- takes -" $'match 1\n0 0 1\nend null' "[a-]" -
# The class text "^" alone: "[\^]" leaves it in the class text (an escaped "^" is a plain "^").
expect "class ^ alone takes everything" $'match 1\n0 0 1\nend null' '[\^]' "%"
expect "full-width text" $'match 1\n0 1 2\nend 2' "本" "日本語"
expect "end of options" $'match 1\n0 0 3\nend null' -- "--a" "--a"

# --- One match: the match object's edge cases --------------------------------------------
expect "(a)(x)? on ab" $'match 3\n0 0 1\n1 0 1\n2 1 -\nend 1' "(a)(x)?" ab
expect "empty match moves on" $'match 1\n0 0 0\nend 1' "x*" abc
expect "match to the end" $'match 1\n0 1 3\nend null' "bc" abc
# The option walk: each match runs on the rest of the text where the last one ended.
options='^\s*(/(\w)(:(\S+))?)'
expect "options 1" $'match 5\n0 0 2\n1 0 2\n2 1 2\n3 2 -\n4 - -\nend 2' --ignore-case "$options" "/t /a:on rest"
expect "options 2" $'match 5\n0 0 6\n1 1 6\n2 2 3\n3 3 6\n4 4 6\nend 6' --ignore-case "$options" " /a:on rest"
expect "options 3" $'match 0\nend null' --ignore-case "$options" " rest"

# --- The automaton dump ------------------------------------------------------------------
expect "dump a*" "0: eps->2. 2: 'a'->3, eps->1. 3: eps->2." --automaton "a*"
expect "dump a|b|c" "0: 'a'->1, 'b'->1, 'c'->1." --automaton "a|b|c"

# --- A text long enough to reach the depth limit: no match, and no crash ------------------
long_text=$(printf 'a%.0s' {1..12000})
expect "depth limit" $'match 0\nend null' '^a*b' "$long_text"
expect "depth limit, nullable loop" $'match 0\nend null' '^(a*)*' "$long_text"

# --- Batch cases: F, pattern and text as 4-hex-digit code units ---------------------------
batch_input='0 002800610029003F00610062 00610062
1 006100620063 0078004100420043
0 - 006100620063
0 - -
0 002800610029002800780029003F 00610062
0 005E0062 0061000A0062
0 D83DDE00 0061D83DDE00'
expect "batch" '2 0 2 0 1 null
1 1 4 null
1 0 0 1
0 null
3 0 1 0 1 1 - 1
1 2 3 null
1 1 3 null' --batch <<<"$batch_input"

input='0 0061 0061
2 0061 0061'
expect_error "batch: flag" 1 "line 2: F must be 0 or 1" --batch
for bad in "0 006 0061" "0 00zz 0061" "0 0061" "0 0061 0061 x" "0 0000 0061" ""; do
  input=$bad
  expect_error "batch: bad line '$bad'" 1 "line 1: " --batch
done
input='0 0061 0061
0 0061'
expect "batch: output before a bad line" "1 0 1 null" --batch <<<"$input"

# --- Usage errors ------------------------------------------------------------------------
input=""
expect_error "no arguments" 2 "expected PATTERN and TEXT"
expect_error "pattern only" 2 "expected PATTERN and TEXT" a
expect_error "three arguments" 2 "expected PATTERN and TEXT" a b c
expect_error "unknown option" 2 "unknown option --bogus" --bogus a
expect_error "automaton without pattern" 2 "--automaton takes one PATTERN" --automaton
expect_error "batch with an argument" 2 "--batch takes no arguments" --batch x
expect_error "invalid UTF-8" 2 "not valid UTF-8" a $'\xff'
expect_error "help" 0 "" --help

finish_cases
