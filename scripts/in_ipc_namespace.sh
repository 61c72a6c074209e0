#!/usr/bin/env bash
unset CDPATH
# Runs a command in a private IPC namespace, so that the fixed system-wide
# queue names of one test never meet another test's. Where no namespace can
# be made (not root), the command runs as it is; CTest then runs such tests
# one at a time.
if unshare --ipc true 2>/dev/null; then
  exec unshare --ipc -- "$@"
fi
exec "$@"
