#!/usr/bin/env bash
# The store modules carry only what they use: none defines a symbol of toml++ or of the
# configuration reader (the tool reads the configuration and hands a store what it needs).
# Usage: module_symbols_test.sh MODULE...
source "$(dirname "$0")/../support/harness.sh"
require nm

for module in "$@"; do
  start_case "${module##*/}"
  if symbols=$(nm -C --defined-only "$module"); then
    carried=$(grep -E 'toml::|ReadConfig|GetStoreSettings|ConfigPath' <<<"$symbols")
    [[ -z $carried ]] ||
      fail "$(wc -l <<<"$carried") symbols of toml++ or the configuration, e.g.:"$'\n'"$(head -n 3 <<<"$carried")"
  else
    fail "nm could not read $module"
  fi
  end_case
done
finish_cases
