#!/usr/bin/env python3
"""Whole simulated production runs under system-call fault injection.

  tools/iofault/run-iofault.py [BUILD_DIR] [--subset] [--kinds K,..] [--errnos E,..]
                               [--n LIST] [--jobs J] [--work DIR] [--self-check]

A counting pass (one healthy run, nothing failed) counts the calls of each
kind on the records folder: write (write, pwrite, writev and kin), sync
(fsync, fdatasync), rename (rename, renameat, renameat2) and open (open,
openat, creat with write access). Then, for each kind, errno and N, one run
with the Nth call of that kind failed (libiofault.so in the viewer only),
then a second run with no fault in the same folders, which also completes
what the first left in its journals. Each case is checked:

  - the verdict the operator saw (the panel's, as the scripted operator
    reports it) is the one in the summary record and the database row;
  - the failed call was told to the operator (a message box or a line of the
    run's status log); a fault that lost nothing may be left to the warning
    stream, one that nobody noticed fails;
  - every summary file holds whole lines only; results.sqlite passes
    PRAGMA integrity_check, after each run;
  - after the second run each run is in the summary file once and in the
    database once, with the verdict shown, and no journal is left;
  - the second run passes and is recorded.

Prints a table (kind, errno, N, call failed, what the operator saw, what was
kept, OK/FAIL) and exits 1 when a row failed. --subset runs a spread of N over
the writes and every sync, rename and open, with one errno per kind (the CI
set); without it every N from 1 to the
count, for each of ENOSPC, EIO and EACCES. --self-check lets the chosen call
through while reporting it failed, so every reached case must FAIL (exits 0
when they all do): the checks notice an untold fault.
"""
import argparse
import concurrent.futures
import csv
import datetime
import io
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile

KINDS = ["write", "sync", "rename", "open"]
ERRNOS = ["ENOSPC", "EIO", "EACCES"]
# The CI set: one errno per kind, so that each errno is met.
SUBSET_ERRNO = {"write": "ENOSPC", "sync": "EIO", "rename": "EACCES", "open": "ENOSPC"}
SUBSET_POINTS = 5
RUN_TIMEOUT = 300
OPERATOR_TIMEOUT = 150
CSV_COLUMNS = 15
CSV_TAG = "LogEntry7"
# The host's greeting at the first start of a fresh settings file.
BENIGN_MESSAGES = ("Can't find last used serial port",)
# What the plug-in says on its warning stream when a record's file fails.
WARNING_PATTERN = re.compile(r"cannot|can't|could not|stopped keeping|failed|error", re.I)
STAMP_FILE = re.compile(r"/(?:Connection|Console|USB3)-[^/]*?-(\d{4}-\d\d-\d\d-\d\d-\d\d-\d\d)\.(?:log|png)$")


def log(text):
    print("[iofault] " + text, file=sys.stderr, flush=True)


def parse_points(text):
    points = []
    for part in text.split(","):
        if "-" in part:
            low, high = part.split("-", 1)
            points.extend(range(int(low), int(high) + 1))
        elif part:
            points.append(int(part))
    return points


def spread(count, points):
    if count <= 0:
        return []
    if count <= points:
        return list(range(1, count + 1))
    return sorted({1 + round(i * (count - 1) / (points - 1)) for i in range(points)})


