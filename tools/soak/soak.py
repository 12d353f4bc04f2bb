#!/usr/bin/env python3
"""Soak of the whole system on this machine, not run by CI.

Starts the system as scripts/run.sh does (engine simulator behind the host's
stream device, a card and an empty card slot behind its UARTs, the host board
simulator, Tr7EHA, the surface simulator and Tarsine5), then for a set time
keeps surface traffic going and, in turn:
  - kills the engine simulator and starts it again (a new stream device),
  - kills Tr7EHA and starts it again,
  - cuts the links (the supervisor's status request drops every client),
  - sends garbage on every door: the surface boards (surface simulator
    "garbage"), the host's TCP ports (from an allowed peer, which takes the
    port, and from a refused one), and the supervisor's command pipe,
    each followed by a supervisor command whose reply must come.
Every few seconds it samples RSS, CPU and threads of every program; at the
end it prints them with the reconnect times it measured, and counts
sanitizer reports in the programs' error output.

  tools/soak/soak.py [--minutes M] [--build DIR] [--out DIR] [--seed N]

The build folder defaults to build-asan when it holds Tr7EHA and Tarsine5
(sanitizer build), else build. RSS "first" is taken as soon as the console has
linked, before its start-up has built every screen; "1 min" is after it, so
growth shows between "1 min" and "last". Under the address sanitizer freed
memory stays in its quarantine (256 MB unless ASAN_OPTIONS sets
quarantine_size_mb), so a sanitizer build's RSS climbs by up to that much. Uses the board ports 52000-52002: nothing
else may listen there while it runs. Ends early on Ctrl-C, still reporting.
"""

import argparse
import os
import random
import re
import select
import signal
import socket
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

PROGRAMS = {
    "enginesim": "tools/sim/engine/enginesim",
    "cardsim": "tools/sim/card/cardsim",
    "cardslotsim": "tools/sim/cardslot/cardslotsim",
    "hostboardsim": "tools/sim/hostboard/hostboardsim",
    "surfacesim": "tools/sim/surface/surfacesim",
    "Tr7EHA": "host/Tr7EHA/Tr7EHA",
    "Tarsine5": "console/Tarsine5",
}
# Lines of the logs that tell how the faults went.
HOST_LOG_MARKS = ("hung up", "opened again after", "New TCP connection", "Refused TCP",
                  "Incomplete command", "Discarded", "full: dropped")
CONSOLE_LOG_MARKS = ("timeout", "connected to engine", "disconnected", "Sequence Error",
                     "Cannot connect")
SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                   "WARNING: ThreadSanitizer")


def now():
    return time.monotonic()


def note(text):
    print(time.strftime("%H:%M:%S"), text, flush=True)


class Stats:
    """RSS, CPU and threads of one program over its lives."""

    def __init__(self):
        self.samples = []  # (rss_kb, cpu_percent, threads)
        self.first_start = None  # monotonic time of the first start
        self.after_minute = None  # RSS kB of the first sample a minute after it
        self.starts = 0
        self.kills = 0
        self.deaths = []  # unexpected ends: exit status

    def line(self, name):
        if not self.samples:
            return f"{name:13s} no samples"
        rss = [s[0] for s in self.samples]
        cpu = [s[1] for s in self.samples]
        thr = [s[2] for s in self.samples]
        minute = f"{self.after_minute / 1024:7.1f}" if self.after_minute is not None else "      -"
        return (f"{name:13s} RSS MB first {rss[0] / 1024:7.1f} 1 min {minute} last {rss[-1] / 1024:7.1f} "
                f"max {max(rss) / 1024:7.1f} | CPU % avg {sum(cpu) / len(cpu):5.1f} "
                f"max {max(cpu):5.1f} | threads last {thr[-1]:3d} max {max(thr):3d} | "
                f"starts {self.starts} kills {self.kills} unexpected ends {len(self.deaths)}")


