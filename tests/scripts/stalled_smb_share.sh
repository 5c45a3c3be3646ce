#!/usr/bin/env bash
# The window on a real SMB share whose server stops answering (smbd stopped), as on the latency
# share: drawn, taking no input, and closed within 3 s with the settings saved.
exec bash "$(dirname "$0")/stalled_share.sh" smb