class Harness:
    def __init__(self, root, build, library, work, pretend):
        self.root = root
        self.build = build
        self.library = library
        self.work = work
        self.pretend = pretend
        self.operator = os.path.join(work, "operator.op")
        self.shadow = os.path.join(work, "build")
        self.make_shadow_build()
        self.make_operator()

    def make_shadow_build(self):
        # sim/run-fixture.sh starts "$BUILD/bin/standin-viewer": a build
        # folder whose viewer loads the library when the case asks for it.
        # Copies of the programs, their libraries and the plug-in: every case
        # tests the same ones, whatever is rebuilt meanwhile.
        for folder in ("bin", "lib"):
            os.makedirs(os.path.join(self.shadow, folder), exist_ok=True)
        shutil.copy2(os.path.join(self.build, "bin", "fixture-board-sim"), os.path.join(self.shadow, "bin"))
        shutil.copy2(os.path.join(self.build, "bin", "standin-viewer"), os.path.join(self.shadow, "lib"))
        for name in os.listdir(os.path.join(self.build, "lib")):
            if name.endswith(".so") and name != os.path.basename(self.library):
                shutil.copy2(os.path.join(self.build, "lib", name), os.path.join(self.shadow, "lib"))
        shutil.copytree(os.path.join(self.build, "viewer-plugins"), os.path.join(self.shadow, "viewer-plugins"),
                        symlinks=True)
        share = os.path.join(self.build, "share")
        if os.path.isdir(share):
            os.symlink(share, os.path.join(self.shadow, "share"))
        viewer = os.path.join(self.shadow, "bin", "standin-viewer")
        with open(viewer, "w") as f:
            lib = os.path.join(self.shadow, "lib")
            f.write("#!/bin/sh\n"
                    'export LD_LIBRARY_PATH="%s${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"\n'
                    '[ -z "$IOFAULT_LIBRARY" ] || export LD_PRELOAD="$IOFAULT_LIBRARY"\n'
                    'exec "%s" "$@"\n' % (lib, os.path.join(lib, "standin-viewer")))
        os.chmod(viewer, 0o755)

    def make_operator(self):
        # The careful operator of the healthy run, who also acknowledges
        # whatever the station reports (the first matching line wins).
        with open(os.path.join(self.root, "sim", "operator", "healthy.op")) as f:
            lines = [l for l in f.read().splitlines() if not l.startswith("timeout ")]
        lines = ["timeout %d" % OPERATOR_TIMEOUT] + lines + ['on "Error" ok', 'on "Warning" ok']
        with open(self.operator, "w") as f:
            f.write("\n".join(lines) + "\n")

    def run(self, logs, name, fault=None):
        """One simulated run into LOGS; FAULT = (kind, n, errno) or "count"."""
        env = dict(os.environ)
        for key in list(env):
            if key.startswith("IOFAULT_"):
                del env[key]
        case = os.path.dirname(logs)
        # The application's own data (where a station may keep run journals)
        # and settings are the case's: no two cases, and no other suite,
        # see each other's runs.
        data = os.path.join(case, "xdg-data")
        for variable, folder in (("XDG_DATA_HOME", data), ("XDG_CONFIG_HOME", "xdg-config"),
                                 ("XDG_CACHE_HOME", "xdg-cache")):
            env[variable] = os.path.join(case, folder)
            os.makedirs(env[variable], exist_ok=True)
        report = os.path.join(case, name + ".calls")
        if fault is not None:
            env["IOFAULT_LIBRARY"] = self.library
            # The run's records, and the application's data, where a station
            # keeps its run journals (run-fixture.sh puts it in .sim/data).
            env["IOFAULT_PATHS"] = ":".join([logs, data, os.path.join(logs, ".sim", "data")])
            # The rest of .sim is the stand-in host's settings file and the
            # simulator's own: no record.
            env["IOFAULT_EXCLUDE"] = os.path.join(logs, ".sim")
            env["IOFAULT_REPORT"] = report
            if fault == "count":
                env["IOFAULT_KIND"] = "all"
            else:
                env["IOFAULT_KIND"], env["IOFAULT_N"], env["IOFAULT_ERRNO"] = fault[0], str(fault[1]), fault[2]
                if self.pretend:
                    env["IOFAULT_PRETEND"] = "1"
        os.makedirs(logs, exist_ok=True)
        command = [os.path.join(self.root, "sim", "run-fixture.sh"), self.shadow, "--logs", logs,
                   "--operator", self.operator]
        try:
            done = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  timeout=RUN_TIMEOUT)
            rc, out, err = done.returncode, done.stdout.decode(errors="replace"), done.stderr.decode(errors="replace")
        except subprocess.TimeoutExpired as expired:
            rc = "timeout"
            out = (expired.stdout or b"").decode(errors="replace")
            err = (expired.stderr or b"").decode(errors="replace")
        base = os.path.join(os.path.dirname(logs), name)
        with open(base + ".out", "w") as f:
            f.write(out)
        with open(base + ".err", "w") as f:
            f.write(err)
        calls = []
        if os.path.exists(report):
            with open(report, errors="replace") as f:
                calls = [l.rstrip("\n") for l in f if not l.startswith("#")]
        return Run(logs, rc, out, err, calls)


