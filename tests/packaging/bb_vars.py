#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""bb_vars.py RECIPE NAME...: the values of a recipe's plain assignments,
as BitBake reads the simple forms this layer uses (=, ?=, ??=, += with
backslash-continued values, ${NAME} references and PACKAGECONFIG's
enable/disable arguments as PACKAGECONFIG_CONFARGS), one line each.
Inline Python (${@...}) and class variables are not evaluated."""
import re
import sys

assign = re.compile(r'^([A-Za-z0-9_:\-\[\]${}]+)\s*(\?\?=|\?=|\+=|=)\s*"(.*)"\s*$')


def read(path):
    values, weak = {}, {}
    lines = open(path).read().replace('\\\n', ' ').splitlines()
    for line in lines:
        m = assign.match(line.strip())
        if not m:
            continue
        name, op, value = m.groups()
        value = ' '.join(value.split())
        if op == '??=':
            weak[name] = value
        elif op == '?=':
            values.setdefault(name, value)
        elif op == '+=':
            values[name] = (values.get(name, '') + ' ' + value).strip()
        else:
            values[name] = value
    for name, value in weak.items():
        values.setdefault(name, value)
    enabled = values.get('PACKAGECONFIG', '').split()
    args = []
    for name, value in values.items():
        flag = re.match(r'^PACKAGECONFIG\[(.*)\]$', name)
        if flag:
            fields = value.split(',')
            args.append(fields[0] if flag.group(1) in enabled else fields[1])
    values['PACKAGECONFIG_CONFARGS'] = ' '.join(a for a in args if a)
    return values


def expand(value, values):
    for _ in range(10):
        value = re.sub(r'\$\{([A-Za-z0-9_]+)\}', lambda m: values.get(m.group(1), m.group(0)), value)
    return value


values = read(sys.argv[1])
for name in sys.argv[2:]:
    print(expand(values.get(name, ''), values))
