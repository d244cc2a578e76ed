"""A separate model of a search over several dumps, from each dump's own hits as JSON objects.

Listings of one torrent collate by their info hash (40 hex digits in any case, or 32 base32
characters in any case, by their 20 bytes; any other text only with itself; an empty hash never),
each torrent shown once as its best hit, with the sources listing it and its number of hits.
The category boxes are TPB's and BIT's; a KAT dump is searched for the categories they mean.
"""

import base64
import re

import oracle
import order_model

SOURCES = ["KAT", "TPB", "BIT"]
# The fields each source's records have, as the limits read them.
HOLDS = {"KAT": {"seeds", "peers", "size", "date", "files", "verified"}, "TPB": {"size", "date", "files"},
         "BIT": set()}
LIMIT_FIELDS = {"min_seeds": "seeds", "verified": "verified", "min_size": "size", "max_size": "size",
                "since": "date", "until": "date"}


ALL = (True,) + (False,) * 9
BOXES = ["All", "Video", "Movies", "TV", "Apps", "Games", "Audio", "Books", "Other", "XXX"]
KAT_NAMES = ["All", "Movies", "TV", "Anime", "Applications", "Games", "Music", "Books", "Other", "XXX"]
# The KAT categories a box stands for (BIT files anime under TV); a box not named, the one of its name.
KAT_MEANING = {"Video": ["Movies", "TV", "Anime"], "TV": ["TV", "Anime"], "Apps": ["Applications"],
               "Audio": ["Music"]}


def dump_categories(source, boxes):
    """The ten flags `source`'s dump is searched with when the collection's `boxes` are ticked."""
    if source != "KAT":
        return tuple(boxes)
    own = set()
    for box, ticked in zip(BOXES, boxes):
        if ticked:
            own.update(KAT_MEANING.get(box, [box]))
    return tuple(name in own for name in KAT_NAMES)


def category_slots(hit):
    """The record slots the category rules read, from the hit's JSON."""
    slots = {"KAT": {2: hit.get("type")}, "TPB": {4: hit.get("type"), 5: hit.get("subcategory")},
             "BIT": {2: hit.get("type")}}[hit["source"]]
    return {k: v.encode() for k, v in slots.items()}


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


def results(hits, limits, name, ascending, boxes=ALL):
    """`hits`: (source, file index, hit) triples of every category. The collection's results in
    order, as JSON objects."""
    passing = [(s, i, h) for s, i, h in hits
               if oracle.accept(s, category_slots(h), dump_categories(s, boxes)) and passes(h, limits)]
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