class Run:
    def __init__(self, logs, rc, out, err, calls):
        self.logs, self.rc, self.out, self.err, self.calls = logs, rc, out, err, calls
        # The operator's part of the output ends where run-fixture.sh prints the records.
        operator_part = out.split("[fixture] status log:", 1)[0]
        verdicts = re.findall(r"^operator: run \d+ (succeeded|failed)$", operator_part, re.M)
        if verdicts:
            self.verdict = "pass" if verdicts[-1] == "succeeded" else "fail"
        elif re.search(r"run \d+ did not start", err + out):
            self.verdict = "no start"
        else:
            self.verdict = "none"
        self.messages = [m.replace("\n", " ") for m in
                         re.findall(r'^operator: "((?:Error|Warning) \| .*?)" -> ', operator_part, re.M | re.S)
                         if not any(b in m for b in BENIGN_MESSAGES)]
        # The failures the panel's summary lists (a healthy run has none).
        summary = operator_part.split("| Test Set Summary:", 1)[-1].split("operator: files written:", 1)[0] \
            if "| Test Set Summary:" in operator_part else ""
        self.summary_failures = [l.strip() for l in summary.splitlines() if re.match(r"\s+ERR\S+ ", l)]
        self.warnings = [l for l in err.splitlines() if WARNING_PATTERN.search(l)]
        written = operator_part.split("operator: files written:", 1)[-1] if "files written" in operator_part else ""
        self.stamps = sorted({m.group(1) for l in written.splitlines() for m in [STAMP_FILE.search(l.strip())] if m})

    def failed_call(self):
        for line in self.calls:
            if " FAILED " in line:
                return line
        return None


def file_stamp(text):
    return datetime.datetime.strptime(text, "%Y-%m-%d-%H-%M-%S")


def csv_records(logs):
    """(whole records, problems) over every summary file under LOGS."""
    records, problems = [], []
    for folder, _, files in os.walk(logs):
        for name in files:
            if not (name.startswith("WO ") and name.endswith(".log")):
                continue
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                data = f.read()
            text = data.decode("utf-8", errors="replace")
            if text and not text.endswith("\n"):
                problems.append("%s: last line not ended: %r" % (name, text.splitlines()[-1][:60]))
            for row in csv.reader(io.StringIO(text, newline="")):
                if not row:
                    continue
                if len(row) != CSV_COLUMNS or row[0] != CSV_TAG:
                    problems.append("%s: line of %d columns: %r" % (name, len(row), ",".join(row)[:60]))
                    continue
                try:
                    start = datetime.datetime.strptime(row[8], "%m/%d/%Y %I:%M:%S %p")
                except ValueError:
                    problems.append("%s: start time %r" % (name, row[8]))
                    continue
                records.append({"serial": row[2], "start": start, "passed": row[6] == "True", "codes": row[7]})
    return records, problems


def db_records(logs):
    """(rows, problems) of LOGS/results.sqlite, read from a copy so the check changes nothing."""
    path = os.path.join(logs, "results.sqlite")
    if not os.path.exists(path):
        return None, []
    scratch = tempfile.mkdtemp(prefix="iofault-db.")
    try:
        for suffix in ("", "-wal", "-journal"):
            if os.path.exists(path + suffix):
                shutil.copy2(path + suffix, os.path.join(scratch, "results.sqlite" + suffix))
        problems, rows = [], []
        db = sqlite3.connect(os.path.join(scratch, "results.sqlite"))
        try:
            check = [r[0] for r in db.execute("PRAGMA integrity_check")]
            if check != ["ok"]:
                problems.append("integrity_check: " + "; ".join(check)[:120])
            for run_id, serial, start, passed, codes in db.execute(
                    "SELECT run_id, serial_number, start_time, passed, failure_codes FROM runs"):
                rows.append({"id": run_id, "serial": serial, "passed": bool(passed), "codes": codes,
                             "start": datetime.datetime.strptime(start[:19], "%Y-%m-%dT%H:%M:%S")})
        except sqlite3.DatabaseError as error:
            # A file whose first run could not make the tables holds no run.
            if "no such table" not in str(error):
                problems.append("results.sqlite: %s" % error)
        finally:
            db.close()
        return rows, problems
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def journals(case):
    """The run journals anywhere in the case's folders (the log path, the application's data)."""
    found = []
    for folder, _, files in os.walk(case):
        found += [n for n in files if n.endswith(".journal")]
    return sorted(found)


