#!/usr/bin/env python3
"""Writes the sample torrent dumps of the three formats (KAT, TPB, BIT).

    gen_samples.py [--out DIR]
        writes DIR/kat.txt, DIR/tpb.csv and DIR/bit.txt (default DIR: the samples/ folder), and
        compressed copies made by the command-line tools at their default settings: kat.txt.gz,
        tpb.csv.zst, bit.txt.bz2 and kat.txt.xz
    gen_samples.py --large PATH --format KAT|TPB|BIT [--bytes N] [--term WORD] [--every K]
        writes one big dump of about N bytes in which every K-th line carries WORD in its title

Output depends only on the arguments: a fixed seed and the standard library, no clock, no locale
(the compressed copies also on the versions of gzip, zstd, bzip2 and xz; gzip -n leaves out the
name and the time).
"""

import argparse
import os
import random
import subprocess
import sys

SEED = 20160101

MOVIES = [
    ("The Matrix", 1999), ("The Matrix Reloaded", 2003), ("The Matrix Revolutions", 2003),
    ("Alice in Wonderland", 1951), ("Alice in Wonderland", 2010), ("Blade Runner", 1982),
    ("Spirited Away", 2001), ("Pulp Fiction", 1994), ("The Godfather", 1972), ("Inception", 2010),
    ("Interstellar", 2014), ("Ocean's Eleven", 2001), ("Schindler's List", 1993),
    ("Crouching Tiger, Hidden Dragon", 2000), ("Amélie", 2001), ("Léon: The Professional", 1994),
    ("千と千尋の神隠し", 2001), ("Das Boot", 1981), ("La Haine", 1995), ("Run Lola Run", 1998),
    ("The Good, the Bad and the Ugly", 1966), ("Mad Max: Fury Road", 2015),
    ("Star Wars Episode IV - A New Hope", 1977), ("Alien", 1979), ("Aliens", 1986), ("Heat", 1995),
    ("Se7en", 1995), ("The Big Lebowski", 1998), ("Fargo", 1996), ("No Country for Old Men", 2007),
    ("Tom & Jerry The Movie", 1992), ("Spider-Man", 2002), ("Spiderman 2", 2004),
    ("The Lord of the Rings The Fellowship of the Ring", 2001), ("Pan's Labyrinth", 2006),
    ("Oldboy", 2003), ("Dr. Strangelove", 1964), ("2001 A Space Odyssey", 1968), ("Solaris", 1972),
]
SHOWS = [
    "Game of Thrones", "Breaking Bad", "The Wire", "Doctor Who", "Sherlock", "Grey's Anatomy",
    "The Walking Dead", "Better Call Saul", "Mr. Robot", "Black Mirror", "The Simpsons",
    "Futurama", "Top Gear", "Fargo", "True Detective", "Borgen", "Forbrydelsen",
]
ANIME = [
    "Fullmetal Alchemist Brotherhood", "Cowboy Bebop", "Neon Genesis Evangelion", "Death Note",
    "Attack on Titan", "One Punch Man", "Mushishi", "Steins;Gate", "鋼の錬金術師",
]
ANIME_GROUPS = ["HorribleSubs", "Commie", "FFF", "gg", "Coalgirls", "UTW"]
APPS = [
    ("Ubuntu", ["14.04.4 LTS Desktop amd64", "16.04 LTS Server amd64", "15.10 Desktop i386"]),
    ("Debian", ["8.4.0 amd64 netinst", "7.10 i386 DVD-1", "8.3.0 amd64 CD-1"]),
    ("Adobe Photoshop CS6", ["Extended 13.0.1 Multilingual", "Portable"]),
    ("LibreOffice", ["5.1.2 Win x86", "5.0.5 Mac"]),
    ("VLC media player", ["2.2.2 Win64", "2.2.1 Mac OS X"]),
    ("GIMP", ["2.8.16 Windows", "2.8.14 portable"]),
    ("Blender", ["2.77 Linux 64-bit", "2.76b Windows"]),
    ("Windows 7 Ultimate SP1", ["x64 ISO", "x86 ISO"]),
    ("Microsoft Office 2010", ["Professional Plus x86", "Home and Student"]),
]
GAMES = [
    "The Elder Scrolls V Skyrim", "Grand Theft Auto V", "The Witcher 3 Wild Hunt", "Portal 2",
    "Half-Life 2", "Fallout 4", "Minecraft", "Diablo III", "StarCraft II", "Mass Effect 2",
    "FIFA 16", "Dark Souls", "Tomb Raider", "Tom & Jerry in War of the Whiskers",
]
GAME_PLATFORMS = ["PC", "PS3", "XBOX360", "Wii", "Mac"]
GAME_GROUPS = ["RELOADED", "SKIDROW", "CODEX", "FLT", "PROPHET", "GOG"]
ARTISTS = [
    ("Pink Floyd", [("The Dark Side of the Moon", 1973), ("Wish You Were Here", 1975), ("The Wall", 1979),
                    ("Animals", 1977)]),
    ("Led Zeppelin", [("IV", 1971), ("Physical Graffiti", 1975), ("Houses of the Holy", 1973)]),
    ("Björk", [("Homogenic", 1997), ("Debut", 1993), ("Vespertine", 2001)]),
    ("Sigur Rós", [("Ágætis byrjun", 1999), ("Takk...", 2005), ("( )", 2002)]),
    ("Mötley Crüe", [("Dr. Feelgood", 1989), ("Shout at the Devil", 1983)]),
    ("Miles Davis", [("Kind of Blue", 1959), ("Bitches Brew", 1970)]),
    ("Radiohead", [("OK Computer", 1997), ("Kid A", 2000), ("In Rainbows", 2007)]),
    ("The Beatles", [("Abbey Road", 1969), ("Revolver", 1966), ("Let It Be", 1970)]),
    ("Daft Punk", [("Discovery", 2001), ("Random Access Memories", 2013)]),
    ("Queen", [("A Night at the Opera", 1975), ("The \"Best\" of Queen", 1992)]),
]
MUSIC_FORMATS = ["FLAC", "MP3 320kbps", "MP3 V0", "ALAC", "24bit-96kHz FLAC"]
BOOKS = [
    ("Lewis Carroll", "Alice's Adventures in Wonderland", 1865),
    ("George Orwell", "Nineteen Eighty-Four", 1949),
    ("Аркадий и Борис Стругацкие", "Пикник на обочине", 1972),
    ("Douglas Adams", "The Hitchhiker's Guide to the Galaxy", 1979),
    ("Donald Knuth", "The Art of Computer Programming Vol 1-4A", 2011),
    ("Bjarne Stroustrup", "The C++ Programming Language 4th Edition", 2013),
    ("Frank Herbert", "Dune", 1965),
    ("Umberto Eco", "Il nome della rosa", 1980),
    ("Ursula K. Le Guin", "The Left Hand of Darkness", 1969),
]
BOOK_FORMATS = ["EPUB", "PDF", "MOBI", "EPUB+MOBI"]
OTHERS = [
    "Wallpaper Pack 1920x1080 (500 pics)", "Sound Effects Library Vol 3", "MIT 6.006 Introduction to Algorithms Lectures",
    "Stanford Machine Learning Course Videos", "Linux Font Collection", "Guitar Tabs Collection 2014",
    "Marvel Comics Week 2015-11-04", "3D Printer Models Pack", "Matrix Code Screensaver",
]
UPLOADERS = ["YIFY", "ettv", "eztv", "Anonymous", "O'Neil", "mr.blue", "Ch@os", "kat_user", "SaM",
             "<none>", "Zoë", "Drarbg", "scene4all"]
