#!/usr/bin/env bash
# The upgrade program UpgradeTarsine against its peers on this machine: the
# engine simulator with two racks (a MADI rack on port 1, a Zynq rack on
# Optocore port 202), a MADI card in the first card slot and an automatic
# mic mixer card in the second (card simulators: the program links to both
# slots), the host board simulator as COM 9, two work-surface boards
# (surface simulator), and the copy program's stand-in (fakecopy, which
# records its arguments in out/upgrade/copy-record.txt). The program folder
# out/upgrade gets the console program's mark and firmware folders with a
# file for every row. The engine ports are moved by 1000
# (TARSINE_ENGINE_PORT_OFFSET) so that a Tr7EHA of scripts/run.sh does not
# meet them. Ctrl-C (or SIGTERM) closes the program and stops everything.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh" --target UpgradeTarsine --target enginesim --target cardsim --target hostboardsim \
  --target surfacesim --target fakecopy "$root/build"
bin="$root/build"
run="$root/out/upgrade-run"
home="$root/out/upgrade"
offset=1000
mkdir -p "$run" "$home"

pids=()
started=()
program_pid=""
cleanup() {
  trap - EXIT INT TERM
  if [[ -n "$program_pid" ]]; then
    kill -TERM "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
  fi
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT INT TERM

# Bytes at an offset of a file (octal escapes for printf).
put() { printf "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }
blank() { head -c "$2" /dev/zero >"$1"; }

# The firmware beside the program, one file for every kind of row.
mkdir -p "$home/Engine" "$home/Host" "$home/LocalIO" "$home/KCI" "$home/Racks"
: >"$home/Tarsine5"
for n in 1 2 3; do
  blank "$home/Engine/SHARC$n.bin" 2048
  put "$home/Engine/SHARC$n.bin" 1536 '\025\006\044\040'  # 15/06/2024
  blank "$home/Engine/FPGA$n.bit" 512
  put "$home/Engine/FPGA$n.bit" 16 "2024/06/1$n"
done
printf 'xmos' >"$home/Engine/xmos.bin"
head -c 65536 /dev/urandom >"$home/Host/rootfs.img"
printf 'V15,%s\r\n' "$(md5sum "$home/Host/rootfs.img" | cut -c1-32)" >"$home/Host/rootfs.md5"
printf 'open sftp://root@192.168.1.201/\r\nput rootfs.img\r\ncall sync\r\nexit\r\n' >"$home/Host/write_rootfs.txt"
# The MV5 boards: version 20 at address 0x0804 of the hex file.
printf ':020000040000FA\n:10080000000102031405060708091011121314153C\n:00000001FF\n' >"$home/MV5worksurface.hex"
blank "$home/Racks/Rack.bin" 2048
put "$home/Racks/Rack.bin" 1542 '\001\007\044\040'  # 01/07/2024
blank "$home/Racks/Rack.bit" 256
put "$home/Racks/Rack.bit" 20 "2024/08/09"
printf 'KzRack version:\001\012' >"$home/Racks/KzRack.bin"
printf '\000\020\000\040\001\001\000\000 version:\252 MADI card' >"$home/KCI/kelvra_kci_madi.bin"
printf '\000\020\000\040\001\001\000\000 version:\003 AMM card' >"$home/KCI/kelvra_kci_amm.bin"
blank "$home/KCI/kelvra_kci_MADI_fpga.bit" 256
put "$home/KCI/kelvra_kci_MADI_fpga.bit" 20 "2024/09/10"

# The engine and its racks, the card in slot 1.
setsid "$bin/tools/sim/engine/enginesim" --port $((52000 + offset)) --rack 1:1 --rack 202:9 >/dev/null &
pids+=($!)
started+=("engine simulator on TCP $((52000 + offset)) (a MADI rack on port 1, a Zynq rack on port 202)")
setsid "$bin/tools/sim/card/cardsim" --port $((52001 + offset)) >/dev/null &
pids+=($!)
started+=("a MADI card in card slot 1 (TCP $((52001 + offset)))")
setsid "$bin/tools/sim/card/cardsim" --port $((52002 + offset)) --type 33 >/dev/null &
pids+=($!)
started+=("an automatic mic mixer card in card slot 2 (TCP $((52002 + offset)))")
setsid "$bin/tools/sim/hostboard/hostboardsim" --pty "$run/hostboard" --firmware 14 >/dev/null &
pids+=($!)
started+=("host board simulator behind $run/hostboard (COM 9)")
rm -f "$home/Serial.ini"
setsid "$bin/tools/sim/surface/surfacesim" --board 40:0:12 --board 41:0:12 --serial-ini "$home/Serial.ini" >/dev/null &
pids+=($!)
started+=("surface simulator (two boards, ports in $home/Serial.ini)")
for _ in $(seq 100); do
  [[ -s "$home/Serial.ini" && -L "$run/hostboard" ]] && break
  sleep 0.05
done
sed -i '/^COM9=/d' "$home/Serial.ini"
sed -i "/^\[ComDevices\]/a COM9=$run/hostboard" "$home/Serial.ini"
printf '[Tarsine5]\nEngineIPAddress=127.0.0.1\nEngineComPort=9\n' >"$home/Tarsine5.ini"
rm -f "$home/copy-record.txt"

started+=("UpgradeTarsine (files in $home)")
printf 'run: started %s\n' "${started[@]}"
(cd "$home" && exec env TARSINE_HOME="$home" TARSINE_ENGINE_PORT_OFFSET=$offset \
  TARSINE_COPY_PROGRAM="$bin/tools/sim/copy/fakecopy" FAKECOPY_RECORD="$home/copy-record.txt" \
  setsid "$bin/tools/upgrade/UpgradeTarsine") &
program_pid=$!
wait "$program_pid" || true
program_pid=""