def run_files(logs, stamp):
    kept = []
    for folder, _, files in os.walk(logs):
        for name in files:
            if stamp in name:
                kept.append(name.split("-", 1)[0])
    return kept


def status_log_text(logs, stamp):
    for folder, _, files in os.walk(logs):
        for name in files:
            if name.startswith("Connection-") and stamp in name:
                with open(os.path.join(folder, name), errors="replace") as f:
                    return f.read()
    return None


def call_fields(line):
    """(kind, function, path) of a report line."""
    kind, _, function, rest = line.split(" ", 3)
    return kind, function, rest.rsplit(" FAILED ", 1)[0]


def png_whole(path):
    """The PNG signature, every chunk with its CRC, and IEND."""
    import struct
    import zlib
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return False
    pos = 8
    while pos + 12 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        end = pos + 12 + length
        if end > len(data) or zlib.crc32(kind + data[pos + 8:end - 4]) != struct.unpack(">I", data[end - 4:end])[0]:
            return False
        if kind == b"IEND":
            return end == len(data)
        pos = end
    return False


def run_frames(logs, stamp):
    return [os.path.join(folder, name) for folder, _, files in os.walk(logs) for name in files
            if name.startswith("USB3-") and stamp in name and name.endswith(".png")]


def shape(path, case):
    """A call's path with what differs from run to run (the case folder, stamps, ids) taken out."""
    path = os.path.relpath(path, case)
    path = re.sub(r"\d{4}-\d\d-\d\d-\d\d-\d\d-\d\d", "STAMP", path)
    path = re.sub(r"[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}", "ID", path)
    return re.sub(r"#\d+ \(deleted\)", "#TMP", path)


def made_again(calls, case):
    """How often each (kind, path shape) of open and rename comes in a run."""
    counts = {}
    for line in calls:
        kind, _, path = call_fields(line)
        if kind in ("open", "rename"):
            key = (kind, shape(path, case))
            counts[key] = counts.get(key, 0) + 1
    return counts


def quiet_reason(calls, logs, healthy, frames=()):
    """Why a failed call that nobody reported loses nothing, or None.

    Only where the call's own owner (SQLite, Qt's lock file) decides to go on
    and the data is whole either way; the README gives each case."""
    index = next(i for i, l in enumerate(calls) if " FAILED " in l)
    kind, function, path = call_fields(calls[index])
    # The caller made the file again, or went another way to it: more opens
    # or renames of it than the healthy run makes (QLockFile tries again,
    # QFile copies where a rename fails).
    # Not SQLite's files: a connection that lost its WAL opens its rollback
    # journal for each transaction.
    case = os.path.dirname(logs)
    these = made_again(calls[index + 1:], case)
    before = made_again(calls[:index + 1], case)
    for key, count in these.items():
        if "results.sqlite" in key[1]:
            continue
        if key[1] == shape(path, case) and count + before.get(key, 0) > healthy.get(key, 0):
            return "made again by its caller after the failed %s" % function
    if kind in ("open", "rename"):
        return None
    # The frame is written to a nameless file in the work-order folder; Qt's
    # write buffer keeps what a write did not take and writes it with the next.
    if kind == "write" and re.search(r"/#\d+ \(deleted\)$", path) and path.startswith(os.path.realpath(logs) + "/") \
            and frames and all(png_whole(f) for f in frames):
        return "the frame is whole: Qt's write buffer wrote the part again with the next write"
    database = os.path.join(os.path.realpath(logs), "results.sqlite")
    if path == database and any(call_fields(l)[2] == database + "-wal" for l in calls[:index]):
        return "SQLite's checkpoint: the run is in the synced WAL, which the next open replays"
    if kind != "sync":
        return None
    if path.endswith(".journal.lock"):
        return "the lock file's own sync (QLockFile); a lock counts only while its process lives"
    if path == os.path.realpath(logs):
        return "SQLite's sync of the folder after making its journal or WAL, which SQLite does not check"
    for earlier in reversed(calls[:index]):
        other_kind, _, other_path = call_fields(earlier)
        if other_path != path:
            continue
        if other_kind == "write":
            break
        if other_kind == "sync":
            return "a second sync of data already synced"
    return None


