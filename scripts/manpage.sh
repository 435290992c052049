#!/usr/bin/env bash
# Writes a program's manual page from its --help and --version (help2man), with a section per
# subcommand made from that subcommand's own --help.
#   manpage.sh PROGRAM OUTPUT NAME-LINE [SECTIONS.h2m] [SUBCOMMAND...]
# SECTIONS.h2m holds further sections in help2man's include format.
set -euo pipefail
program=$1 output=$2 name=$3
shift 3
include=$(mktemp)
trap 'rm -f "$include"' EXIT
includes=()
if [ $# -gt 0 ] && [[ $1 == *.h2m ]]; then
  includes+=(--include="$1")
  shift
fi
if [ $# -gt 0 ]; then
  includes+=(--include="$include")
  echo "[SUBCOMMANDS]" >"$include"
  for subcommand in "$@"; do
    printf '.SS %s\n.nf\n' "$subcommand" >>"$include"
    # Backslashes and leading dots or quotes would be read as roff requests.
    "$program" "$subcommand" --help | sed -e 's/\\/\\e/g' -e "s/^\([.']\)/\\\\\&\1/" >>"$include"
    printf '.fi\n' >>"$include"
  done
fi
# The programs print --help on stdout and need no display for it.
QT_QPA_PLATFORM=offscreen help2man --no-info --no-discard-stderr --section=1 --name="$name" \
  "${includes[@]}" --output="$output.tmp" "$program"
mv "$output.tmp" "$output"
