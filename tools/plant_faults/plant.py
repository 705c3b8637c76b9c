#!/usr/bin/env python3
"""Plants each fault of faults.tsv in turn: applies it, builds, runs the tests
that should catch it, restores the file, and says which were caught, then
the share caught in each area.

  tools/plant_faults/plant.py [--no-tsan] [ID or AREA ...]   (all faults when none is given)

Works on a copy of the sources in build/faults/src (the files git knows and
new ones it does not ignore), built in build/faults/build (Release, ccache
when there is one), so the work tree and its builds are never touched. Not
part of ./test: it takes a build per fault. Display tests run on Xvfb as the display
tests do; POLARITY_TEST_DISPLAYS narrows their display numbers. Faults whose
tests say "tsan:" run the thread tests built with ThreadSanitizer
(polarity_thread_tests, as ./test runs them), in build/faults/tsan;
--no-tsan leaves them out.

Before planting, each set of tests is run once on the sources as they are:
tests that fail without a fault (one test spoiling the next in one
process, say) judge nothing, and their faults are reported so, not caught.
"""
import os
import shutil
import subprocess
import sys

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
ROOT = os.path.join(SOURCE, "build", "faults", "src")
BUILD = os.path.join(SOURCE, "build", "faults", "build")
TSAN_BUILD = os.path.join(SOURCE, "build", "faults", "tsan")
TABLE = os.path.join(os.path.dirname(__file__), "faults.tsv")
TEST_TIMEOUT = 1800


def unescape(text):
    return text.replace("\\t", "\t").replace("\\n", "\n")


def faults():
    with open(TABLE, encoding="utf-8") as table:
        for line in table:
            if line.startswith("#") or not line.strip():
                continue
            fid, area, path, original, planted, tests = line.rstrip("\n").split("\t")
            yield fid, area, path, unescape(original), unescape(planted), tests


def run(args, timeout=None, env=None):
    return subprocess.run(args, cwd=ROOT, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                          timeout=timeout, env=env).returncode


def thread_sanitized(args):
    """The command and its environment as ./test runs the ThreadSanitizer build:
    stopping at the first race, with the address spread off where it may be."""
    env = dict(os.environ, TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1")
    no_spread = ["setarch", os.uname().machine, "-R"]
    if subprocess.run(no_spread + ["true"], stdout=subprocess.DEVNULL,
                      stderr=subprocess.DEVNULL).returncode == 0:
        args = no_spread + args
    return args, env


def copy_sources():
    listed = subprocess.run(["git", "ls-files", "-co", "--exclude-standard", "-z"], cwd=SOURCE,
                            check=True, capture_output=True).stdout.decode().split("\0")
    for name in filter(None, listed):
        source = os.path.join(SOURCE, name)
        if not os.path.isfile(source):
            continue
        copy = os.path.join(ROOT, name)
        os.makedirs(os.path.dirname(copy), exist_ok=True)
        with open(source, "rb") as f:
            data = f.read()
        # Unchanged files keep their time, so that the build stays as it was.
        if os.path.exists(copy):
            with open(copy, "rb") as f:
                if f.read() == data:
                    continue
        with open(copy, "wb") as f:
            f.write(data)
        shutil.copymode(source, copy)


def configure(build, extra):
    if os.path.exists(os.path.join(build, "CMakeCache.txt")):
        return
    args = ["cmake", "-S", ROOT, "-B", build, "-DPOLARITY_PACKAGE_TESTS=OFF",
            "-DPOLARITY_BENCH=OFF"] + extra
    if shutil.which("ccache"):
        args.append("-DCMAKE_CXX_COMPILER_LAUNCHER=ccache")
    if run(args) != 0:
        sys.exit("plant.py: cannot configure " + build)


def kind_of(tests):
    return tests.partition(":")[0] if tests.startswith(("display:", "tsan:")) else ""


def test(tests):
    kind, _, gtest_filter = tests.partition(":") if kind_of(tests) else ("", "", tests)
    build = BUILD
    if kind == "tsan":
        build = TSAN_BUILD
        configure(build, ["-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DPOLARITY_SANITIZE=thread",
                          "-DPOLARITY_DISPLAY_TESTS=OFF", "-DPOLARITY_TOOLS=OFF"])
    else:
        configure(build, ["-DCMAKE_BUILD_TYPE=Release"])
    binary = {"display": "polarity_display_tests", "tsan": "polarity_thread_tests"}.get(
        kind, "polarity_tests")
    jobs = str(os.cpu_count() or 2)
    if run(["cmake", "--build", build, "-j", jobs, "--target", binary, "polarity"]) != 0:
        return "does not build"
    args, env = [os.path.join(build, "tests", binary), "--gtest_filter=" + gtest_filter], None
    if kind == "tsan":
        args, env = thread_sanitized(args)
    try:
        status = run(args, timeout=TEST_TIMEOUT, env=env)
    except subprocess.TimeoutExpired:
        return "caught (the tests hang)"
    return "caught" if status != 0 else "MISSED"


def main():
    args = sys.argv[1:]
    no_tsan = "--no-tsan" in args
    wanted = set(a for a in args if a != "--no-tsan")
    copy_sources()
    chosen = [f for f in faults() if not wanted or f[0] in wanted or f[1] in wanted]
    if no_tsan:
        for f in chosen:
            if kind_of(f[5]) == "tsan":
                print(f"{f[0]}: left out (--no-tsan)", flush=True)
        chosen = [f for f in chosen if kind_of(f[5]) != "tsan"]
    # The tests as they are must pass, or a failure says nothing of a fault.
    clean = {}
    for tests in dict.fromkeys(f[5] for f in chosen):
        clean[tests] = test(tests)  # "MISSED" here: they pass
        if clean[tests] != "MISSED":
            print(f"without a fault, {tests}: {clean[tests]}", flush=True)
    results = []
    for fid, area, path, original, planted, tests in chosen:
        if clean[tests] != "MISSED":
            results.append((fid, area, "not judged: its tests fail without the fault"))
            print(f"{fid}: {results[-1][2]}", flush=True)
            continue
        full = os.path.join(ROOT, path)
        with open(full, encoding="utf-8") as f:
            source = f.read()
        if source.count(original) != 1:
            results.append((fid, area, "not planted: its text is not found exactly once"))
            print(f"{fid}: {results[-1][2]}", flush=True)
            continue
        try:
            with open(full, "w", encoding="utf-8") as f:
                f.write(source.replace(original, planted))
            results.append((fid, area, test(tests)))
        finally:
            with open(full, "w", encoding="utf-8") as f:
                f.write(source)
        print(f"{fid}: {results[-1][2]}", flush=True)
    planted = [r for r in results if r[2].startswith(("caught", "MISSED"))]
    caught = [r for r in planted if r[2].startswith("caught")]
    for area in sorted({r[1] for r in planted}):
        in_area = [r for r in planted if r[1] == area]
        got = [r for r in in_area if r[2].startswith("caught")]
        print(f"  {area}: caught {len(got)} of {len(in_area)} ({100 * len(got) // len(in_area)} %)")
    if planted:
        print(f"caught {len(caught)} of {len(planted)} planted faults "
              f"({100 * len(caught) // len(planted)} %)")
    return 0 if len(caught) == len(planted) else 1


if __name__ == "__main__":
    sys.exit(main())