MOVIE_GROUPS = ["YIFY", "SPARKS", "AMIABLE", "RARBG", "ETRG", "FGT", "CiNEFiLE", "x0r"]
RESOLUTIONS = ["720p", "1080p", "2160p", "480p", "DVDRip", "BRRip"]
SOURCES = ["BluRay", "WEB-DL", "HDTV", "DVDRip", "WEBRip"]
CODECS = ["x264", "x265", "XviD", "H.264", "HEVC"]

KINDS = ["movie"] * 5 + ["tv"] * 4 + ["anime"] * 2 + ["app"] * 2 + ["game"] * 2 + ["music"] * 3 + \
        ["book"] * 2 + ["other"] + ["xxx"]

KB, MB, GB = 1024, 1024 ** 2, 1024 ** 3
SIZE_RANGES = {
    "movie": (650 * MB, 9 * GB), "tv": (150 * MB, 2 * GB), "anime": (170 * MB, 1400 * MB),
    "app": (3 * MB, 4 * GB), "game": (400 * MB, 45 * GB), "music": (40 * MB, 1500 * MB),
    "book": (150 * KB, 60 * MB), "other": (1 * MB, 8 * GB), "xxx": (200 * MB, 3 * GB),
}
FILE_RANGES = {
    "movie": (1, 4), "tv": (1, 3), "anime": (1, 2), "app": (1, 40), "game": (5, 3000),
    "music": (8, 30), "book": (1, 3), "other": (1, 800), "xxx": (1, 60),
}

