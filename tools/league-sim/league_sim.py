#!/usr/bin/env python3
"""A league of N BBSes on one machine, each in a network namespace of its own.

    league_sim.py --build BUILD_DIR [--bbs N] [--hubs H] [--faults | --no-faults] [--keep]

Every BBS gets its own address on one bridge (the bridge lives in a namespace of its own, so no
packet can leave it), its own game directory with espqorv and qorvibbs, and its own crashmail and
binkd made from the shipped samples (docs/examples/). The tree: one coordinator (001), H hubs below
it, the other BBSes as nodes below the hubs, their packet statuses mixed (normal, crash, hold).

Players finish real games of the door on two December days (qv_sim_player). Then the nights run
under a driven clock (libfaketime), from the last game day across the month's end through day 4:
each night the nodes, the hubs and the coordinator run qorvibbs and their mailers exchange the files
one level after another, up the tree and down again. Faults (--faults): a slow link (vde_switch
and wirefilter; this kernel has no netem), its binkd killed in mid-session, packet loss and a
partition (nftables) on chosen links, a hub down for a night, a node whose mailer's outbound is
full.

Checks: every BBS's bulletin ranks the players as a reference ranking computed here from the game
directories' own score files does; every hall of fame names the same winner on day 4; no player
twice, none lost. Prints the nights until every BBS agreed, the bytes the mailers carried, and
qorvibbs's CPU and wall time per run at a node, a hub and the coordinator. Exits 0 when every check
holds, 1 when one fails, 77 when it cannot run here (not root, no ip).

Everything it makes (namespaces, bridge, processes, mounts, the directory) goes when it ends, also
when it fails or is interrupted.
"""

import argparse
import datetime
import glob
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

SKIP = 77
HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLES = os.path.join(HERE, "..", "..", "docs", "examples")
CRASHMAIL = "/usr/bin/crashmail"
BINKD = "/usr/sbin/binkd"
PORT = 24554
STATUSES = ["ANORM", "ACRASH", "AHOLD"]
ESC = re.compile(r"\x1b\[[0-9;?]*[A-Za-z]")


def log(*parts):
    print(*parts, flush=True)


class Failed(Exception):
    pass


def run(argv, check=True, timeout=120, **kw):
    r = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=timeout, **kw)
    if check and r.returncode != 0:
        raise Failed("%s: %s" % (" ".join(argv), r.stdout.decode(errors="replace")))
    return r


# ---- The league's shape ------------------------------------------------------------------------

