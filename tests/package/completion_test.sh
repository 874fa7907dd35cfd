#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The bash completion of media-codecs, driven as bash drives it: COMP_WORDS
# and COMP_CWORD set, the completion function called, COMPREPLY read.
#   completion_test.sh COMPLETION_FILE TOOL DEVICE_ROOT SCRATCH_DIR
# Exits 0 when every case passes; prints each failure.
set -uo pipefail

completion=$1
tool=$2
device=$3
scratch=$4

# shellcheck source=/dev/null
source "$completion"

failures=0

# complete WORD... : the reply for the command line WORD..., the last word
# being the one under the cursor, one candidate a line, sorted.
complete_line() {
  COMP_WORDS=("$tool" "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _media_codecs
  printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | LC_ALL=C sort
}

# expect "DESCRIPTION" "EXPECTED" WORD...
expect() {
  local what=$1 expected=$2
  shift 2
  local actual
  actual=$(complete_line "$@")
  if [[ "$actual" != "$expected" ]]; then
    printf 'FAIL %s: completing [%s]\n  got:\n%s\n  expected:\n%s\n' "$what" "$*" \
      "$actual" "$expected"
    failures=$((failures + 1))
  fi
}

# What the tool's help lists, read here independently of the completion.
subcommands=$("$tool" --help | sed -n '/^Subcommands:$/,/^$/p' | awk 'NR > 1 && NF { print $1 }' |
  LC_ALL=C sort)
options_of() {
  "$tool" "$@" --help | grep -oE -- '--[a-z][a-z0-9-]*' | LC_ALL=C sort -u
}
codecs=$("$tool" show --root "$device" --names | LC_ALL=C sort)

if [[ -z "$subcommands" || -z "$codecs" ]]; then
  echo "FAIL: the tool lists no subcommand or no codec of $device"
  exit 1
fi

expect "every subcommand" "$subcommands" ""
expect "subcommands by prefix" "show" "sh"
expect "top-level options" "$(options_of)" --
for subcommand in $subcommands; do
  expect "options of $subcommand" "$(options_of "$subcommand")" "$subcommand" --
done
expect "codec names of the tree" "$codecs" show --root "$device" ""
expect "codec names after --log" "$codecs" --log show --root "$device" ""
first=$(head -n 1 <<<"$codecs")
prefix=${first:0:3}
expect "codec names by prefix" "$(awk -v p="$prefix" 'index($0, p) == 1' <<<"$codecs")" \
  show --root "$device" "$prefix"
expect "codec names after a codec" "$codecs" show --root "$device" "$first" ""
expect "no codec names for check" "" check --root "$device" ""
expect "codec names for explain" "$codecs" explain --root "$device" ""
expect "directories for diff" "$(compgen -d -- "$device/")" diff "$device/"
expect "directories for --root" "$(compgen -d -- "$device/")" show --root "$device/"

# Names from a configuration file are offered literally or not at all: one
# with a space, a tab or a newline cannot be one word; one with shell syntax
# must not be run.
tree=$scratch/tree
rm -rf "$scratch"
mkdir -p "$tree/etc"
marker=$scratch/expanded
cat >"$tree/etc/media_codecs.xml" <<EOF
<MediaCodecs>
  <Decoders>
    <MediaCodec name="plain.decoder" type="audio/x-plain"/>
    <MediaCodec name="spaced decoder" type="audio/x-plain"/>
    <MediaCodec name="tab&#9;decoder" type="audio/x-plain"/>
    <MediaCodec name="newline&#10;decoder" type="audio/x-plain"/>
    <MediaCodec name="shell.\$(touch\${IFS}${marker}).decoder" type="audio/x-plain"/>
  </Decoders>
</MediaCodecs>
EOF
expect "names that are one safe word" \
  "$(printf '%s\n' 'plain.decoder' "shell.\$(touch\${IFS}${marker}).decoder" | LC_ALL=C sort)" \
  show --root "$tree" ""
if [[ -e "$marker" ]]; then
  echo "FAIL: a codec name was run as a command"
  failures=$((failures + 1))
fi

if ((failures > 0)); then
  echo "$failures completion case(s) failed"
  exit 1
fi
echo "completion: all cases passed"
