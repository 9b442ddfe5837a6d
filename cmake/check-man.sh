#!/bin/sh
# Formats one man page with every groff warning on; any message fails.
#   check-man.sh PAGE
command -v groff >/dev/null || { echo "groff is not installed"; exit 1; }
out=$(groff -man -ww -z "$1" 2>&1)
status=$?
[ -n "$out" ] && echo "$out"
[ $status -eq 0 ] && [ -z "$out" ]