def check_case(harness, kind, errno, n):
    case = os.path.join(harness.work, "%s-%s-%d" % (kind, errno, n))
    os.makedirs(case)
    logs = os.path.join(case, "logs")
    first = harness.run(logs, "run1", (kind, n, errno))
    csv1, csv1_problems = csv_records(logs)
    db1, db1_problems = db_records(logs)
    journals1 = journals(case)
    status1 = status_log_text(logs, first.stamps[0]) if first.stamps else None
    second = harness.run(logs, "run2")
    csv2, csv2_problems = csv_records(logs)
    db2, db2_problems = db_records(logs)
    journals2 = journals(case)

    failed = first.failed_call()
    row = {"kind": kind, "errno": errno, "n": n, "call": "-", "saw": "", "kept": "", "result": "OK", "why": []}
    why = row["why"]
    if failed:
        parts = failed.split(" ", 3)
        row["call"] = parts[2] + " " + os.path.relpath(parts[3].rsplit(" FAILED ", 1)[0], logs).replace(
            ".sim/data/standin-viewer/", "DATA/").replace("../xdg-data/standin-viewer/", "DATA/")
    else:
        row["call"] = "not reached (%d calls)" % sum(1 for l in first.calls if l.startswith(kind + " "))

    # Which records are the second run's: the stamp it wrote its files under.
    stamp2 = file_stamp(second.stamps[-1]) if second.stamps else None
    stamp1 = file_stamp(first.stamps[0]) if first.stamps else None
    mine = lambda records: [r for r in records if stamp2 is None or r["start"] != stamp2]
    theirs = lambda records: [r for r in records if stamp2 is not None and r["start"] == stamp2]

    told = first.messages + first.summary_failures
    if status1 and failed:
        told += [l for l in status1.splitlines() if re.search(r"^(Cannot|ERR)\S*|cannot be written|disk", l)
                 and "ERR0-10" not in l]
    row["saw"] = first.verdict + ("; told: " + told[0][:70] if told else "") + \
        ("; warned: " + first.warnings[0][:50] if first.warnings and not told else "")

    r1_csv, r1_db = mine(csv1), mine(db1 or [])
    files1 = run_files(logs, first.stamps[0]) if first.stamps else []
    kept = []
    kept.append("r1 csv%d db%d" % (len(r1_csv), len(r1_db)))
    if files1:
        kept.append("+".join(sorted(set(files1))))
    if journals1:
        kept.append("journal")
    kept.append("| r2: r1 csv%d db%d" % (len(mine(csv2)), len(mine(db2 or []))))
    aside = [n for n in os.listdir(logs) if n.startswith("results.sqlite.damaged")]
    if aside:
        kept.append("db moved aside")
    row["kept"] = " ".join(kept)

    # --- the checks ---
    started = first.verdict in ("pass", "fail") or bool(journals1) or bool(r1_csv) or bool(r1_db)
    if first.verdict == "none":
        why.append("no verdict shown to the operator (exit %s)" % first.rc)
    for record in r1_csv:
        if first.verdict in ("pass", "fail") and record["passed"] != (first.verdict == "pass"):
            why.append("run 1 CSV verdict %s, operator saw %s" % (record["passed"], first.verdict))
    for record in r1_db:
        if first.verdict in ("pass", "fail") and record["passed"] != (first.verdict == "pass"):
            why.append("run 1 DB verdict %s, operator saw %s" % (record["passed"], first.verdict))
    lost = started and (not r1_csv or not r1_db or "Connection" not in files1 or "Console" not in files1)
    if failed and not told:
        if lost:
            why.append("run 1 lost records (%s) and the operator was not told" % row["kept"].split(" |")[0])
        elif not first.warnings:
            frames = run_frames(logs, first.stamps[0]) if first.stamps else []
            quiet = quiet_reason(first.calls, logs, harness.healthy, frames)
            if quiet:
                row["saw"] += "; quiet: " + quiet
            else:
                why.append("the failed %s was noticed by nobody (no message, no status line, no warning)" % kind)
    for problem in csv1_problems + db1_problems:
        why.append("after run 1: " + problem)
    for problem in csv2_problems + db2_problems:
        why.append("after run 2: " + problem)
    # Each run once, in both records, with the verdict shown.
    r1_csv2, r1_db2 = mine(csv2), mine(db2 or [])
    if started:
        if len(r1_csv2) != 1:
            why.append("run 1 has %d CSV lines after run 2" % len(r1_csv2))
        if len(r1_db2) != 1:
            why.append("run 1 has %d DB rows after run 2" % len(r1_db2))
        expected = {"pass": True, "fail": False}.get(first.verdict)
        for record in r1_csv2 + r1_db2:
            if expected is not None and record["passed"] != expected:
                why.append("run 1 recorded %s after run 2, operator saw %s" % (record["passed"], first.verdict))
                break
        if stamp1 and r1_csv2 and r1_db2 and (r1_csv2[0]["start"] != r1_db2[0]["start"]):
            why.append("run 1 CSV and DB start times differ")
    elif r1_csv2 or r1_db2:
        why.append("a run that did not start was recorded")
    if journals2:
        why.append("journals left after run 2: %d" % len(journals2))
    if second.verdict != "pass" or second.rc != 0:
        why.append("run 2 (no fault) %s, exit %s" % (second.verdict, second.rc))
    if len(theirs(csv2)) != 1 or not all(r["passed"] for r in theirs(csv2)):
        why.append("run 2 has %d CSV lines" % len(theirs(csv2)))
    if db2 is None or len(theirs(db2)) != 1 or not all(r["passed"] for r in theirs(db2)):
        why.append("run 2 has %d DB rows" % len(theirs(db2 or [])))
    if second.messages:
        why.append("run 2 told: " + second.messages[0][:80])
    if not failed:
        row["result"] = "n/a"
    elif why:
        row["result"] = "FAIL"
    return row


