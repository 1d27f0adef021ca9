#!/usr/bin/env bash
# Installs the Debian packages that Quillmark needs, and only those that are missing.
# Usage: scripts/install-deps.sh [GROUP...]
#   build:  what building, running and installing the tool without its tests and without the store
#           for evolution-data-server need (cmake -DBUILD_TESTING=OFF -DQM_EDS=OFF; `make install`)
#   deb:    build, every Build-Depends of debian/control (read from it: debhelper, the test stack,
#           the libraries of the store for evolution-data-server) and lintian (`make deb`)
#   test:   everything `make test` needs: deb, the real parts the tests run against, and the
#           locales of the language tests (`make test`, `make run`); the default
#   bench:  test, and Google Benchmark and PCRE2 (peer engines of the benchmarks)
#   fuzz:   test, and clang and its libFuzzer runtime
#   format: clang-format (`make format`)
# Idempotent: a second run installs nothing. When not root it prints the apt-get line to run.
# Before apt-get runs it says how many packages it installs and which, and afterwards that they
# are installed; it waits for every apt lock that another process holds
# (scripts/wait-for-apt-locks.sh), and the package lists are updated only when a package is
# missing.
set -euo pipefail
here=$(dirname "$0")

# Building: the compiler and CMake, and the libraries the tool and its modules link. libical
# writes the items (in the store modules); CCTZ reads the zone database (tzdata); toml++ reads the
# configuration. scdoc writes the manual page and po4a its Japanese translation; gettext's msgfmt
# compiles the message catalogues. Running: zenity draws the windows.
build=(cmake make g++ pkgconf libical-dev libcctz-dev tzdata libtomlplusplus-dev scdoc po4a gettext zenity)
# The vdir store fingerprints what it wrote with nettle's SHA-256 (one small library, no others
# behind it); the desktop notification is sent with libdbus, D-Bus's reference library, from a
# module loaded only in window form.
build+=(nettle-dev libdbus-1-dev)
# Packaging: dpkg-dev builds the packages, lintian checks them; the rest is debian/control's
# Build-Depends (build_depends below): debhelper, GoogleTest, ICU (the reference of the UTF-8
# tests and the pattern probe), libecal and libedataserver (the store for evolution-data-server)
# and what the unit tests run.
deb=(dpkg-dev lintian)
# Testing. python3-icalendar is the independent iCalendar reader of the end-to-end tests; the
# zone tests read the written VTIMEZONEs back with python3-dateutil; faketime fixes the clock.
test=(faketime python3-icalendar python3-dateutil)
# strace ends runs with a signal at chosen system calls (tests/e2e/data_home_test.sh).
test+=(strace)
# A real evolution-data-server on a private bus (dbus-daemon, dbus-bin for dbus-send), its items
# read back through libecal's introspection (python3-gi and the typelibs).
test+=(evolution-data-server dbus dbus-daemon dbus-bin python3-gi gir1.2-ecal-2.0 gir1.2-edataserver-1.2
  gir1.2-ical-3.0)
# The dialog tests drive and photograph zenity's windows on a virtual display.
test+=(xvfb xdotool imagemagick python3-xlib fonts-ipafont-gothic desktop-file-utils x11-utils)
# A real Akonadi on SQLite on a private bus, with iCal-file resources (kdepim-runtime), which the
# Akonadi store's test runs against.
test+=(akonadi-server akonadi-backend-sqlite kdepim-runtime)
# radicale (a CalDAV server), vdirsyncer, khal and todoman are the real parts that the sync and
# time-zone tests run against.
test+=(radicale vdirsyncer khal todoman)
# man-db renders the manual pages in the install test; bash-completion, zsh and fish run the
# completions there; librsvg2-bin draws the icon; locales gives the languages of the language
# tests.
test+=(man-db bash-completion zsh fish librsvg2-bin locales)

