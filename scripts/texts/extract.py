#!/usr/bin/env python3
"""Rebuild the programs' string and colour tables from the design documents.

Usage: extract.py DOCS_DIR OUT_DIR [--found FILE.json]

Reads the documents piece-01.md ... piece-07.md of DOCS_DIR, finds every text
quoted with its number, gives it to a program by the subsystem of the section
that quotes it, applies the corrections of adjust.tsv, and writes
OUT_DIR/<program>.ENU.texts and OUT_DIR/<program>.ENU.colours. Numbers quoted
with different wordings must be settled in adjust.tsv ("prefer"); the script
prints every such conflict and fails while one is unsettled. With --found, every
quote met (program, number, wording, section, file, line) is written as JSON.

Check the shipped tables:  scripts/texts/extract.py DOCS_DIR /tmp/t && diff -r /tmp/t resources/texts
"""
import collections
import glob
import json
import os
import re
import sys

PROGRAMS = {**{n: 'ozmira' for n in range(1, 12)},
            **{n: 'lanix' for n in range(12, 17)},
            17: 'wrenfield', 18: 'setuvia'}

Q = r'"((?:[^"\\]|\\.)*)"'           # a quoted wording, with \" inside
KW = r'(?i:(?:translated |string-table |string table |message |caption |title |status )?(?:text|string|message)s?)'
NUM = r'(\d{2,5})'

# number then wording: text 168 "...", text 168 ("..."), text 168: "...", string 4012 "..."
P_NUM_QUOTE = re.compile(r'\b' + KW + r'\s+(?:number\s+)?' + NUM + r'\s*(?:\(|:|=)?\s*' + Q)
# number, comma, wording: text 749, "No wireless network selected" (not "with text 249, ...")
P_NUM_COMMA_QUOTE = re.compile(r'\b' + KW + r'\s+(?:number\s+)?' + NUM + r',\s*' + Q)
# wording then number: "..." (text 755), "..." (translated text 217; ...)
P_QUOTE_NUM = re.compile(Q + r'\s*\(\s*' + KW + r'\s+(?:number\s+)?' + NUM + r'\s*(?:\)|[,;]\s*(?:Part|\d+ pixels))')


# A bare "number wording" pair (for lists and tables that name texts by number).
P_BARE_NUM_QUOTE = re.compile(r'(?<![\w.\-+"/])' + NUM + r'\s+\(?' + Q)
P_BARE_QUOTE_NUM = re.compile(Q + r'\s*\(' + NUM + r'\)')
# Contexts in which a bare number is not a text number.
NOT_TEXT_NEAR = re.compile(r'skin|colou?r|→|factor', re.I)
NOT_TEXT_WORD = re.compile(r'(?:dialog|template|resource|bitmap|icon|picture|command|menu|button|control|group|edit|static|radio|check box|id|ids|code|action|item|position|page)\s*$', re.I)
SKIN_LABEL = re.compile(r'^(?:DEFS?|IDR)_')


def plausible(n):
    # Texts of the string tables; control, command and dialog numbers lie elsewhere.
    return 128 <= n <= 999 or n >= 57344


def users_program(lines):
    """The one program whose sections use a section 0.N (its "Used by" list), else None."""
    for line in lines[:4]:
        if line.startswith('Subsystem:') and 'Used by:' in line:
            used = line.split('Used by:', 1)[1]
            progs = {PROGRAMS.get(int(m)) for m in re.findall(r'\b(\d+)\.\d+', used)}
            return progs.pop() if len(progs) == 1 else None
    return None


def parts(text):
    """Yields (part id, subsystem, minor, first line number, lines) for each section."""
    cur, start, buf = None, 0, []
    for i, line in enumerate(text.split('\n'), 1):
        m = re.match(r'# Part (\d+)\.(\d+):', line)
        if m or line.startswith('# '):
            if cur:
                yield cur + (start, buf)
            cur = (m.group(1) + '.' + m.group(2), int(m.group(1)), int(m.group(2))) if m else None
            start, buf = i, []
        elif cur:
            buf.append(line)
    if cur:
        yield cur + (start, buf)


def owner(subsystem, minor, lines):
    # Sections 0.N describe what the sections of a piece need of subsystem N, in
    # the form their program carries it: the texts are those of the program
    # that uses them (the analysis program carries copies of several
    # subsystems of the acquisition program). Mixed users: subsystem N's program.
    if subsystem == 0:
        return users_program(lines) or PROGRAMS.get(minor)
    return PROGRAMS.get(subsystem)