def print_table(rows, out):
    header = ["KIND", "ERRNO", "N", "CALL FAILED", "OPERATOR SAW", "KEPT", "RESULT"]
    lines = [[r["kind"], r["errno"], str(r["n"]), r["call"], r["saw"], r["kept"], r["result"]] for r in rows]
    widths = [max(len(h), *(len(l[i]) for l in lines)) if lines else len(h) for i, h in enumerate(header)]
    for line in [header, ["-" * w for w in widths]] + lines:
        print("  ".join(c.ljust(w) for c, w in zip(line, widths)).rstrip(), file=out)


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", nargs="?", default=os.path.join(root, "build"))
    parser.add_argument("--library", help="libiofault.so (default: BUILD/lib/libiofault.so)")
    parser.add_argument("--subset", action="store_true", help="the bounded CI set")
    parser.add_argument("--kinds", default=",".join(KINDS))
    parser.add_argument("--errnos", help="default: ENOSPC,EIO,EACCES (--subset: one per kind)")
    parser.add_argument("--n", help="the Ns to fail, e.g. 1,5,10-20 (default: 1 to the count)")
    parser.add_argument("--jobs", type=int, default=2, help="cases at once (default 2)")
    parser.add_argument("--work", help="keep every case's folders here (default: a temporary folder, removed)")
    parser.add_argument("--self-check", action="store_true",
                        help="report the calls failed but let them through; every reached case must FAIL")
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    library = os.path.abspath(args.library or os.path.join(build, "lib", "libiofault.so"))
    for needed in (library, os.path.join(build, "bin", "standin-viewer"), os.path.join(build, "bin", "fixture-board-sim")):
        if not os.path.exists(needed):
            log("%s missing; build first (targets iofault standin-viewer testfixtureplugin fixture-board-sim)" % needed)
            return 2
    kinds = [k for k in args.kinds.split(",") if k]
    errnos = [e for e in (args.errnos or ",".join(ERRNOS)).split(",") if e]
    if any(k not in KINDS for k in kinds) or any(e not in ERRNOS for e in errnos):
        log("kinds are %s, errnos %s" % (",".join(KINDS), ",".join(ERRNOS)))
        return 2
    work = os.path.abspath(args.work) if args.work else tempfile.mkdtemp(prefix="iofault.")
    os.makedirs(work, exist_ok=True)
    harness = Harness(root, build, library, work, args.self_check)

    plugin = os.path.join(build, "viewer-plugins", "libtestfixtureplugin.so")
    if os.path.exists(plugin):
        log("plug-in %s, built %s" % (plugin, datetime.datetime.fromtimestamp(os.path.getmtime(plugin))
                                      .strftime("%Y-%m-%d %H:%M:%S")))
    log("counting pass in %s" % work)
    counting = harness.run(os.path.join(work, "count", "logs"), "run", "count")
    if counting.verdict != "pass":
        log("the counting run did not pass (%s, exit %s); see %s/count" % (counting.verdict, counting.rc, work))
        return 2
    counts = {k: sum(1 for l in counting.calls if l.startswith(k + " ")) for k in KINDS}
    harness.healthy = made_again(counting.calls, os.path.join(work, "count"))
    log("calls on the records folder: " + ", ".join("%s %d" % (k, counts[k]) for k in KINDS))

    cases = []
    # The kinds with few calls first: a whole set cut short has met each kind.
    for kind in sorted(kinds, key=lambda k: counts[k]):
        if args.n:
            points = parse_points(args.n)
        elif args.subset and kind == "write":
            # The write count moves with the console's chunks from run to run.
            points = spread(max(1, counts[kind] * 95 // 100), SUBSET_POINTS)
        elif args.subset:
            # Few calls, each one a record's durability or its first making
            # (the results file's switch to its write-ahead log among them):
            # every one of them.
            points = list(range(1, counts[kind] + 1))
        else:
            points = list(range(1, counts[kind] + 1))
        for errno in ([SUBSET_ERRNO[kind]] if args.subset and not args.errnos else errnos):
            cases += [(kind, errno, n) for n in points]
    log("%d cases, %d at once" % (len(cases), args.jobs))

    rows = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        futures = {pool.submit(check_case, harness, *case): case for case in cases}
        for done, future in enumerate(concurrent.futures.as_completed(futures), 1):
            case = futures[future]
            try:
                row = future.result()
            except Exception as error:  # a harness fault is a failed row, not a lost one
                row = {"kind": case[0], "errno": case[1], "n": case[2], "call": "?", "saw": "?", "kept": "?",
                       "result": "FAIL", "why": ["harness error: %r" % error]}
            rows.append(row)
            log("%d/%d %s %s %d: %s%s" % (done, len(cases), row["kind"], row["errno"], row["n"], row["result"],
                                          (" - " + "; ".join(row["why"])) if row["result"] == "FAIL" else ""))
    rows.sort(key=lambda r: (KINDS.index(r["kind"]), r["errno"], r["n"]))

    print_table(rows, sys.stdout)
    failures = [r for r in rows if r["result"] == "FAIL"]
    if failures:
        print("\nFAIL rows:")
        for r in failures:
            print("  %s %s N=%d (%s): %s" % (r["kind"], r["errno"], r["n"], r["call"], "; ".join(r["why"])))
    with open(os.path.join(work, "table.tsv"), "w") as f:
        for r in rows:
            f.write("\t".join([r["kind"], r["errno"], str(r["n"]), r["call"], r["saw"], r["kept"], r["result"],
                               "; ".join(r["why"])]) + "\n")
    reached = [r for r in rows if r["result"] != "n/a"]
    print("\n%d cases: %d OK, %d FAIL, %d not reached; case folders: %s" % (
        len(rows), sum(r["result"] == "OK" for r in rows), len(failures), len(rows) - len(reached),
        work if args.work else "(removed)"))
    if not args.work:
        shutil.rmtree(work, ignore_errors=True)
    if args.self_check:
        # Nothing was really failed: each reached case must have been caught.
        missed = [r for r in reached if r["result"] != "FAIL"]
        print("self-check: %d of %d reached cases caught" % (len(reached) - len(missed), len(reached)))
        return 0 if reached and not missed else 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
