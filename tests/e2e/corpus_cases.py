"""End-to-end cases of real GPX files: every file of the shared corpus run
through the tool, compared with what the plain steps make of it."""

import shutil
import subprocess
from xml.etree import ElementTree
from xml.sax.saxutils import unescape

from harness import CaseFailure, Skip, collector
from sandbox import CONF, LOG, Sandbox, expect_run, expect_tree, fail_if
from texts import CORPUS, SHIPPED_TABLES, VERSION_LINES, run_log

CASES = []
case = collector(CASES)


# ---- The corpus ----


def corpus_table():
    """Every symbol name of the corpus with a made-up translation: the
    translation file that holds them, and the lines a run with it adds to the
    run log after the parameter lines."""
    names = (CORPUS / "symbol-names.txt").read_bytes().split(b"\n")
    symbols = [n.rstrip(b"\r") for n in names
               if n.rstrip(b"\r") and not n.startswith(b"#")]
    csv = b"#Version;2\n"
    listing = VERSION_LINES + b"Translation:\r\n"
    for index, symbol in enumerate(symbols):
        csv += b"%s;T%d=%s\n" % (symbol, index, symbol)
        listing += b"%d : %s -> T%d=%s\r\n" % (index, symbol, index, symbol)
    return csv, listing


def plain_steps(build, box, csv, data):
    """What the plain steps make of `data` with the table `csv`, written by
    the test program beside the tool."""
    if build.plain_steps is None:
        raise Skip("no plain-steps program given (--plain-steps)")
    box.put({"plain/table.csv": csv, "plain/in.gpx": data})
    command = list(build.wrapper) + [str(build.plain_steps), "table.csv",
                                     "in.gpx", "out.gpx"]
    done = subprocess.run(command, cwd=box.path("plain"),
                          env=box.environment(), capture_output=True,
                          stdin=subprocess.DEVNULL, timeout=box.timeout(20))
    if done.returncode != 0:
        raise CaseFailure(f"the plain steps failed: {done.stderr!r}")
    expected = box.path("plain/out.gpx").read_bytes()
    shutil.rmtree(box.path("plain"))
    return expected


def check_file(build, gpx, csv, listing):
    """Runs the tool on one corpus file; returns what went wrong."""
    data = gpx.read_bytes()
    with Sandbox(build) as box:
        expected = plain_steps(build, box, csv, data)
        box.put({CONF: csv, "in.gpx": data})
        before = box.snapshot()
        result = box.run(["in.gpx"], timeout=box.timeout(20))
        problems = expect_run(result, 0, b"")
        problems += expect_tree(before, box.snapshot(), {
            "in_tnw.gpx": expected,
            LOG: run_log(box, "in.gpx", "in_tnw.gpx", listing),
        })
    return problems


@case
def corpus(build):
    """Every real GPX file of the corpus comes out of a whole run as the
    plain steps make it, line ends as CR LF, with the run log of the table."""
    folder = CORPUS / "gpx"
    files = sorted(folder.glob("*.gpx")) if folder.is_dir() else []
    if not files:
        raise Skip(f"no GPX corpus in {folder}")
    csv, listing = corpus_table()
    failures = []
    for gpx in files:
        problems = check_file(build, gpx, csv, listing)
        if problems:
            failures.append(f"{gpx.name}:\n  " + "\n  ".join(problems))
    if failures:
        raise CaseFailure(f"{len(failures)} of {len(files)} files:\n" +
                          "\n".join(failures))
    print(f"{len(files)} files")


# The German name, as an XML reader shows it, that the shipped German table
# gives each symbol of the corpus file declared ISO-8859-1.
GERMAN_NAMES = {
    "Amusement Park": "Freizeitpark",
    "Bridge": "Brücke",
    "Cemetery": "Friedhof",
    "Crossing": "Übergang",
    "Danger Area": "Gefahrenzone",
    "Dot": "Punkt",
    "Fishing Area": "Angelgebiet",
    "Museum": "Museum",
    "Parking Area": "Parkplatz",
    "Summit": "Gipfel",
    "Swimming Area": "Badestelle",
    "Tall Tower": "Hoher Turm",
    "Truck Stop": "Autohof",
    "Tunnel": "Tunnel",
    "Waypoint": "Wegpunkt",
}


