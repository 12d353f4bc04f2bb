#!/usr/bin/env bash
# Installs what is missing, builds, and runs the system on this machine:
# the console program Tarsine5 against the engine host program Tr7EHA (off
# its board under out/host-root, with the engine simulator behind its
# stream device and empty card slots behind its UARTs) and the work-surface
# simulator on pseudo-terminals, and the stand-in plug-in server, which
# finds the console by its IPv4 discovery and joins its plug-in link. Ctrl-C (or SIGTERM) closes the console and
# stops everything.
#
#   scripts/run.sh          normal run: surface link and engine link
#   scripts/run.sh x        windowed run: no surface, engine link on
#   scripts/run.sh offline  offline run: no engine, no surface
#   scripts/run.sh pair     normal run on 127.0.0.1, and a second Tarsine5
#                           without engine on 127.0.0.2 (files in
#                           out/console-b) joining it over the console network
#   scripts/run.sh hostbench  the engine host bench against the host board
#                             simulator (files in out/hostbench)
#   scripts/run.sh surfacetest  the surface test program against the surface
#                             simulator (files in out/surfacetest)
#   scripts/run.sh upgrade  the upgrade program against the simulators
#                           (files in out/upgrade; scripts/run-upgrade.sh)
#
# The console's screens are windows when there is a display ($DISPLAY),
# painted headless otherwise. Its files (ini, Serial.ini, Log.txt) live in
# out/console (out/console-offline for the offline run).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
mode="${1:-normal}"
pair=false
case "$mode" in
  normal | x | offline) ;;
  pair) pair=true; mode=normal ;;
  hostbench) exec "$root/scripts/run-hostbench.sh" ;;
  surfacetest) exec "$root/scripts/run-surfacetest.sh" ;;
  upgrade) exec "$root/scripts/run-upgrade.sh" ;;
  *) echo "usage: scripts/run.sh [x|offline|pair|hostbench|surfacetest|upgrade]" >&2; exit 2 ;;
esac
# The console network announces on the loopback segment's broadcast address.
netenv=()
$pair && netenv=(TARSINE_LOCAL_ADDRESS=127.0.0.1 TARSINE_NET_BROADCAST=127.255.255.255)
# Only the programs that run here; scripts/test.sh builds the tests.
"$root/scripts/setup.sh" --target Tarsine5 --target Tr7EHA --target enginesim --target cardsim \
  --target cardslotsim --target hostboardsim --target surfacesim \
  --target KelvraWavesDLL --target pluginserver --target ControlRelay --target oscpeer "$root/build"
bin="$root/build"
run="$root/out"
hostroot="$run/host-root"
plugin_group=239.255.77.76
plugin_multicast_port=40123
plugin_listen_port=40667

# Every program runs in a session of its own: a Ctrl-C reaches this script
# only, which then closes the console before its peers go.
pids=()
started=()
console_pid=""
cleanup() {
  trap - EXIT INT TERM
  # The console closes first, while its peers still answer.
  if [[ -n "$console_pid" ]]; then
    kill -TERM "$console_pid" 2>/dev/null || true
    wait "$console_pid" 2>/dev/null || true
  fi
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  exec 5>&- 7>&- 8>&- 9>&- 2>/dev/null || true
}
trap cleanup EXIT INT TERM

