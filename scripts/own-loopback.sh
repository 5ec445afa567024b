#!/usr/bin/env bash
# Runs a command in a network namespace of its own, whose only interface is
# its own loopback (127.0.0.0/8 and ::1, up): the fixed ports the tests bind
# there are free whatever the rest of the machine binds. Needs the privilege
# to make one (root, outside a container that withholds it); without it,
# fails at once with status 99. `own-loopback.sh true` tells whether it can.
set -euo pipefail
if ! unshare -n true 2>/dev/null; then
    echo "own-loopback: no network namespace can be made here" >&2
    exit 99
fi
exec unshare -n bash -c '
/usr/bin/python3 - <<"PY"
import fcntl, socket, struct
SIOCGIFFLAGS, SIOCSIFFLAGS, IFF_UP = 0x8913, 0x8914, 0x1
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
flags = struct.unpack("16sh14x", fcntl.ioctl(s, SIOCGIFFLAGS, struct.pack("16sh14x", b"lo", 0)))[1]
fcntl.ioctl(s, SIOCSIFFLAGS, struct.pack("16sh14x", b"lo", flags | IFF_UP))
PY
exec "$@"' own-loopback "$@"
