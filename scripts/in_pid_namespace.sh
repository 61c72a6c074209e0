#!/usr/bin/env bash
# Runs a command as the first process (pid 1) of a private pid namespace with
# its own /proc, in a private IPC namespace as well. A test there stands in for
# init, can choose the pid the next process gets, and leaves nothing running:
# whatever is still there when it ends goes with it. Where no such namespace
# can be made (not root), the command runs as it is; tests that need one then
# skip themselves, and CTest runs them one at a time.
namespaces=(--pid --fork --mount-proc --ipc --kill-child)
if unshare "${namespaces[@]}" true 2>/dev/null; then
  exec unshare "${namespaces[@]}" -- "$@"
fi
exec "$@"
