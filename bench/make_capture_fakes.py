#!/usr/bin/env python3
"""Writes a folder of fake Windows tools for the capture benchmark.

Usage: make_capture_fakes.py FOLDER PACKAGES [--no-delay]

Every tool velk runs during `velk snapshot` gets a small bash script that
sleeps as the benchmark asks, appends "group seconds tool<TAB>arg<TAB>..." to
$VELK_BENCH_LOG (group: versions, toolchains, listers, or seq for the calls
velk makes one after the other; seconds: how long its sleep really took), and
answers in the tool's own format. bench/replay_capture.py runs the logged
calls again without velk. The twelve package listers share PACKAGES recorded
packages between them.

npm and cargo are both a package manager and a developer tool: the first
"--version" call is the manager's version probe (it runs first, in its
group), the second the developer-tool probe. A marker file tells them apart.
"""
import json
import os
import stat
import sys

GROUP_MS = 200
TOOL_MS = 20

folder, total = os.path.abspath(sys.argv[1]), int(sys.argv[2])
delays = "--no-delay" not in sys.argv
bin_dir = os.path.join(folder, "bin")
data = os.path.join(folder, "data")
state = os.path.join(folder, "state")
gobin = os.path.join(folder, "gobin")
for d in (bin_dir, data, state, gobin):
    os.makedirs(d, exist_ok=True)

# One Go binary: the go lister's one "go version -m" call.
open(os.path.join(gobin, "gopls.exe"), "w").close()

listers = ["winget", "choco", "scoop", "npm", "pip3", "cargo", "pipx", "pnpm", "yarn", "dotnet", "uv"]
share = (total - 1) // len(listers)  # the go binary is the last package
extra = (total - 1) - share * len(listers)
counts = {name: share + (1 if i < extra else 0) for i, name in enumerate(listers)}


def names(prefix, n):
    return [f"{prefix}-package-{i:05d}" for i in range(n)]


def write(name, text):
    with open(os.path.join(data, name), "w") as f:
        f.write(text)


write("winget.json", json.dumps({
    "$schema": "https://aka.ms/winget-packages.schema.2.0.json",
    "CreationDate": "2024-01-15T10:23:45.123-00:00",
    "Sources": [{"Packages": [{"PackageIdentifier": f"Vendor.{n}", "Version": "1.2.3"}
                              for n in names("winget", counts["winget"])],
                 "SourceDetails": {"Argument": "https://cdn.winget.microsoft.com/cache",
                                   "Identifier": "Microsoft.Winget.Source_8wekyb3d8bbwe",
                                   "Name": "winget", "Type": "Microsoft.PreIndexed.Package"}}],
    "WinGetVersion": "1.6.3482"}, indent=2))
write("choco.txt", "".join(f"{n}|1.2.3\n" for n in names("choco", counts["choco"])))
write("scoop.json", json.dumps({"buckets": [], "apps": [
    {"Name": n, "Version": "1.2.3", "Source": "main", "Updated": "2024-01-10T09:00:00+01:00", "Info": ""}
    for n in names("scoop", counts["scoop"])]}, indent=2))
write("npm.json", json.dumps({"name": "lib", "dependencies": {
    n: {"version": "1.2.3", "overridden": False} for n in names("npm", counts["npm"])}}, indent=2))
write("pip.json", json.dumps([{"name": n, "version": "1.2.3"} for n in names("pip", counts["pip3"])]))
write("cargo.txt", "".join(f"{n} v1.2.3:\n    {n}.exe\n" for n in names("cargo", counts["cargo"])))
write("pipx.json", json.dumps({"pipx_spec_version": "0.1", "venvs": {
    n: {"metadata": {"main_package": {"package": n, "package_version": "1.2.3", "apps": [f"{n}.exe"]}}}
    for n in names("pipx", counts["pipx"])}}, indent=2))
