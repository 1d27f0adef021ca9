#!/usr/bin/env bash
# Waits until no process holds a lock on any of the given files: by default the locks that apt
# and dpkg take (the front end's and dpkg's own, the package lists', the download cache's), so
# that an apt-get started next does not fail at once on a lock held by another apt run (an
# unattended upgrade, a concurrent `apt-get update`). apt and dpkg lock with fcntl (F_SETLK, a
# write lock on the whole file); lslocks lists every such lock with its holder's file. For each
# file found held, one line says what is waited for and who holds it. The wait is bounded.
# Usage: scripts/wait-for-apt-locks.sh [--timeout SECONDS] [FILE...]
# Status 0 once every file is free (a file that does not exist is free), 1 when SECONDS (default
# 900) pass first, 2 when SECONDS is not a number of seconds (1 to 9 decimal digits).
set -euo pipefail

timeout=900
if [[ ${1-} == --timeout ]]; then
  # Digits alone: the value goes into arithmetic, which would read a name or an expression (and
  # run what it quotes) and takes a leading 0 as octal; nine of them (over 30 years) cannot
  # overflow it.
  if [[ ! ${2-} =~ ^[0-9]{1,9}$ ]]; then
    echo "usage: wait-for-apt-locks.sh [--timeout SECONDS] [FILE...] (SECONDS: 1 to 9 digits, not '${2-}')" >&2
    exit 2
  fi
  timeout=$((10#$2))
  shift 2
fi
files=("$@")
if [[ ${#files[@]} -eq 0 ]]; then
  files=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock)
fi

# The held locks as lines "PATH<tab>PID COMMAND" (lslocks escapes blanks in its raw output as
# \x20; printf %b reads them back).
held_locks() {
  local pid command path
  lslocks --noheadings --raw --output PID,COMMAND,PATH | while read -r pid command path; do
    printf '%b\t%s %b\n' "$path" "$pid" "$command"
  done
}

declare -A told=()
deadline=$((SECONDS + timeout))
while :; do
  locks=$(held_locks)
  waiting=()
  for file in "${files[@]}"; do
    [[ -e $file ]] || continue
    real=$(realpath -- "$file")
    holder=$(awk -F '\t' -v path="$real" '$1 == path { print $2; exit }' <<<"$locks")
    [[ -n $holder ]] || continue
    waiting+=("$file")
    if [[ -z ${told[$file]-} ]]; then
      echo "install-deps: waiting for $file (held by $holder)" >&2
      told[$file]=1
    fi
  done
  [[ ${#waiting[@]} -eq 0 ]] && exit 0
  if ((SECONDS >= deadline)); then
    echo "install-deps: gave up after ${timeout} s waiting for ${waiting[*]}" >&2
    exit 1
  fi
  sleep 1
done
