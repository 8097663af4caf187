"""End-to-end case of real GPX files: every file of the shared corpus run
through the tool, compared with a small reference of the edit rules."""

from pathlib import Path
from xml.etree import ElementTree

from e2e_support import (CONF, CORPUS, LOG, CaseFailure, Sandbox, Skip,
                         collector, expect_run, expect_tree, fail_if, fixture,
                         run_log)

SHIPPED_GERMAN_TABLE = (Path(__file__).resolve().parent.parent.parent /
                        "data" / "tarnwick-de.csv")

CASES = []
code_case = collector(CASES)


# ---- A reference of the edit rules ----


def read_lines(data):
    """The lines of a text file: LF ends a line, a CR right before it is
    dropped, 0x1A ends the input, a last line without LF counts."""
    stop = data.find(b"\x1a")
    if stop >= 0:
        data = data[:stop]
    lines = data.split(b"\n")
    last = lines.pop()
    lines = [line[:-1] if line.endswith(b"\r") else line for line in lines]
    if last:
        lines.append(last)
    return lines


def translate(symbol, table):
    for table_symbol, name in table:
        if table_symbol == symbol:
            return name
    return symbol


def find_start(text, start):
    """The first "<wpt" at or after `start` that is a whole tag name: a
    blank, tab, CR, LF, ">" or "/" follows it, or the text ends."""
    at = text.find(b"<wpt", start)
    while at >= 0 and not (at + 4 == len(text) or
                           text[at + 4:at + 5] in b" \t\r\n>/"):
        at = text.find(b"<wpt", at + 1)
    return at


def edit_waypoint(block, table):
    """Returns (closed, insertion): where the translated symbol goes into
    the block and what it is, or None when the block stays as it is."""
    s = block.find(b"<sym>")
    e = block.find(b"</sym>", s + 5) if s >= 0 else block.find(b"</sym>", 4)
    w = block.find(b"</wpt>", e + 5) if e >= 0 else block.find(b"</wpt>", 4)
    closed = w >= 0
    if s < 0 or e < 0 or w < 0:
        return closed, None
    text = translate(block[s + 5:e].strip(b" \t"), table)
    n = block.find(b"<name>", 0, w)
    if n >= 0:
        return True, (n + 6, text + b" / ")
    return True, (w, b"\n<name>" + text + b"</name>")


def rewrite(lines, table):
    """The edited copy as a list of (bytes, inserted) pieces, with "\\n" line
    ends."""
    pieces = []
    pending = b""
    is_open = False

    def write(block, insertion):
        if insertion is None:
            pieces.append((block, False))
            return
        at, text = insertion
        pieces.extend([(block[:at], False), (text, True), (block[at:], False)])

    for line in lines:
        pending += line + b"\n"
        cut = find_start(pending, 1 if is_open else 0)
        if cut == 0:
            is_open = True
            cut = find_start(pending, 1)
        carry = b""
        if cut > 0:
            pending, carry = pending[:cut], pending[cut:]
        closed, insertion = edit_waypoint(pending, table) if is_open else (
            False, None)
        if is_open and not closed and not carry:
            continue
        write(pending, insertion)
        pending, is_open = carry, bool(carry)
    # At the end of the input, one cut at a time, each block written.
    while is_open:
        cut = find_start(pending, 1)
        carry = b""
        if cut > 0:
            pending, carry = pending[:cut], pending[cut:]
        write(pending, edit_waypoint(pending, table)[1])
        pending, is_open = carry, bool(carry)
    return pieces


def waypoints_with_symbols(text):
    """How many waypoints hold a symbol element before their end."""
    count = 0
    at = find_start(text, 0)
    while at >= 0:
        end = text.find(b"</wpt>", at)
        count += b"<sym>" in text[at:end if end >= 0 else len(text)]
        at = find_start(text, at + 1)
    return count


def crlf(text):
    return text.replace(b"\n", b"\r\n")


# ---- The corpus ----


def corpus_table():
    """Every symbol name of the corpus with a made-up translation, and the
    translation file that holds them."""
    names = (CORPUS / "symbol-names.txt").read_bytes().split(b"\n")
    symbols = [n.rstrip(b"\r") for n in names
               if n.rstrip(b"\r") and not n.startswith(b"#")]
    table = [(symbol, b"T%d=%s" % (index, symbol))
             for index, symbol in enumerate(symbols)]
    csv = b"#Version;2\n" + b"".join(b"%s;%s\n" % entry for entry in table)
    return table, csv


def check_reference():
    """The reference must give the worked examples' results."""
    table = [(b"Flag", b"Meeting point"), (b"Campground", b"Camping")]
    for example in ("example1_usual_layout", "example2_one_line",
                    "example3_no_name"):
        pieces = rewrite(read_lines(fixture(example + ".gpx")), table)
        if crlf(b"".join(text for text, _ in pieces)) != fixture(
                example + "_tnw.gpx"):
            raise CaseFailure(f"the reference gets {example} wrong")