write("pnpm.json", json.dumps([{"path": "C:\\Users\\me\\AppData\\Local\\pnpm\\global\\5", "dependencies": {
    n: {"from": n, "version": "1.2.3", "resolved": f"https://registry.npmjs.org/{n}/-/{n}-1.2.3.tgz"}
    for n in names("pnpm", counts["pnpm"])}}], indent=2))
write("yarn.txt", 'yarn global v1.22.22\n' + "".join(
    f'info "{n}@1.2.3" has binaries:\n   - {n}\n' for n in names("yarn", counts["yarn"])) + "Done in 0.12s.\n")
write("dotnet.txt", "Package Id      Version      Commands\n" + "-" * 45 + "\n" + "".join(
    f"{n}      1.2.3        {n}\n" for n in names("dotnet", counts["dotnet"])))
write("uv.txt", "".join(f"{n} v1.2.3\n- {n}.exe\n" for n in names("uv", counts["uv"])))
write("go.txt", "gopls.exe: go1.21.5\n\tpath\tgolang.org/x/tools/gopls\n"
      "\tmod\tgolang.org/x/tools/gopls\tv0.14.2\th1:abc=\n")

GROUP = GROUP_MS / 1000 if delays else 0
TOOL = TOOL_MS / 1000 if delays else 0

# tool -> list of (argument text pattern for `case`, group, delay seconds, answer command)
calls = {
    "winget": [("--version", "versions", GROUP, "echo v1.6.3482"),
               ("export*", "listers", GROUP, 'while [ $# -gt 0 ]; do [ "$1" = "-o" ] && out=$2; shift; done; '
                                              'cat "$data/winget.json" > "$out"')],
    "choco": [("--version", "versions", GROUP, "echo 2.2.2"),
              ("list --local-only --limit-output", "listers", GROUP, 'cat "$data/choco.txt"')],
    "scoop": [("--version", "versions", GROUP, "echo 'Current Scoop version:'; echo 'v0.3.1 - Released at 2022-11-15'"),
              ("export", "listers", GROUP, 'cat "$data/scoop.json"')],
    "npm": [("--version", "dual", GROUP, "echo 10.2.4"),
            ("list -g --depth=0 --json", "listers", GROUP, 'cat "$data/npm.json"')],
    "pipx": [("--version", "versions", GROUP, "echo 1.4.3"),
             ("list --json", "listers", GROUP, 'cat "$data/pipx.json"')],
    "pnpm": [("--version", "versions", GROUP, "echo 8.15.1"),
             ("ls -g --depth=0 --json", "listers", GROUP, 'cat "$data/pnpm.json"')],
    "yarn": [("--version", "versions", GROUP, "echo 1.22.22"),
             ("global list", "listers", GROUP, 'cat "$data/yarn.txt"')],
    "dotnet": [("--version", "versions", GROUP, "echo 8.0.101"),
               ("tool list --global", "listers", GROUP, 'cat "$data/dotnet.txt"')],
    "go": [("--version", "versions", GROUP, "echo 'flag provided but not defined: -version' >&2; exit 2"),
           ("version -m *", "listers", GROUP, 'cat "$data/go.txt"'),
           ("version", "seq", TOOL, "echo 'go version go1.21.5 windows/amd64'")],
    "pip": [("--version", "versions", GROUP, "echo 'pip 23.3.1 from C:\\Python312\\Lib\\site-packages\\pip (python 3.12)'")],
    "pip3": [("list --format=json", "listers", GROUP, 'cat "$data/pip.json"')],
    "cargo": [("--version", "dual", GROUP, "echo 'cargo 1.75.0 (1d8b05cdd 2023-11-20)'"),
              ("install --list", "listers", GROUP, 'cat "$data/cargo.txt"')],
    "uv": [("--version", "versions", GROUP, "echo 'uv 0.1.24 (a5cae0292 2024-03-22)'"),
           ("python list --only-installed", "toolchains", GROUP,
            "echo 'cpython-3.12.1-windows-x86_64-none    C:\\Users\\me\\AppData\\Roaming\\uv\\python\\python.exe'"),
           ("tool list", "listers", GROUP, 'cat "$data/uv.txt"')],
    "rustup": [("toolchain list", "toolchains", GROUP, "echo 'stable-x86_64-pc-windows-msvc (default)'")],
    "volta": [("list --format plain", "toolchains", GROUP, "echo 'runtime node@20.11.0 (default)'")],
    "nvm": [("list", "toolchains", GROUP, "echo '  * 20.11.0 (Currently using 64-bit executable)'")],
    "pyenv": [("versions --bare", "toolchains", GROUP, "echo 3.12.1")],
    "git": [("--version", "seq", TOOL, "echo 'git version 2.43.0.windows.1'"),
            ("config --global --list --show-origin", "seq", 0,
             "printf 'file:C:/Users/me/.gitconfig\\tuser.name=Me\\n'")],
    "rustc": [("--version", "seq", TOOL, "echo 'rustc 1.75.0 (82e1608df 2023-12-21)'")],
    "node": [("--version", "seq", TOOL, "echo v20.11.0")],
    "python": [("--version", "seq", TOOL, "echo 'Python 3.12.1'")],
    "docker": [("--version", "seq", TOOL, "echo 'Docker version 24.0.7, build afdd53b'")],
    "code": [("--version", "seq", TOOL, "printf '1.85.2\\n8b3775030ed1a69b13e4f4c628c612102e30a681\\nx64\\n'"),
             ("--list-extensions --show-versions", "seq", 0, "echo 'ms-python.python@2023.22.1'")],
    "pwsh": [("--version", "seq", TOOL, "echo 'PowerShell 7.4.1'"),
             ("-NoProfile -Command *", "seq", 0,
              "echo 'C:\\Users\\me\\Documents\\PowerShell\\Microsoft.PowerShell_profile.ps1'")],
}