if [[ "$mode" != offline ]]; then
  mkdir -p "$hostroot/dev" "$hostroot/tmp" "$hostroot/home/root/logs"
  # The supervisor's pipes: kept open here so the host's ends never wait.
  for p in Tr7_app_in Tr7_app_out; do
    [[ -p "$hostroot/tmp/$p" ]] || { rm -f "$hostroot/tmp/$p"; mkfifo "$hostroot/tmp/$p"; }
  done
  exec 7<>"$hostroot/tmp/Tr7_app_in" 8<>"$hostroot/tmp/Tr7_app_out"

  # The engine behind the host's stream device (an HD-SDI card in the first
  # slot of the stage rack on MADI port 1, for a session that puts one
  # there, and a 48 kHz clock on every sync source), a MADI card in the
  # first card slot and an empty second slot. The engine takes control
  # lines on a pipe kept open here: 'fail sync source CODE' and 'restore'
  # (printf 'fail sync source 0\n' >out/enginesim.in).
  [[ -p "$run/enginesim.in" ]] || { rm -f "$run/enginesim.in"; mkfifo "$run/enginesim.in"; }
  exec 6<>"$run/enginesim.in"
  setsid "$bin/tools/sim/engine/enginesim" --pty "$hostroot/dev/xengstream" --hdsdi 1:0 --sync-rates 48000 \
    <"$run/enginesim.in" &
  pids+=($!)
  started+=("engine simulator behind $hostroot/dev/xengstream (control lines to $run/enginesim.in)")
  setsid "$bin/tools/sim/card/cardsim" --pty "$hostroot/dev/ttymxc0" >/dev/null &
  pids+=($!)
  started+=("a MADI card behind $hostroot/dev/ttymxc0")
  setsid "$bin/tools/sim/cardslot/cardslotsim" --pty "$hostroot/dev/ttymxc1" &
  pids+=($!)
  started+=("an empty card slot behind $hostroot/dev/ttymxc1")
  for _ in $(seq 100); do
    [[ -L "$hostroot/dev/xengstream" && -L "$hostroot/dev/ttymxc0" && -L "$hostroot/dev/ttymxc1" ]] && break
    sleep 0.05
  done

  # The engine host board's controller, which the console reaches as COM 9.
  setsid "$bin/tools/sim/hostboard/hostboardsim" --pty "$run/hostboard" >/dev/null &
  pids+=($!)
  started+=("host board simulator behind $run/hostboard (COM 9)")

  # The engine host program, listening for the console on 127.0.0.1:52000.
  TR7EHA_ROOT="$hostroot" TR7EHA_ALLOW="127.0.0.1" setsid "$bin/host/Tr7EHA/Tr7EHA" --v=1 &
  pids+=($!)
  started+=("Tr7EHA (console link on TCP 52000, log in $hostroot/home/root/logs/Tr7.log)")
fi

home="$run/console"
[[ "$mode" == offline ]] && home="$run/console-offline"
mkdir -p "$home"
ini="$home/Tarsine5.ini"
if [[ ! -f "$ini" ]] || ! grep -qi '^EngineIPAddress=' "$ini"; then
  printf '[Tarsine5]\nEngineIPAddress=127.0.0.1\n' >>"$ini"
fi
# The demo runs with dynamic automation: the Automation menu, mix passes
# and automation options (an operator's own setting stays).
grep -qi '^DynAutoActive=' "$ini" || printf '[Tarsine5]\nDynAutoActive=1\n' >>"$ini"
rm -f "$home/offline.ini"
[[ "$mode" == offline ]] && : >"$home/offline.ini"

if [[ "$mode" == normal ]]; then
  # The work surface: the master section, two bays, the timecode section
  # (which also carries MIDI port A and the first relay board) and a GPIO/MIDI
  # board (relays 17 to 32, a second MIDI port) on pseudo-terminals;
  # Serial.ini points the console at them. The simulator takes command
  # lines on a pipe kept open here, so that the operator can press, hold
  # and move what the boards have (printf 'hold 0 55 1500\n'
  # >out/surfacesim.in holds talk switch a for a second and a half); its
  # answers go to out/surfacesim.log.
  rm -f "$home/Serial.ini"
  [[ -p "$run/surfacesim.in" ]] || { rm -f "$run/surfacesim.in"; mkfifo "$run/surfacesim.in"; }
  exec 5<>"$run/surfacesim.in"
  setsid "$bin/tools/sim/surface/surfacesim" --board 40 --board 41 --board 41 --board 130 --board 129 \
    --serial-ini "$home/Serial.ini" --stdin <"$run/surfacesim.in" >"$run/surfacesim.log" &
  pids+=($!)
  started+=("surface simulator (master, two bays, timecode section, GPIO/MIDI board; ports in $home/Serial.ini; command lines to $run/surfacesim.in)")
  for _ in $(seq 100); do
    [[ -s "$home/Serial.ini" ]] && break
    sleep 0.05
  done
fi

if [[ "$mode" != offline ]]; then
  # Serial.ini maps COM 9 to the host board simulator; the console ini names
  # COM 9 as the host board's port.
  for _ in $(seq 100); do
    [[ -L "$run/hostboard" ]] && break
    sleep 0.05
  done
  touch "$home/Serial.ini"
  sed -i '/^COM9=/d' "$home/Serial.ini"
  if grep -q '^\[ComDevices\]' "$home/Serial.ini"; then
    sed -i "/^\[ComDevices\]/a COM9=$run/hostboard" "$home/Serial.ini"
  else
    printf '[ComDevices]\nCOM9=%s\n' "$run/hostboard" >>"$home/Serial.ini"
  fi
  grep -qi '^EngineComPort=' "$ini" || printf '[Tarsine5]\nEngineComPort=9\n' >>"$ini"
