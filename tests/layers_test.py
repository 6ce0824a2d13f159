#!/usr/bin/env python3
"""The layers of src/ hold to their graph.

usage: layers_test.py REPOSITORY

Each folder of src/ is a layer whose README says, on its "May use:" line,
which layers it may use (the transitive closure of those it links in
src/CMakeLists.txt). This checks that:
- every #include "..." of a layer's files names a file of that layer or
  of one it may use, so that no include runs back up;
- the layers each links in src/CMakeLists.txt (USES) are among those its
  README says it may use, and together give all of them;
- each README names every file of its folder.
"""
import os
import re
import sys


def main(argv):
    src = os.path.join(argv[1], "src")
    layers = sorted(d for d in os.listdir(src) if os.path.isdir(os.path.join(src, d)))
    failures = []

    may_use = {}
    named = {}
    for layer in layers:
        readme_path = os.path.join(src, layer, "README.md")
        if not os.path.exists(readme_path):
            failures.append(f"src/{layer}: no README.md")
            may_use[layer], named[layer] = set(), set()
            continue
        readme = open(readme_path, encoding="utf-8").read()
        line = re.search(r"^May use: (.*)$", readme, re.M)
        if not line:
            failures.append(f"src/{layer}/README.md: no 'May use:' line")
            may_use[layer] = set()
        else:
            words = [w.strip() for w in line.group(1).split(",")]
            may_use[layer] = set() if words == ["nothing"] else set(words)
        named[layer] = set(re.findall(r"`([^`]+)`", readme))

    for layer in layers:
        for other in sorted(may_use[layer] - set(layers)):
            failures.append(f"src/{layer}/README.md: no layer {other}")

    # The links of src/CMakeLists.txt: neocand_layer(NAME ... USES a b ...).
    cmake = open(os.path.join(src, "CMakeLists.txt"), encoding="utf-8").read()
    uses = {}
    for call in re.finditer(r"neocand_layer\((\w+)(.*?)\)", cmake, re.S):
        body = call.group(2)
        listed = re.search(r"\bUSES\b(.*?)(\bLINKS\b|\bSOURCES\b|$)", body, re.S)
        uses[call.group(1)] = set(listed.group(1).split()) if listed else set()
    for layer in layers:
        if layer not in uses:
            failures.append(f"src/CMakeLists.txt: no library for src/{layer}")
            continue
        reach, todo = set(), list(uses[layer])
        while todo:
            used = todo.pop()
            if used in reach:
                continue
            reach.add(used)
            todo.extend(uses.get(used, ()))
        if reach != may_use[layer]:
            failures.append(f"src/{layer}: links {sorted(reach)} but its README says "
                            f"{sorted(may_use[layer])}")

    home = {}
    for layer in layers:
        for name in os.listdir(os.path.join(src, layer)):
            home.setdefault(name, []).append(layer)
    for name, where in sorted(home.items()):
        if len(where) > 1 and name != "README.md":
            failures.append(f"{name}: in more than one layer ({', '.join(where)})")

    for layer in layers:
        for name in sorted(os.listdir(os.path.join(src, layer))):
            if name == "README.md":
                continue
            if name not in named[layer]:
                failures.append(f"src/{layer}/README.md: does not name {name}")
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(src, layer, name)
            for number, text in enumerate(open(path, encoding="utf-8", errors="replace"), 1):
                included = re.match(r'\s*#\s*include\s*"([^"]+)"', text)
                if not included:
                    continue
                target = os.path.basename(included.group(1))
                owners = home.get(target)
                if not owners:
                    continue  # made at build time
                owner = owners[0]
                if owner != layer and owner not in may_use[layer]:
                    failures.append(f"src/{layer}/{name}:{number}: includes {target} of "
                                    f"{owner}, which {layer} may not use")
    main_path = os.path.join(src, "main.cpp")
    for number, text in enumerate(open(main_path, encoding="utf-8"), 1):
        included = re.match(r'\s*#\s*include\s*"([^"]+)"', text)
        if included and included.group(1) not in home:
            failures.append(f"src/main.cpp:{number}: includes {included.group(1)}, no layer's")

    for f in failures:
        print(f)
    if failures:
        print(f"{len(failures)} failed")
        return 1
    print(f"{len(layers)} layers hold to their graph")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
