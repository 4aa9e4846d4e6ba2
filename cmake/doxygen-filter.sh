#!/bin/sh
# Doxygen's input filter for the public headers: their comments are plain //
# lines above what they describe, handed on as /// so Doxygen takes them.
exec sed -e 's|^\([[:space:]]*\)// |\1/// |' "$1"
