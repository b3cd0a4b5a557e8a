#!/usr/bin/env bash
# Local processes with the token try to lock every other agent out of the MCP endpoint of
# dovrenik-driver: waits for a run that they hang up at once, heads that declare a body
# they never send, uploads they trickle. An agent beside them must get every answer, and
# the driver's threads and descriptors must stay within its caps. $1 is the build folder.
set -u
exec python3 "$(dirname "$0")/lib/mcp_lockout_check.py" "$1/dovrenik-driver"
