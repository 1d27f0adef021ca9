# What the tests against a real evolution-data-server share; sourced after harness.sh.
#
#   eds_environment       a private HOME and XDG directories below $work (the sources' folder
#                         $XDG_CONFIG_HOME/evolution/sources made), GSettings in memory, no
#                         display, no session bus, no configuration of the tool's but
#                         $XDG_CONFIG_HOME/quillmark/config.toml ($config)
#   start_session_bus     a session bus of its own (dbus-daemon), which starts evolution-data-server
#                         by D-Bus activation, as DBUS_SESSION_BUS_ADDRESS; what it and the
#                         services say goes to $work/session.log. On exit the services it started
#                         are stopped first, then the bus, each by its process id
#   service_pid NAME      the process id of the bus name's owner; empty when none
#   stop_services         stops the services the bus started (they start again when next asked)
#   read_back ARGS...     tests/e2e/eds_items.py ARGS, bounded
#   failed_with REASON    the two lines of a store failure with this reason of the store's
#   show_session_log      the end of session.log, after a failed case
require dbus-daemon dbus-send /usr/libexec/evolution-source-registry /usr/libexec/evolution-calendar-factory \
  /usr/bin/python3
/usr/bin/python3 -c 'import gi; gi.require_version("ECal", "2.0")' 2>/dev/null ||
  give_up "python3-gi with gir1.2-ecal-2.0 is not installed (scripts/install-deps.sh)"

eds_environment() {
  export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
  export XDG_RUNTIME_DIR=$work/runtime GSETTINGS_BACKEND=memory GIO_USE_VFS=local
  unset DBUS_SESSION_BUS_ADDRESS QUILLMARK_CONFIG TZ
  mkdir -p "$HOME" "$XDG_CONFIG_HOME/evolution/sources" "$XDG_CONFIG_HOME/quillmark" "$XDG_DATA_HOME" \
    "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  config=$XDG_CONFIG_HOME/quillmark/config.toml
}

start_session_bus() {
  start_bus "$work/session.log"
  export DBUS_SESSION_BUS_ADDRESS=$bus_address
  on_exit stop_services
}

service_pid() {
  timeout 10 dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.GetConnectionUnixProcessID "string:$1" 2>/dev/null | awk '/uint32/ {print $2}'
}

# The calendar factory runs the backends of other kinds in processes of its own, its children.
stop_services() {
  local name pid child
  for name in org.gnome.evolution.dataserver.Calendar8 org.gnome.evolution.dataserver.AddressBook10 \
    org.gnome.evolution.dataserver.Sources5 org.gnome.evolution.dataserver.UserPrompter0; do
    pid=$(service_pid "$name")
    [[ -n $pid ]] || continue
    for child in $(ps -o pid= --ppid "$pid"); do kill "$child" 2>/dev/null; done
    kill "$pid" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  done
}

read_back() {
  timeout 60 /usr/bin/python3 "$e2e_dir/eds_items.py" "$@"
}

failed_with() { printf 'Quillmark: 登録に失敗しました。\nquillmark: evolution-data-server: %s' "$1"; }

show_session_log() {
  if ((failures)); then
    echo "(the session bus and evolution-data-server said:)"
    grep -v 'Failed to set fd limit' "$work/session.log" | tail -20
  fi
}
