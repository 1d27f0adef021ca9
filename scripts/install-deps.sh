#!/usr/bin/env bash
# Installs the Debian packages that Quillmark needs, and only those that are missing.
# Usage: scripts/install-deps.sh [bench] [fuzz]
#   no argument: what `make test` and `make run` need
#   bench:       also Google Benchmark and PCRE2 (peer engines of the benchmarks)
#   fuzz:        also clang and its libFuzzer runtime
# Idempotent: a second run installs nothing. When not root it prints the apt-get line to run.
set -euo pipefail

# python3-icalendar is the independent iCalendar reader of the end-to-end tests. libical writes
# the items (in the store modules); ICU is the reference of the UTF-8 tests and the pattern probe.
packages=(cmake make g++ pkg-config libgtest-dev libgmock-dev libicu-dev libical-dev faketime python3-icalendar)
# CCTZ reads the zone database (tzdata); the zone tests compare it with Python's zoneinfo and read
# the written VTIMEZONEs back with python3-dateutil.
packages+=(libcctz-dev tzdata python3-dateutil)
# The store module for GNOME's calendar: libecal and libedataserver (with libical-glib); its
# tests run a real evolution-data-server on a private bus (dbus-daemon, dbus-bin for dbus-send)
# and read the items back through libecal's introspection (python3-gi and the typelibs).
packages+=(libecal2.0-dev libedataserver1.2-dev evolution-data-server dbus dbus-daemon dbus-bin python3-gi
  gir1.2-ecal-2.0 gir1.2-edataserver-1.2 gir1.2-ical-3.0)
# The vdir store fingerprints what it wrote with nettle's SHA-256 (one small library, no others
# behind it); the desktop notification is sent with libdbus, D-Bus's reference library, from a
# module loaded only in window form.
packages+=(nettle-dev libdbus-1-dev)
# zenity draws the dialogs on the desktop; the rest lets the dialog tests drive and photograph it.
packages+=(zenity xvfb xdotool imagemagick python3-xlib fonts-ipafont-gothic desktop-file-utils)
# toml++ reads the configuration; radicale (a CalDAV server), vdirsyncer, khal and todoman are the
# real parts that the sync and time-zone tests run against.
packages+=(libtomlplusplus-dev radicale vdirsyncer khal todoman)
# Installing and packaging: scdoc writes the manual page; man-db renders it in the install test;
# bash-completion runs the completion there; dpkg-dev (dpkg-shlibdeps) and file let CPack compute
# the package's Depends; lintian checks the package.
packages+=(scdoc man-db bash-completion dpkg-dev file lintian)
# gettext: xgettext and msgfmt make the message catalogues; locales gives the languages the
# language tests run in; zsh and fish run the completions there; librsvg2-bin draws the icon.
packages+=(gettext locales zsh fish librsvg2-bin)
for group in "$@"; do
  case "$group" in
    bench) packages+=(libbenchmark-dev libpcre2-dev) ;;
    fuzz) packages+=(clang libclang-rt-dev) ;;
    *) echo "install-deps: unknown group '$group'" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

# The locales the language tests run in, generated once through /etc/locale.gen, so that a later
# locale-gen (which rebuilds every locale from that file) keeps them.
locales=(ja_JP.UTF-8 en_US.UTF-8 de_DE.UTF-8)
generate_locales() {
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
apt-get -o DPkg::Lock::Timeout=900 update -qq
apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
generate_locales
