"""A small, slow, separate model of the search, used to derive what the tool must print.

It reads whole lines (no chunk buffer), so it shares no structure with the engine: hits are listed
in file order, then cut into pages of at most 1000 and ranked page by page.
"""

import math
import re
import time

CHUNK = 10_000_000
LIMIT = 1000
SLOTS = {"KAT": 12, "TPB": 10, "BIT": 5}
FIELD_CAP = 1024

# ---------------------------------------------------------------- query


def parse_query(query):
    """(search terms, exclusion terms) of the byte string `query`, as lists of bytes."""
    encoded = bytearray()
    quoted = False
    for b in query:
        if b == 0x22:
            quoted = not quoted
        elif quoted and b == 0x20:
            encoded.append(0)
        else:
            encoded.append(b)
    pieces = bytes(encoded).split(b" ")
    kept = [p for p in pieces[:-1] if p] + [pieces[-1]]
    search, exclude = [], []
    for piece in kept:
        piece = piece.replace(b"\0", b" ")
        if piece.startswith(b"~"):
            if len(piece) > 1:  # a lone "~" excludes nothing
                exclude.append(piece[1:])
        elif len(piece) >= 3:
            search.append(piece)
    return search, exclude


def contains(haystack, needle, case_sensitive):
    if case_sensitive:
        return needle in haystack
    return needle.upper() in haystack.upper()


def score_title(title, search, exclude, case_sensitive):
    """None for a title that is excluded or scores 0, else (score, [(byte, is_markup), ...])."""
    for term in exclude:
        if contains(title, term, case_sensitive):
            return None
    marked = [(b, False) for b in title]
    score = 0
    for term in search:
        text = bytes(b for b, _ in marked)
        copy, needle = (text, term) if case_sensitive else (text.upper(), term.upper())
        starts = []
        pos = copy.find(needle)
        while pos >= 0:
            starts.append(pos)
            pos = copy.find(needle, pos + len(needle))
        if not starts:
            continue
        score += 1
        out = []
        prev = 0
        for q in starts:
            out += marked[prev:q]
            out += [(b, True) for b in b"<b>"]
            out += marked[q:q + len(needle)]
            out += [(b, True) for b in b"</b>"]
            prev = q + len(needle)
        out += marked[prev:]
        marked = out
    if score == 0:
        return None
    return score, marked

# ---------------------------------------------------------------- records


def split_line(fmt, line):
    """The slots of one line (without its line feed); slots the line does not fill are empty."""
    stored = []
    if fmt == "TPB":
        current = bytearray()
        for i, seg in enumerate(line.split(b'"')):
            if i % 2:
                current += seg
                continue
            parts = seg.split(b",")
            current += parts[0]
            for part in parts[1:]:
                stored.append(bytes(current))
                current = bytearray(part)
    else:
        stored = line.split(b"|")[:-1]
    slots = [f[:FIELD_CAP] for f in stored[:SLOTS[fmt]]]
    return slots + [b""] * (SLOTS[fmt] - len(slots))


def first_word(s):
    if not s:
        return b""
    p = s.find(b" ", 1)
    return s if p < 0 else s[:p]


def accept(fmt, s, cats):
    if cats[0]:
        return True
    for i in range(1, 10):
        if cats[i] and rule(fmt, i, s):
            return True
    return False


def rule(fmt, i, s):
    if fmt == "KAT":
        return s[2] == [None, b"Movies", b"TV", b"Anime", b"Applications", b"Games", b"Music", b"Books",
                        b"Other", b"XXX"][i]
    if fmt == "TPB":
        c, sub = s[4], s[5]
        return {
            1: c == b"Video",
            2: c == b"Video" and sub in (b"Movies", b"HD - Movies"),
            3: c == b"Video" and sub in (b"TV Shows", b"HD - TV Shows"),
            4: c == b"Applications", 5: c == b"Games", 6: c == b"Audio",
            7: sub == b"E-books", 8: c == b"Other", 9: c == b"Porn",
        }[i]
    c, w = s[2], first_word(s[2])
    return {
        1: w == b"Video", 2: c == b"Video Movies", 3: c in (b"Video TV", b"Video Anime"),
        4: w == b"Software", 5: w == b"Games", 6: w == b"Audio", 7: c == b"Other Ebooks",
        8: w == b"Other", 9: c in (b"Video XXX", b"Other XXX"),
    }[i]

# ---------------------------------------------------------------- rendering


ENTITIES = {0x22: b"&quot;", 0x26: b"&amp;", 0x27: b"&apos;", 0x3C: b"&lt;", 0x3E: b"&gt;"}


def esc(data):
    data = data.replace(b"&", b"&amp;")  # first, so that no entity is escaped again
    return (data.replace(b'"', b"&quot;").replace(b"'", b"&apos;").replace(b"<", b"&lt;")
            .replace(b">", b"&gt;"))


