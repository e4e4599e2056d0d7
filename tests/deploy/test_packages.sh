#!/usr/bin/env bash
# The Debian packages, made from this build folder by CPack and unpacked into a scratch root
# with dpkg-deb -x (nothing is installed on the machine): each holds its files, its maintainer
# scripts and dependencies; the programs run from the scratch root with the libraries found
# there; the packaged server starts on its packaged settings file (pointed at a scratch
# database) and fsm-admin finds the database through the same file; the unit passes
# systemd-analyze verify where that is available.
#   test_packages.sh <build folder>
set -euo pipefail
build="$1"
work=$(mktemp -d /tmp/fsm-packages.XXXXXX)
spid=""
cleanup() { [ -n "$spid" ] && kill "$spid" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { tail -n 30 "$work/cpack.log" >&2; fail "cpack did not make the packages"; }
server=$(ls "$work"/out/fsm-server_*.deb 2>/dev/null) || fail "no fsm-server package"
client=$(ls "$work"/out/fsm-client_*.deb 2>/dev/null) || fail "no fsm-client package"
root="$work/root"
dpkg-deb -x "$server" "$root"
dpkg-deb -x "$client" "$root"

# the files, each in its package
in_package() { dpkg-deb -c "$1" | awk '{print $6}' | sed 's|^\./|/|' | grep -qx "$2" || fail "$(basename "$1") lacks $2"; }
for f in /usr/bin/fsm-server /usr/bin/fsm-admin /usr/lib/fsm-server/libfsmcore.so /usr/lib/systemd/system/fsm-server.service \
         /etc/fsm/fsm-server.conf /var/lib/fsm/ /usr/share/doc/fsm-server/deploy.md; do
  in_package "$server" "$f"
done
for f in /usr/bin/fsm-client /usr/lib/fsm-client/fsm-client /usr/lib/fsm-client/libpla10100.so /usr/lib/fsm-client/libfsmplatform.so \
         /usr/lib/fsm-client/libfsmcore.so /usr/share/applications/fsm-client.desktop \
         /usr/share/icons/hicolor/scalable/apps/fsm-client.svg; do
  in_package "$client" "$f"
done
[ "$(readlink "$root/usr/bin/fsm-client")" = ../lib/fsm-client/fsm-client ] || fail "/usr/bin/fsm-client is not the link to the host beside its module"

# control data: the user and state made at installation, the settings kept as a conffile,
# the database drivers (plugins, which no library dependency names)
dpkg-deb -e "$server" "$work/control"
grep -qx /etc/fsm/fsm-server.conf "$work/control/conffiles" || fail "the settings file is no conffile"
[ -x "$work/control/postinst" ] && grep -q "adduser --system --group --home /var/lib/fsm" "$work/control/postinst" \
  || fail "postinst does not make the service's user"
depends=$(dpkg-deb -f "$server" Depends)
for d in adduser libqt6sql6-sqlite libqt6sql6-psql libsodium; do
  grep -q "$d" <<<"$depends" || fail "fsm-server does not depend on $d ($depends)"
done
grep -q "qt6-qpa-plugins" <<<"$(dpkg-deb -f "$client" Depends)" || fail "fsm-client does not depend on qt6-qpa-plugins"

# the unit and the desktop entry say what they must
unit="$root/usr/lib/systemd/system/fsm-server.service"
for line in "User=fsm" "ExecStart=/usr/bin/fsm-server --config /etc/fsm/fsm-server.conf" "StateDirectory=fsm" \
            "WorkingDirectory=/var/lib/fsm" "ProtectSystem=strict" "NoNewPrivileges=yes"; do
  grep -qxF "$line" "$unit" || fail "the unit lacks $line"
done
for line in "Exec=fsm-client" "Icon=fsm-client" "Type=Application"; do
  grep -qxF "$line" "$root/usr/share/applications/fsm-client.desktop" || fail "the desktop entry lacks $line"
done
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$root/usr/share/applications/fsm-client.desktop"; fi

# every program and the module find the project's libraries inside the unpacked tree
for b in usr/bin/fsm-server usr/bin/fsm-admin usr/lib/fsm-client/fsm-client usr/lib/fsm-client/libpla10100.so; do
  deps=$(ldd "$root/$b")
  grep -q "not found" <<<"$deps" && fail "$b: $(grep 'not found' <<<"$deps")"
  bad=$(grep -E "libfsm|libpla" <<<"$deps" | grep -vF "$root/" || true)
  [ -z "$bad" ] || fail "$b takes a library of the project from outside its package: $bad"
done

# the packaged server on its packaged settings, its address and database pointed elsewhere
port=$(python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.1",0));print(s.getsockname()[1])')
sed -e "s|^listen = .*|listen = 127.0.0.1:$port|" -e "s|^database = .*|database = sqlite:$work/fsm.sqlite|" \
    "$root/etc/fsm/fsm-server.conf" >"$work/fsm-server.conf"
"$root/usr/bin/fsm-server" --config "$work/fsm-server.conf" >"$work/server.log" 2>&1 &
spid=$!
up=""
for _ in $(seq 1 100); do
  if curl -fs "http://127.0.0.1:$port/health" >/dev/null 2>&1; then up=1; break; fi
  kill -0 "$spid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$up" ] || { cat "$work/server.log" >&2; fail "the packaged fsm-server did not start on its settings file"; }
kill "$spid"; wait "$spid" || fail "fsm-server did not end cleanly on SIGTERM"; spid=""
"$root/usr/bin/fsm-admin" --config "$work/fsm-server.conf" check >"$work/admin.log" 2>&1 \
  || { cat "$work/admin.log" >&2; fail "fsm-admin did not check the database named by the settings file"; }

# the unit, as systemd reads it (no systemd runs here as PID 1: verify only). A copy whose
# ExecStart is the unpacked program, checked against this machine's units; verify ignores
# what it cannot read after saying so, so anything it says fails the test.
if command -v systemd-analyze >/dev/null; then
  mkdir "$work/unit"
  sed "s|^ExecStart=/usr/bin/fsm-server|ExecStart=$root/usr/bin/fsm-server|" "$unit" >"$work/unit/fsm-server.service"
  systemd-analyze verify --man=no "$work/unit/fsm-server.service" >"$work/verify.log" 2>&1 \
    || { cat "$work/verify.log" >&2; fail "systemd-analyze verify refused the unit"; }
  [ ! -s "$work/verify.log" ] || { cat "$work/verify.log" >&2; fail "systemd-analyze verify found fault with the unit"; }
else
  echo "systemd-analyze is not available: the unit was not verified"
fi
echo "packages: $(basename "$server") $(basename "$client"): ok"
