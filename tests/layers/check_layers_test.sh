#!/usr/bin/env bash
# The include check catches what it is for: on a copy of src/, an upward include, an include
# circle between two units of one room and an include of a missing file each fail it, naming the
# file and line, and so does a copy of the map whose table lets two rooms include each other; the
# tree as it is passes.
# Usage: check_layers_test.sh SOURCE_DIR
source "$(dirname "$0")/../support/harness.sh"
source_dir=$1
check=$source_dir/tools/check_layers.py
map=$source_dir/ARCHITECTURE.md

# check_copy FILE LINE: appends LINE to FILE in a fresh copy of src/ and runs the check there.
check_copy() {
  rm -rf "$work/src"
  cp -r "$source_dir/src" "$work/src"
  printf '%s\n' "$2" >>"$work/src/$1"
  lines=$(wc -l <"$work/src/$1")
  out=$(python3 "$check" "$work/src" "$map" 2>&1)
  status=$?
}

start_case "the tree as it is"
out=$(python3 "$check" "$source_dir/src" "$map" 2>&1)
status=$?
expect_status 0
expect_equal "output" "$out" ""
end_case

while IFS='|' read -r name file line wanted; do
  start_case "$name"
  check_copy "$file" "$line"
  expect_status 1
  # The first line names the fault; an upward include may close a circle too, told after it.
  expect_equal "first line" "$(head -n 1 <<<"$out")" "$work/src/$file:$lines: $wanted"
  end_case
done <<'ROWS'
a pattern source includes the driver|pattern/parser.cpp|#include "driver/options.h"|pattern may not include "driver/options.h"
the platform includes the store|platform/com.cpp|#include "store/confirm.h"|platform may not include "store/confirm.h"
the host includes the platform|host/vdir.cpp|#include "platform/local_heap.h"|host may not include "platform/local_heap.h"
the ground includes the host|ground/utf8.cpp|#include "host/config.h"|ground may not include "host/config.h"
an include of no file|input/calendar.cpp|#include "input/no_such.h"|includes "input/no_such.h", which is no file of src/
ROWS

start_case "a circle between two units of one room"
check_copy pattern/tokenizer.h '#include "pattern/parser.h"'
expect_status 1
expect_equal "output" "$out" "$work/src/pattern/parser.h:$(grep -n '"pattern/tokenizer.h"' "$work/src/pattern/parser.h" | cut -d: -f1): include circle among pattern/parser, pattern/tokenizer"
end_case

start_case "a table that lets two rooms include each other"
sed 's/^| host | host, ground |$/| host | host, platform, ground |/' "$map" >"$work/ARCHITECTURE.md"
cmp -s "$map" "$work/ARCHITECTURE.md" && give_up "the map has no row '| host | host, ground |' to change"
out=$(python3 "$check" "$source_dir/src" "$work/ARCHITECTURE.md" 2>&1)
status=$?
expect_status 1
expect_equal "output" "$out" "$work/ARCHITECTURE.md:1: the rooms' table lets host, platform include each other"
end_case

finish_cases