def esc_marked(marked):
    return b"".join(bytes([b]) if m else ENTITIES.get(b, bytes([b])) for b, m in marked)


SPACE = rb"[ \t\n\v\f\r]*"
DOUBLE = re.compile(SPACE + rb"([+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?)")
INTEGER = re.compile(SPACE + rb"([+-]?[0-9]+)")


def leading_double(pattern, field):
    """The finite number `pattern` reads at the start of the field, None when there is none."""
    m = pattern.match(field)
    if not m:
        return None
    v = float(m.group(1))
    return None if math.isinf(v) else v


def leading_integer(pattern, field):
    """The 64-bit integer `pattern` reads at the start of the field, None when there is none."""
    m = pattern.match(field)
    if not m:
        return None
    n = int(m.group(1))
    return n if -2 ** 63 <= n < 2 ** 63 else None


def size_value(field):
    """The shown size as text (not yet escaped), or None when the field holds no usable number."""
    v = leading_double(DOUBLE, field)
    if v is None:
        return None
    v *= 0.0009765625
    unit = "KB"
    if v > 1024.0:
        v *= 0.0009765625
        unit = "MB"
        if v > 1024.0:
            v *= 0.0009765625
            unit = "GB"
    if abs(v) < 1e16:
        v = math.copysign(round(v * 10) / 10, v)
    return ("%g" % v + unit).encode()


def date_value(field):
    n = leading_integer(INTEGER, field)
    if n is None:
        return None
    try:
        return time.strftime("%Y-%m-%d", time.localtime(n)).encode()
    except (OverflowError, OSError, ValueError):
        return None


# The orders read a number after white space and one optional "+"; it may then be negative.
KEY_DOUBLE = re.compile(SPACE + rb"\+?(-?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?)")
KEY_INTEGER = re.compile(SPACE + rb"\+?(-?[0-9]+)")


def number_value(field):
    """The leading decimal number the orders read, None when the field holds none."""
    return leading_double(KEY_DOUBLE, field)


def integer_value(field):
    """The leading 64-bit integer the orders read, None when the field holds none."""
    n = leading_integer(KEY_INTEGER, field)
    return None if n is None else float(n)