def case_label(pattern):
    """A `case` label matching the argument text; a final * matches any rest."""
    return f'"{pattern[:-1]}"*' if pattern.endswith("*") else f'"{pattern}"'


def script(tool, rows):
    lines = ["#!/bin/bash", f'data="{data}"', f'state="{state}"', 'case "$*" in']
    for pattern, group, delay, _ in rows:
        if group == "dual":
            # The manager's version probe first, then the developer-tool probe.
            body = (f'if [ -e "$state/{tool}-version" ]; then g=seq d={TOOL}; '
                    f'else : > "$state/{tool}-version"; g=versions d={delay}; fi')
        else:
            body = f"g={group} d={delay}"
        lines.append(f"  {case_label(pattern)}) {body} ;;")
    lines.append("  *) g=seq d=0 ;;")
    lines.append("esac")
    lines.append('t0=$EPOCHREALTIME; [ "$d" = 0 ] || sleep "$d"; t1=$EPOCHREALTIME')
    lines.append('took=$(( (${t1/./} - ${t0/./}) ))')
    # The arguments separated by tabs, so that the replay gets them back.
    lines.append(f'call={tool}; ifs=$IFS; IFS=$\'\\t\'; [ $# -eq 0 ] || call+=$\'\\t\'"$*"; IFS=$ifs')
    lines.append('printf \'%s %d.%06d %s\\n\' "$g" $((took / 1000000)) $((took % 1000000)) "$call" >> "$VELK_BENCH_LOG"')
    lines.append('case "$*" in')
    for pattern, _, _, answer in rows:
        lines.append(f"  {case_label(pattern)}) {answer} ;;")
    lines.append("  *) exit 1 ;;")
    lines.append("esac")
    return "\n".join(lines) + "\n"


for tool, rows in calls.items():
    path = os.path.join(bin_dir, tool)
    with open(path, "w") as f:
        f.write(script(tool, rows))
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)
# The only system tools the fakes need.
for tool in ("sleep", "cat"):
    os.symlink(f"/bin/{tool}", os.path.join(bin_dir, tool))
