# A headless sway with two outputs (HEADLESS-1, HEADLESS-2, listed in that order) for
# tests of a Wayland session, started as nobody when run as root (sway refuses root).
# Sourced after $work and fail() exist.
#   sway_start CONFIG_LINES   starts it; $sway_socket is its socket (absolute), $sway_pid
#                             its process; false when it did not come up. Without XWayland,
#                             unless $sway_xwayland is set: then its X display is
#                             $sway_x_display, open to root too.
#   sway_msg ARGS...          swaymsg against it
#   sway_grim OUTPUT FILE     grim's PNG of one output
#   sway_stop                 ends it (also when stopped with SIGSTOP) and removes its folder

sway_pid=""
sway_socket=""
sway_x_display=""

sway_start() {
    # A folder of its own: nobody cannot reach into $work.
    sway_runtime=$(mktemp -d /tmp/dovrenik-sway-XXXXXX)
    if [ -n "${sway_xwayland:-}" ]; then
        # Once the X display takes clients: root may connect, and the display is named.
        printf 'xwayland force\nexec sh -c %s\n%s\n' \
            "'xhost +SI:localuser:root && echo \$DISPLAY >$sway_runtime/x-display'" "$1" \
            >"$sway_runtime/config"
    else
        printf 'xwayland disable\n%s\n' "$1" >"$sway_runtime/config"
    fi
    # A test killed before sway_stop takes its compositor with it.
    local as=(setpriv --pdeathsig=TERM)
    if [ "$(id -u)" = 0 ]; then
        chown -R nobody:nogroup "$sway_runtime"
        chmod 700 "$sway_runtime"
        as+=(--reuid=nobody --regid=nogroup --clear-groups)
    fi
    "${as[@]}" env HOME="$sway_runtime" XDG_RUNTIME_DIR="$sway_runtime" WLR_BACKENDS=headless \
        WLR_HEADLESS_OUTPUTS=2 WLR_LIBINPUT_NO_DEVICES=1 WAYLAND_DISPLAY= DISPLAY= \
        sway -c "$sway_runtime/config" >"$work/sway.log" 2>&1 &
    sway_pid=$!
    # A bound for a compositor that never comes, not for its speed.
    for _ in $(seq 1 600); do
        sway_socket=$(find "$sway_runtime" -maxdepth 1 -name 'wayland-*' ! -name '*.lock' | head -1)
        sway_ipc=$(find "$sway_runtime" -maxdepth 1 -name 'sway-ipc.*' | head -1)
        # Its sockets are there before sway runs its event loop, and a SIGTERM that comes
        # in between is lost; an answer over its IPC socket comes from the loop.
        if [ -n "$sway_socket" ] && [ -n "$sway_ipc" ] && sway_msg -t get_version; then
            [ -z "${sway_xwayland:-}" ] && return 0
            sway_x_display=$(cat "$sway_runtime/x-display" 2>/dev/null)
            [ -n "$sway_x_display" ] && return 0
        fi
        kill -0 "$sway_pid" 2>/dev/null || break
        sleep 0.1
    done
    return 1
}

sway_msg() { SWAYSOCK="$sway_ipc" swaymsg "$@" >/dev/null; }

sway_grim() { XDG_RUNTIME_DIR="$sway_runtime" WAYLAND_DISPLAY="$sway_socket" grim -t png -o "$1" "$2"; }

sway_stop() {
    if [ -n "$sway_pid" ]; then
        kill -CONT "$sway_pid" 2>/dev/null
        kill "$sway_pid" 2>/dev/null
        wait "$sway_pid" 2>/dev/null
        sway_pid=""
    fi
    [ -n "${sway_runtime:-}" ] && rm -rf "$sway_runtime"
    sway_runtime=""
}
