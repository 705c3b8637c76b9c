#!/usr/bin/env python3
"""Plants each fault of faults.tsv in turn: applies it, builds, runs the tests
that should catch it, restores the file, and says which were caught.

  tools/plant_faults/plant.py [ID ...]       (all faults when no ID is given)

Builds in build/faults (Release, ccache when there is one). Not part of
./test: it takes a build per fault. Display tests run on Xvfb as the display
tests do; POLARITY_TEST_DISPLAYS narrows their display numbers.
"""
import os
import shutil
import subprocess
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.path.join(ROOT, "build", "faults")
TABLE = os.path.join(os.path.dirname(__file__), "faults.tsv")
TEST_TIMEOUT = 1800


def unescape(text):
    return text.replace("\\t", "\t").replace("\\n", "\n")


def faults():
    with open(TABLE, encoding="utf-8") as table:
        for line in table:
            if line.startswith("#") or not line.strip():
                continue
            fid, path, original, planted, tests = line.rstrip("\n").split("\t")
            yield fid, path, unescape(original), unescape(planted), tests


def run(args, timeout=None):
    return subprocess.run(args, cwd=ROOT, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                          timeout=timeout).returncode


def configure():
    args = ["cmake", "-S", ROOT, "-B", BUILD, "-DCMAKE_BUILD_TYPE=Release",
            "-DPOLARITY_PACKAGE_TESTS=OFF", "-DPOLARITY_BENCH=OFF"]
    if shutil.which("ccache"):
        args.append("-DCMAKE_CXX_COMPILER_LAUNCHER=ccache")
    if run(args) != 0:
        sys.exit("plant.py: cannot configure " + BUILD)


def test(tests):
    display = tests.startswith("display:")
    binary = "polarity_display_tests" if display else "polarity_tests"
    gtest_filter = tests[len("display:"):] if display else tests
    jobs = str(os.cpu_count() or 2)
    if run(["cmake", "--build", BUILD, "-j", jobs, "--target", binary, "polarity"]) != 0:
        return "does not build"
    try:
        status = run([os.path.join(BUILD, "tests", binary), "--gtest_filter=" + gtest_filter],
                     timeout=TEST_TIMEOUT)
    except subprocess.TimeoutExpired:
        return "caught (the tests hang)"
    return "caught" if status != 0 else "MISSED"


def main():
    wanted = set(sys.argv[1:])
    configure()
    results = []
    for fid, path, original, planted, tests in faults():
        if wanted and fid not in wanted:
            continue
        full = os.path.join(ROOT, path)
        with open(full, encoding="utf-8") as f:
            source = f.read()
        if source.count(original) != 1:
            results.append((fid, "not planted: its text is not found exactly once"))
            print(f"{fid}: {results[-1][1]}", flush=True)
            continue
        try:
            with open(full, "w", encoding="utf-8") as f:
                f.write(source.replace(original, planted))
            results.append((fid, test(tests)))
        finally:
            with open(full, "w", encoding="utf-8") as f:
                f.write(source)
        print(f"{fid}: {results[-1][1]}", flush=True)
    planted = [r for r in results if r[1].startswith(("caught", "MISSED"))]
    caught = [r for r in planted if r[1].startswith("caught")]
    if planted:
        print(f"caught {len(caught)} of {len(planted)} planted faults "
              f"({100 * len(caught) // len(planted)} %)")
    # Leave the build as the sources are.
    run(["cmake", "--build", BUILD, "-j", str(os.cpu_count() or 2)])
    return 0 if len(caught) == len(planted) else 1


if __name__ == "__main__":
    sys.exit(main())
