#!/usr/bin/env bash
# The window on a real SMB share whose server stops answering (smbd stopped), as on the latency
# share: drawn, taking no input, and closed within 3 s with the settings saved; then killed in
# the middle of a refresh: the cut walk said with its cause, nothing lost, the window closable.
exec bash "$(dirname "$0")/stalled_share.sh" smb
