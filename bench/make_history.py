#!/usr/bin/env python3
"""Builds a vault with a long history for the `history --json` benchmark:
300 snapshot folders of 1,000 packages, about 20 package and 5 variable
changes between neighbours, and realistic environment, VS Code and git
documents. Deterministic for a given seed."""
import json, os, random, sys, uuid
from datetime import datetime, timedelta, timezone

out = sys.argv[1] if len(sys.argv) > 1 else "bench-vault"
folders = int(os.environ.get("FOLDERS", 300))
rng = random.Random(7)
managers = ["winget", "chocolatey", "scoop", "npm", "pip", "cargo", "pipx", "pnpm", "yarn", "dotnet", "go", "uv"]

def pkg(i):
    m = managers[i % len(managers)]
    return {"id": f"Vendor{i}.Package{i}", "name": f"package-{i}", "version": f"{rng.randint(0,9)}.{rng.randint(0,30)}.{rng.randint(0,99)}",
            "source": m, "install_command": f"{m} install package-{i}"}

packages = [pkg(i) for i in range(1000)]
variables = {f"VAR_{i}": f"C:\\Users\\ada\\value\\{i}\\" + "x" * rng.randint(5, 60) for i in range(60)}
extensions = [{"identifier": f"publisher{i}.extension{i}", "version": f"1.{i}.0"} for i in range(80)]
git = [{"key": f"alias.a{i}", "value": f"log --oneline -n {i}", "origin": "file:C:/Users/ada/.gitconfig"} for i in range(40)]
profile = {"path": "C:\\Users\\ada\\Documents\\PowerShell\\Microsoft.PowerShell_profile.ps1",
           "content": "Set-Alias ll Get-ChildItem\r\n" * 200, "sha256": "0" * 64}
settings = {"path": "C:\\Users\\ada\\AppData\\Roaming\\Code\\User\\settings.json",
            "content": json.dumps({f"setting.{i}": i for i in range(300)}, indent=2), "sha256": "1" * 64}
start = datetime(2025, 1, 1, tzinfo=timezone.utc)
next_pkg = 1000
entries = []
os.makedirs(os.path.join(out, "history"), exist_ok=True)

def write(path, doc):
    with open(path, "w") as f:
        json.dump(doc, f, indent=2, ensure_ascii=False)
        f.write("\n")

for n in range(folders):
    if n:
        for _ in range(20):
            r = rng.random()
            if r < 0.3:
                packages.pop(rng.randrange(len(packages)))
            elif r < 0.6:
                packages.append(pkg(next_pkg)); next_pkg += 1
            else:
                packages[rng.randrange(len(packages))]["version"] = f"{rng.randint(0,9)}.{rng.randint(0,99)}.0"
        for _ in range(5):
            variables[f"VAR_{rng.randrange(80)}"] = "changed-" + str(rng.random())
    sid = str(uuid.UUID(int=rng.getrandbits(128), version=4))
    when = start + timedelta(hours=6 * n)
    folder = os.path.join(out, "history", sid)
    os.makedirs(folder, exist_ok=True)
    write(os.path.join(folder, "packages.json"), {"packages": packages})
    write(os.path.join(folder, "env.json"), {
        "user_variables": [{"name": k, "value": v, "scope": "user"} for k, v in variables.items()],
        "machine_variables": [{"name": f"M_{i}", "value": "C:\\Windows\\" + str(i), "scope": "machine"} for i in range(40)],
        "path_entries": [{"value": f"C:\\Tools\\bin{i}", "exists": True, "source": "user"} for i in range(50)],
        "powershell_profile": profile, "terminal_settings": None})
    write(os.path.join(folder, "vscode_extensions.json"), {"extensions": extensions, "settings": settings,
                                                            "keybindings": None, "snippets": []})
    write(os.path.join(folder, "git_config.json"), {"entries": git})
    entries.append({"id": sid, "timestamp": when.strftime("%Y-%m-%dT%H:%M:%S+00:00"), "hostname": "WORKSTATION-7",
                    "os_version": "11 (22631)", "total_packages": len(packages), "tag": None})

entries.sort(key=lambda e: e["timestamp"], reverse=True)
with open(os.path.join(out, ".history"), "w") as f:
    json.dump({"snapshots": entries, "diffs": {}}, f, indent=2)