KAT_CATEGORY = {"movie": "Movies", "tv": "TV", "anime": "Anime", "app": "Applications", "game": "Games",
                "music": "Music", "book": "Books", "other": "Other", "xxx": "XXX"}
TPB_CATEGORY = {
    "movie": [("Video", "Movies"), ("Video", "HD - Movies"), ("Video", "Movies DVDR")],
    "tv": [("Video", "TV Shows"), ("Video", "HD - TV Shows")],
    "anime": [("Video", "TV Shows"), ("Video", "Other")],
    "app": [("Applications", "Windows"), ("Applications", "Mac"), ("Applications", "UNIX")],
    "game": [("Games", "PC"), ("Games", "PSx"), ("Games", "XBOX360"), ("Games", "Wii")],
    "music": [("Audio", "Music"), ("Audio", "FLAC")],
    "book": [("Other", "E-books"), ("Other", "Comics")],
    "other": [("Other", "Other"), ("Other", "Pictures"), ("Audio", "Sound clips")],
    "xxx": [("Porn", "Movies"), ("Porn", "Pictures")],
}
BIT_CATEGORY = {
    "movie": ["Video Movies"], "tv": ["Video TV"], "anime": ["Video Anime"],
    "app": ["Software PC", "Software Mac", "Software"], "game": ["Games PC", "Games Xbox360", "Games PS3"],
    "music": ["Audio Music", "Audio Lossless", "Audio"], "book": ["Other Ebooks"],
    "other": ["Other Misc", "Other"], "xxx": ["Video XXX", "Other XXX"],
}

# 2008-01-01 .. 2016-06-30, seconds since 1970 UTC
DATE_FIRST, DATE_LAST = 1199145600, 1467244800


class Torrent:
    __slots__ = ("kind", "title", "size", "files", "seeds", "peers", "date", "verified", "uploader",
                 "ident")


def make_title(rng, kind):
    if kind == "movie":
        name, year = rng.choice(MOVIES)
        res, src, codec, grp = (rng.choice(RESOLUTIONS), rng.choice(SOURCES), rng.choice(CODECS),
                                rng.choice(MOVIE_GROUPS))
        if rng.random() < 0.4:
            return f"{name.replace(' ', '.')}.{year}.{res}.{src}.{codec}-{grp}"
        return f"{name} ({year}) {res} {src} {codec}-{grp}"
    if kind == "tv":
        show = rng.choice(SHOWS)
        if rng.random() < 0.15:
            return f"{show} Season {rng.randint(1, 8)} Complete {rng.choice(RESOLUTIONS)} [{rng.choice(MOVIE_GROUPS)}]"
        return (f"{show} S{rng.randint(1, 9):02d}E{rng.randint(1, 13):02d} {rng.choice(RESOLUTIONS)} "
                f"HDTV {rng.choice(CODECS)}-{rng.choice(['LOL', 'KILLERS', 'DIMENSION', 'FLEET', 'ettv'])}")
    if kind == "anime":
        return (f"[{rng.choice(ANIME_GROUPS)}] {rng.choice(ANIME)} - {rng.randint(1, 26):02d} "
                f"[{rng.choice(['720p', '1080p', '480p'])}]")
    if kind == "app":
        app, versions = rng.choice(APPS)
        return f"{app} {rng.choice(versions)}"
    if kind == "game":
        return f"{rng.choice(GAMES)} [{rng.choice(GAME_PLATFORMS)}] - {rng.choice(GAME_GROUPS)}"
    if kind == "music":
        artist, albums = rng.choice(ARTISTS)
        album, year = rng.choice(albums)
        return f"{artist} - {album} ({year}) [{rng.choice(MUSIC_FORMATS)}]"
    if kind == "book":
        author, title, year = rng.choice(BOOKS)
        return f"{author} - {title} ({year}) [{rng.choice(BOOK_FORMATS)}]"
    if kind == "other":
        return rng.choice(OTHERS)
    return f"Adult Collection Vol {rng.randint(1, 99)} [XXX]"


