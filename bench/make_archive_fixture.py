#!/usr/bin/env python3
"""Builds the folder-archive benchmark fixture: a copy of /usr/include (links
dereferenced, dangling ones dropped) plus generated text and binary files from
a fixed seed, about 200 MB in about 13,000 files."""
import os
import random
import shutil
import sys

SEED = 20261212
SMALL_FILES = 4500
BIG_TEXT = [4, 3]  # MiB, compressible text
BIG_BINARY = [3, 2]  # MiB, incompressible


def text_pool(rng):
    words = ["static", "inline", "int", "unsigned", "long", "struct", "return", "const", "char",
             "void", "size_t", "uint32_t", "if", "else", "for", "while", "define", "include",
             "#", "{", "}", "(", ")", ";", "=", "->", "0x", "NULL", "sizeof", "case", "break"]
    words += ["".join(rng.choice("abcdefghijklmnopqrstuvwxyz_") for _ in range(rng.randint(3, 12)))
              for _ in range(600)]
    lines = []
    for _ in range(3000):
        indent = " " * (4 * rng.randint(0, 3))
        lines.append(indent + " ".join(rng.choice(words) for _ in range(rng.randint(2, 12))) + "\n")
    return lines


def write_text(path, size, rng, pool):
    parts, total = [], 0
    while total < size:
        line = rng.choice(pool)
        parts.append(line)
        total += len(line)
    with open(path, "w") as f:
        f.write("".join(parts)[:size])


def main():
    dest = sys.argv[1]
    if os.path.exists(dest):
        shutil.rmtree(dest)
    os.makedirs(dest)
    shutil.copytree("/usr/include", os.path.join(dest, "include"), symlinks=False,
                    ignore_dangling_symlinks=True)
    rng = random.Random(SEED)
    pool = text_pool(rng)
    for i in range(SMALL_FILES):
        folder = os.path.join(dest, "gen", f"g{i // 100:02d}")
        os.makedirs(folder, exist_ok=True)
        write_text(os.path.join(folder, f"f{i:04d}.txt"), rng.randint(500, 10000), rng, pool)
    big = os.path.join(dest, "big")
    os.makedirs(big)
    for n, mib in enumerate(BIG_TEXT):
        write_text(os.path.join(big, f"text{n}.log"), mib << 20, rng, pool)
    for n, mib in enumerate(BIG_BINARY):
        with open(os.path.join(big, f"blob{n}.bin"), "wb") as f:
            f.write(rng.randbytes(mib << 20))


if __name__ == "__main__":
    main()
