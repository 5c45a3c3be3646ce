# shellcheck shell=bash
# Sourced by the Linux side of the tests' shares (share_side.sh, smb_share.sh), with the reply
# file as its argument: the reply to a request, written whole, and the wait for a process to end.
reply_file=$1

answer() {  # answer TEXT: the reply, renamed into place so that the asker never reads half
    printf '%s\n' "$*" >"$reply_file.part" && mv "$reply_file.part" "$reply_file"
    exit 0
}

gone() {  # gone PID: waits (10 s at most) until the process has ended
    for _ in $(seq 1000); do
        [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null || echo Z)" = Z ] && return 0
        sleep 0.01
    done
}

# Process ids come round again, on a busy machine within a minute or two: a daemon that was
# killed or has ended may have left its id to another program, a running test among them. So a
# daemon started here is signalled only while its id still runs the command line it was given.
still_running() {  # still_running PID TEXT: whether process PID's command line holds TEXT
    [ -n "$2" ] && tr '\0' ' ' <"/proc/$1/cmdline" 2>/dev/null | grep -qF -- "$2"
}