def waypoint_names(data):
    """(symbol, name) of every waypoint of a GPX 1.1 file, as an XML reader
    decodes them in the file's declared encoding."""
    root = ElementTree.fromstring(data)
    space = {"gpx": "http://www.topografix.com/GPX/1/1"}
    return [(wpt.findtext("gpx:sym", "", space),
             wpt.findtext("gpx:name", "", space))
            for wpt in root.findall("gpx:wpt", space)]


@case
def corpus_latin1_file_with_german_table(build):
    """The corpus file declared ISO-8859-1, edited with the shipped German
    table, shows the German names with their umlauts to an XML reader: the
    table's UTF-8 characters reach it as character references."""
    gpx = CORPUS / "gpx" / "expertgps_crlf_no_final_eol_wpt_rte_trk.gpx"
    if not gpx.is_file():
        raise Skip(f"no corpus file {gpx}")
    csv = (SHIPPED_TABLES / "tarnwick-de.csv").read_bytes()
    with Sandbox(build) as box:
        box.put({CONF: csv, "in.gpx": gpx.read_bytes()})
        result = box.run(["in.gpx"], timeout=box.timeout(20))
        fail_if(expect_run(result, 0, b""))
        edited = box.path("in_tnw.gpx").read_bytes()
    before = waypoint_names(gpx.read_bytes())
    after = waypoint_names(edited)
    problems = []
    for (symbol, name), (_, new_name) in zip(before, after):
        if symbol not in GERMAN_NAMES:
            problems.append(f"{symbol}: no German name known to the case")
            continue
        wanted = GERMAN_NAMES[symbol] + " / " + name
        if new_name != wanted:
            problems.append(f"{symbol}: {new_name!r}, not {wanted!r}")
    if len(before) != len(after) or not before:
        problems.append(f"{len(before)} waypoints before, {len(after)} after")
    if not any(ord(c) > 127 for _, n in after for c in n):
        problems.append("no edited name holds a character beyond ASCII")
    fail_if(problems, "waypoint names as an XML reader shows them")


def german_table():
    """The shipped German table: its bytes as saved (UTF-8), and each
    symbol's first German name, as the tool reads them and an XML reader
    then shows them."""
    csv = (SHIPPED_TABLES / "tarnwick-de.csv").read_bytes()
    names = {}
    for line in csv.decode("utf-8").splitlines():
        if line.startswith((";", "#Version")) or ";" not in line:
            continue
        symbol, name = (unescape(field) for field in line.split(";", 1))
        names.setdefault(symbol.strip(" \t"), name.lstrip(" \t"))
    return csv, names


def gpx_waypoints(data):
    """(symbol, name) of every waypoint of a GPX 1.0 or 1.1 file, as Python's
    XML reader decodes them; None for an element the waypoint lacks."""
    root = ElementTree.fromstring(data)
    space = root.tag[:root.tag.index("}") + 1] if "}" in root.tag else ""
    waypoints = []
    for wpt in root.iter(space + "wpt"):
        symbol = wpt.find(space + "sym")
        name = wpt.find(space + "name")
        waypoints.append((None if symbol is None else symbol.text or "",
                          None if name is None else name.text or ""))
    return waypoints


def inserted_name(old_name, new_name):
    """The text the tool put into a waypoint's name: in front of the old name
    with " / ", or as the whole of a new name element."""
    if old_name is None:
        return new_name
    suffix = " / " + old_name
    return new_name[:-len(suffix)] if new_name.endswith(suffix) else None


