#!/usr/bin/env bash
# Runs one emulation of recorded plant days through the four programs.
echo "the emulation run comes with the replay tools; not available in this build yet" >&2
exit 1