def unquote(w):
    out, i = [], 0
    while i < len(w):
        if w[i] == '\\' and i + 1 < len(w):
            c = w[i + 1]
            if c == 'n':
                out.append('\n'); i += 2; continue
            if c == 't':
                out.append('\t'); i += 2; continue
            if c == 'r':
                out.append('\r'); i += 2; continue
            if c in '"\\':
                out.append(c); i += 2; continue
        out.append(w[i]); i += 1
    return ''.join(out)


def escape(text):
    return (text.replace('\\', '\\\\').replace('\n', '\\n').replace('\r', '\\r')
            .replace('\t', '\\t'))


def read_adjustments(path):
    """adjust.tsv: action, program, number, wording (written as in the documents), note."""
    rejects, prefers, adds = set(), {}, []
    for line in open(path, encoding='utf-8'):
        line = line.rstrip('\n')
        if not line or line.startswith('#'):
            continue
        action, prog, number, wording = line.split('\t')[:4]
        if action == 'colour':
            continue
        key = (prog, int(number))
        wording = unquote(wording)
        if action == 'reject':
            rejects.add(key + (wording,))
        elif action == 'prefer':
            prefers[key] = wording
        elif action == 'add':
            adds.append(key + (wording,))
        else:
            raise SystemExit('adjust.tsv: unknown action ' + action)
    return rejects, prefers, adds


def collect(spec):
    found = []   # (program, number, wording, section, file, line, how)
    for path in sorted(glob.glob(os.path.join(spec, 'piece-0*.md'))):
        name = os.path.basename(path)
        for part, sub, minor, start, lines in parts(open(path, encoding='utf-8').read()):
            prog = owner(sub, minor, lines)
            text_column = None   # column of a table headed "Text number"
            for k, line in enumerate(lines):
                ln = start + 1 + k
                cells = [c.strip() for c in line.strip().strip('|').split('|')] if line.startswith('|') else None
                if cells is None:
                    text_column = None
                elif any(c.lower() == 'text number' for c in cells):
                    text_column = [c.lower() for c in cells].index('text number')
                elif text_column is not None and text_column + 1 < len(cells) and cells[text_column].isdigit():
                    m = re.match(Q, cells[text_column + 1])
                    if m:
                        found.append((prog, int(cells[text_column]), unquote(m.group(1)), part, name, ln, 'table'))
                for m in P_NUM_QUOTE.finditer(line):
                    found.append((prog, int(m.group(1)), unquote(m.group(2)), part, name, ln, 'num-quote'))
                for m in P_NUM_COMMA_QUOTE.finditer(line):
                    found.append((prog, int(m.group(1)), unquote(m.group(2)), part, name, ln, 'num-comma-quote'))
                for m in P_QUOTE_NUM.finditer(line):
                    found.append((prog, int(m.group(2)), unquote(m.group(1)), part, name, ln, 'quote-num'))
                kw_spans = [m.span() for p in (P_NUM_QUOTE, P_NUM_COMMA_QUOTE, P_QUOTE_NUM) for m in p.finditer(line)]
                for pat, ni, wi, how in ((P_BARE_NUM_QUOTE, 1, 2, 'bare-num-quote'), (P_BARE_QUOTE_NUM, 2, 1, 'bare-quote-num')):
                    for m in pat.finditer(line):
                        n = int(m.group(ni))
                        if not plausible(n) or SKIN_LABEL.match(m.group(wi)):
                            continue
                        if any(a <= m.start() < b or a < m.end() <= b for a, b in kw_spans):
                            continue
                        before = line[max(0, m.start() - 45):m.start()]
                        if NOT_TEXT_NEAR.search(before) or NOT_TEXT_WORD.search(before):
                            continue
                        found.append((prog, n, unquote(m.group(wi)), part, name, ln, how))
    return found


def collect_colours(spec):
    """The colour tables: {program: {number: (label, r, g, b)}}, and the duplicates met."""
    colours = collections.defaultdict(dict)
    dups = []
    row5 = re.compile(r'^\|\s*(\d+)\s*\|\s*`?([^|`]+?)`?\s*\|\s*(\d+)\s*\|\s*(\d+)\s*\|\s*(\d+)\s*\|$')
    cell = re.compile(r'\|\s*(\d+)\s*\|\s*`?([^|`]+?)`?\s*\|\s*(\d+) (\d+) (\d+)\s*(?=\|)')
    for path in sorted(glob.glob(os.path.join(spec, 'piece-0*.md'))):
        for part, sub, minor, start, lines in parts(open(path, encoding='utf-8').read()):
            prog = owner(sub, minor, lines)
            header = None
            for line in lines:
                if re.match(r'^\| number \| label \| red \| green \| blue \|', line) or \
                        re.match(r'^\| id \| tag \| R G B \| id \| tag \| R G B \|', line):
                    header = line
                    continue
                if header is None:
                    continue
                if not line.startswith('|'):
                    header = None
                    continue
                rows = [m.groups() for m in (row5.finditer(line) if 'red' in header else cell.finditer(line))]
                for n, label, r, g, b in rows:
                    entry = (label.strip(), int(r), int(g), int(b))
                    if int(n) in colours[prog] and colours[prog][int(n)] != entry:
                        dups.append((prog, int(n), colours[prog][int(n)], entry))
                    colours[prog][int(n)] = entry
    return colours, dups


