#!/bin/sh
# Runs a test program on a display: the one given, or a private virtual one (Xvfb), so that
# windows can be opened on machines without a screen. Each run starts its own server at a random
# number, which keeps parallel test runs from racing for the same one.
if [ -n "$DISPLAY" ]; then
  exec "$@"
fi
start=$(( ( $$ % 400 ) + 100 ))
exec xvfb-run -a -n "$start" -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" "$@"
