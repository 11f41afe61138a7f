#!/usr/bin/env python3
"""Doxygen's input filter for the public headers.

The headers document themselves in plain // comments, written for people.
This filter hands them to Doxygen as documentation: a comment line becomes
a /// line, a comment after a declaration on the same line a ///< one, and
the characters Doxygen would read as commands or markup (\\ @ & $ # < > %
") are escaped, so that the text appears as written. Code is passed through
unchanged, line for line, so that Doxygen's line numbers stay right.
"""
import re
import sys

SPECIAL = re.compile(r'([\\@&$#<>%"])')
WHOLE = re.compile(r'^(\s*)//(?![/!])\s?(.*)$')
TRAILING = re.compile(r'^([^"/]*?[;,{]\s*)//(?![/!])\s?(.*)$')


def escape(text):
    return SPECIAL.sub(r'\\\1', text)


with open(sys.argv[1], encoding='utf-8', errors='surrogateescape') as source:
    for line in source:
        line = line.rstrip('\n')
        whole = WHOLE.match(line)
        trailing = TRAILING.match(line)
        if whole:
            line = whole.group(1) + '/// ' + escape(whole.group(2))
        elif trailing:
            line = trailing.group(1) + '///< ' + escape(trailing.group(2))
        sys.stdout.write(line + '\n')