def make_torrent(rng, kind=None):
    t = Torrent()
    t.kind = kind or rng.choice(KINDS)
    t.title = make_title(rng, t.kind)
    low, high = SIZE_RANGES[t.kind]
    t.size = rng.randint(low, high)
    t.files = rng.randint(*FILE_RANGES[t.kind])
    t.seeds = int(rng.paretovariate(1.2)) - 1
    t.peers = int(rng.paretovariate(1.4)) - 1
    t.date = rng.randint(DATE_FIRST, DATE_LAST)
    t.verified = 1 if rng.random() < 0.3 else 0
    t.uploader = rng.choice(UPLOADERS)
    t.ident = rng.randint(3000000, 14000000)
    return t


def info_hash(rng):
    return f"{rng.getrandbits(160):040X}"


def kat_line(rng, t, h=None):
    h = h or info_hash(rng)
    slug = "-".join(t.title.lower().split())[:60]
    cat = KAT_CATEGORY[t.kind]
    tail = rng.choice(["", "", "", f"{t.ident}"])
    return (f"{h}|{t.title}|{cat}|https://kat.cr/{slug}-t{t.ident}.html|https://torcache.net/torrent/{h}.torrent"
            f"|{t.size}|{cat.lower()}|{t.files}|{t.seeds}|{t.peers}|{t.date}|{t.verified}|{tail}")


def tpb_field(text):
    if '"' in text or "," in text:
        return '"' + text.replace('"', '""') + '"'
    return text


def tpb_date(seconds):
    # Plain calendar arithmetic keeps the output independent of the machine's zone.
    days, rem = divmod(seconds, 86400)
    y, m, d = civil_from_days(days)
    return f"{y:04d}-{m:02d}-{d:02d} {rem // 3600:02d}:{rem // 60 % 60:02d}:{rem % 60:02d}"


