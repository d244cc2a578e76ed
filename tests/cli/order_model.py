"""A separate model of the orders and filters, working only from a hit's own JSON fields.

It reads the raw fields (seeds, size_raw, date_raw, ...) with its own number rules, never the
tool's typed *_n fields, and orders and pages the hits itself.
"""

import re
import time

LIMIT = 1000
SPACE = r"[ \t\n\v\f\r]*"
# As the orders read a field: white space, one optional "+", then a number that may be negative.
DECIMAL = re.compile(SPACE + r"\+?(-?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?)")
INTEGER = re.compile(SPACE + r"\+?(-?[0-9]+)")
DAY = re.compile(r"[0-9]{4}-[0-9]{2}-[0-9]{2}")
UNITS = {"": 1, "K": 1024, "M": 1024 ** 2, "G": 1024 ** 3, "T": 1024 ** 4}


def decimal(text):
    m = DECIMAL.match(text)
    if not m:
        return None
    v = float(m.group(1))
    return None if v in (float("inf"), float("-inf")) else v + 0.0


def integer(text):
    m = INTEGER.match(text)
    if not m:
        return None
    n = int(m.group(1))
    return n if -2 ** 63 <= n < 2 ** 63 else None


def days_from_civil(y, m, d):
    y -= m <= 2
    era = (y if y >= 0 else y - 399) // 400
    yoe = y - era * 400
    doy = (153 * (m + (-3 if m > 2 else 9)) + 2) // 5 + d - 1
    doe = yoe * 365 + yoe // 4 - yoe // 100 + doy
    return era * 146097 + doe - 719468


def calendar_seconds(text):
    """TPB's date: seconds of the UTC day YYYY-MM-DD, and of hh:mm:ss where " hh:mm:ss" follows;
    None for a day the calendar lacks or a time the day lacks."""
    if not re.match(r"[0-9]{4}-[0-9]{2}-[0-9]{2}", text):
        return None
    y, m, d = int(text[0:4]), int(text[5:7]), int(text[8:10])
    leap = y % 4 == 0 and (y % 100 != 0 or y % 400 == 0)
    if not (1 <= m <= 12 and 1 <= d <= [31, 29 if leap else 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31][m - 1]):
        return None
    seconds = days_from_civil(y, m, d) * 86400
    t = re.match(r" ([0-9]{2}):([0-9]{2}):([0-9]{2})", text[10:19])
    if len(text) >= 19 and t:
        hh, mm, ss = int(t.group(1)), int(t.group(2)), int(t.group(3))
        if hh > 23 or mm > 59 or ss > 59:
            return None
        seconds += hh * 3600 + mm * 60 + ss
    return seconds


def shown_day(hit):
    """The day the page shows, or None."""
    if hit["source"] == "TPB":
        return hit["date"][:10] if calendar_seconds(hit["date"]) is not None else None
    n = integer(hit["date_raw"])
    if n is None:
        return None
    try:
        day = time.strftime("%Y-%m-%d", time.localtime(n))
    except (OverflowError, OSError, ValueError):
        return None
    return day if len(day) == 10 and DAY.match(day) else None


def key(hit, name):
    """The hit's sort key, or None when its field holds none."""
    if name == "seeds":
        return integer(hit["seeds"])
    if name == "peers":
        return integer(hit["peers"])
    if name == "files":
        return integer(hit["files"])
    if name == "size":
        return decimal(hit["size_raw"])
    if name == "date":
        if hit["source"] == "TPB":
            return calendar_seconds(hit["date"])
        return integer(hit["date_raw"])
    raise ValueError(name)


def size_limit(text):
    m = re.fullmatch(r"([0-9]+\.?[0-9]*)([KMGT]?)B?", text, re.I)
    return float(m.group(1)) * UNITS[m.group(2).upper()]


def passes(hit, limits):
    """`limits`: dict of min_size, max_size, min_seeds, since, until, verified."""
    if limits.get("verified") and not hit["verified"]:
        return False
    if "min_seeds" in limits:
        n = integer(hit["seeds"])
        if n is None or n < limits["min_seeds"]:
            return False
    if "min_size" in limits or "max_size" in limits:
        v = decimal(hit["size_raw"])
        if v is None or v < limits.get("min_size", v) or v > limits.get("max_size", v):
            return False
    if "since" in limits or "until" in limits:
        day = shown_day(hit)
        if day is None or day < limits.get("since", day) or day > limits.get("until", day):
            return False
    return True


def ordered(hits, name, ascending):
    """`hits`: (file index, hit) pairs. Hits with a key first, by key, then higher score, then file order."""
    with_key = [(key(h, name), i, h) for i, h in hits]
    present = [t for t in with_key if t[0] is not None]
    missing = [t for t in with_key if t[0] is None]
    present.sort(key=lambda t: (-t[2]["score"], t[1]))
    present.sort(key=lambda t: t[0], reverse=not ascending)  # stable: ties keep score, then file order
    missing.sort(key=lambda t: (-t[2]["score"], t[1]))
    return [h for _, _, h in present + missing]


def relevance_pages(hits):
    """Today's pages: file order cut every LIMIT hits, each ranked by score."""
    out = []
    for i in range(0, len(hits), LIMIT):
        page = [h for _, h in hits[i:i + LIMIT]]
        out.append(sorted(page, key=lambda h: -h["score"]))
    return out


def pages(flat):
    return [flat[i:i + LIMIT] for i in range(0, len(flat), LIMIT)] or [[]]
