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
subcommands=$("$tool" --help | sed -n '/^Subcommands:$/,/^$/p' | awk 'NR > 1 && /^  [a-z]/ { print $1 }' |
  LC_ALL=C sort)
options_of() {
  "$tool" "$@" --help | sed -n '/^Options:$/,/^$/p' | grep -oE -- '--[a-z][a-z0-9-]*' |
    LC_ALL=C sort -u
}
codecs=$("$tool" show --root "$device" --names | LC_ALL=C sort)
lines() { printf '%s\n' "$@" | LC_ALL=C sort; }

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
expect "no hidden option" "" show --na
expect "subcommands for help" "$subcommands" help ""
expect "no second subcommand for help" "" help show ""
expect "nothing after an unknown subcommand" "" chek --root "$device" ""

# Option values: the words an option takes, directories for --root, in
# both --opt VALUE and --opt=VALUE forms, also as bash splits the word at
# "=".
formats="$(lines checkstyle codeclimate github json junit sarif text)"
expect "values of --format" "$formats" check --format ""
expect "values of --format by prefix" "sarif" check --root "$device" --format s
expect "values of --format=" "$(sed 's/^/--format=/' <<<"$formats")" check --format=
expect "values of --format= by prefix" "$(lines --format=json --format=junit)" check --format=j
expect "values after a split --format =" "$formats" check --format = ""
expect "values after a split --format = j" "$(lines json junit)" check --format = j
expect "values right after a split =" "$formats" check --format =
expect "no values for a flag" "" check --strict ""
expect "directories for --root" "$(compgen -d -- "$device/")" show --root "$device/"
expect "directories for --root=" "$(compgen -d -- "$device/" | sed 's/^/--root=/')" \
  show --root="$device/"
expect "directories after a split --root =" "$(compgen -d -- "$device/")" \
  explain --root = "$device/"
expect "directories for diff" "$(compgen -d -- "$device/")" diff "$device/"
expect "directories for ROOT_B" "$(compgen -d -- "$device/")" diff --json "$device" "$device/"
expect "nothing after ROOT_B" "" diff "$device" "$device" ""

# Arguments: codec names, then the codec's media types, then that type's
# limit keys and feature names.
expect "codec names of the tree" "$codecs" show --root "$device" ""
expect "codec names of the tree given with --root=" "$codecs" show --root="$device" ""
expect "codec names of the tree given with --root =" "$codecs" show --root = "$device" ""
expect "codec names after --log" "$codecs" --log show --root "$device" ""
first=$(head -n 1 <<<"$codecs")
prefix=${first:0:3}
expect "codec names by prefix" "$(awk -v p="$prefix" 'index($0, p) == 1' <<<"$codecs")" \
  show --root "$device" "$prefix"
expect "codec names after a codec" "$codecs" show --root "$device" "$first" ""
expect "codec names after --" "$codecs" show --root "$device" -- ""
expect "no codec names for check" "" check --root "$device" ""
expect "codec names for explain" "$codecs" explain --root "$device" ""
expect "codec names for explain after --json" "$codecs" explain --root "$device" --json ""
codec=acme.audio.decoder.surround
type=audio/x-acme-surround
expect "media types of the codec" "$(lines audio/x-acme-surround)" explain --root "$device" "$codec" ""
expect "media types of a codec with two" "$(lines video/x-acme-motion video/x-acme-stream)" \
  explain --root "$device" acme.video.decoder.stream ""
expect "no media types of an unknown codec" "" explain --root "$device" acme.nope ""
expect "keys of the media type" \
  "$(lines bitrate-range downmix-layouts dynamic-range-control max-channel-count sample-rate-ranges)" \
  explain --root "$device" "$codec" "$type" ""
expect "keys by prefix" "$(lines max-channel-count)" explain --root "$device" "$codec" "$type" ma
expect "keys after options between" "$(lines max-channel-count)" \
  explain "$codec" --root "$device" "$type" --json ma
expect "nothing after the key" "" explain --root "$device" "$codec" "$type" max-channel-count ""

# Rule ids: the warning rules after --disable and --enable (and all after
# --disable), the part after a comma, every rule after rules. Read from the
# tool's list independently of the completion.
warning_rules=$("$tool" rules | awk 'NR > 1 && $2 == "warning" { print $1 }' | LC_ALL=C sort)
every_rule=$("$tool" rules | awk 'NR > 1 { print $1 }' | LC_ALL=C sort)
expect "warning rules for --disable" "$(lines $warning_rules all)" check --disable ""
expect "warning rules for --enable" "$warning_rules" check --enable ""
expect "warning rules for a second --disable" "$(lines misplaced-element)" \
  check --disable unknown-element --disable misp
expect "the rule after a comma" "unknown-element,misplaced-element" \
  check --disable unknown-element,misp
expect "the rule after --disable=" "--disable=unknown-element" check --disable=unknown-el
expect "no error rule for --disable" "" check --disable missing-attr
expect "every rule for rules" "$every_rule" rules ""
expect "rules by prefix" "$(lines invalid-boolean invalid-include-name invalid-limit invalid-limit-value)" \
  rules invalid-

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
    <MediaCodec name="plain.decoder">
      <Type name="audio/x-plain">
        <Limit name="channel-count" max="2"/>
        <Feature name="spaced feature"/>
        <Feature name="shell-\$(touch\${IFS}${marker})"/>
      </Type>
      <Type name="audio/x spaced"/>
      <Type name="audio/x-\$(touch\${IFS}${marker})"/>
    </MediaCodec>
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
expect "media types that are one safe word" \
  "$(lines audio/x-plain "audio/x-\$(touch\${IFS}${marker})")" explain --root "$tree" plain.decoder ""
expect "keys that are one safe word" \
  "$(lines max-channel-count "shell-\$(touch\${IFS}${marker})")" \
  explain --root "$tree" plain.decoder audio/x-plain ""
if [[ -e "$marker" ]]; then
  echo "FAIL: a name from a file was run as a command"
  failures=$((failures + 1))
fi

if ((failures > 0)); then
  echo "$failures completion case(s) failed"
  exit 1
fi
echo "completion: all cases passed"