def check_file(build, gpx, table, csv):
    """Runs the tool on one corpus file; returns what went wrong."""
    data = gpx.read_bytes()
    lines = read_lines(data)
    pieces = rewrite(lines, table)
    expected = crlf(b"".join(text for text, _ in pieces))
    kept = crlf(b"".join(text for text, inserted in pieces if not inserted))
    problems = []
    if kept != b"".join(line + b"\r\n" for line in lines):
        problems.append("the reference changes more than it inserts")
    # A desktop program's export holds extensions in every waypoint; each
    # waypoint with a symbol is edited all the same.
    if b"<wptx1:" in data:
        inserted = sum(1 for _, is_insertion in pieces if is_insertion)
        wanted = waypoints_with_symbols(b"\n".join(lines))
        if inserted != wanted:
            problems.append(f"{inserted} waypoints edited, {wanted} with a "
                            f"symbol")
    with Sandbox(build) as box:
        box.put({CONF: csv, "in.gpx": data})
        before = box.snapshot()
        result = box.run(["in.gpx"], timeout=box.timeout(20))
        problems += expect_run(result, 0, b"", box)
        problems += expect_tree(before, box.snapshot(), {
            "in_tnw.gpx": expected,
            LOG: run_log("in.gpx", "in_tnw.gpx", version=(2, ";"),
                         listing=table),
        }, box)
    return problems


@code_case
def corpus(build):
    """Every real GPX file of the corpus comes out with the translated
    symbols inserted where the edit rules say and every other byte kept,
    line ends as CR LF."""
    folder = CORPUS / "gpx"
    files = sorted(folder.glob("*.gpx")) if folder.is_dir() else []
    if not files:
        raise Skip(f"no GPX corpus in {folder}")
    check_reference()
    table, csv = corpus_table()
    failures = []
    for gpx in files:
        problems = check_file(build, gpx, table, csv)
        if problems:
            failures.append(f"{gpx.name}:\n  " + "\n  ".join(problems))
    if failures:
        raise CaseFailure(f"{len(failures)} of {len(files)} files:\n" +
                          "\n".join(failures))
    print(f"{len(files)} files")


def german_names(csv):
    """The shipped German table as {symbol: name} in the text an XML reader
    shows: its lines after "#Version;2" are symbol;name, the first line of a
    symbol wins."""
    names = {}
    for line in csv.decode("utf-8-sig").splitlines():
        if line.startswith(";") or line.startswith("#Version") or ";" not in line:
            continue
        symbol, name = line.split(";", 1)
        decoded = ElementTree.fromstring(f"<n>{name}</n>").text or ""
        names.setdefault(symbol.strip(), decoded)
    return names


def waypoint_names(data):
    """(symbol, name) of every waypoint of a GPX 1.1 file, as an XML reader
    decodes them in the file's declared encoding."""
    root = ElementTree.fromstring(data)
    space = {"gpx": "http://www.topografix.com/GPX/1/1"}
    return [(wpt.findtext("gpx:sym", "", space),
             wpt.findtext("gpx:name", "", space))
            for wpt in root.findall("gpx:wpt", space)]


@code_case
def corpus_latin1_file_with_german_table(build):
    """The corpus file declared ISO-8859-1, edited with the shipped German
    table, shows the German names with their umlauts to an XML reader: the
    table's UTF-8 characters reach it as character references."""
    gpx = CORPUS / "gpx" / "expertgps_crlf_no_final_eol_wpt_rte_trk.gpx"
    if not gpx.is_file():
        raise Skip(f"no corpus file {gpx}")
    csv = SHIPPED_GERMAN_TABLE.read_bytes()
    names = german_names(csv)
    with Sandbox(build) as box:
        box.put({CONF: csv, "in.gpx": gpx.read_bytes()})
        result = box.run(["in.gpx"], timeout=box.timeout(20))
        fail_if(expect_run(result, 0, b"", box))
        edited = box.path("in_tnw.gpx").read_bytes()
    before = waypoint_names(gpx.read_bytes())
    after = waypoint_names(edited)
    problems = []
    for (symbol, name), (_, new_name) in zip(before, after):
        wanted = names.get(symbol, symbol) + " / " + name
        if new_name != wanted:
            problems.append(f"{symbol}: {new_name!r}, not {wanted!r}")
    if len(before) != len(after) or not before:
        problems.append(f"{len(before)} waypoints before, {len(after)} after")
    if not any(ord(c) > 127 for _, n in after for c in n):
        problems.append("no edited name holds a character beyond ASCII")
    fail_if(problems, "waypoint names as an XML reader shows them")
