# How the driver said a run ended. Sourced; needs jq.
#   ended_as FILE STOP_LINE   "KIND STATUS" of the run_ended event that FILE (the driver's
#                             output) holds last before the first STOP_LINE (the run's
#                             playback_stopped or script_stopped); empty when there is none
ended_as() {
    awk -v stop="$2" '
        index($0, "EVENT run_ended ") == 1 { last = substr($0, 17) }
        $0 == stop { print last; exit }' "$1" | jq -r '.target_type + " " + .status'
}
