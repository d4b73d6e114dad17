#!/usr/bin/env python3
"""The Windows build's test programs under Wine, on a screenless X server.

    Tools/windows-tests.py WINDOWS_BUILD [--jobs N] [--timeout S] [--filter SUBSTRING]

Reads WINDOWS_BUILD/bin/windows-tests.txt (written by the build): "gtest PROGRAM"
lines for GoogleTest programs, each case of which runs in a process of its own
(as ctest runs them on Linux), and "run PROGRAM ARGS..." lines for programs run
once (the fuzzer's corpus replay). N processes run at a time, each bounded by
S seconds. Prints every failure with its output, the skipped cases grouped by
their reason, and the closing line "windows tests: N passed, N failed, N skipped".

Tools/windows-known-failures.txt names cases that fail under Wine for a reason
found and not yet mended ("PROGRAM CASE-PREFIX  # reason"): they still run and
count as failed, and are listed apart; the run fails on any other failure or
when a program could not be listed. A known one that passes now is named (the
list may be out of date) without failing the run: some of them depend on
Wine's timing.
"""
import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time


def start_xvfb(work):
    """A display of our own: Xvfb picks a free number and writes it to a pipe."""
    read_fd, write_fd = os.pipe()
    log = open(os.path.join(work, "xvfb.log"), "wb")
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                            stdout=log, stderr=log, pass_fds=(write_fd,))
    os.close(write_fd)
    number = b""
    deadline = time.time() + 10
    while time.time() < deadline and not number.endswith(b"\n"):
        chunk = os.read(read_fd, 16)
        if not chunk:
            break
        number += chunk
    os.close(read_fd)
    if not number.strip():
        proc.kill()
        sys.exit("Xvfb did not start (see %s/xvfb.log)" % work)
    return proc, ":" + number.decode().strip()


