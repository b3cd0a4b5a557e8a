# One `dovrenik-driver serve` in the background, fed a line at a time, for tests that must
# see what it printed before they go on. Sourced after $driver, $work and fail() exist.
#   serve_start           starts it; its output goes to $serve_out, its errors to $serve_err
#   send LINE             one request line
#   printed LINE          how often LINE (exactly, as a fixed string) was printed
#   wait_for LINE [N]     until LINE was printed N times (default 1); fails after two minutes
#   serve_end             end of input, then waits for the driver to exit; fails unless 0
#   eventually COMMAND... until COMMAND succeeds; false after two minutes
# Every wait is for what the driver says, never for a time.

serve_pid=""
serve_fd=""

serve_start() {
    serve_out="$work/serve.out"
    serve_err="$work/serve.err"
    rm -f "$work/serve.in" "$serve_out"
    mkfifo "$work/serve.in"
    "$driver" serve <"$work/serve.in" >"$serve_out" 2>"$serve_err" &
    serve_pid=$!
    exec {serve_fd}>"$work/serve.in"
}

send() { printf '%s\n' "$1" >&"$serve_fd"; }

printed() { grep -c -x -F -- "$1" "$serve_out"; }

wait_for() {
    local want=${2:-1}
    for _ in $(seq 1 1200); do
        [ "$(printed "$1")" -ge "$want" ] && return 0
        kill -0 "$serve_pid" 2>/dev/null || break
        sleep 0.1
    done
    [ "$(printed "$1")" -ge "$want" ]
}

eventually() {
    for _ in $(seq 1 1200); do
        "$@" && return 0
        sleep 0.1
    done
    "$@"
}

serve_end() {
    [ -n "$serve_fd" ] && exec {serve_fd}>&-
    serve_fd=""
    for _ in $(seq 1 1200); do
        kill -0 "$serve_pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$serve_pid" 2>/dev/null; then
        fail "the driver did not exit at the end of its input"
        kill "$serve_pid" 2>/dev/null
    fi
    wait "$serve_pid"
    local status=$?
    serve_pid=""
    [ $status = 0 ] || fail "driver exit $status: $(cat "$serve_err")"
}

# A driver still running when the test ends is stopped by its pid.
serve_stop_if_running() {
    [ -n "$serve_fd" ] && exec {serve_fd}>&-
    [ -n "$serve_pid" ] && kill "$serve_pid" 2>/dev/null
    serve_fd=""
    serve_pid=""
}
