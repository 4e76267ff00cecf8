# Sourced by the scripts that run the shell under a session bus: a private
# home (removed on exit) with an unlocked keyring (or, asked for, one without
# a default collection). The daemon takes the
# secrets service's name on the bus a moment after it forks; a call before
# that makes the bus start a second, locked keyring, which asks for a
# password on no display, so the name is waited for.
export HOME=$(mktemp -d)
trap 'rm -rf "$HOME"' EXIT
# KEYRING_WITHOUT_DEFAULT=1: the daemon runs but no login keyring is created,
# so there is no default collection to store into.
if [ "${KEYRING_WITHOUT_DEFAULT:-}" = 1 ]; then
  gnome-keyring-daemon --start --components=secrets --daemonize >/dev/null
else
  printf pw | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null
fi
for _ in $(seq 100); do
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true' && break
  sleep 0.05
done
