# The case harness of the install tests, sourced by each: SOURCE_DIR and BUILD_DIR from the
# command line, a scratch directory removed on exit, failures counted per case, and the version
# the changelog gives, which the installed binary must report.
set -u
source_dir=$1
build_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
passes=0

fail() {
  echo "FAIL: $case_name: $*"
  failures=$((failures + 1))
}
start_case() { case_name=$1 case_failures=$failures; }
end_case() { [[ $failures == "$case_failures" ]] && passes=$((passes + 1)); }

version=$(sed -n '1s/^quillmark (\([^)]*\)).*/\1/p' "$source_dir/doc/changelog")

# Prints the summary; the status is 0 when no case failed.
finish_cases() {
  echo "$passes passed, $failures failed"
  [[ $failures == 0 ]]
}