def check_german_names(gpx, before, after, names, figures):
    """The problems of one file's edited waypoints: every inserted name must
    be the table's German name of the waypoint's symbol, or the symbol."""
    problems = []
    if len(before) != len(after):
        return [f"{len(before)} waypoints before, {len(after)} after"]
    for (symbol, old_name), (_, new_name) in zip(before, after):
        if new_name == old_name:
            continue
        figures["edited"] += 1
        if symbol is None:
            problems.append(f"{gpx.name}: {new_name!r} edited without a "
                            f"symbol")
            continue
        inserted = inserted_name(old_name, new_name)
        wanted = names.get(symbol.strip(" \t"), symbol.strip(" \t"))
        if inserted != wanted:
            problems.append(f"{gpx.name}: {symbol!r}: {new_name!r}, "
                            f"not {wanted!r} in front of {old_name!r}")
            continue
        figures["German"] += inserted in names.values()
        figures["beyond ASCII"] += any(ord(c) > 127 for c in inserted)
    return problems


# The corpus files that the case must see edited with umlauts: the German
# POIs in UTF-8 and the file declared ISO-8859-1.
GERMAN_CHECKED = ["gpsbabel_gpx11_german_pois_umlauts.gpx",
                  "expertgps_crlf_no_final_eol_wpt_rte_trk.gpx"]


@case
def corpus_with_german_table_saved_as_ansi(build):
    """The shipped German table saved as ANSI (Windows-1252), as Notepad and
    Excel offer it first, edits every corpus file with symbols to the same
    bytes as the table in UTF-8 does; each output is read by Python's XML
    parser, and every inserted name is the table's German text."""
    folder = CORPUS / "gpx"
    files = [gpx for gpx in sorted(folder.glob("*.gpx"))
             if b"<sym>" in gpx.read_bytes()] if folder.is_dir() else []
    if not files:
        raise Skip(f"no GPX corpus in {folder}")
    csv, names = german_table()
    ansi = csv.decode("utf-8").encode("cp1252")
    fail_if([] if ansi != csv else ["the table holds nothing beyond ASCII"])
    figures = {"files": len(files), "edited": 0, "German": 0,
               "beyond ASCII": 0}
    edited_files = set()
    problems = []
    for gpx in files:
        data = gpx.read_bytes()
        outputs = []
        for table in (csv, ansi):
            with Sandbox(build) as box:
                box.put({CONF: table, "in.gpx": data})
                result = box.run(["in.gpx"], timeout=box.timeout(20))
                problems += [f"{gpx.name}: {p}"
                             for p in expect_run(result, 0, b"")]
                outputs.append(box.path("in_tnw.gpx").read_bytes())
        if outputs[1] != outputs[0]:
            problems.append(f"{gpx.name}: the ANSI table's output differs "
                            f"from the UTF-8 table's")
        try:
            after = gpx_waypoints(outputs[1])
        except ElementTree.ParseError as error:
            problems.append(f"{gpx.name}: not read by the XML parser: {error}")
            continue
        edited = figures["edited"]
        problems += check_german_names(gpx, gpx_waypoints(data), after, names,
                                       figures)
        if figures["edited"] > edited:
            edited_files.add(gpx.name)
        # A file declared in another encoding gets character references.
        if b"encoding=\"ISO-8859-1\"" in data[:100]:
            beyond = sum(byte > 127 for byte in outputs[1])
            if beyond != sum(byte > 127 for byte in data):
                problems.append(f"{gpx.name}: bytes beyond ASCII inserted "
                                f"into a file declared ISO-8859-1")
    problems += [f"{name}: no waypoint edited" for name in GERMAN_CHECKED
                 if name not in edited_files]
    if figures["beyond ASCII"] == 0:
        problems.append("no inserted name holds a character beyond ASCII")
    fail_if(problems, "the German table saved as ANSI")
    print(f"{figures['files']} files with symbols, {len(edited_files)} "
          f"edited; "
          f"{figures['edited']} waypoints edited, each inserted name "
          f"checked: {figures['German']} German names, "
          f"{figures['beyond ASCII']} with letters beyond ASCII")
