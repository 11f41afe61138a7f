#!/usr/bin/env python3
"""Doxygen's input filter for the public headers.

The headers document themselves in plain // comments, written for people.
This filter hands them to Doxygen as documentation: a comment line becomes
a /// line, a comment after a declaration on the same line a ///< one, and
the characters Doxygen would read as commands or markup (\\ @ & $ # < > %
") are escaped, so that the text appears as written. Code is passed through
unchanged, line for line, so that Doxygen's line numbers stay right, but
for specialisations of the standard library's templates (a "template <>"
line and a struct of namespace std), which Doxygen cannot place and which
document nothing of ours: they become blank lines.
"""
import re
import sys

SPECIAL = re.compile(r'([\\@&$#<>%"])')
WHOLE = re.compile(r'^(\s*)//(?![/!])\s?(.*)$')
TRAILING = re.compile(r'^([^"/]*?[;,{]\s*)//(?![/!])\s?(.*)$')
SPECIALISATION = re.compile(r'^\s*template\s*<\s*>\s*$')
STD_STRUCT = re.compile(r'^\s*(struct|class)\s+std::')


def escape(text):
    return SPECIAL.sub(r'\\\1', text)


def documented(line):
    whole = WHOLE.match(line)
    trailing = TRAILING.match(line)
    if whole:
        return whole.group(1) + '/// ' + escape(whole.group(2))
    if trailing:
        return trailing.group(1) + '///< ' + escape(trailing.group(2))
    return line


with open(sys.argv[1], encoding='utf-8', errors='surrogateescape') as source:
    lines = [line.rstrip('\n') for line in source]
for i, line in enumerate(lines):
    opens = SPECIALISATION.match(line) and i + 1 < len(lines) and STD_STRUCT.match(lines[i + 1])
    closes = i > 0 and SPECIALISATION.match(lines[i - 1]) and STD_STRUCT.match(line)
    sys.stdout.write(('' if opens or closes else documented(line)) + '\n')
