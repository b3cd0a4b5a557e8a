#!/usr/bin/env bash
# Local processes without the token attack the MCP endpoint of dovrenik-driver: large and
# costly bodies, trickling and idle connections, clients that never read. The driver must
# stay alive and small, refuse what it cannot afford, and keep answering an agent that has
# the token. $1 is the build folder.
set -u
exec python3 "$(dirname "$0")/lib/mcp_hostile_check.py" "$1/dovrenik-driver"
