#!/usr/bin/env python3
"""Sums a callgrind profile (Ir only) two ways: the self cost of every function in each object file whose
path contains one of the given names (own), and the inclusive cost of the functions whose names contain one
of the given names (all). callgrind-split.py FILE --own NAME... --all NAME...  prints "own all" per name."""
import re
import sys


def parse(path):
    names = {"ob": {}, "fn": {}, "cob": {}, "cfn": {}}
    self_by_ob = {}
    incl_by_fn = {}
    ob = fn = None
    in_call = False
    ref = re.compile(r"^\((\d+)\)(?: (.*))?$")

    def resolve(kind, value):
        table = names["ob" if kind in ("ob", "cob") else "fn"]
        m = ref.match(value)
        if not m:
            return value
        if m.group(2) is not None:
            table[m.group(1)] = m.group(2)
        return table.get(m.group(1), value)

    for line in open(path, errors="replace"):
        line = line.rstrip("\n")
        if not line:
            continue
        head = line.split("=", 1)[0]
        if head in ("ob", "fn", "cob", "cfn") and "=" in line:
            value = resolve(head, line.split("=", 1)[1])
            if head == "ob":
                ob = value
            elif head == "fn":
                fn = value
            continue
        if head == "calls":
            in_call = True
            continue
        if line[0].isdigit() or line[0] in "+-*":
            parts = line.split()
            if len(parts) < 2:
                continue
            cost = int(parts[-1])
            if in_call:
                incl_by_fn[fn] = incl_by_fn.get(fn, 0) + cost
                in_call = False
            else:
                self_by_ob[ob] = self_by_ob.get(ob, 0) + cost
                incl_by_fn[fn] = incl_by_fn.get(fn, 0) + cost
    return self_by_ob, incl_by_fn


def main():
    args = sys.argv[1:]
    path = args[0]
    own = args[args.index("--own") + 1:args.index("--all")]
    alls = args[args.index("--all") + 1:]
    self_by_ob, incl_by_fn = parse(path)
    for o, a in zip(own, alls):
        s = sum(v for k, v in self_by_ob.items() if k and o in k)
        # Only the outermost of the named functions: one name per line of "all", the callbacks as called.
        i = max([v for k, v in incl_by_fn.items() if k and any(p in k for p in a.split("|"))] or [0]) \
            if "|" not in a else sum(max([v for k, v in incl_by_fn.items() if k and p in k] or [0]) for p in a.split("|"))
        print(s, i)


main()