class Program:
    def __init__(self, soak, name, args, env=None, stdin=False):
        self.soak = soak
        self.name = name
        self.args = args
        self.env = env
        self.stdin = stdin
        self.proc = None
        self.lives = 0
        self.last_cpu = None

    def start(self):
        self.lives += 1
        base = os.path.join(self.soak.logs, f"{self.name}.{self.lives}")
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        env.setdefault("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=0")
        env.setdefault("LSAN_OPTIONS", "suppressions=" +
                       os.path.join(ROOT, "scripts/lsan-suppressions.txt"))
        if self.env:
            env.update(self.env)
        self.proc = subprocess.Popen(
            [self.soak.binary(self.name)] + self.args,
            stdin=subprocess.PIPE if self.stdin else subprocess.DEVNULL,
            stdout=open(base + ".out", "wb"), stderr=open(base + ".err", "wb"),
            env=env, cwd=self.soak.cwd_for(self.name), start_new_session=True)
        self.last_cpu = None
        stats = self.soak.stats.setdefault(self.name, Stats())
        stats.starts += 1
        if stats.first_start is None:
            stats.first_start = now()

    def alive(self):
        return self.proc is not None and self.proc.poll() is None

    def kill(self, sig=signal.SIGKILL):
        if self.alive():
            self.soak.stats[self.name].kills += 1
            self.proc.send_signal(sig)
            try:
                self.proc.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    def stop(self):
        if self.alive():
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    def command(self, line):
        if self.alive() and self.stdin:
            try:
                self.proc.stdin.write((line + "\n").encode())
                self.proc.stdin.flush()
            except OSError:
                pass

    def sample(self):
        """(rss kB, cpu % since the last sample, threads), or None."""
        if not self.alive():
            return None
        pid = self.proc.pid
        try:
            with open(f"/proc/{pid}/status") as f:
                status = f.read()
            with open(f"/proc/{pid}/stat") as f:
                stat = f.read()
        except OSError:
            return None
        rss = int(re.search(r"VmRSS:\s+(\d+)", status).group(1))
        threads = int(re.search(r"Threads:\s+(\d+)", status).group(1))
        fields = stat[stat.rfind(")") + 2:].split()
        ticks = int(fields[11]) + int(fields[12])
        t = now()
        previous, self.last_cpu = self.last_cpu, (ticks, t)
        # The first sample of a life only starts the CPU count.
        if previous is None or t <= previous[1]:
            return None
        cpu = 100.0 * (ticks - previous[0]) / os.sysconf("SC_CLK_TCK") / (t - previous[1])
        return rss, cpu, threads


