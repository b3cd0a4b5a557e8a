# Ends the test as failed, naming every program it needs that is not installed. Each one
# comes with scripts/install-deps, so a missing one is a missing install step, never a
# reason to pass.
#   require_tools PROGRAM...
require_tools() {
    local tool missing=()
    for tool in "$@"; do
        command -v "$tool" >/dev/null || missing+=("$tool")
    done
    if ((${#missing[@]})); then
        echo "FAIL: not installed: ${missing[*]} (scripts/install-deps installs them)"
        exit 1
    fi
}