class Bbs:
    def __init__(self, index, prefix, root):
        self.index = index
        self.code = "%03d" % index
        self.name = "BBS %s" % self.code
        self.address = "1:100/%d" % index
        self.ip = "198.18.%d.%d" % (index // 200, index % 200 + 10)
        self.ns = "%s-%d" % (prefix, index)
        self.dir = os.path.join(root, "b%d" % index) + "/"  # the game directory
        self.ftn = os.path.join(root, "f%d" % index)  # the mailer's
        self.uplink = None
        self.downlinks = []
        self.status = "ANORM"  # how its hub sends to it, and it to its hub
        self.players = []
        self.server = None

    @property
    def kind(self):
        if self.uplink is None:
            return "coordinator"
        return "hub" if self.downlinks else "node"


def make_tree(n, hubs):
    """Index 1 the coordinator, 2..hubs+1 the hubs, the rest nodes dealt round the hubs."""
    return [(i, None if i == 1 else (1 if i <= hubs + 1 else 2 + (i - hubs - 2) % hubs)) for i in range(1, n + 1)]


# ---- Namespaces, bridge, faults ----------------------------------------------------------------

class Network:
    def __init__(self, prefix, root):
        self.prefix = prefix
        self.root = root
        self.switch = prefix + "-sw"
        self.namespaces = []
        self.daemons = []  # pid files of vde_switch and wirefilter
        self.mounts = []

    def add_ns(self, name):
        run(["ip", "netns", "add", name])
        self.namespaces.append(name)
        run(["ip", "-n", name, "link", "set", "lo", "up"])

    def make_switch(self):
        self.add_ns(self.switch)
        run(["ip", "-n", self.switch, "link", "add", "br0", "type", "bridge"])
        run(["ip", "-n", self.switch, "link", "set", "br0", "up"])

    def attach(self, bbs):
        """A veth pair from the BBS's namespace to the bridge."""
        self.add_ns(bbs.ns)
        port = "p%d" % bbs.index
        run(["ip", "-n", self.switch, "link", "add", port, "type", "veth", "peer", "name", "eth0", "netns", bbs.ns])
        run(["ip", "-n", self.switch, "link", "set", port, "master", "br0", "up"])
        self.address(bbs, "eth0")

    def address(self, bbs, dev):
        run(["ip", "-n", bbs.ns, "addr", "add", bbs.ip + "/16", "dev", dev])
        run(["ip", "-n", bbs.ns, "link", "set", dev, "up"])

    def attach_slow(self, bbs, delay_ms):
        """The BBS's link through two vde switches and a wirefilter that delays every frame."""
        self.add_ns(bbs.ns)
        vde = os.path.join(self.root, "vde%d" % bbs.index)
        os.makedirs(vde)
        a, b = vde + "/a", vde + "/b"
        tap = "d%d" % bbs.index
        for ns, sock, dev in ((bbs.ns, a, "eth0"), (self.switch, b, tap)):
            pid = sock + ".pid"
            self.daemons.append(pid)  # before it starts: a run stopped meanwhile still stops it
            run(["ip", "netns", "exec", ns, "vde_switch", "--tap", dev, "--sock", sock, "--daemon", "--pidfile", pid])
        run(["ip", "-n", self.switch, "link", "set", tap, "master", "br0", "up"])
        self.address(bbs, "eth0")
        pid = vde + "/wirefilter.pid"
        self.daemons.append(pid)  # it runs outside the namespaces, which take nothing else with them
        run(["wirefilter", "-v", a + ":" + b, "-d", str(delay_ms), "--daemon", "--pidfile", pid])

    def nft(self, bbs, rules):
        """Replaces the BBS's filter with rules (nft statements for input and output); [] clears it."""
        run(["ip", "netns", "exec", bbs.ns, "nft", "delete", "table", "inet", "qvsim"], check=False)
        if not rules:
            return
        text = "table inet qvsim {\n chain in { type filter hook input priority 0;\n%s }\n" \
               " chain out { type filter hook output priority 0;\n%s }\n}\n" % (
                   "".join("  %s\n" % r for r in rules["in"]), "".join("  %s\n" % r for r in rules["out"]))
        run(["ip", "netns", "exec", bbs.ns, "nft", "-f", "-"], input=text.encode())

    def small_disk(self, path, size):
        run(["mount", "-t", "tmpfs", "-o", "size=%s" % size, "qvsim", path])
        self.mounts.append(path)

    def tear_down(self):
        for pid in self.daemons:
            try:
                os.kill(int(open(pid).read().strip()), signal.SIGKILL)
            except (OSError, ValueError):
                pass
        for m in reversed(self.mounts):
            subprocess.run(["umount", "-l", m], stderr=subprocess.DEVNULL)
        for ns in reversed(self.namespaces):
            # Whatever still runs in it goes with it.
            r = subprocess.run(["ip", "netns", "pids", ns], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            for pid in r.stdout.split():
                try:
                    os.kill(int(pid), signal.SIGKILL)
                except OSError:
                    pass
            subprocess.run(["ip", "netns", "del", ns], stderr=subprocess.DEVNULL)


# ---- The BBSes' files --------------------------------------------------------------------------

def fill_sample(text, values, downlinks):
    out = []
    for line in text.splitlines():
        lines = [line] if "{DOWNLINK" not in line else [_replace(line, d) for d in downlinks]
        out.extend(_replace(l, values) for l in lines)
    return "\n".join(out) + "\n"


def _replace(line, values):
    for k, v in values.items():
        line = line.replace("{%s}" % k, v)
    return line


def link_password(address):
    digits = "".join(c for c in address if c.isdigit())
    return "q" + digits[-7:]


def crlf(lines):
    return "".join(l + "\r\n" for l in lines)


def write(path, text, mode="w"):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, mode, encoding="latin-1", newline="") as f:
        f.write(text)


def lay_out(bbs, byindex, build):
    run([os.path.join(build, "quorvel-gamedir"), bbs.dir])
    os.makedirs(bbs.dir + "ibbs", exist_ok=True)
    write(bbs.dir + "espqorv.cfg", crlf(['"%s"' % bbs.name, '""', "0", '""', '""', "3", "5"]))
    write(bbs.dir + "qqorv.lst", crlf(['"12-01-2026"']))
    up = byindex[bbs.uplink] if bbs.uplink else None
    write(bbs.dir + "ibbs.cfg", crlf([
        "QORV" + bbs.code, bbs.address, "QORV" + up.code if up else "000", up.address if up else "1:1/0",
        bbs.status if up else "AHOLD", bbs.ftn + "/net", bbs.ftn + "/in", "Ciudad%s   " % bbs.code, "Y"]))
    if bbs.downlinks:
        write(bbs.dir + "ibbshub.cfg", "".join(
            '"%s","%s","%s","%s"\r\n' % (d.code, d.address, d.name, d.status) for d in bbs.downlinks))
    for sub in ("net", "in", "in-unknown", "out", "tmp", "pkt", "tmpin"):
        os.makedirs(os.path.join(bbs.ftn, sub), exist_ok=True)
    values = {"FTN": bbs.ftn, "ADDRESS": bbs.address, "PORT": str(PORT), "LISTEN": "%s:%d" % (bbs.ip, PORT)}
    if up:
        values.update(UPLINK=up.address, UPLINK_HOST="%s:%d" % (up.ip, PORT), UPLINK_PASSWORD=link_password(bbs.address))
    downs = [{"DOWNLINK": d.address, "DOWNLINK_HOST": "%s:%d" % (d.ip, PORT),
              "DOWNLINK_PASSWORD": link_password(d.address)} for d in bbs.downlinks]
    for name in ("crashmail.prefs", "binkd.cfg"):
        text = fill_sample(open(os.path.join(SAMPLES, bbs.kind, name)).read(), values, downs)
        if re.search(r"\{[A-Z_]+\}", text):
            raise Failed("a placeholder left in %s of %s" % (name, bbs.code))
        write(os.path.join(bbs.ftn, name), text)


# ---- Running things in a BBS's namespace under the driven clock --------------------------------

class Clock:
    """The night's moment: every process started for it sees the system time shifted to it."""

    def __init__(self):
        self.preload = (glob.glob("/usr/lib/*/faketime/libfaketime.so.1") or [None])[0]
        self.offset = 0

    def set(self, when):
        self.offset = int(when.timestamp() - time.time())

    def env(self):
        return ["env", "LD_PRELOAD=" + self.preload, "FAKETIME=%+d" % self.offset, "FAKETIME_NO_CACHE=1",
                "FAKETIME_DONT_FAKE_MONOTONIC=1"]


class Stats:
    def __init__(self):
        self.runs = {}  # (kind, command) -> [(cpu, wall)]


def in_ns(bbs, clock, argv):
    return ["ip", "netns", "exec", bbs.ns] + clock.env() + argv


def timed(argv, timeout=120):
    """Runs argv; its CPU time (from its rusage) and wall time."""
    start = time.monotonic()
    with open(os.devnull, "wb") as null:
        p = subprocess.Popen(argv, stdout=null, stderr=subprocess.STDOUT, start_new_session=True)
    deadline = start + timeout
    while True:
        pid, status, usage = os.wait4(p.pid, os.WNOHANG)
        if pid:
            break
        if time.monotonic() > deadline:
            os.killpg(p.pid, signal.SIGKILL)
            pid, status, usage = os.wait4(p.pid, 0)
            break
        time.sleep(0.002)
    p.returncode = os.waitstatus_to_exitcode(status)
    return p.returncode, usage.ru_utime + usage.ru_stime, time.monotonic() - start


def qorvibbs(bbs, clock, stats, command):
    code, cpu, wall = timed(in_ns(bbs, clock, [bbs.dir + "qorvibbs", command]))
    stats.runs.setdefault((bbs.kind, command), []).append((cpu, wall))
    if code != 0:
        raise Failed("qorvibbs %s on %s ended with %d" % (command, bbs.code, code))


def crashmail(bbs, clock, verb):
    try:
        os.remove(os.path.join(bbs.ftn, "crashmail.prefs.busy"))  # a killed run's lock
    except OSError:
        pass
    timed(in_ns(bbs, clock, [CRASHMAIL, "SETTINGS", os.path.join(bbs.ftn, "crashmail.prefs"), verb]), 60)


def poll(caller, callee, clock, kill_after=None):
    """One binkd session from caller to callee; with kill_after, binkd is killed that many seconds in."""
    argv = in_ns(caller, clock, [BINKD, "-p", "-P", callee.address, os.path.join(caller.ftn, "binkd.cfg")])
    if kill_after is None:
        timed(argv, 60)
        return
    with open(os.devnull, "wb") as null:
        p = subprocess.Popen(argv, stdout=null, stderr=subprocess.STDOUT, start_new_session=True)
    time.sleep(kill_after)
    os.killpg(p.pid, signal.SIGKILL)  # the client manager and the call it forked
    p.wait()


def start_server(bbs, clock):
    with open(os.devnull, "wb") as null:
        bbs.server = subprocess.Popen(in_ns(bbs, clock, [BINKD, "-s", os.path.join(bbs.ftn, "binkd.cfg")]),
                                      stdout=null, stderr=subprocess.STDOUT, start_new_session=True)


def stop_server(bbs):
    if bbs.server is None:
        return
    try:
        os.killpg(bbs.server.pid, signal.SIGTERM)
    except OSError:
        pass
    try:
        bbs.server.wait(5)
    except subprocess.TimeoutExpired:
        os.killpg(bbs.server.pid, signal.SIGKILL)
        bbs.server.wait()
    bbs.server = None


# ---- What the league should show, from the game directories alone -----------------------------

def score_file_players(bbs):
    """The players of a game's own score file above 0, in its order: (name, score)."""
    players = []
    path = bbs.dir + "qqorv.sco"
    with open(path, encoding="latin-1") as f:
        for number, line in enumerate(f, 1):
            if number <= 2:
                continue
            m = re.match(r'"([^"]*)",(-?\d+),', line)
            if m and int(m.group(2)) > 0:
                players.append((m.group(1), int(m.group(2))))
    return players


def reference_ranking(top, byindex, month):
    """Every player of the league, each BBS's own first and then its downlinks' in hub-list order (as
    the merges along the tree put them), highest score first, equal scores in that order."""
    order = []

    def visit(b):
        order.extend((name, score, b.name) for name, score in month[b.index])
        for d in b.downlinks:
            visit(d)

    visit(top)
    return sorted(order, key=lambda r: -r[1])


def bulletin_ranking(bbs):
    path = bbs.dir + "qorvibbs.ANS"
    if not os.path.exists(path):
        return None
    rows = []
    with open(path, encoding="latin-1", newline="") as f:
        lines = f.read().split("\r\n")
    for line in lines[4:]:
        plain = ESC.sub("", line)
        if not plain.strip():
            continue
        rows.append((plain[4:20].rstrip(), int(plain[20:30]), plain[30:54].rstrip()))
    return rows


def hall_of_fame_top(bbs):
    path = bbs.dir + "IBBSHOF.ANS"
    if not os.path.exists(path):
        return None
    with open(path, encoding="latin-1", newline="") as f:
        lines = f.read().split("\r\n")
    if len(lines) < 5:
        return None
    plain = ESC.sub("", lines[4])
    return plain[0:8].rstrip(), plain[8:24].rstrip(), int(plain[24:34]), plain[34:56].rstrip()


def bytes_carried(bbses):
    total = 0
    for b in bbses:
        try:
            text = open(os.path.join(b.ftn, "binkd.log"), encoding="latin-1").read()
        except OSError:
            continue
        # Each session's end on each side: "done (to|from ADDRESS, OK|failed, S/R: f/f (sent/received bytes))";
        # counting what each side sent counts every byte once.
        for m in re.finditer(r"S/R: \d+/\d+ \((\d+)/\d+ bytes\)", text):
            total += int(m.group(1))
    return total


# ---- The simulation ----------------------------------------------------------------------------

def namespaces_work(name):
    """Whether this machine lets us make a network namespace and use it (not in a chroot)."""
    made = subprocess.run(["ip", "netns", "add", name], capture_output=True).returncode == 0
    try:
        return made and subprocess.run(["ip", "-n", name, "link", "set", "lo", "up"],
                                       capture_output=True).returncode == 0
    finally:
        if made:
            subprocess.run(["ip", "netns", "delete", name], capture_output=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", required=True, help="the build directory (quorvel-gamedir, qv_sim_player)")
    ap.add_argument("--bbs", type=int, default=12)
    ap.add_argument("--hubs", type=int, default=2)
    ap.add_argument("--players", type=int, default=2, help="players a BBS, each a game a day")
    ap.add_argument("--faults", dest="faults", action="store_true", default=True)
    ap.add_argument("--no-faults", dest="faults", action="store_false")
    ap.add_argument("--jobs", type=int, default=8)
    ap.add_argument("--keep", action="store_true", help="keep the directory (not the namespaces); a failed run always keeps it")
    args = ap.parse_args()
    if os.geteuid() != 0 or not shutil.which("ip"):
        log("league-sim: needs root and ip (iproute2): skipped")
        return SKIP
    for tool in (CRASHMAIL, BINKD, shutil.which("nft"), shutil.which("wirefilter"), shutil.which("vde_switch")):
        if not tool or not os.access(tool, os.X_OK):
            log("league-sim: crashmail, binkd, nft, vde_switch and wirefilter are needed: skipped")
            return SKIP
    if not namespaces_work("qvsprobe%d" % os.getpid()):
        log("league-sim: network namespaces cannot be made here (a chroot, a container without them): skipped")
        return SKIP
    if args.bbs < args.hubs + 2 or args.hubs < 1:
        log("league-sim: a league needs a coordinator, a hub and a node at least")
        return 2

    prefix = "qvs%d" % os.getpid()
    root = tempfile.mkdtemp(prefix="qvs", dir="/tmp")
    net = Network(prefix, root)
    bbses = []
    interrupted = []

    def on_signal(sig, frame):
        interrupted.append(sig)
        # A second signal must not cut the clean-up short.
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        signal.signal(signal.SIGHUP, signal.SIG_IGN)
        raise KeyboardInterrupt

    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGHUP, on_signal)
    result = 1
    try:
        result = simulate(args, net, root, prefix, bbses)
        return result
    except Failed as f:
        log("league-sim: FAILED: %s" % f)
        return 1
    except KeyboardInterrupt:
        log("league-sim: interrupted")
        return 1
    finally:
        for b in bbses:
            stop_server(b)
        net.tear_down()
        left = subprocess.run(["ip", "netns", "list"], stdout=subprocess.PIPE).stdout.decode()
        if prefix in left:
            log("league-sim: namespaces left behind: %s" % left)
        # A failed run keeps its BBSes' directories for a look, as the tests' own directories do.
        if args.keep or (result != 0 and not interrupted):
            log("league-sim: kept %s" % root)
        else:
            shutil.rmtree(root, ignore_errors=True)


def simulate(args, net, root, prefix, bbses):
    t_start = time.monotonic()
    byindex = {}
    for index, up in make_tree(args.bbs, args.hubs):
        b = Bbs(index, prefix, root)
        b.uplink = up
        b.status = STATUSES[index % 3]
        byindex[index] = b
        bbses.append(b)
    for b in bbses:
        if b.uplink:
            byindex[b.uplink].downlinks.append(b)
    top = byindex[1]
    hubs = [b for b in bbses if b.kind == "hub"]
    nodes = [b for b in bbses if b.kind == "node"]

    # The faults, on chosen BBSes: a slow link whose binkd is killed in mid-session on the first
    # night, loss and a partition for the first two nights, a hub down on the second, a node's full
    # outbound on the first.
    faults = {}
    if args.faults:
        pick = iter(nodes)
        faults = {"slow": next(pick), "loss": next(pick), "partition": next(pick), "full": next(pick),
                  "down": hubs[-1]}
    slow = faults.get("slow")

    net.make_switch()
    for b in bbses:
        if b is slow:
            net.attach_slow(b, 150)
        else:
            net.attach(b)
    with ThreadPoolExecutor(args.jobs) as pool:
        list(pool.map(lambda b: lay_out(b, byindex, args.build), bbses))
    if "full" in faults:
        net.small_disk(os.path.join(faults["full"].ftn, "out"), "256k")
    log("league-sim: %d BBSes (1 coordinator, %d hubs, %d nodes) in namespaces on one bridge, laid out in %.1f s"
        % (len(bbses), len(hubs), len(nodes), time.monotonic() - t_start))

    # The games: each BBS's players, a game each on two days.
    player = os.path.join(args.build, "tools", "league-sim", "qv_sim_player")
    game_days = [datetime.datetime(2026, 12, 26), datetime.datetime(2026, 12, 27)]
    for b in bbses:
        b.players = ["J%s-%d" % (b.code, p) for p in range(1, args.players + 1)]
    t_games = time.monotonic()

    def play(b, day):
        r = run(["ip", "netns", "exec", b.ns, player, b.dir, day.strftime("@%Y-%m-%d 15:00:00")] + b.players,
                check=False, timeout=600)
        if r.returncode != 0:
            raise Failed("games on %s: %s" % (b.code, r.stdout.decode(errors="replace")))

    clock = Clock()
    stats = Stats()
    nights = [datetime.datetime(2026, 12, 26, 20, 0, 0) + datetime.timedelta(days=d) for d in range(10)]
    agreed_at = None
    month = None
    reference = None
    for night_number, night in enumerate(nights, 1):
        day = night.replace(hour=0)
        if day in game_days:
            with ThreadPoolExecutor(args.jobs) as pool:
                list(pool.map(lambda b: play(b, day), bbses))
        if night.month == 12:
            month = {b.index: score_file_players(b) for b in bbses}
            reference = reference_ranking(top, byindex, month)
        clock.set(night)
        active = fault_night(net, faults, night_number, byindex)
        exchange(bbses, top, hubs, nodes, clock, stats, faults, night_number, active, args.jobs)
        if night.month == 12 and night >= datetime.datetime(2026, 12, 27):
            disagree = [b.code for b in bbses if bulletin_ranking(b) != reference]
            log("league-sim: night %s: %s" % (night.strftime("%m-%d"), "every BBS agrees" if not disagree
                else "%d BBSes disagree (%s)" % (len(disagree), " ".join(disagree[:8]))))
            if disagree:
                agreed_at = None
            elif agreed_at is None:
                agreed_at = night
    t_end = time.monotonic()

    # The checks.
    failures = []
    names = [(r[0], r[2]) for r in reference]
    if len(set(names)) != len(names):
        failures.append("the reference names a player twice: the player names are not unique")
    games = sum(len(v) for v in month.values())
    if games < len(bbses) * args.players:
        failures.append("only %d of %d players have a score" % (games, len(bbses) * args.players))
    for b in bbses:
        got = bulletin_ranking(b)
        if got is None:
            failures.append("%s has no score bulletin" % b.code)
            continue
        seen = [(r[0], r[2]) for r in got]
        if len(set(seen)) != len(seen):
            failures.append("%s lists a player twice" % b.code)
        if set(seen) != set(names):
            failures.append("%s lost %s, added %s" % (b.code, sorted(set(names) - set(seen))[:3],
                                                      sorted(set(seen) - set(names))[:3]))
        elif got != reference:
            failures.append("%s ranks the players otherwise than their games do" % b.code)
    winner = reference[0]
    for b in bbses:
        hof = hall_of_fame_top(b)
        if hof != ("12/2026", winner[0], winner[1], winner[2]):
            failures.append("%s's hall of fame on day 4 names %s, not %s" % (b.code, hof, winner))
    if agreed_at is None:
        failures.append("the BBSes never came to agree")

    def figure(kind):
        runs = stats.runs.get((kind, "BOTH"), [])
        if not runs:
            return "-"
        cpu = sorted(r[0] for r in runs)[len(runs) // 2]
        wall = sorted(r[1] for r in runs)[len(runs) // 2]
        return "%.1f ms CPU, %.1f ms wall" % (cpu * 1000, wall * 1000)

    first_night = datetime.datetime(2026, 12, 27, 20)
    log("league-sim: N=%d: %d players with a score, %d games; nights until every BBS agreed (from the last "
        "game day's): %s" % (len(bbses), len(names), len(bbses) * args.players * len(game_days),
                             "never" if agreed_at is None else (agreed_at - first_night).days + 1))
    log("league-sim: N=%d: bytes carried by the mailers: %d" % (len(bbses), bytes_carried(bbses)))
    for kind in ("node", "hub", "coordinator"):
        log("league-sim: N=%d: qorvibbs BOTH at a %s (median a night): %s" % (len(bbses), kind, figure(kind)))
    log("league-sim: N=%d: the nights took %.0f s, the whole run %.0f s" % (len(bbses), t_end - t_games,
                                                                           t_end - t_start))
    if args.faults:
        log("league-sim: faults: slow link 150 ms each way (wirefilter) and its binkd killed mid-session on "
            "night 1: %s; 25%% loss on nights 1-2: %s; partition from its hub on nights 1-2: %s; full outbound on "
            "night 1: %s; hub down on night 2: %s" % (faults["slow"].code, faults["loss"].code,
                                                     faults["partition"].code, faults["full"].code,
                                                     faults["down"].code))
    for f in failures[:20]:
        log("league-sim: FAIL: " + f)
    log("league-sim: %d passed, %d failed" % (1 if not failures else 0, 1 if failures else 0))
    return 1 if failures else 0


def fault_night(net, faults, night_number, byindex):
    """Sets the night's faults; returns the names of those in force."""
    active = set()
    if not faults:
        return active
    if night_number <= 2:
        active |= {"loss", "partition"}
    if night_number == 1:
        active |= {"kill", "full"}
    if night_number == 2:
        active.add("down")
    net.nft(faults["loss"], {"in": ["numgen random mod 100 < 25 drop"], "out": ["numgen random mod 100 < 25 drop"]}
            if "loss" in active else [])
    part = faults["partition"]
    hub = byindex[part.uplink]
    # Refused both ways, as a link that is down: a call gets its answer at once.
    net.nft(part, {"in": ["ip saddr %s reject" % hub.ip], "out": ["ip daddr %s reject" % hub.ip]}
            if "partition" in active else [])
    filler = os.path.join(faults["full"].ftn, "out", "filler")
    if "full" in active:
        fd = os.open(filler, os.O_WRONLY | os.O_CREAT | os.O_APPEND)
        try:
            while os.write(fd, b"\0" * 4096) > 0:
                pass
        except OSError:
            pass
        finally:
            os.close(fd)
    elif os.path.exists(filler):
        os.remove(filler)
    return active


def exchange(bbses, top, hubs, nodes, clock, stats, faults, night_number, active, jobs):
    """One night: the nodes, the hubs and the coordinator run qorvibbs and pass the files up the
    tree level by level and down again; sessions into one system one at a time, each tossed."""
    down = faults["down"] if "down" in active else None
    up = [b for b in bbses if b is not down]
    for b in up:
        start_server(b, clock)
    time.sleep(0.3)
    pool = ThreadPoolExecutor(jobs)

    def each(fn, items):
        list(pool.map(fn, items))

    def upward(hub):
        """Each downlink of hub sends its mail up (it calls the hub), the hub tosses after each."""
        if hub is down:
            return
        for d in hub.downlinks:
            if d is down:
                continue
            kill = 0.8 if ("kill" in active and d is faults.get("slow")) else None
            poll(d, hub, clock, kill)
            crashmail(hub, clock, "TOSS")

    def downward(hub):
        """hub's mail goes down: crash and normal by its call, hold by its downlink's call."""
        if hub is down:
            return
        for d in hub.downlinks:
            if d is down:
                continue
            if d.status == "AHOLD":
                poll(d, hub, clock)
            else:
                poll(hub, d, clock)
            crashmail(d, clock, "TOSS")

    def both(b):
        qorvibbs(b, clock, stats, "BOTH")
        crashmail(b, clock, "SCAN")

    def inbound(b):
        qorvibbs(b, clock, stats, "INBOUND")
        crashmail(b, clock, "SCAN")

    try:
        each(both, [b for b in nodes if b is not down])
        each(upward, hubs)
        each(both, [b for b in hubs if b is not down])
        upward(top)
        both(top)
        downward(top)
        each(inbound, [b for b in hubs if b is not down])
        each(downward, hubs)
        each(lambda b: qorvibbs(b, clock, stats, "INBOUND"), [b for b in nodes if b is not down])
    finally:
        pool.shutdown()
        for b in up:
            stop_server(b)


if __name__ == "__main__":
    sys.exit(main())
