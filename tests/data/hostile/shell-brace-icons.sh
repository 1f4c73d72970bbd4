#!/bin/sh
# Prints the prompt's icons, one a line.
for icon in {󰊢,󰘬}; do
  printf '%s\n' "$icon"
done
