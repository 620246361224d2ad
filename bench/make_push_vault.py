#!/usr/bin/env python3
"""A vault root for the push benchmark: the test fixture's documents with a
packages.json of 24,000 packages, and a lock naming them."""
import json, os, shutil, sys

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
fixture = os.path.join(root, "tests/unit/services/fixtures")
vault = sys.argv[1]
count = int(sys.argv[2]) if len(sys.argv) > 2 else 24000
os.makedirs(vault, exist_ok=True)
for name in ("machine.json", "env.json", "vscode_extensions.json", "git_config.json"):
    shutil.copy(os.path.join(fixture, "vault", name), os.path.join(vault, name))
shutil.copy(os.path.join(fixture, "upload/velk.lock"), os.path.join(vault, "velk.lock"))
sources = ["winget", "scoop", "npm", "pip", "cargo", "chocolatey"]
packages = [{"id": f"Vendor{i % 97}.Package{i}", "name": f"Package {i} \u00e9", "version": f"{i % 13}.{i % 101}.{i % 7}",
             "source": sources[i % len(sources)], "install_command": f"winget install --id Vendor.Package{i} --exact"}
            for i in range(count)]
with open(os.path.join(vault, "packages.json"), "w", encoding="utf-8") as f:
    json.dump({"packages": packages}, f, indent=2, ensure_ascii=False)
    f.write("\n")