# build_depends: the package named first in each relation of debian/control's Build-Depends
# (and -Arch, -Indep), whatever its version, architecture or build profile: "debhelper-compat
# (= 13)" is debhelper-compat, a name that apt-get install resolves to the one package that
# provides it.
build_depends() {
  awk '/^Build-Depends(-Arch|-Indep)?:/ { on = 1; sub(/^[^:]*:/, ""); print; next }
       on && /^[ \t]/ { print; next }
       { on = 0 }' "$here/../debian/control" |
    tr '\n' ' ' | tr ',' '\n' | sed -n 's/^[[:space:]]*\([a-z0-9][a-z0-9+.-]*\).*/\1/p'
}

packages=() want_locales=false
add_group() {
  case "$1" in
    build) packages+=("${build[@]}") ;;
    deb) add_group build; packages+=("${deb[@]}"); mapfile -t -O "${#packages[@]}" packages < <(build_depends) ;;
    test) add_group deb; packages+=("${test[@]}"); want_locales=true ;;
    bench) add_group test; packages+=(libbenchmark-dev libpcre2-dev) ;;
    fuzz) add_group test; packages+=(clang libclang-rt-dev) ;;
    format) packages+=(clang-format git) ;;
    *) echo "install-deps: unknown group '$1' (build, deb, test, bench, fuzz, format)" >&2; exit 2 ;;
  esac
}
[[ $# -eq 0 ]] && set -- test
for group in "$@"; do add_group "$group"; done

# Every name an installed package answers to: its own and those it provides.
export LC_ALL=C  # one order for sort and comm
installed=$(dpkg-query -W -f='${db:Status-Abbrev}|${Package}|${Provides}\n' |
  awk -F'|' '$1 ~ /^ii/ { print $2; n = split($3, provided, ", *"); for (i = 1; i <= n; i++) { sub(/ .*/, "", provided[i]); print provided[i] } }' |
  sort -u)
mapfile -t missing < <(printf '%s\n' "${packages[@]}" | sort -u | comm -23 - <(printf '%s\n' "$installed"))

# The locales the language tests run in, generated once through /etc/locale.gen, so that a later
# locale-gen (which rebuilds every locale from that file) keeps them.
locales=(ja_JP.UTF-8 en_US.UTF-8 de_DE.UTF-8)
generate_locales() {
  $want_locales || return 0
  local wanted=() name have
  have=$(locale -a 2>/dev/null | tr '[:upper:]' '[:lower:]' | sed 's/utf-8/utf8/')
  for name in "${locales[@]}"; do
    local folded=${name,,}
    grep -qx "${folded/utf-8/utf8}" <<<"$have" || wanted+=("$name")
  done
  [[ ${#wanted[@]} -eq 0 ]] && return 0
  if [[ $(id -u) -ne 0 ]]; then
    echo "install-deps: missing locales ${wanted[*]}; as root, enable them in /etc/locale.gen and run locale-gen" >&2
    return 1
  fi
  for name in "${wanted[@]}"; do
    if grep -q "^# *$name UTF-8\$" /etc/locale.gen; then
      sed -i "s/^# *\($name UTF-8\)\$/\1/" /etc/locale.gen
    elif ! grep -q "^$name UTF-8\$" /etc/locale.gen; then
      echo "$name UTF-8" >>/etc/locale.gen
    fi
  done
  locale-gen >/dev/null
}

if [[ ${#missing[@]} -eq 0 ]]; then
  generate_locales
  exit
fi

line="apt-get install -y --no-install-recommends ${missing[*]}"
if [[ $(id -u) -ne 0 ]]; then
  echo "install-deps: missing packages; run as root:" >&2
  echo "  apt-get update && $line" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
count="${#missing[@]} package"
[[ ${#missing[@]} == 1 ]] || count+=s
echo "install-deps: installing $count: ${missing[*]}" >&2
started=$SECONDS
# apt-get gives up at once on the package lists' lock and the download cache's; the dpkg locks
# it waits for by itself (DPkg::Lock::Timeout), which also covers a run that begins between the
# wait and apt-get. What it says on the way is left out: the two lines are the news.
"$here/wait-for-apt-locks.sh"
apt-get -o DPkg::Lock::Timeout=900 update -qq
"$here/wait-for-apt-locks.sh"
apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "install-deps: installed $count in $((SECONDS - started)) s" >&2
generate_locales