fi

if [[ "$mode" != offline ]]; then
  # The plug-in server link: on, found over IPv4 on the loopback adapter,
  # listening above the privileged ports. The console loads the bridge
  # library from its program folder only.
  sed -i -E '/^(WavesEnabled|WavesProtocol|WavesIPType|WavesNetworkName|WavesMulticastGroup|WavesMulticastPort|WavesTcpListenPort)=/d' "$ini"
  printf '[Tarsine5]\nWavesEnabled=1\nWavesProtocol=1\nWavesIPType=1\nWavesNetworkName=lo\n' >>"$ini"
  printf 'WavesMulticastGroup=%s\nWavesMulticastPort=%s\nWavesTcpListenPort=%s\n' \
    "$plugin_group" "$plugin_multicast_port" "$plugin_listen_port" >>"$ini"
  ln -sf "$bin/console/libKelvraWavesDLL.so" "$home/libKelvraWavesDLL.so"
  # The command relay, loaded from the program folder only, with external
  # control on: OSC devices on loopback (tools/sim/osc/oscpeer) drive the
  # console through it.
  ln -sf "$bin/console/libControlRelay.so" "$home/libControlRelay.so"
  sed -i -E '/^ExternalControlEnabled=/d' "$ini"
  printf '[Tarsine5]\nExternalControlEnabled=1\n' >>"$ini"
  # One OSC device on 127.0.0.1, as an earlier run would have left it set
  # up: the console takes its messages on UDP 9000 and sends to 9001, where
  # oscpeer --port 9001 listens. Its command set (input faders and mutes,
  # the options panel) stands in a table of another build, which the first
  # start makes whole for this one. Laid out once: later runs keep what the
  # relay saved.
  if [[ ! -f "$home/ControlRelay.devices" ]]; then
    printf 'D\tOSC peer\t127.0.0.1\t9001\t9000\t3\t0\n' >"$home/ControlRelay.devices"
    {
      printf 'H\tTarsine bridge commands of the demo run\n'
      printf 'F\t1\t210C000001\t0\t1\t0\t1\t0\t0\t0\t/Inputs/*/fader\t\n'
      printf 'F\t1\t220C000001\t0\t1\t0\t0\t0\t0\t0\t/Inputs/*/mute\t\n'
      printf 'F\t600\t0000005802\t0\t0\t0\t0\t0\t0\t0\t/Options\t\n'
    } >"$home/ControlRelay.cmds"
  fi
  # The stand-in plug-in server takes its commands on a pipe kept open here;
  # it looks for the console until it answers, then joins it.
  [[ -p "$run/pluginserver.in" ]] || { rm -f "$run/pluginserver.in"; mkfifo "$run/pluginserver.in"; }
  exec 9<>"$run/pluginserver.in"
  setsid "$bin/tools/sim/pluginserver/pluginserver" <"$run/pluginserver.in" >"$run/pluginserver.log" 2>&1 &
  pids+=($!)
  started+=("plug-in server stand-in (joins on $plugin_group port $plugin_multicast_port; frames in $run/pluginserver.log)")
  printf 'join %s %s 127.0.0.1 wait=600000\n' "$plugin_group" "$plugin_multicast_port" >&9
fi

if $pair; then
  # The second console: no engine, no surface, its own folder.
  homeb="$run/console-b"
  mkdir -p "$homeb"
  : >"$homeb/offline.ini"
  (cd "$homeb" && exec env TARSINE_HOME="$homeb" TARSINE_LOCAL_ADDRESS=127.0.0.2 \
    TARSINE_NET_BROADCAST=127.255.255.255 setsid "$bin/console/Tarsine5" >"$homeb/output.txt" 2>&1) &
  pids+=($!)
  started+=("a second Tarsine5 without engine on 127.0.0.2 (files in $homeb)")
fi

args=()
[[ "$mode" == x ]] && args=(x)
started+=("Tarsine5 ($mode run, files in $home)")
printf 'run: started %s\n' "${started[@]}"
(cd "$home" && exec env TARSINE_HOME="$home" "${netenv[@]}" setsid "$bin/console/Tarsine5" "${args[@]}") &
console_pid=$!
wait "$console_pid" || true
console_pid=""