def colour_adds(path):
    """adjust.tsv lines: colour, program, number, label, "red green blue", note."""
    adds = []
    for line in open(path, encoding='utf-8'):
        f = line.rstrip('\n').split('\t')
        if f[0] == 'colour':
            r, g, b = map(int, f[4].split())
            adds.append((f[1], int(f[2]), (f[3], r, g, b)))
    return adds


def write_colours(outdir):
    spec = sys.argv[1]
    colours, dups = collect_colours(spec)
    here = os.path.dirname(os.path.abspath(__file__))
    for prog, n, entry in colour_adds(os.path.join(here, 'adjust.tsv')):
        if n in colours[prog]:
            raise SystemExit('adjust.tsv: colour %s %d is already in the table' % (prog, n))
        colours[prog][n] = entry
    for d in dups:
        print('COLOUR CONFLICT', d)
    for prog, table in sorted(colours.items()):
        path = os.path.join(outdir, prog + '.ENU.colours')
        with open(path, 'w', encoding='utf-8', newline='\n') as out:
            out.write('# ' + prog + ': skin colours, by number. UTF-8;\n'
                      '# number<TAB>label<TAB>red green blue (0 to 255). Generated by scripts/texts/extract.py.\n')
            for n in sorted(table):
                label, r, g, b = table[n]
                out.write('%d\t%s\t%d %d %d\n' % (n, escape(label), r, g, b))
        print(path, len(table), 'colours')
    return colours


def main():
    spec, outdir = sys.argv[1], sys.argv[2]
    os.makedirs(outdir, exist_ok=True)
    write_colours(outdir)
    here = os.path.dirname(os.path.abspath(__file__))
    rejects, prefers, adds = read_adjustments(os.path.join(here, 'adjust.tsv'))
    found = [q for q in collect(spec) if (q[0], q[1], q[2]) not in rejects]
    found += [(p, n, w, 'manual', '', 0, 'manual') for p, n, w in adds]
    by = collections.defaultdict(list)
    for q in found:
        by[(q[0], q[1])].append(q)
    tables = collections.defaultdict(dict)
    conflicts, unresolved = [], []
    for (prog, n), quotes in sorted(by.items()):
        wordings = sorted({q[2] for q in quotes})
        if len(wordings) == 1:
            tables[prog][n] = wordings[0]
            continue
        chosen = prefers.get((prog, n))
        if chosen not in wordings:
            unresolved.append((prog, n, quotes))
            continue
        tables[prog][n] = chosen
        conflicts.append((prog, n, chosen, quotes))
    for prog, n, quotes in unresolved:
        print('UNRESOLVED', prog, n)
        for q in quotes:
            print('   ', repr(q[2])[:100], q[3], q[4], q[5])
    for prog, n, chosen, quotes in conflicts:
        print('CONFLICT', prog, n, 'chosen', repr(chosen)[:100])
        for w in sorted({q[2] for q in quotes}):
            print('   ', repr(w)[:100], sorted({q[3] for q in quotes if q[2] == w}))
    for prog, texts in sorted(tables.items()):
        path = os.path.join(outdir, prog + '.ENU.texts')
        with open(path, 'w', encoding='utf-8', newline='\n') as out:
            out.write('# ' + prog + ': English (United States) texts, by number. UTF-8;\n'
                      '# number<TAB>text, escapes \\n \\r \\t \\\\. Generated by scripts/texts/extract.py.\n')
            for n in sorted(texts):
                out.write('%d\t%s\n' % (n, escape(texts[n])))
        print(path, len(texts), 'texts')
    if '--found' in sys.argv:
        json.dump(found, open(sys.argv[sys.argv.index('--found') + 1], 'w'), ensure_ascii=False, indent=0)
    return 1 if unresolved else 0


if __name__ == '__main__':
    sys.exit(main())