def civil_from_days(z):
    z += 719468
    era = z // 146097
    doe = z - era * 146097
    yoe = (doe - doe // 1460 + doe // 36524 - doe // 146096) // 365
    y = yoe + era * 400
    doy = doe - (365 * yoe + yoe // 4 - yoe // 100)
    mp = (5 * doy + 2) // 153
    d = doy - (153 * mp + 2) // 5 + 1
    m = mp + 3 if mp < 10 else mp - 9
    return (y + 1 if m <= 2 else y), m, d


def tpb_line(rng, t, h=None):
    h = h if h is not None else info_hash(rng).lower()
    cat, sub = rng.choice(TPB_CATEGORY[t.kind])
    return (f"{t.ident},{tpb_field(t.title)},{t.size},{t.files},{cat},{sub},{tpb_field(t.uploader)},{h},"
            f"{tpb_date(t.date)},{t.seeds}")


def bit_line(rng, t, h=None):
    h = h or info_hash(rng)
    cat = rng.choice(BIT_CATEGORY[t.kind])
    slug = "-".join(t.title.lower().split())[:50]
    scheme = rng.choice(["http", "http", "https"])
    return f"{h}|{t.title}|{cat}|{scheme}://bitsnoop.com/{slug}-q{t.ident}.html|https://torcache.net/torrent/{h}.torrent"


def encode(line):
    return line.encode("utf-8")


def sample(rng, count, make_line, odd, head=()):
    # `count` random lines after `head`, the awkward `odd` ones spread among them, and the last line.
    lines = list(head) + [encode(make_line(rng, make_torrent(rng))) for _ in range(count)]
    return interleave(rng, lines, odd), encode(make_line(rng, make_torrent(rng, "movie")))


def sample_kat(rng, count):
    odd = [
        b"",
        b"",
        encode("A1B2C3D4E5F60718293A4B5C6D7E8F9012345678|Short Matrix line|Movies|"),
        b"DEADBEEF",
        encode("C0FFEE00C0FFEE00C0FFEE00C0FFEE00C0FFEE00|Tom & Jerry <HD>|Movies|https://kat.cr/tom-jerry-t1.html|"
               "https://torcache.net/torrent/C0FFEE00C0FFEE00C0FFEE00C0FFEE00C0FFEE00.torrent|734003200|movies|"
               "1|120|14|1262300400|1|"),
        encode("0123456789ABCDEF0123456789ABCDEF01234567|The Matrix (1999) 1080p lowercase category|movies|x|y|"
               "1500000000|movies|2|5|1|1300000000|0|"),
        encode("1111111111111111111111111111111111111111|Matrix size abc 720p|Movies|x|y|abc|movies|1|2|3|"
               "1350000000|1|"),
        encode("2222222222222222222222222222222222222222|Matrix size 1234abc|Movies|x|y|1234abc|movies|1|2|3|"
               "  1350000000|1 |"),
        encode("3333333333333333333333333333333333333333|Matrix eleven separators|Movies|x|y|1048576|movies|1|"
               "2|3|1451606400|"),
        encode("4444444444444444444444444444444444444444|Matrix date abc|Movies|x|y|1572864|movies|1|2|3|abc|1|"),
        encode("5555555555555555555555555555555555555555|Matrix " + "long" * 375 + " Wonderland|Movies|x|y|"
               "2359296|movies|3|9|9|1451606399|0|"),
        "6666666666666666666666666666666666666666|Caf\xe9 Society (2016) 720p Matrix|Movies|x|y|2883584|"
        "movies|1|7|2|1451624400|1|".encode("latin-1"),
        encode("7777777777777777777777777777777777777777|Windows line end Matrix|Movies|x|y|1073741825|movies|1|"
               "1|1|1262304000|1|\r"),
        encode("8888888888888888888888888888888888888888|Quote \"and\" apostrophe ' Matrix|Other|x|y|100|other|"
               "1|0|0|1262322000|0|extra|fields|beyond|slot|eleven|"),
    ]
    return sample(rng, count, kat_line, odd)


def sample_tpb(rng, count):
    odd = [
        b"",
        encode('9000001,"Hello, World",12345678,1,Other,Other,SaM,' + "ab" * 20 + ",2012-01-01 00:00:00,1"),
        encode('9000002,"Broken "quote line Matrix, still, one field,734003200,1,Video,Movies,SaM,' + "cd" * 20 +
               ",2013-03-03 03:03:03,4"),
        encode('9000003,The Matrix after the stray quote,734003200,1,Video,HD - Movies,YIFY,' + "ef" * 20 +
               ",2013-03-04 04:04:04,5"),
        encode("9000004,The Matrix without a hash,734003200,1,Video,Movies,YIFY,,2013-03-05 05:05:05,6"),
        encode('9000005,"Tom & Jerry <HD>",734003200,1,Video,Movies,"O\'Neil",' + "12" * 20 +
               ",2010-01-01 01:01:01,7"),
        encode("9000006,Matrix Reloaded size abc,abc,2,Video,Movies,YIFY," + "34" * 20 + ",2014-04-04 14:14:14,8"),
        encode("9000007,Alice in Wonderland ebook,2097152,1,Other,E-books,kat_user," + "56" * 20 +
               ",2011-11-11 11:11:11,9"),
        encode("9000008,Short Matrix line,12"),
        encode('9000009,"The ""Best"" Matrix quotes",1048576,1,Audio,Music,SaM,' + "78" * 20 + ",2015-05-05,1"),
        encode("9000010,Matrix " + "x" * 1500 + " Wonderland,3221225472,1,Video,Movies,YIFY," + "9a" * 20 +
               ",2016-06-06 06:06:06,2"),
    ]
    head = [encode("id,title,size,files,category,subcategory,uploader,info_hash,added,seeders")]
    return sample(rng, count, tpb_line, odd, head)


def sample_bit(rng, count):
    odd = [
        b"",
        b"",
        encode("AAAA000000000000000000000000000000000001|Tom & Jerry <HD>|Video Movies|http://bitsnoop.com/tj.html|x"),
        encode("AAAA000000000000000000000000000000000002|Matrix javascript link|Video Movies|javascript:x()|x"),
        encode("AAAA000000000000000000000000000000000003|Matrix upper case scheme|Video Anime|HTTPS://Bitsnoop.com/M.html|x"),
        encode("AAAA000000000000000000000000000000000004|Matrix ftp link|Software|ftp://example.org/matrix|x"),
        encode("AAAA000000000000000000000000000000000005|Matrix no link field|Audio"),
        encode("AAAA000000000000000000000000000000000006|Matrix " + "z" * 1500 + " Wonderland|Video Movies|"
               "http://bitsnoop.com/long.html|"),
        encode("AAAA000000000000000000000000000000000007|Matrix ebook|Other Ebooks|https://bitsnoop.com/e.html|"),
        encode("AAAA000000000000000000000000000000000008|Matrix 'quoted' \"twice\"|Other XXX|http://b.com/?a=1&b=2|"),
        encode("AAAA000000000000000000000000000000000009"),
    ]
    return sample(rng, count, bit_line, odd)


def interleave(rng, lines, odd):
    # Spread the awkward lines over the file in a fixed, seed-given order.
    out = list(lines)
    for item in odd:
        out.insert(rng.randint(1, len(out) - 1), item)
    return out


def write_dump(path, lines, last):
    with open(path, "wb") as f:
        for line in lines:
            f.write(line)
            f.write(b"\n")
        f.write(last)


# The compressed sample dumps: name, the dump it holds, the tool that makes it (stdin to stdout).
COMPRESSED = [
    ("kat.txt.gz", "kat.txt", ["gzip", "-n", "-c"]),
    ("tpb.csv.zst", "tpb.csv", ["zstd", "-q", "-c"]),
    ("bit.txt.bz2", "bit.txt", ["bzip2", "-c"]),
    ("kat.txt.xz", "kat.txt", ["xz", "-c"]),
]


def write_samples(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    for name, fn, count in (("kat.txt", sample_kat, 320), ("tpb.csv", sample_tpb, 300), ("bit.txt", sample_bit, 280)):
        rng = random.Random(f"{SEED}-{name}")
        lines, last = fn(rng, count)
        write_dump(os.path.join(out_dir, name), lines, last)
    for name, plain, tool in COMPRESSED:
        with open(os.path.join(out_dir, plain), "rb") as src, open(os.path.join(out_dir, name), "wb") as dst:
            subprocess.run(tool, stdin=src, stdout=dst, check=True)


def write_large(path, fmt, total, term, every):
    """About `total` bytes of `fmt`; every `every`-th line names `term` (in varying letter case)."""
    rng = random.Random(f"{SEED}-large-{fmt}-{term}-{every}")
    make = {"KAT": kat_line, "TPB": tpb_line, "BIT": bit_line}[fmt]
    spellings = [term, term.upper(), term.lower(), term.capitalize()]
    written = 0
    index = 0
    with open(path, "wb") as f:
        buf = []
        while written < total:
            t = make_torrent(rng)
            if index % every == every - 1:
                words = t.title.split(" ")
                words.insert(rng.randint(0, len(words)), rng.choice(spellings))
                t.title = " ".join(words)
                if fmt == "TPB" and rng.random() < 0.05:
                    line = encode(make(rng, t, ""))
                else:
                    line = encode(make(rng, t))
            else:
                line = encode(make(rng, t))
            buf.append(line)
            buf.append(b"\n")
            written += len(line) + 1
            index += 1
            if len(buf) > 4096:
                f.write(b"".join(buf))
                buf.clear()
        f.write(b"".join(buf))


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--out", default=os.path.join(here, "..", "samples"))
    p.add_argument("--large", metavar="PATH")
    p.add_argument("--format", choices=["KAT", "TPB", "BIT"], default="KAT")
    p.add_argument("--bytes", type=int, default=30_000_000)
    p.add_argument("--term", default="Zebrafish")
    p.add_argument("--every", type=int, default=60)
    args = p.parse_args(argv)
    if args.large:
        write_large(args.large, args.format, args.bytes, args.term, args.every)
    else:
        write_samples(os.path.normpath(args.out))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
