# `reserve_port` sets $port to a loopback port that no other test takes while this script
# runs. A port the kernel picks for a listener that is then closed is free only for a
# moment: the kernel hands the same range out to every outgoing connection, and another
# test may pick the same one. So the port comes from below that range, is free now, and is
# reserved by a lock on a file of its own, shared by every test on the machine; the lock
# goes with the last process holding its descriptor (this script, and what it starts).
reserve_port() {
    local lowest first count start step candidate fd
    read -r lowest _ </proc/sys/net/ipv4/ip_local_port_range
    first=$((lowest - 8192))
    [ "$first" -lt 1024 ] && first=1024
    count=$((lowest - first))
    mkdir -p /tmp/dovrenik-test-ports
    start=$(((RANDOM << 15) | RANDOM))
    for ((step = 0; step < count; step++)); do
        candidate=$((first + (start + step) % count))
        exec {fd}>>"/tmp/dovrenik-test-ports/$candidate" || continue
        if flock -n "$fd" && python3 -c 'import socket, sys
socket.socket().bind(("127.0.0.1", int(sys.argv[1])))' "$candidate" 2>/dev/null; then
            port=$candidate
            return 0
        fi
        exec {fd}>&-
    done
    echo "no loopback port could be reserved" >&2
    return 1
}
