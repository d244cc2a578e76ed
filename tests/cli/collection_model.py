"""A separate model of a search over several dumps, from each dump's own hits as JSON objects.

Listings of one torrent collate by their info hash (40 hex digits in any case, or 32 base32
characters in any case, by their 20 bytes; any other text only with itself; an empty hash never),
each torrent shown once as its best hit, with the sources listing it and its number of hits.
"""

import base64
import re

import order_model

SOURCES = ["KAT", "TPB", "BIT"]
# The fields each source's records have, as the limits read them.
HOLDS = {"KAT": {"seeds", "peers", "size", "date", "files", "verified"}, "TPB": {"size", "date", "files"},
         "BIT": set()}
LIMIT_FIELDS = {"min_seeds": "seeds", "verified": "verified", "min_size": "size", "max_size": "size",
                "since": "date", "until": "date"}


def torrent(hit, index):
    """What names the hit's torrent; a hit without a hash is a torrent of its own."""
    h = hit["info_hash"]
    if len(h) == 40 and re.fullmatch(r"[0-9a-fA-F]{40}", h):
        return ("bytes", bytes.fromhex(h))
    if len(h) == 32 and re.fullmatch(r"[A-Za-z2-7]{32}", h):
        return ("bytes", base64.b32decode(h.upper()))
    if h:
        return ("text", h)
    return ("none", hit["source"], index)


def passes(hit, limits):
    fields = {LIMIT_FIELDS[name] for name in limits}
    if not fields <= HOLDS[hit["source"]]:
        return False
    return order_model.passes(hit, limits)


def sort_key(hit, name):
    if name is None or name not in HOLDS[hit["source"]]:
        return None
    return order_model.key(hit, name)


def results(hits, limits, name, ascending):
    """`hits`: (source, file index, hit) triples. The collection's results in order, as JSON objects."""
    passing = [(s, i, h) for s, i, h in hits if passes(h, limits)]
    ranked = [(sort_key(h, name), -h["score"], SOURCES.index(s), i, h) for s, i, h in passing]
    present = sorted((t for t in ranked if t[0] is not None), key=lambda t: t[1:4])
    present.sort(key=lambda t: t[0], reverse=not ascending)
    missing = sorted((t for t in ranked if t[0] is None), key=lambda t: t[1:4])
    groups, order = {}, []
    for t in present + missing:
        k = torrent(t[4], t[3])
        if k not in groups:
            groups[k] = {"best": t[4], "sources": set(), "copies": 0}
            order.append(k)
        groups[k]["sources"].add(t[4]["source"])
        groups[k]["copies"] += 1
    out = []
    for k in order:
        g = groups[k]
        shown = dict(g["best"])
        shown["sources"] = [s for s in SOURCES if s in g["sources"]]
        shown["copies"] = g["copies"]
        out.append(shown)
    return out