def wine_env(prefix, display):
    env = dict(os.environ)
    env.update(WINEPREFIX=prefix, WINEARCH="win32", WINEDEBUG="-all", DISPLAY=display, KORVENNA_TEST="1",
               WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=;opengl32=n,b")
    return env


def run(cmd, cwd, env, timeout):
    try:
        p = subprocess.run(cmd, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=timeout)
        return p.returncode, p.stdout.decode("utf-8", "replace").replace("\r\n", "\n")
    except subprocess.TimeoutExpired as e:
        out = (e.stdout or b"").decode("utf-8", "replace").replace("\r\n", "\n")
        return None, out


def run_case(cmd, cwd, env, timeout):
    """A case that times out (now and then a Wine process that finished its
    case does not exit) runs once more; the second result counts."""
    code, out = run(cmd, cwd, env, timeout)
    if code is None:
        code, again = run(cmd, cwd, env, timeout)
        out = out + "\n[timed out; run once more]\n" + again
    return code, out


def list_cases(program, bindir, env, timeout):
    code, out = run(["wine", program, "--gtest_list_tests"], bindir, env, timeout)
    if code != 0:
        return None, out
    cases, suite = [], None
    for line in out.splitlines():
        if not line.strip():
            continue
        if not line.startswith(" "):
            suite = line.split("#")[0].strip()
        elif suite:
            cases.append(suite + line.split("#")[0].strip())
    return cases, out


SKIP_RE = re.compile(r"Skipped\n(.*?)\n(?:\[  SKIPPED \]|\[       OK \])", re.S)


def classify(code, out):
    """passed, failed or skipped (with the reason) from one case's output."""
    if code is None:
        return "failed", "timed out"
    if code == 0 and "[  SKIPPED ] 1 test" in out:
        m = SKIP_RE.search(out)
        reason = m.group(1).strip().splitlines()[0] if m and m.group(1).strip() else "(no reason given)"
        return "skipped", reason
    if code == 0 and "[  PASSED  ] 1 test" in out:
        return "passed", ""
    if code == 0 and "0 tests from 0 test suites ran" in out:
        return "failed", "the case was not found"
    # A case that ends its process itself (as the engine does after a
    # critical error) counts by its exit status, as ctest counts it.
    if code == 0 and "[ RUN      ]" in out and "[  FAILED  ]" not in out:
        return "passed", ""
    return "failed", "exit %s" % code


def read_known(path):
    known = []
    if os.path.exists(path):
        for line in open(path):
            text, _, why = line.partition("#")
            if text.strip():
                program, case = text.split()
                known.append((program, case, why.strip()))
    return known


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--jobs", type=int, default=6)
    ap.add_argument("--timeout", type=float, default=180)
    ap.add_argument("--filter", default="", help="only cases whose 'PROGRAM CASE' contains this")
    args = ap.parse_args()

    build = os.path.abspath(args.build)
    bindir = os.path.join(build, "bin")
    work = os.path.join(build, "wine-tests")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    prefix = os.path.join(build, "wine")
    started = time.time()

    xvfb, display = start_xvfb(work)
    env = wine_env(prefix, display)
    # The prefix and one wine server for every process of the run.
    # A prefix whose creation was cut short (its registry lacks the system's
    # environment: no COMSPEC, so no child processes) is made again; it
    # counts as made once wineboot has finished.
    ready = os.path.join(build, "wine-prefix.ready")
    if not os.path.exists(ready):
        print("Creating the 32-bit Wine prefix")
        shutil.rmtree(prefix, ignore_errors=True)
        subprocess.run(["wineboot", "-i"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=max(args.timeout, 600), check=True)
        subprocess.run(["wineserver", "-w"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=max(args.timeout, 600))
        open(ready, "w").close()
    # (It puts itself in the background, holding none of our pipes, and ends
    # itself a few seconds after the last process.)
    subprocess.run(["wineserver", "-p5"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=args.timeout)
    # Scratch files of the tests (TEMP under Wine) stay in the run's folder.
    env["TMPDIR"] = work
    try:
        jobs, problems = [], []
        with open(os.path.join(bindir, "windows-tests.txt")) as f:
            entries = [l.split() for l in f if l.strip()]
        for kind, program, *rest in entries:
            if kind == "gtest":
                cases, out = list_cases(program, bindir, env, args.timeout)
                if cases is None:
                    problems.append((program, "could not list its tests", out))
                    continue
                jobs += [(program, c, ["wine", program, "--gtest_filter=" + c]) for c in cases
                         if args.filter in program + " " + c]
            elif args.filter in program:
                jobs.append((program, program, ["wine", program] + rest))

        results = []
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            futures = {pool.submit(run_case, cmd, bindir, env, args.timeout): (program, name) for program, name, cmd in jobs}
            for fut in concurrent.futures.as_completed(futures):
                program, name = futures[fut]
                code, out = fut.result()
                if name == program:
                    state, why = ("passed", "") if code == 0 else ("failed", "timed out" if code is None else "exit %s" % code)
                else:
                    state, why = classify(code, out)
                results.append((program, name, state, why, out))

        results.sort()
        for program, name, state, why, out in results:
            if state == "failed":
                print("FAILED (Windows): %s %s (%s)" % (program, name, why))
                tail = out.strip().splitlines()[-40:]
                print("\n".join("    " + l for l in tail))
        for program, why, out in problems:
            print("FAILED (Windows): %s %s" % (program, why))
            print("\n".join("    " + l for l in out.strip().splitlines()[-20:]))

        skips = {}
        for program, name, state, why, out in results:
            if state == "skipped":
                skips.setdefault(why, []).append(name)
        if skips:
            print("Skipped under Wine, by reason:")
            for why in sorted(skips, key=lambda w: -len(skips[w])):
                print("  %d: %s" % (len(skips[why]), why))
                for name in sorted(skips[why]):
                    print("      " + name)
        with open(os.path.join(work, "results.txt"), "w") as f:
            for program, name, state, why, out in results:
                f.write("%s %s %s %s\n" % (state, program, name, why))

        known = read_known(os.path.join(os.path.dirname(os.path.abspath(__file__)), "windows-known-failures.txt"))
        is_known = lambda program, name: any(program == p and name.startswith(c) for p, c, _ in known)
        known_failed = [r for r in results if r[2] == "failed" and is_known(r[0], r[1])]
        now_passing = [r for r in results if r[2] == "passed" and is_known(r[0], r[1])]
        if known_failed:
            print("Known failures under Wine (Tools/windows-known-failures.txt):")
            for p, c, why in known:
                n = sum(1 for r in known_failed if r[0] == p and r[1].startswith(c))
                if n:
                    print("  %d: %s %s: %s" % (n, p, c, why))
        for r in now_passing:
            print("PASSES NOW (Windows), remove it from Tools/windows-known-failures.txt: %s %s" % (r[0], r[1]))

        count = lambda s: sum(1 for r in results if r[2] == s)
        failed = count("failed") + len(problems)
        print("windows tests: %d passed, %d failed (%d known), %d skipped (%d processes, %d at a time, %.0f s)" %
              (count("passed"), failed, len(known_failed), count("skipped"), len(results), args.jobs,
               time.time() - started))
        return 1 if failed > len(known_failed) else 0
    finally:
        # Whatever a timed-out case left running in the prefix ends here.
        subprocess.run(["wineserver", "-k"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)
        xvfb.terminate()
        xvfb.wait(timeout=10)


if __name__ == "__main__":
    sys.exit(main())
