#!/usr/bin/env python3
"""Runs two builds of the tool on the same random log sets and compares
what each run leaves: output.txt byte for byte, standard error and the exit
status. For changes that must not change behaviour (a restructuring, a
faster path, threads).

Usage: scripts/compare_builds.py OLD_BINARY NEW_BINARY [SETS] [SEED]

Each set is a list of up to 23 names and the logs they name, drawn from:
sale lines with buyers and items from pools small enough to repeat and
large enough to fill both tables, chat lines, LF, CR LF and lone CR ends,
NUL and Ctrl-Z bytes, lines past 199 bytes, amounts that wrap, names past
19 bytes, missing logs, directories, logs that fail on their first read,
and logs long enough to cross the read buffer's edge many times.
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile

FRAGMENTS = ["purchased", ")", "] ", " for", "( ", "(", "]", "p", "f", " ", "\t", "\r",
             "\x00", "\xff", "4294967297", "2147483647", "0000000000051"]


def letters(number):
    """A distinct run of letters for each number."""
    name = ""
    while True:
        name += "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"[number % 52]
        number //= 52
        if number == 0:
            return name


def sale_line(rng, buyers, items):
    stamp = f"[{rng.randrange(24):02}:{rng.randrange(60):02}] " if rng.random() < 0.9 else ""
    buyer = rng.choice(buyers) if rng.random() < 0.97 else ""
    quantity = str(rng.choice([1, 1, 2, 3, 12, 99]) if rng.random() < 0.99
                   else rng.choice([2147483647, 4294967296]))
    price = str(rng.randrange(1000) if rng.random() < 0.999
                else rng.choice([2147483000, 4294967295]))
    line = f"{stamp}{buyer} purchased {quantity} {rng.choice(items)} for ( {price})"
    if rng.random() < 0.05:
        at = rng.randrange(len(line) + 1)
        line = line[:at] + rng.choice(FRAGMENTS) + line[at:]
    return line


def junk_line(rng):
    return "".join(rng.choice(FRAGMENTS + ["abc", "Bob", "x" * rng.randrange(300)])
                   for _ in range(rng.randrange(12)))


def log_text(rng, buyers, items, size):
    ends = ["\n", "\r\n", "\r\n", "\n", "\r", "\r\r\n"]
    parts = []
    total = 0
    while total < size:
        pick = rng.random()
        if pick < 0.75:
            line = sale_line(rng, buyers, items)
        elif pick < 0.9:
            line = "[10:00] Bob: anyone selling lamps? (cheap)"
        else:
            line = junk_line(rng)
        line += rng.choice(ends)
        parts.append(line)
        total += len(line)
    text = "".join(parts)
    if rng.random() < 0.1:
        text = text[: rng.randrange(len(text) + 1)]
    if rng.random() < 0.1:
        at = rng.randrange(len(text) + 1)
        text = text[:at] + "\x1a" + text[at:]
    return text.encode("latin-1")


def make_set(rng, directory):
    buyer_count = rng.choice([3, 40, 2600, 4000])
    item_count = rng.choice([2, 30, 520, 800])
    buyers = [("Z" * rng.randrange(60) if rng.random() < 0.05 else "") + letters(n)
              for n in range(buyer_count)]
    items = [f"Item {n} " + "w" * (n % 60) for n in range(item_count)]
    names = []
    for index in range(rng.randrange(0, 24)):
        kind = rng.random()
        if kind < 0.75:
            name = f"log{index}.txt"
            size = rng.choice([0, 100, 5000, 200000, 700000])
            with open(os.path.join(directory, name), "wb") as out:
                out.write(log_text(rng, buyers, items, size))
        elif kind < 0.85:
            name = f"missing{index}.log"
        elif kind < 0.9:
            name = "a" * rng.randrange(18, 24)
        elif kind < 0.93:
            name = f"dir{index}"
            os.mkdir(os.path.join(directory, name))
        elif kind < 0.96:
            name = f"mem{index}"  # opens, then fails on its first read
            os.symlink("/proc/self/mem", os.path.join(directory, name))
        else:
            name = rng.choice(names) if names else "output.txt"
        names.append(name)
    separators = [" ", "\n", "\r\n", "\t", "\v\f"]
    listing = "".join(name + rng.choice(separators) for name in names)
    if rng.random() < 0.05:
        listing = listing.replace(" ", "\x1a", 1)
    with open(os.path.join(directory, "loglist.txt"), "wb") as out:
        out.write(listing.encode("latin-1"))


def run(binary, directory):
    result = subprocess.run([os.path.abspath(binary)], cwd=directory, stdin=subprocess.DEVNULL,
                            capture_output=True, timeout=300)
    with open(os.path.join(directory, "output.txt"), "rb") as report:
        return report.read(), result.stderr, result.returncode


def main():
    old, new = sys.argv[1], sys.argv[2]
    sets = int(sys.argv[3]) if len(sys.argv) > 3 else 40
    seed = int(sys.argv[4]) if len(sys.argv) > 4 else 1
    differences = 0
    for number in range(sets):
        rng = random.Random(seed * 100003 + number)
        with tempfile.TemporaryDirectory(prefix="trovik-compare-") as directory:
            make_set(rng, directory)
            first = run(old, directory)
            os.remove(os.path.join(directory, "output.txt"))
            second = run(new, directory)
            if first != second:
                differences += 1
                kept = tempfile.mkdtemp(prefix="trovik-differs-")
                shutil.copytree(directory, kept, symlinks=True, dirs_exist_ok=True)
                print(f"set {number}: the runs differ; inputs kept in {kept}")
    print(f"{sets} sets, {differences} differing")
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
