# Sourced by the scripts that run the shell under a session bus: a private
# home (removed on exit) with an unlocked keyring. The daemon takes the
# secrets service's name on the bus a moment after it forks; a call before
# that makes the bus start a second, locked keyring, which asks for a
# password on no display, so the name is waited for.
export HOME=$(mktemp -d)
trap 'rm -rf "$HOME"' EXIT
printf pw | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null
for _ in $(seq 100); do
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true' && break
  sleep 0.05
done