def calendar_value(field):
    """TPB's date as the orders read it: seconds of the UTC day YYYY-MM-DD its text starts with, and
    of hh:mm:ss where " hh:mm:ss" follows."""
    m = re.match(rb"([0-9]{4})-([0-9]{2})-([0-9]{2})", field)
    if not m:
        return None
    y, mo, d = (int(g) for g in m.groups())
    if not (1 <= mo <= 12 and 1 <= d <= 31):
        return None
    y -= mo <= 2
    era = (y if y >= 0 else y - 399) // 400
    yoe = y - era * 400
    doy = (153 * (mo + (-3 if mo > 2 else 9)) + 2) // 5 + d - 1
    seconds = (era * 146097 + yoe * 365 + yoe // 4 - yoe // 100 + doy - 719468) * 86400
    t = re.match(rb" ([0-9]{2}):([0-9]{2}):([0-9]{2})", field[10:19])
    if len(field) >= 19 and t:
        seconds += int(t.group(1)) * 3600 + int(t.group(2)) * 60 + int(t.group(3))
    return float(seconds)


def size_text(field):
    v = size_value(field)
    return esc(field) if v is None else v


def date_text(field):
    v = date_value(field)
    return esc(field) if v is None else v


def web_address(addr):
    low = addr[:8].lower()
    return addr if low.startswith(b"http://") or low.startswith(b"https://") else b""


def render(fmt, s, marked, cache):
    title = esc_marked(marked)
    if fmt == "KAT":
        h = esc(s[0])
        out = (b"<p><a href='magnet:?xt=urn:btih:" + h + b"'>" + title + b"</a><br />seeds: " + esc(s[8]) +
               b" | peers: " + esc(s[9]) + b" | size: " + size_text(s[5]) + b" | type: " + esc(s[2]) +
               b" | files: " + esc(s[7]) + b" | verified: " + (b"yes" if s[11] == b"1" else b"no") +
               b" | date: " + date_text(s[10]) + b" | <a href='" + esc(cache) + b"/torrent/" + h +
               b".torrent'>get .torrent</a></p><hr />")
    elif fmt == "TPB":
        h = esc(s[7])
        out = (b"<p><a href='magnet:?xt=urn:btih:" + h + b"'>" + title + b"</a><br />size: " + size_text(s[2]) +
               b" | type: " + esc(s[4]) + b" (" + esc(s[5]) + b") | files: " + esc(s[3]) + b" | uploader: " +
               esc(s[6]) + b" | date: " + esc(s[8]) + b" | <a href='" + esc(cache) + b"/torrent/" + h +
               b".torrent'>get .torrent</a></p><hr />")
    else:
        h = esc(s[0])
        out = (b"<p><a href='magnet:?xt=urn:btih:" + h + b"'>" + title + b"</a><br />type: " +
               esc(s[2].replace(b" ", b" - ")) + b" | <a href='" + esc(web_address(s[3])) +
               b"' target='_blank'>more info</a> | <a href='" + esc(cache) + b"/torrent/" + h +
               b".torrent'>get .torrent</a></p><hr />")
    return out.replace(b"\0", b"")

# ---------------------------------------------------------------- JSON facts


def cp1252(b):
    """The Windows-1252 character of byte b; the five bytes it leaves undefined as C1 controls."""
    try:
        return bytes([b]).decode("cp1252")
    except UnicodeDecodeError:
        return chr(b)


def text(data):
    """Bytes as the tool's JSON gives them: UTF-8 where valid, otherwise each byte's cp1252 character."""
    out = []
    i = 0
    while i < len(data):
        try:
            out.append(data[i:].decode("utf-8"))
            break
        except UnicodeDecodeError as e:
            out.append(data[i:i + e.start].decode("utf-8"))
            out.extend(cp1252(b) for b in data[i + e.start:i + e.end])
            i += e.end
    return "".join(out)


def facts(fmt, s, score):
    h = s[7] if fmt == "TPB" else s[0]
    obj = {"score": score, "source": fmt, "title": text(s[1]), "info_hash": text(h),
           "magnet": "magnet:?xt=urn:btih:" + text(h)}
    if fmt == "KAT":
        size, date = size_value(s[5]), date_value(s[10])
        obj.update(seeds=text(s[8]), peers=text(s[9]), size_raw=text(s[5]),
                   size=text(s[5] if size is None else size), type=text(s[2]), files=text(s[7]),
                   verified=s[11] == b"1", date_raw=text(s[10]), date=text(s[10] if date is None else date),
                   seeds_n=integer_value(s[8]), peers_n=integer_value(s[9]), size_n=number_value(s[5]),
                   files_n=integer_value(s[7]), date_n=integer_value(s[10]))
    elif fmt == "TPB":
        size = size_value(s[2])
        obj.update(size_raw=text(s[2]), size=text(s[2] if size is None else size), type=text(s[4]),
                   subcategory=text(s[5]), files=text(s[3]), uploader=text(s[6]), date=text(s[8]),
                   size_n=number_value(s[2]), files_n=integer_value(s[3]), date_n=calendar_value(s[8]))
    else:
        obj.update(type=text(s[2]), more_info=text(web_address(s[3])))
    return obj

# ---------------------------------------------------------------- scan


class Hit:
    __slots__ = ("start", "score", "html", "facts")


def hits(data, fmt, query, cats=(True,) + (False,) * 9, case_sensitive=False, cache=b"https://c.example",
         start=0):
    """Every hit of `data` from byte `start` on, in file order, without any result limit."""
    search, exclude = parse_query(query)
    assert search, "the oracle takes valid queries only"
    cats = list(cats)
    # A hit's title holds a search term, so a line whose bytes (quotes aside) hold none is no hit.
    needles = search if case_sensitive else [t.upper() for t in search]
    out = []
    pos = start
    n = len(data)
    while pos < n:
        end = data.find(b"\n", pos)
        if end < 0:
            end = n
        line = data[pos:end]
        probe = line.replace(b'"', b"") if fmt == "TPB" else line
        if not case_sensitive:
            probe = probe.upper()
        if (end < n or line) and any(t in probe for t in needles):
            s = split_line(fmt, line)
            if accept(fmt, s, cats):
                scored = score_title(s[1], search, exclude, case_sensitive)
                if scored and not (fmt == "TPB" and not s[7]):
                    h = Hit()
                    h.start, h.score = pos, scored[0]
                    h.html = render(fmt, s, scored[1], cache)
                    h.facts = facts(fmt, s, scored[0])
                    out.append(h)
        pos = end + 1
    return out


def pages(found, run_start=0):
    """The pages of a MORE chain: [(ranked hits, resume point or None), ...]."""
    result = []
    grid = run_start
    for i in range(0, max(len(found), 1), LIMIT):
        page = sorted(found[i:i + LIMIT], key=lambda h: -h.score)
        resume = None
        if i + LIMIT < len(found):
            line = found[i + LIMIT].start
            mfp = grid + (line - grid) // CHUNK * CHUNK
            resume = (mfp, line - mfp)
            grid = mfp
        result.append((page, resume))
    return result


def trim_spaces(query):
    return query.strip(b" ")