class Soak:
    def __init__(self, args):
        self.minutes = args.minutes
        self.build = args.build
        self.out = os.path.abspath(args.out)
        self.random = random.Random(args.seed)
        self.logs = os.path.join(self.out, "logs")
        self.hostroot = os.path.join(self.out, "host-root")
        self.home = os.path.join(self.out, "console")
        self.stats = {}
        self.reconnects = {}  # what -> [seconds]
        self.failures = {}  # what -> count
        self.rates = []  # the console's bytes a second before and after each engine restart
        self.best_rate = 0.0
        self.pipe_in = None
        self.pipe_out = None
        self.programs = {}

    # ---- set-up

    def binary(self, name):
        return os.path.join(self.build, PROGRAMS[name])

    def cwd_for(self, name):
        return self.home if name == "Tarsine5" else self.out

    def host_log(self):
        return os.path.join(self.hostroot, "home/root/logs/Tr7.log")

    def prepare(self):
        for name in PROGRAMS:
            if not os.access(self.binary(name), os.X_OK):
                sys.exit(f"soak: {self.binary(name)} is missing: build it first")
        for port in (52000, 52001, 52002):
            s = socket.socket()
            s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            try:
                s.bind(("0.0.0.0", port))
            except OSError:
                sys.exit(f"soak: port {port} is taken: stop whatever listens there first")
            finally:
                s.close()
        subprocess.run(["rm", "-rf", self.out], check=True)
        for d in (self.logs, os.path.join(self.hostroot, "dev"), os.path.join(self.hostroot, "tmp"),
                  os.path.join(self.hostroot, "home/root/logs"), self.home):
            os.makedirs(d, exist_ok=True)
        for p in ("Tr7_app_in", "Tr7_app_out"):
            os.mkfifo(os.path.join(self.hostroot, "tmp", p))
        # The supervisor's ends, kept open as the board's supervisor keeps them.
        self.pipe_in = os.open(os.path.join(self.hostroot, "tmp/Tr7_app_in"), os.O_RDWR)
        self.pipe_out = os.open(os.path.join(self.hostroot, "tmp/Tr7_app_out"),
                                os.O_RDWR | os.O_NONBLOCK)
        with open(os.path.join(self.home, "Tarsine5.ini"), "w") as f:
            f.write("[Tarsine5]\nEngineIPAddress=127.0.0.1\nEngineComPort=9\n")

        dev = os.path.join(self.hostroot, "dev")
        P = lambda *a, **k: Program(self, *a, **k)
        self.programs = {
            "enginesim": P("enginesim", ["--pty", os.path.join(dev, "xengstream")]),
            "cardsim": P("cardsim", ["--pty", os.path.join(dev, "ttymxc0")]),
            "cardslotsim": P("cardslotsim", ["--pty", os.path.join(dev, "ttymxc1")]),
            "hostboardsim": P("hostboardsim", ["--pty", os.path.join(self.out, "hostboard")]),
            "Tr7EHA": P("Tr7EHA", ["--v=1"], env={"TR7EHA_ROOT": self.hostroot,
                                                  "TR7EHA_ALLOW": "127.0.0.1"}),
            "surfacesim": P("surfacesim", ["--board", "40", "--board", "41", "--board", "41",
                                           "--serial-ini", os.path.join(self.home, "Serial.ini"),
                                           "--stdin"], stdin=True),
            "Tarsine5": P("Tarsine5", [], env={"TARSINE_HOME": self.home}),
        }

    def wait_for(self, test, timeout, step=0.02):
        deadline = now() + timeout
        while now() < deadline:
            if test():
                return True
            time.sleep(step)
        return test()

    def start_all(self):
        dev = os.path.join(self.hostroot, "dev")
        for name in ("enginesim", "cardsim", "cardslotsim"):
            self.programs[name].start()
        self.wait_for(lambda: all(os.path.islink(os.path.join(dev, d))
                                  for d in ("xengstream", "ttymxc0", "ttymxc1")), 5)
        self.programs["hostboardsim"].start()
        self.programs["Tr7EHA"].start()
        self.programs["surfacesim"].start()
        serial = os.path.join(self.home, "Serial.ini")
        self.wait_for(lambda: os.path.exists(serial) and os.path.getsize(serial) > 0, 5)
        self.wait_for(lambda: os.path.islink(os.path.join(self.out, "hostboard")), 5)
        with open(serial) as f:
            text = [l for l in f.read().splitlines() if not l.startswith("COM9=")]
        if "[ComDevices]" in text:
            text.insert(text.index("[ComDevices]") + 1, "COM9=" + os.path.join(self.out, "hostboard"))
        else:
            text += ["[ComDevices]", "COM9=" + os.path.join(self.out, "hostboard")]
        with open(serial, "w") as f:
            f.write("\n".join(text) + "\n")
        mark = self.log_size()
        self.programs["Tarsine5"].start()
        if self.wait_console_link(mark, 60):
            note("console linked to Tr7EHA")
        else:
            note("console did not link to Tr7EHA within 60 s")

    # ---- observation

    def log_size(self):
        try:
            return os.path.getsize(self.host_log())
        except OSError:
            return 0

    def log_since(self, mark):
        try:
            with open(self.host_log(), "rb") as f:
                size = os.path.getsize(self.host_log())
                f.seek(mark if mark <= size else 0)
                return f.read().decode(errors="replace")
        except OSError:
            return ""

    def wait_console_link(self, mark, timeout):
        return self.wait_for(lambda: "[52000 TCP Watchdog] : TCP connection established"
                             in self.log_since(mark), timeout, 0.05)

    def record(self, what, seconds):
        self.reconnects.setdefault(what, []).append(seconds)
        note(f"{what}: {seconds:.2f} s" if seconds is not None else f"{what}: not within the bound")

    def timed(self, what, test, timeout):
        start = now()
        ok = self.wait_for(test, timeout, 0.05)
        self.record(what, now() - start if ok else None)
        return ok

    def sample(self):
        for name, program in self.programs.items():
            if program.proc is not None and not program.alive():
                code = program.proc.returncode
                self.stats[name].deaths.append(code)
                note(f"{name} ended unexpectedly with status {code}: started again")
                program.proc = None
                program.start()
                continue
            s = program.sample()
            if s is not None:
                stats = self.stats[name]
                stats.samples.append(s)
                if stats.after_minute is None and now() - stats.first_start >= 60:
                    stats.after_minute = s[0]

    # ---- faults

    def supervisor(self, code, timeout=5.0):
        """Sends a command; the reply's value, or None."""
        while True:  # earlier replies that nobody read
            try:
                if not os.read(self.pipe_out, 4096):
                    break
            except BlockingIOError:
                break
        os.write(self.pipe_in, code.to_bytes(4, "little") + bytes(4))
        got = b""
        deadline = now() + timeout
        while len(got) < 4 and now() < deadline:
            r, _, _ = select.select([self.pipe_out], [], [], max(0.0, deadline - now()))
            if r:
                try:
                    got += os.read(self.pipe_out, 4 - len(got))
                except BlockingIOError:
                    pass
        return int.from_bytes(got, "big") if len(got) == 4 else None

    @staticmethod
    def console_bytes_in():
        """Bytes the console has had from the host's port 52000 on its
        connection now, or None without one."""
        out = subprocess.run(["ss", "-tinH", "state", "established", "( dport = :52000 )"],
                             capture_output=True, text=True).stdout
        found = re.findall(r"bytes_received:(\d+)", out)
        return sum(int(n) for n in found) if found else None

    def console_rate(self, seconds):
        """Bytes a second the console takes from the host over a while."""
        first = self.console_bytes_in()
        time.sleep(seconds)
        last = self.console_bytes_in()
        if first is None or last is None or last < first:
            return None
        return (last - first) / seconds

    def restart_engine(self):
        before = self.console_rate(2)
        note("killing the engine simulator")
        mark = self.log_size()
        self.programs["enginesim"].kill()
        time.sleep(self.random.uniform(0.5, 3.0))
        self.programs["enginesim"].start()
        start = now()
        self.timed("engine back at Tr7EHA (stream device opened again)",
                   lambda: "opened again after" in self.log_since(mark), 15)
        # What the console gets from the engine (meters above all): the rate
        # after the restart against the highest rate seen before any, so that
        # meters lost at an earlier restart are not taken as the norm.
        self.best_rate = max(self.best_rate, before or 0)
        wanted = max(1.0, 0.5 * self.best_rate)
        self.wait_for(lambda: (self.console_rate(1) or 0) >= wanted, 20, 0)
        after = self.console_rate(2)
        back = after is not None and after >= wanted
        self.record("engine words at the console again at half their best rate",
                    now() - start if back else None)
        self.rates.append((before, after))
        note(f"console takes {before or 0:.0f} B/s before the engine restart, "
             f"{after or 0:.0f} B/s after")

    def restart_host(self):
        note("killing Tr7EHA")
        self.programs["Tr7EHA"].kill()
        time.sleep(self.random.uniform(0.5, 2.0))
        mark = self.log_size()
        self.programs["Tr7EHA"].start()
        self.timed("console back at a restarted Tr7EHA",
                   lambda: "[52000 TCP Watchdog] : TCP connection established" in self.log_since(mark), 60)
        for port in (52001, 52002):
            self.timed(f"card link {port} back at a restarted Tr7EHA",
                       lambda p=port: f"[{p} TCP Watchdog] : TCP connection established"
                       in self.log_since(mark), 30)

    def cut_links(self):
        note("cutting the links (supervisor status request)")
        mark = self.log_size()
        reply = self.supervisor(3)
        if reply is None:
            self.failures["status request unanswered"] = self.failures.get("status request unanswered", 0) + 1
        self.timed("console back after the links were cut",
                   lambda: "[52000 TCP Watchdog] : TCP connection established" in self.log_since(mark), 60)

    def garbage(self):
        note("garbage on every door")
        # The surface boards.
        for port in range(3):
            self.programs["surfacesim"].command(f"garbage {port} 4096")
            self.programs["surfacesim"].command(f"badlength {port}")
            self.programs["surfacesim"].command(f"badchecksum {port}")
        # The supervisor pipe: a few stray bytes, then a burst, then a
        # command that must be answered.
        os.write(self.pipe_in, bytes(self.random.getrandbits(8) for _ in range(3)))
        time.sleep(0.1)
        burst = bytes(self.random.getrandbits(8) for _ in range(1 + self.random.randrange(300)))
        # No code of the burst may stop the stream or drop the links by chance.
        os.write(self.pipe_in, burst)
        time.sleep(0.1)
        start = now()
        reply = self.supervisor(2)
        if reply != 172:
            self.failures["supervisor deaf after garbage"] = self.failures.get("supervisor deaf after garbage", 0) + 1
            self.record("supervisor answer after garbage", None)
        else:
            self.record("supervisor answer after garbage", now() - start)
        # A refused peer on every port.
        for port in (52000, 52001, 52002):
            self.noise_client(port, "127.0.0.2", 64 * 1024)
        # An allowed peer on the card ports and the console port: it takes
        # the port; the console takes it back.
        for port in (52001, 52002, 52000):
            mark = self.log_size()
            self.noise_client(port, "127.0.0.1", 1 << 20)
            # The noisy client's connection, then the console's again.
            self.timed(f"port {port} back to the console after a noisy client",
                       lambda p=port: self.log_since(mark).count(
                           f"[{p} TCP Watchdog] : TCP connection established") >= 2,
                       60 if port == 52000 else 30)

    def noise_client(self, port, source, size):
        try:
            s = socket.socket()
            s.bind((source, 0))
            s.settimeout(5)
            s.connect(("127.0.0.1", port))
            sent = 0
            chunk = bytes(self.random.getrandbits(8) for _ in range(4096))
            while sent < size:
                sent += s.send(chunk)
            s.close()
        except OSError:
            pass

    def surface_traffic(self):
        for _ in range(10):
            port = self.random.randrange(3)
            kind = self.random.randrange(3)
            if kind == 0:
                self.programs["surfacesim"].command(
                    f"fader {port} {self.random.randrange(8)} {self.random.randrange(1024)}")
            elif kind == 1:
                self.programs["surfacesim"].command(
                    f"encoder {port} {self.random.randrange(8)} {self.random.randint(-5, 5)}")
            else:
                self.programs["surfacesim"].command(f"key {port} {self.random.randrange(64)}")

    # ---- run and report

    def run(self):
        self.prepare()
        self.start_all()
        end = now() + 60 * self.minutes
        faults = [self.restart_engine, self.garbage, self.restart_host, self.cut_links]
        turn = 0
        next_fault = now() + 15
        try:
            while now() < end:
                self.sample()
                self.surface_traffic()
                if now() >= next_fault:
                    faults[turn % len(faults)]()
                    turn += 1
                    next_fault = now() + self.random.uniform(10, 20)
                time.sleep(2)
        except KeyboardInterrupt:
            note("stopped early")
        finally:
            self.sample()
            self.finish()

    def finish(self):
        # The console first, while its peers still answer; the host before
        # the devices behind it.
        for name in ("Tarsine5", "surfacesim", "Tr7EHA", "hostboardsim", "enginesim", "cardsim",
                     "cardslotsim"):
            self.programs[name].stop()
        print()
        print(f"== soak of {self.minutes} min, build {self.build}")
        for name in PROGRAMS:
            print(self.stats.get(name, Stats()).line(name))
            deaths = self.stats.get(name, Stats()).deaths
            if deaths:
                print(f"{'':13s} unexpected exit statuses: {deaths}")
        print("-- reconnect times (s)")
        for what, times in self.reconnects.items():
            good = [t for t in times if t is not None]
            missed = len(times) - len(good)
            if good:
                print(f"{what}: n {len(good)} min {min(good):.2f} avg {sum(good) / len(good):.2f} "
                      f"max {max(good):.2f}" + (f", {missed} not within the bound" if missed else ""))
            else:
                print(f"{what}: {missed} not within the bound")
        for before, after in self.rates:
            print(f"console's bytes/s from the host before an engine restart {before or 0:.0f}, "
                  f"after {after or 0:.0f}")
        for what, count in self.failures.items():
            print(f"failure: {what}: {count}")
        print("-- sanitizer reports in the programs' error output")
        total = 0
        for entry in sorted(os.listdir(self.logs)):
            if not entry.endswith(".err"):
                continue
            with open(os.path.join(self.logs, entry), errors="replace") as f:
                text = f.read()
            n = sum(text.count(m) for m in SANITIZER_MARKS)
            total += n
            if n:
                print(f"{entry}: {n}")
        print(f"total: {total}")
        print("-- logs")
        for path, marks in ((self.host_log(), HOST_LOG_MARKS),
                            (os.path.join(self.home, "Log.txt"), CONSOLE_LOG_MARKS)):
            if os.path.exists(path):
                with open(path, errors="replace") as f:
                    lines = f.read().splitlines()
                print(f"{path}: {os.path.getsize(path)} bytes, {len(lines)} lines")
                for mark in marks:
                    print(f"  {sum(1 for l in lines if mark.lower() in l.lower()):6d} '{mark}'")
        print(f"programs' output in {self.logs}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--minutes", type=float, default=10)
    parser.add_argument("--build", default=None)
    parser.add_argument("--out", default=os.path.join(ROOT, "out/soak"))
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    if args.build is None:
        asan = os.path.join(ROOT, "build-asan")
        have = all(os.access(os.path.join(asan, PROGRAMS[n]), os.X_OK) for n in ("Tr7EHA", "Tarsine5"))
        args.build = asan if have else os.path.join(ROOT, "build")
    args.build = os.path.abspath(args.build)
    signal.signal(signal.SIGTERM, lambda *_: (_ for _ in ()).throw(KeyboardInterrupt()))
    Soak(args).run()


if __name__ == "__main__":
    main()
