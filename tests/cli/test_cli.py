#!/usr/bin/env python3
"""End-to-end runs of the built tarnwick-search on the sample dumps and on generated ones.

    test_cli.py [CLASS ...]     (environment: TARNWICK_SEARCH, TARNWICK_SOURCE_DIR, TARNWICK_SCRATCH, TZ)

Expected pages come from oracle.py (a separate line-by-line model) or, in CliGolden, from fragments
written out by hand.
"""

import bz2
import fcntl
import html
import json
import os
import pty
import re
import select
import shutil
import signal
import struct
import subprocess
import tempfile
import termios
import sys
import threading
import time
import unittest
import urllib.parse
import zlib

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import collection_model  # noqa: E402
import oracle  # noqa: E402
import order_model  # noqa: E402

BIN = os.environ.get("TARNWICK_SEARCH", "")
SRC = os.environ.get("TARNWICK_SOURCE_DIR", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SCRATCH = os.environ.get("TARNWICK_SCRATCH", "/tmp/tarnwick-cli-tests")
SAMPLES = os.path.join(SRC, "samples")
SAMPLE = {"KAT": os.path.join(SAMPLES, "kat.txt"), "TPB": os.path.join(SAMPLES, "tpb.csv"),
          "BIT": os.path.join(SAMPLES, "bit.txt")}
CACHE = "https://c.example"
FILE_NOT_FOUND = b"The magnet file could not be found. Please adjust your settings.\n"


def scratch(name):
    # One folder per class and zone: ctest runs the zones of a class side by side.
    path = os.path.join(SCRATCH, "%s-%s" % (name, os.environ.get("TZ", "local")))
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def read(path):
    with open(path, "rb") as f:
        return f.read()


def run(args, cwd):
    p = subprocess.run([BIN] + list(args), cwd=cwd, capture_output=True, timeout=90, stdin=subprocess.DEVNULL)
    return p.returncode, p.stdout, p.stderr


def search_args(fmt, path, query, options=(), cache=CACHE):
    return ["--source", fmt, "--dump", path, "--cache-base", cache] + list(options) + [query]


def categories_of(options):
    options = list(options)
    if "--categories" not in options:
        return (True,) + (False,) * 9
    listed = options[options.index("--categories") + 1]
    chosen = {int(i) for i in listed.split(",")} if listed else set()
    return tuple(i in chosen for i in range(10))


def fragments(page):
    """A page cut into its fragments, for readable differences."""
    return [f + b"<hr />" for f in page.split(b"<hr />")[:-1]] + [page.split(b"<hr />")[-1]]


def finished(n):
    return b"Finished: %d results\n" % n


# What a dump with a NUL byte near its start is told, before the status.
NUL_WARNING = (b"The dump file does not look like a dump of text lines (NUL bytes in its first megabyte); "
               b"it is searched as it is.\n")


def stopped(n, resume):
    return b"Stopped: %d results\nresume: %d:%d\n" % ((n,) + tuple(resume))


class CliOutputs(unittest.TestCase):
    """Pages and JSON lines on the checked-in samples, compared with the model."""

    # source, query, options, whether the model finds hits
    CASES = [
        ("KAT", b"matrix", [], True),
        ("KAT", b"Matrix", ["--case-sensitive"], True),
        ("KAT", b"MATRIX", ["--case-sensitive"], False),
        ("KAT", b'"the matrix" 1080p x264', [], True),
        ("KAT", b"matrix ~1080p ~720p", [], True),
        ("KAT", b"matrix ~", [], True),
        ("KAT", b"  in the  ", ["--categories", "4,5"], True),
        ("KAT", b"jerry", [], True),
        ("KAT", b"wonderland alice", ["--categories", "1,7"], True),
        ("KAT", "AMÉLIE amélie".encode(), [], True),
        ("KAT", b"caf\xe9 society", [], True),
        ("KAT", b"matrix", ["--categories", ""], False),
        ("KAT", b"the", ["--categories", "2,3,6,9"], True),
        ("KAT", b"matrix", ["--categories", "8"], True),
        ("TPB", b"matrix", [], True),
        ("TPB", b"world quote", [], True),
        ("TPB", b'"the matrix"', ["--categories", "1"], True),
        ("TPB", b"the", ["--categories", "2"], True),
        ("TPB", b"the", ["--categories", "3,7"], True),
        ("TPB", b"wonderland", ["--categories", "7,8"], True),
        ("TPB", b"Queen ~FLAC", ["--case-sensitive"], True),
        ("TPB", b"the", ["--categories", "4,5,6,9"], True),
        ("BIT", b"matrix", [], True),
        ("BIT", b"the", ["--categories", "2"], True),
        ("BIT", b"the 1080p", ["--categories", "3,4,9"], True),
        ("BIT", b"matrix", ["--categories", "5,6,7,8"], True),
        ("BIT", b"wonderland", [], True),
        ("BIT", b'"pink floyd" ~"the wall"', [], True),
    ]

    @classmethod
    def setUpClass(cls):
        cls.cwd = scratch("outputs")
        cls.data = {fmt: read(path) for fmt, path in SAMPLE.items()}

    def expected(self, fmt, query, options):
        found = oracle.hits(self.data[fmt], fmt, oracle.trim_spaces(query), categories_of(options),
                            "--case-sensitive" in options, CACHE.encode())
        self.assertLessEqual(len(found), oracle.LIMIT)
        return oracle.pages(found)[0][0]

    def test_html_page(self):
        for fmt, query, options, some in self.CASES:
            with self.subTest(fmt=fmt, query=query, options=options):
                page = self.expected(fmt, query, options)
                self.assertEqual(bool(page), some)
                rc, out, err = run(search_args(fmt, SAMPLE[fmt], query, options), self.cwd)
                self.assertEqual((rc, err), (0, finished(len(page))))
                self.assertEqual(fragments(out), fragments(b"".join(h.html for h in page)))

    def test_json_lines(self):
        for fmt, query, options, _ in self.CASES:
            with self.subTest(fmt=fmt, query=query, options=options):
                page = self.expected(fmt, query, options)
                rc, out, err = run(search_args(fmt, SAMPLE[fmt], query, ["--format", "jsonl"] + options), self.cwd)
                self.assertEqual((rc, err), (0, finished(len(page))))
                self.assertTrue(out == b"" or out.endswith(b"\n"))
                got = [json.loads(line) for line in out.decode("utf-8").split("\n")[:-1]]
                self.assertEqual(got, [h.facts for h in page])


def kat(hash_, title, cat, size, files, seeds, peers, date, verified):
    return b"|".join([hash_, title, cat, b"u", b"t", size, b"m", files, seeds, peers, date, verified]) + b"|"


class CliGolden(unittest.TestCase):
    """Small dumps whose exact pages were written out by hand."""

    WEST = os.environ.get("TZ") == "EST5"
    D0 = b"2009-12-31" if WEST else b"2010-01-01"  # 1262304000 = 2010-01-01 00:00 UTC
    DUMPS = {
        "kat.txt": b"".join([
            kat(b"C0FFEE00C0FFEE00C0FFEE00C0FFEE00C0FFEE00", b"Tom & Jerry <HD>", b"Movies", b"1572864", b"2",
                b"120", b"14", b"1262304000", b"1") + b"\n",
            b"ABCD|Jerry short|Movies|\n",
            b"\n",
            kat(b"EEEE", b"Jerry & Tom", b"Movies", b"abc", b"1", b"0", b"0", b"x<y", b"0") + b"\n",
            b"FFFF|Jerry eleven|Movies|u|t|100|m|1|0|0|1262304000|\n",
            kat(b"N1", b"Jer\0ry jerry", b"Music", b"2359296", b"1", b"0", b"0", b"1262347200", b"1") + b"extra\n",
            kat(b"9999", b"Jerry last", b"Movies", b"1073741825", b"1", b"3", b"4", b"1262347200", b"1"),
        ]),
        "tpb.csv": b"".join([
            b'1,"Jerry, the ""mouse""",1048576,3,Video,HD - Movies,"O\'Neil",abcdef,2012-01-01 10:00:00,9\n',
            b'2,"Jerry broken,5,1,Video,Movies,u,aaaa,2012,0\n',
            b"3,Jerry after,10,1,Audio,Music,u,bbbb,2013-02-02,0\n",
            b"4,Jerry nohash,10,1,Audio,Music,u,,2013,0\n",
            b"5,Jerry <abc>,abc,1,Other,E-books,u,cccc,d,0\n",
        ]),
        "bit.txt": b"".join([
            b"H1|Jerry movie|Video Movies|http://b.org/1|x\n",
            b"H2|Jerry js|Software|javascript:x()|\n",
            b"H3|Jerry up|Video Anime|HTTPS://B.ORG/3?a=1&b='2'|\n",
            b"H4|Jerry nolink|Audio\n",
        ]),
    }
    TAIL = b" | <a href='https://c.example/torrent/%s.torrent'>get .torrent</a></p><hr />"
    KAT = {
        "A": b"<p><a href='magnet:?xt=urn:btih:C0FFEE00C0FFEE00C0FFEE00C0FFEE00C0FFEE00'><b>Tom</b> &amp; <b>Jerry</b> "
             b"&lt;HD&gt;</a><br />seeds: 120 | peers: 14 | size: 1.5MB | type: Movies | files: 2 | verified: yes | "
             b"date: " + D0 + TAIL % b"C0FFEE00C0FFEE00C0FFEE00C0FFEE00C0FFEE00",
        "B": b"<p><a href='magnet:?xt=urn:btih:ABCD'><b>Jerry</b> short</a><br />seeds:  | peers:  | size:  | "
             b"type: Movies | files:  | verified: no | date: " + TAIL % b"ABCD",
        "C": b"<p><a href='magnet:?xt=urn:btih:EEEE'><b>Jerry</b> &amp; <b>Tom</b></a><br />seeds: 0 | peers: 0 | "
             b"size: abc | type: Movies | files: 1 | verified: no | date: x&lt;y" + TAIL % b"EEEE",
        "D": b"<p><a href='magnet:?xt=urn:btih:FFFF'><b>Jerry</b> eleven</a><br />seeds: 0 | peers: 0 | "
             b"size: 0.1KB | type: Movies | files: 1 | verified: no | date: " + D0 + TAIL % b"FFFF",
        "E": b"<p><a href='magnet:?xt=urn:btih:N1'>Jerry <b>jerry</b></a><br />seeds: 0 | peers: 0 | size: 2.2MB | "
             b"type: Music | files: 1 | verified: yes | date: 2010-01-01" + TAIL % b"N1",
        "F": b"<p><a href='magnet:?xt=urn:btih:9999'><b>Jerry</b> last</a><br />seeds: 3 | peers: 4 | size: 1GB | "
             b"type: Movies | files: 1 | verified: yes | date: 2010-01-01" + TAIL % b"9999",
    }
    TPB = {
        "1": b"<p><a href='magnet:?xt=urn:btih:abcdef'><b>Jerry</b>, the mouse</a><br />size: 1024KB | "
             b"type: Video (HD - Movies) | files: 3 | uploader: O&apos;Neil | date: 2012-01-01 10:00:00" +
             TAIL % b"abcdef",
        "3": b"<p><a href='magnet:?xt=urn:btih:bbbb'><b>Jerry</b> after</a><br />size: 0KB | type: Audio (Music) | "
             b"files: 1 | uploader: u | date: 2013-02-02" + TAIL % b"bbbb",
        "5": b"<p><a href='magnet:?xt=urn:btih:cccc'><b>Jerry</b> &lt;abc&gt;</a><br />size: abc | "
             b"type: Other (E-books) | files: 1 | uploader: u | date: d" + TAIL % b"cccc",
    }
    MORE = b" target='_blank'>more info</a>"
    BIT = {
        "1": b"<p><a href='magnet:?xt=urn:btih:H1'><b>Jerry</b> movie</a><br />type: Video - Movies | "
             b"<a href='http://b.org/1'" + MORE + TAIL % b"H1",
        "2": b"<p><a href='magnet:?xt=urn:btih:H2'><b>Jerry</b> js</a><br />type: Software | <a href=''" + MORE +
             TAIL % b"H2",
        "3": b"<p><a href='magnet:?xt=urn:btih:H3'><b>Jerry</b> up</a><br />type: Video - Anime | "
             b"<a href='HTTPS://B.ORG/3?a=1&amp;b=&apos;2&apos;'" + MORE + TAIL % b"H3",
        "4": b"<p><a href='magnet:?xt=urn:btih:H4'><b>Jerry</b> nolink</a><br />type:  | <a href=''" + MORE +
             TAIL % b"H4",
    }
    # source, dump, query, options, fragments in page order
    CASES = [
        ("KAT", "kat.txt", b"jerry tom", [], "ACBDEF"),
        ("KAT", "kat.txt", b"jerry tom", ["--categories", "1"], "ACBDF"),
        ("KAT", "kat.txt", b"jerry", ["--categories", "6"], "E"),
        ("TPB", "tpb.csv", b"jerry", [], "135"),
        ("TPB", "tpb.csv", b"jerry", ["--categories", "1"], "1"),
        ("TPB", "tpb.csv", b"jerry", ["--categories", "2"], "1"),
        ("TPB", "tpb.csv", b"jerry", ["--categories", "3"], ""),
        ("TPB", "tpb.csv", b"jerry", ["--categories", "6"], "3"),
        ("TPB", "tpb.csv", b"jerry", ["--categories", "7"], "5"),
        ("TPB", "tpb.csv", b"jerry", ["--categories", "8"], "5"),
        ("BIT", "bit.txt", b"jerry", [], "1234"),
        ("BIT", "bit.txt", b"jerry", ["--categories", "1"], "13"),
        ("BIT", "bit.txt", b"jerry", ["--categories", "2"], "1"),
        ("BIT", "bit.txt", b"jerry", ["--categories", "3"], "3"),
        ("BIT", "bit.txt", b"jerry", ["--categories", "4"], "2"),
        ("BIT", "bit.txt", b"jerry", ["--categories", "6"], ""),
        ("BIT", "bit.txt", b"jerry", ["--categories", "1,4"], "123"),
    ]

    @classmethod
    def setUpClass(cls):
        cls.dir = scratch("golden")
        for name, data in cls.DUMPS.items():
            with open(os.path.join(cls.dir, name), "wb") as f:
                f.write(data)

    def test_pages(self):
        for fmt, dump, query, options, names in self.CASES:
            with self.subTest(fmt=fmt, query=query, options=options):
                table = {"KAT": self.KAT, "TPB": self.TPB, "BIT": self.BIT}[fmt]
                rc, out, err = run(search_args(fmt, os.path.join(self.dir, dump), query, options), self.dir)
                # The KAT dump holds a NUL byte in a title.
                warning = NUL_WARNING if dump == "kat.txt" else b""
                self.assertEqual((rc, err), (0, warning + finished(len(names))))
                self.assertEqual(fragments(out), fragments(b"".join(table[n] for n in names)))

    def test_model_agrees(self):
        for fmt, dump, query, options, names in self.CASES:
            with self.subTest(fmt=fmt, query=query, options=options):
                table = {"KAT": self.KAT, "TPB": self.TPB, "BIT": self.BIT}[fmt]
                page = oracle.pages(oracle.hits(self.DUMPS[dump], fmt, query, categories_of(options),
                                                cache=CACHE.encode()))[0][0]
                self.assertEqual([h.html for h in page], [table[n] for n in names])

    def test_json_line(self):
        rc, out, err = run(search_args("KAT", os.path.join(self.dir, "kat.txt"), "jerry",
                                       ["--categories", "6", "--format", "jsonl"]), self.dir)
        self.assertEqual((rc, err), (0, NUL_WARNING + finished(1)))
        self.assertEqual(out, b'{"score":1,"source":"KAT","title":"Jer\\u0000ry jerry","info_hash":"N1",'
                              b'"magnet":"magnet:?xt=urn:btih:N1","seeds":"0","peers":"0","size_raw":"2359296",'
                              b'"size":"2.2MB","type":"Music","files":"1","verified":true,"date_raw":"1262347200",'
                              b'"date":"2010-01-01","seeds_n":0,"peers_n":0,"size_n":2359296,"files_n":1,'
                              b'"date_n":1262347200}\n')


class CliErrors(unittest.TestCase):
    """Refused starts: the window's texts on stderr, exit status 2, nothing on stdout."""

    @classmethod
    def setUpClass(cls):
        cls.cwd = scratch("errors")
        cls.missing = os.path.join(cls.cwd, "no-such-dump.txt")

    def test_refusals(self):
        kat, missing = SAMPLE["KAT"], self.missing
        cases = [
            (["--source", "KAT", "--dump", kat, "   "], b"The search box is empty!\n"),
            (["--source", "KAT", "--dump", kat, ""], b"The search box is empty!\n"),
            (["--source", "xyz", "  "], b"The search box is empty!\n"),
            (["--source", "N/A", "--dump", kat, "matrix"], b"No source file selected!\n"),
            (["--source", "kat", "--dump", kat, "matrix"], b"No source file selected!\n"),
            (["--source", "xyz", "matrix"], b"No source file selected!\n"),
            (["--source", "", "--dump", kat, "matrix"], b"No source file selected!\n"),
            (["--source", "KAT", "--dump", missing, "matrix"], FILE_NOT_FOUND),
            (["--source", "TPB", "--dump", "", "matrix"], FILE_NOT_FOUND),
            (["--source", "KAT", "--dump", missing, "ab"], FILE_NOT_FOUND),
            (["--source", "KAT", "--dump", kat, "ab"], b"Invalid search query!\n"),
            (["--source", "KAT", "--dump", kat, "ab ~cd"], b"Invalid search query!\n"),
            (["--source", "BIT", "--dump", SAMPLE["BIT"], "~matrix"], b"Invalid search query!\n"),
            (["--source", "TPB", "--dump", SAMPLE["TPB"], '""'], b"Invalid search query!\n"),
            (["--source", "KAT", "--dump", kat, "\t"], b"Invalid search query!\n"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                self.assertEqual(run(args, self.cwd), (2, b"", message))

    def test_usage_errors(self):
        cases = [[], ["--bogus", "matrix"], ["-v", "matrix"], ["--format", "xml", "matrix"],
                 ["--categories", "10", "matrix"], ["--categories", "a", "matrix"], ["--resume", "12", "matrix"],
                 ["--resume", "0:10000000", "matrix"], ["matrix", "--dump"], ["--all=1", "matrix"],
                 ["--source", "KAT", "--dump", SAMPLE["KAT"], "--resume", "9223372036854775807:9999999", "matrix"],
                 ["--cache-base", "javascript:alert(1)", "matrix"], ["--cache-base", "ftp://c.example", "matrix"],
                 ["--source", "KAT", "--dump", SAMPLE["KAT"], "matrix " * 146 + "abc"]]
        for args in cases:
            with self.subTest(args=args):
                rc, out, err = run(args, self.cwd)
                self.assertEqual((rc, out), (2, b""))
                self.assertTrue(err.startswith(b"tarnwick-search: "), err)
                self.assertIn(b"usage: tarnwick-search [--source KAT|TPB|BIT|all]", err)

    def test_unknown_kernel_is_refused(self):
        refusal = b"tarnwick-search: TARNWICK_KERNEL=%s names no kernel: use portable or avx2, or leave it unset\n"
        for value, refused in (("avx3", True), ("Portable", True), ("best", True), ("portable", False),
                               ("avx2", False), ("", False)):
            with self.subTest(value=value):
                p = subprocess.run([BIN] + search_args("KAT", SAMPLE["KAT"], "matrix"), cwd=self.cwd,
                                   capture_output=True, timeout=90, stdin=subprocess.DEVNULL,
                                   env=dict(os.environ, TARNWICK_KERNEL=value))
                if refused:
                    self.assertEqual((p.returncode, p.stdout, p.stderr), (2, b"", refusal % value.encode()))
                else:
                    self.assertEqual(p.returncode, 0, p.stderr)
                    self.assertIn(b"Finished: ", p.stderr)

    def test_threads_above_the_cap_run_with_a_note(self):
        rc, out, err = run(search_args("KAT", SAMPLE["KAT"], "matrix", ["--threads", "1000000"]), self.cwd)
        self.assertEqual(rc, 0)
        self.assertEqual(out, run(search_args("KAT", SAMPLE["KAT"], "matrix"), self.cwd)[1])
        self.assertTrue(err.startswith(b"tarnwick-search: --threads 1000000 is more than the 64 a scan uses; "
                                       b"using 64\n"), err)

    def test_help(self):
        rc, out, err = run(["--help"], self.cwd)
        self.assertEqual((rc, err), (0, b""))
        self.assertTrue(out.startswith(b"usage: tarnwick-search"))
        self.assertIn(b"Windows-1252", out)
        # Each source's categories by its own names, and the collection's.
        self.assertIn(b"\n                  KAT: 1 Movies 2 TV 3 Anime 4 Applications 5 Games 6 Music 7 Books"
                      b" 8 Other 9 XXX\n", out)
        self.assertIn(b"\n                  TPB and BIT: 1 Video 2 Movies 3 TV 4 Apps 5 Games 6 Audio 7 Books"
                      b" 8 Other 9 XXX\n", out)
        self.assertIn(b"\n                  all: those of TPB and BIT (the window's All dumps boxes)", out)

    def test_every_option_is_documented(self):
        rc, out, _ = run(["--help"], self.cwd)
        usage = out[:out.index(b"\n\n")].decode()
        options = sorted(set(re.findall(r"--[a-z][a-z-]*", usage)))
        self.assertIn("--tracker", options)
        docs = {name: read(os.path.join(SRC, name)).decode() for name in (
            "README.md", "packaging/completion/tarnwick-search.bash", "packaging/completion/_tarnwick-search")}
        docs["man page"] = read(os.path.join(SRC, "packaging/tarnwick-search.1.in")).decode().replace("\\-", "-")
        for option in options:
            for name, text in docs.items():
                with self.subTest(option=option, doc=name):
                    self.assertTrue(re.search(re.escape(option) + r"(?![a-z-])", text), option + " is missing")

    def test_unreadable_dump_is_a_failure(self):
        self.assertEqual(run(search_args("KAT", SAMPLES, "matrix"), self.cwd),
                         (1, b"", b"The dump file could not be read: Is a directory\n"))


class CliConfig(unittest.TestCase):
    """Defaults taken from ./config.ini of the current directory."""

    def setUp(self):
        self.cwd = scratch("config")

    def write_config(self, text):
        with open(os.path.join(self.cwd, "config.ini"), "wb") as f:
            f.write(text)

    def expected(self, fmt, cache):
        data = read(SAMPLE[fmt])
        return b"".join(h.html for h in oracle.pages(oracle.hits(data, fmt, b"matrix", cache=cache))[0][0])

    def test_no_file_means_kat_without_a_path(self):
        self.assertEqual(run(["matrix"], self.cwd), (2, b"", FILE_NOT_FOUND))

    def test_values(self):
        tpb, kat = SAMPLE["TPB"].encode(), SAMPLE["KAT"].encode()
        base = b"\xef\xbb\xbf[Search]\r\nsearch_source = TPB\r\ntpb_source = " + tpb + b"\r\n"
        cases = [
            (base + b"torrent_cache = https://cache.example/\r\n", [], "TPB", b"https://cache.example"),
            (base + b"torrent_cache = https://cache.example\r\n", ["--cache-base", "https://other.example/"], "TPB",
             b"https://other.example"),
            (base + b"kat_source = " + kat + b"\r\ntorrent_cache = https://cache.example\r\n", ["--source", "KAT"],
             "KAT", b"https://cache.example"),
            (b"[search]\nSEARCH_SOURCE = BIT\nbit_source = " + SAMPLE["BIT"].encode() + b"\ntorrent_cache = http://t.example\n",
             [], "BIT", b"http://t.example"),
            (base + b"torrent_cache = javascript:alert(1)//\r\n", [], "TPB", b"https://itorrents.org"),
            (base + b"torrent_cache = itorrents.example\r\n", [], "TPB", b"https://itorrents.org"),
            (base + b"torrent_cache = https://x'><script>alert(1)</script>\r\n", [], "TPB",
             b"https://x'><script>alert(1)</script>"),
        ]
        for text, options, fmt, cache in cases:
            with self.subTest(config=text, options=options):
                self.write_config(text)
                page = self.expected(fmt, cache)
                self.assertEqual(run(options + ["matrix"], self.cwd), (0, page, finished(page.count(b"<hr />"))))

    def test_refusals(self):
        cases = [
            (b"[Search]\r\nsearch_source = tpb\r\ntpb_source = " + SAMPLE["TPB"].encode() + b"\r\n", [],
             b"No source file selected!\n"),
            (b"[Search]\r\nsearch_source =\r\n", [], b"No source file selected!\n"),
            (b"[Search]\r\nsearch_source = TPB\r\ntpb_source = \"" + SAMPLE["TPB"].encode() + b"\"\r\n", [],
             FILE_NOT_FOUND),
            (b"[Search]\r\nsearch_source = TPB\r\ntpb_source = " + SAMPLE["TPB"].encode() + b"\r\n", ["--source", "KAT"],
             FILE_NOT_FOUND),
        ]
        for text, options, message in cases:
            with self.subTest(config=text, options=options):
                self.write_config(text)
                self.assertEqual(run(options + ["matrix"], self.cwd), (2, b"", message))


class CliConfigFallback(unittest.TestCase):
    """Without ./config.ini the tool reads the window's file under $XDG_CONFIG_HOME (or ~/.config)."""

    def setUp(self):
        self.dir = scratch("fallback")
        self.cwd = os.path.join(self.dir, "work")
        self.home = os.path.join(self.dir, "home")
        os.makedirs(self.cwd)

    def write(self, folder, source):
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "config.ini"), "wb") as f:
            f.write(b"[Search]\r\nsearch_source = %s\r\n%s_source = %s\r\ntorrent_cache = %s\r\n"
                    % (source.encode(), source.lower().encode(), SAMPLE[source].encode(), CACHE.encode()))

    def run_in(self, args, xdg):
        env = dict(os.environ, HOME=self.home)
        env.pop("XDG_CONFIG_HOME", None)
        if xdg is not None:
            env["XDG_CONFIG_HOME"] = xdg
        p = subprocess.run([BIN] + args, cwd=self.cwd, env=env, capture_output=True, timeout=90,
                           stdin=subprocess.DEVNULL)
        return p.returncode, p.stdout, p.stderr

    def test_file_read(self):
        xdg = os.path.join(self.dir, "xdg")
        dot_config = os.path.join(self.home, ".config")
        local = os.path.join(self.cwd, "config.ini")
        # (XDG_CONFIG_HOME, files written as (folder, source), file named by --help, source searched;
        # None: the named file is missing, so the defaults hold)
        cases = [
            (xdg, [(xdg + "/tarnwick", "TPB")], xdg + "/tarnwick/config.ini", "TPB"),
            (None, [(dot_config + "/tarnwick", "BIT")], dot_config + "/tarnwick/config.ini", "BIT"),
            ("", [(dot_config + "/tarnwick", "BIT")], dot_config + "/tarnwick/config.ini", "BIT"),
            ("relative", [(dot_config + "/tarnwick", "TPB")], dot_config + "/tarnwick/config.ini", "TPB"),
            (xdg, [(xdg + "/tarnwick", "TPB"), (self.cwd, "BIT")], "./config.ini", "BIT"),
            (xdg, [(dot_config + "/tarnwick", "TPB")], xdg + "/tarnwick/config.ini", None),
        ]
        for env_value, files, named, source in cases:
            with self.subTest(xdg=env_value, files=files):
                for folder in (xdg, self.home):
                    shutil.rmtree(folder, ignore_errors=True)
                if os.path.exists(local):
                    os.remove(local)
                for folder, written in files:
                    self.write(folder, written)
                rc, out, err = self.run_in(["--help"], env_value)
                self.assertEqual((rc, err), (0, b""))
                self.assertIn(b"\n  " + named.encode() + b"\n", out)
                if source is None:
                    self.assertEqual(self.run_in(["matrix"], env_value), (2, b"", FILE_NOT_FOUND))
                    continue
                found = oracle.hits(read(SAMPLE[source]), source, b"matrix")
                page = b"".join(h.html for h in oracle.pages(found)[0][0])
                self.assertEqual(self.run_in(["matrix"], env_value), (0, page, finished(page.count(b"<hr />"))))

    def test_local_entry_that_is_no_file_is_still_the_one_read(self):
        self.write(os.path.join(self.dir, "xdg", "tarnwick"), "TPB")
        os.mkdir(os.path.join(self.cwd, "config.ini"))
        # Named, with why it is no use, before what follows from that.
        warning = (b"The configuration file ./config.ini could not be read (it is a folder); the defaults are used "
                   b"and the file is left as it is.\n")
        self.assertEqual(self.run_in(["matrix"], os.path.join(self.dir, "xdg")), (2, b"", warning + FILE_NOT_FOUND))

    def test_version(self):
        rc, out, err = self.run_in(["--version"], None)
        self.assertEqual((rc, out, err), (0, b"tarnwick-search %s\n" % os.environ["TARNWICK_VERSION"].encode(), b""))


class CliResume(unittest.TestCase):
    """--resume MFP:MCI continues from that byte of the chunk at MFP."""

    @classmethod
    def setUpClass(cls):
        cls.cwd = scratch("resume")
        cls.data = {fmt: read(path) for fmt, path in SAMPLE.items()}

    def line_start(self, fmt, n):
        pos = 0
        for _ in range(n):
            pos = self.data[fmt].index(b"\n", pos) + 1
        return pos

    def test_resume_points(self):
        cases = [
            ("KAT", 0, self.line_start("KAT", 100)),
            ("KAT", 0, self.line_start("KAT", 200) + 17),  # inside a line: its rest is read as a line
            ("KAT", 20000, self.line_start("KAT", 120) - 20000),
            ("TPB", 0, self.line_start("TPB", 150)),
            ("BIT", 0, self.line_start("BIT", 50)),
            ("BIT", 0, len(self.data["BIT"])),
            ("KAT", 0, 9_999_999),
            ("TPB", 80_000_000, 5),
        ]
        for fmt, mfp, mci in cases:
            with self.subTest(fmt=fmt, resume=(mfp, mci)):
                found = oracle.hits(self.data[fmt], fmt, b"the", cache=CACHE.encode(), start=mfp + mci)
                page = b"".join(h.html for h in oracle.pages(found, mfp)[0][0])
                got = run(search_args(fmt, SAMPLE[fmt], "the", ["--resume", "%d:%d" % (mfp, mci)]), self.cwd)
                self.assertEqual(got, (0, page, finished(len(found))))


class CliMoreChain(unittest.TestCase):
    """Dumps of several chunks with more than 2000 hits: MORE chains with and without --all."""

    # bytes and the line spacing of the term
    SIZES = {"KAT": (21_000_000, 30), "TPB": (12_000_000, 25), "BIT": (12_000_000, 22)}
    TERM = b"zebrafish"

    @classmethod
    def setUpClass(cls):
        cls.dir = scratch("chain")
        cls.path = {fmt: os.path.join(cls.dir, "large-" + fmt.lower()) for fmt in cls.SIZES}
        writers = [subprocess.Popen([sys.executable, os.path.join(SRC, "scripts", "gen_samples.py"), "--large",
                                     cls.path[fmt], "--format", fmt, "--bytes", str(size), "--every", str(every),
                                     "--term", "Zebrafish"])
                   for fmt, (size, every) in cls.SIZES.items()]
        for writer in writers:
            assert writer.wait(timeout=120) == 0
        cls.data = {fmt: read(path) for fmt, path in cls.path.items()}
        cls.found = {fmt: oracle.hits(data, fmt, cls.TERM, cache=CACHE.encode()) for fmt, data in cls.data.items()}

    def test_dumps_make_three_pages(self):
        for fmt, found in self.found.items():
            with self.subTest(fmt=fmt):
                self.assertGreater(len(found), 2 * oracle.LIMIT)
                self.assertGreater(len(self.data[fmt]), oracle.CHUNK)

    def expected(self, fmt):
        chain = oracle.pages(self.found[fmt])
        out = b"".join(h.html for page, _ in chain for h in page)
        err = b"".join(stopped(len(page), resume) if resume else finished(len(page)) for page, resume in chain)
        return chain, out, err

    def test_all_pages(self):
        for fmt in self.SIZES:
            with self.subTest(fmt=fmt):
                _, out, err = self.expected(fmt)
                got = run(search_args(fmt, self.path[fmt], self.TERM, ["--all"]), self.dir)
                self.assertEqual((got[0], got[2]), (0, err))
                self.assertTrue(got[1] == out, "pages differ")

    def test_all_pages_through_a_pipe(self):
        # A pipe cannot be reopened or moved in: every page after the first comes from the same stream.
        for fmt in self.SIZES:
            with self.subTest(fmt=fmt):
                _, out, err = self.expected(fmt)
                with open(self.path[fmt], "rb") as dump:
                    p = subprocess.run([BIN] + search_args(fmt, "/dev/stdin", self.TERM, ["--all"]), cwd=self.dir,
                                       stdin=dump, capture_output=True, timeout=90)
                self.assertEqual((p.returncode, p.stderr), (0, err))
                self.assertTrue(p.stdout == out, "pages differ")

    def test_each_hit_once(self):
        for fmt in self.SIZES:
            with self.subTest(fmt=fmt):
                rc, out, err = run(search_args(fmt, self.path[fmt], self.TERM, ["--all", "--format", "jsonl"]), self.dir)
                self.assertEqual(rc, 0)
                hashes = [json.loads(line)["info_hash"] for line in out.decode().split("\n")[:-1]]
                self.assertEqual(len(hashes), len(set(hashes)))
                self.assertEqual(sorted(hashes), sorted(h.facts["info_hash"] for h in self.found[fmt]))

    def test_chain_by_hand(self):
        for fmt in self.SIZES:
            with self.subTest(fmt=fmt):
                chain, _, _ = self.expected(fmt)
                resume_args = []
                for page, resume in chain:
                    rc, out, err = run(search_args(fmt, self.path[fmt], self.TERM, resume_args), self.dir)
                    self.assertEqual(rc, 0)
                    self.assertEqual(err, stopped(len(page), resume) if resume else finished(len(page)))
                    self.assertTrue(out == b"".join(h.html for h in page), "page differs")
                    if resume:
                        mfp, mci = err.split(b"resume: ")[1].strip().split(b":")
                        resume_args = ["--resume", "%s:%s" % (mfp.decode(), mci.decode())]

    def test_resume_off_the_grid(self):
        # The run's chunks start at MFP, so its resume points lie on that grid.
        data = self.data["KAT"]
        for near, grid in [(1_234_567, None), (1_234_567, 1_000_000), (10_000_000, 10_000_000)]:
            start = data.index(b"\n", near) + 1
            mfp = start if grid is None else grid
            with self.subTest(resume=(mfp, start - mfp)):
                chain = oracle.pages([h for h in self.found["KAT"] if h.start >= start], mfp)
                self.assertGreater(len(chain), 1)
                out = b"".join(h.html for page, _ in chain for h in page)
                err = b"".join(stopped(len(page), r) if r else finished(len(page)) for page, r in chain)
                got = run(search_args("KAT", self.path["KAT"], self.TERM,
                                      ["--all", "--resume", "%d:%d" % (mfp, start - mfp)]), self.dir)
                self.assertEqual((got[0], got[2]), (0, err))
                self.assertTrue(got[1] == out, "pages differ")


class PtyRun:
    """The tool with stderr on a terminal, so that it draws its progress bar."""

    def __init__(self, args, cwd, preexec=None, stdin=subprocess.DEVNULL):
        try:
            master, slave = pty.openpty()
        except OSError as error:
            raise unittest.SkipTest("no terminal devices here: %s" % error)
        self.master = master
        self.proc = subprocess.Popen([BIN] + args, cwd=cwd, stdin=stdin, stdout=subprocess.PIPE,
                                     stderr=slave, preexec_fn=preexec)
        os.close(slave)
        self.seen = b""

    def wait_for(self, text, timeout=30):
        deadline = time.monotonic() + timeout
        while text not in self.seen:
            left = deadline - time.monotonic()
            if left <= 0 or self.read(left) is False:
                raise AssertionError("no %r on the terminal; got %r" % (text, self.seen[-300:]))

    def wait_for_progress(self, percent, timeout=30):
        """Until the bar has shown `percent` or more."""
        deadline = time.monotonic() + timeout
        while not any(int(p) >= percent for p in re.findall(rb"\]\s+(\d+)%", self.seen)):
            left = deadline - time.monotonic()
            if left <= 0 or self.read(left) is False:
                raise AssertionError("the bar never showed %d%%; got %r" % (percent, self.seen[-300:]))

    def read(self, timeout):
        """True when bytes arrived, None on a timeout, False once the tool has closed the terminal."""
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return None
        try:
            chunk = os.read(self.master, 65536)
        except OSError:
            return False
        self.seen += chunk
        return bool(chunk)

    def finish(self, timeout=60):
        deadline = time.monotonic() + timeout
        while self.read(max(deadline - time.monotonic(), 0)) is not False:
            if time.monotonic() > deadline:
                self.proc.kill()
                break
        out = self.proc.stdout.read()
        self.proc.stdout.close()
        self.proc.wait(timeout=timeout)
        os.close(self.master)
        # What follows the last erase of the progress line, with the terminal's line ends undone.
        status = self.seen.rsplit(b"\x1b[K", 1)[-1].replace(b"\r\n", b"\n")
        return self.proc.returncode, out, status


def wait_until_asleep(pid, holding=None, drained=None, timeout=30):
    """Waits until every thread of the process sleeps, seen twice in a row: with `holding`, while it
    has that file open; with `drained` (the write end of a pipe it reads), once it has read it all."""
    deadline = time.monotonic() + timeout
    seen = 0
    while seen < 2:
        if time.monotonic() > deadline:
            raise AssertionError("process %d never waited" % pid)
        time.sleep(0.01)
        try:
            tasks = os.listdir("/proc/%d/task" % pid)
            # The state follows the name in parentheses, which may hold anything.
            asleep = all(read("/proc/%d/task/%s/stat" % (pid, t)).rsplit(b")", 1)[1].split()[0] == b"S"
                         for t in tasks)
            if holding is not None:
                fds = "/proc/%d/fd" % pid
                asleep = asleep and any(os.readlink(os.path.join(fds, fd)) == holding for fd in os.listdir(fds))
        except FileNotFoundError:
            raise AssertionError("process %d ended" % pid)
        if drained is not None:
            asleep = asleep and struct.unpack("i", fcntl.ioctl(drained, termios.FIONREAD, b"\0" * 4))[0] == 0
        seen = seen + 1 if asleep else 0


class CliCrowdedDump(unittest.TestCase):
    """Hits whose every field renders six times its size: memory stays bounded by design, also with
    as many threads as a scan takes (a dump large enough that every one of them holds a unit)."""

    LIMIT_KB = 200 * 1024

    @classmethod
    def setUpClass(cls):
        cls.dir = scratch("crowded")
        cls.path = os.path.join(cls.dir, "crowded.txt")
        quotes = b'"' * 1020
        with open(cls.path, "wb") as f:
            n = 0
            while f.tell() < 130_000_000:
                fields = [b"H%d" % n, b"zebra" + b'"' * 1015] + [quotes] * 10
                f.write(b"|".join(fields) + b"|\n")
                n += 1
        cls.lines = n

    def peak_kb(self, args, stdin=subprocess.DEVNULL):
        p = subprocess.Popen([BIN] + args, cwd=self.dir, stdin=stdin, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE)
        err = p.stderr.read()
        _, status, usage = os.wait4(p.pid, 0)
        p.returncode = os.waitstatus_to_exitcode(status)
        return p.returncode, err, usage.ru_maxrss

    @unittest.skipIf("ASAN_OPTIONS" in os.environ, "the address sanitizer's own memory is no measure")
    def test_peak_memory(self):
        for threads in ("1", "16", "64"):
            for fmt in ("html", "jsonl"):
                with self.subTest(threads=threads, fmt=fmt):
                    rc, err, peak = self.peak_kb(search_args("KAT", self.path, "zebra",
                                                             ["--all", "--threads", threads, "--format", fmt]))
                    self.assertEqual(rc, 0)
                    self.assertTrue(err.endswith(finished(self.lines % oracle.LIMIT)), err[-80:])
                    self.assertLess(peak, self.LIMIT_KB)
        with open(self.path, "rb") as dump:
            rc, _, peak = self.peak_kb(search_args("KAT", "/dev/stdin", "zebra", ["--all"]), stdin=dump)
        self.assertEqual(rc, 0)
        self.assertLess(peak, self.LIMIT_KB)


class PackedCopies:
    """A large KAT dump with "Zebrafish" in every `every`th line, its packed copies in `copies`, and a
    search of any of them for that term."""

    TERM = b"zebrafish"

    @classmethod
    def make_plain(cls, name, size, every=20):
        cls.dir = scratch(name)
        cls.plain = os.path.join(cls.dir, "dump.txt")
        subprocess.run([sys.executable, os.path.join(SRC, "scripts", "gen_samples.py"), "--large", cls.plain,
                        "--format", "KAT", "--bytes", str(size), "--every", str(every), "--term", "Zebrafish"],
                       check=True, timeout=120)
        cls.copies = {}

    @classmethod
    def add_joined(cls, key, name, command, parts):
        """The parts (cut from the plain dump at whole lines) packed one by one by `command`, then joined."""
        data = read(cls.plain)
        half = data.index(b"\n", len(data) // 2) + 1
        pieces = {"first": data[:half], "second": data[half:], "empty": b""}
        cls.copies[key] = os.path.join(cls.dir, name)
        with open(cls.copies[key], "wb") as f:
            for part in parts:
                f.write(subprocess.run(command, input=pieces[part], capture_output=True, check=True).stdout)

    def search(self, dump, options=(), stdin=subprocess.DEVNULL):
        p = subprocess.run([BIN] + search_args("KAT", dump, self.TERM, list(options)), cwd=self.dir,
                           stdin=stdin, capture_output=True, timeout=120)
        return p.returncode, p.stdout, p.stderr


class CliCompressed(PackedCopies, unittest.TestCase):
    """A dump searched as it was downloaded gives the bytes of its unpacked copy."""

    @classmethod
    def setUpClass(cls):
        cls.make_plain("compressed", 12000000)
        packers = []
        # Default settings, but for xz: its default level alone took longer than every other test of the
        # tool. The fastest level in blocks still gives streams of several blocks; xz writes blocks only
        # when threaded. Several xz blocks and pzstd's frames are decoded on several threads.
        xz = ["xz", "-T2", "-0", "--block-size=2MiB"]
        for tool, ext in ((["gzip"], "gz"), (["zstd"], "zst"), (["bzip2"], "bz2"), (xz, "xz"),
                          (["xz", "-T4", "-0", "--block-size=1MiB"], "blocks.xz"), (["pzstd", "-q", "-p", "4"], "pzst")):
            cls.copies[ext] = cls.plain + "." + ext
            with open(cls.copies[ext], "wb") as out:
                packers.append(subprocess.Popen(tool + ["-c", cls.plain], stdout=out))
        for packer in packers:
            assert packer.wait(timeout=300) == 0
        # Several gzip members and zstd frames: the halves packed one by one, then joined.
        for tool, ext in (("gzip", "gz"), ("zstd", "zst")):
            cls.add_joined("joined " + ext, "joined." + ext, [tool, "-c"], ("first", "second"))

    def test_every_kind_gives_the_plain_pages(self):
        for options in (["--all"], ["--all", "--format", "jsonl"], ["--categories", "1", "--case-sensitive"],
                        ["--all", "--threads", "1"], ["--all", "--threads", "3"]):
            expected = self.search(self.plain, options)
            self.assertEqual(expected[0], 0)
            for kind, path in self.copies.items():
                with self.subTest(kind=kind, options=options):
                    self.assertTrue(self.search(path, options) == expected, "output differs")

    def test_resume_in_a_new_process_and_through_a_pipe(self):
        first = self.search(self.plain)
        resume = first[2].split(b"resume: ")[1].split()[0].decode()
        expected = self.search(self.plain, ["--resume", resume])
        self.assertIn(b"Stopped: 1000 results", expected[2])
        self.assertTrue(self.search(self.copies["gz"], ["--resume", resume]) == expected)
        for kind in ("blocks.xz", "pzst"):
            for threads in ("1", "4"):
                with self.subTest(kind=kind, threads=threads):
                    self.assertTrue(self.search(self.copies[kind], ["--resume", resume, "--threads", threads])
                                    == self.search(self.plain, ["--resume", resume, "--threads", threads]))
        with open(self.copies["zst"], "rb") as dump:
            self.assertTrue(self.search("/dev/stdin", ["--resume", resume], stdin=dump) == expected)

    def test_damage_is_reported_after_the_hits_before_it(self):
        plain = self.search(self.plain, ["--all", "--format", "jsonl"])[1]
        for kind, damage in (("gz", "cut"), ("blocks.xz", "cut"), ("blocks.xz", "flip"), ("pzst", "flip")):
            data = bytearray(read(self.copies[kind]))
            if damage == "cut":
                data = data[: len(data) * 2 // 3]
            else:
                data[len(data) * 2 // 3] ^= 0x55
            path = os.path.join(self.dir, "damaged." + kind)
            with open(path, "wb") as f:
                f.write(data)
            outcomes = set()
            for threads in ("1", "4"):
                with self.subTest(kind=kind, damage=damage, threads=threads):
                    rc, out, err = self.search(path, ["--all", "--format", "jsonl", "--threads", threads])
                    self.assertEqual(rc, 1)
                    self.assertTrue(err.endswith(b"\n") and b"The dump file is damaged: " in err.splitlines()[-1],
                                    err[-200:])
                    self.assertNotIn(b"Finished", err, "a damaged dump is no clean finish")
                    lines = out.splitlines()
                    # Each page is ranked on its own, so compare the hits as a set within what was read.
                    self.assertTrue(set(lines) <= set(plain.splitlines()))
                    # A cut spares what lies before it; a flipped byte only the pieces before its own.
                    if damage == "cut" or kind == "blocks.xz":
                        self.assertGreater(len(lines), len(plain.splitlines()) // 3)
                    outcomes.add((out, err.splitlines()[-1]))
            # The same hits and reason on any number of threads.
            self.assertEqual(len(outcomes), 1, kind)


class CliDamagedPieces(PackedCopies, unittest.TestCase):
    """Bits flipped in every compressed kind: no hit made of damaged bytes is shown, and stdout and stderr
    are the same bytes on any number of threads."""

    @classmethod
    def setUpClass(cls):
        cls.make_plain("damaged", 4500000, every=5)
        data = read(cls.plain)
        packed = {}
        for ext, tool in (("bz2", ["bzip2", "-1"]), ("zst", ["zstd", "-q"]), ("pzst", ["pzstd", "-q", "-p", "2"]),
                          ("blocks.xz", ["xz", "-T2", "-0", "--block-size=256KiB"]), ("xz", ["xz", "-0"]),
                          # Blocks whose decoders do not all fit on 64 threads at once: they take turns.
                          ("wide.xz", ["xz", "-T2", "--lzma2=preset=0,dict=4MiB", "--block-size=3MiB"]),
                          # Frames of 2 MiB, several of them, decoded in place on the pool.
                          ("frames.pzst", ["pzstd", "-1", "-q", "-p", "2"]),
                          ("lz", ["lzip", "-0"]), ("lzma", ["xz", "--format=lzma", "-0"])):
            packed[ext] = subprocess.run(tool + ["-c"], input=data, capture_output=True, check=True).stdout
        cls.packed = packed
        packed["sized.zst"] = cls.sized_frames(data)
        # A NUL byte in the first megabyte, which the search warns of.
        nul = data[:1000] + b"\0" + data[1001:]
        cls.nul = {"blocks.xz": subprocess.run(["xz", "-T2", "-0", "--block-size=256KiB", "-c"], input=nul,
                                               capture_output=True, check=True).stdout,
                   "sized.zst": cls.sized_frames(nul)}

    @staticmethod
    def sized_frames(data):
        """Frames that all name their content size: read at any offset on 2 and 64 threads, the decoders of 64
        taking turns, as those of 64 threads do not fit the decoders' budget at once."""
        parts = [data[at:at + 2_250_000] for at in range(0, len(data), 2_250_000)]
        return b"".join(subprocess.run(["zstd", "-q", "-c", "--content-size", "--stream-size=%d" % len(part)],
                                       input=part, capture_output=True, check=True).stdout for part in parts)

    def search(self, dump, threads):
        p = subprocess.run([BIN] + search_args("KAT", dump, self.TERM, ["--all", "--format", "jsonl", "--threads",
                                                                        threads]),
                           cwd=self.dir, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        return p.returncode, p.stdout, p.stderr

    @staticmethod
    def content_size_top(frame):
        """Where the last byte of the first frame's content size lies in its header."""
        descriptor = frame[4]
        single = (descriptor >> 5) & 1
        size = (single, 2, 4, 8)[descriptor >> 6]
        return 5 + (0 if single else 1) + (0, 1, 2, 4)[descriptor & 3] + size - 1

    @staticmethod
    def window_descriptors(pzstd):
        """Where the window descriptors of the first two frames of pzstd's output lie: each frame follows a
        skippable frame that holds its size, and names no content size."""
        spots, at = [], 0
        while len(spots) < 2 and at < len(pzstd):
            skip = int.from_bytes(pzstd[at + 4:at + 8], "little")
            frame = at + 8 + skip
            spots.append(frame + 5)
            at = frame + int.from_bytes(pzstd[at + 8:at + 12], "little")
        return spots

    def test_no_damaged_hit_and_the_same_bytes_on_any_thread_count(self):
        rc, plain, _ = self.search(self.plain, "1")
        self.assertEqual(rc, 0)
        sound = set(plain.splitlines())
        for kind, data in self.packed.items():
            spots = [len(data) // 5, len(data) // 2, len(data) * 4 // 5]
            if kind == "sized.zst":
                spots.append(self.content_size_top(data))
            if kind == "frames.pzst":
                # A narrower window: one decoder meets references past it; one in place would not.
                spots += self.window_descriptors(data)
            for spot in spots:
                for bit in (0, 3, 6):
                    damaged = bytearray(data)
                    damaged[spot] ^= 1 << bit
                    path = os.path.join(self.dir, "damaged." + kind)
                    with open(path, "wb") as f:
                        f.write(damaged)
                    with self.subTest(kind=kind, spot=spot, bit=bit):
                        one = self.search(path, "1")
                        self.assertIn(one[0], (0, 1))
                        shown = one[1].splitlines()
                        self.assertEqual([line for line in shown if line not in sound], [], "hits of damaged bytes")
                        for threads in ("2", "64"):
                            self.assertTrue(self.search(path, threads) == one, "%s threads differ" % threads)

    def test_the_not_text_warning_comes_where_one_thread_gives_it(self):
        for kind, data in self.nul.items():
            path = os.path.join(self.dir, "nul." + kind)
            with open(path, "wb") as f:
                f.write(data)
            with self.subTest(kind=kind):
                one = self.search(path, "1")
                self.assertEqual(one[0], 0)
                self.assertIn(b"NUL bytes in its first megabyte", one[2])
                for threads in ("2", "64"):
                    self.assertTrue(self.search(path, threads) == one, "%s threads differ" % threads)


class CliCheckpoints(unittest.TestCase):
    """A gzip dump searched again reads from the checkpoints its first search left in the cache folder,
    with the plain dump's results; a cache entry that is broken or stale is rebuilt, never trusted."""

    TERM = b"zebrafish"

    @classmethod
    def setUpClass(cls):
        cls.dir = scratch("checkpoints")
        cls.plain = os.path.join(cls.dir, "dump.txt")
        subprocess.run([sys.executable, os.path.join(SRC, "scripts", "gen_samples.py"), "--large", cls.plain,
                        "--format", "KAT", "--bytes", "12000000", "--every", "20", "--term", "Zebrafish"],
                       check=True, timeout=120)
        cls.gz = cls.plain + ".gz"
        with open(cls.gz, "wb") as out:
            subprocess.run(["gzip", "-c", cls.plain], stdout=out, check=True, timeout=120)

    def setUp(self):
        self.cache = tempfile.mkdtemp(dir=self.dir)
        self.folder = os.path.join(self.cache, "tarnwick")

    def search(self, dump, options=(), cache=None, preexec=None):
        env = dict(os.environ, XDG_CACHE_HOME=cache or self.cache)
        p = subprocess.run([BIN] + search_args("KAT", dump, self.TERM, list(options)), cwd=self.dir, env=env,
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=120, preexec_fn=preexec)
        return p.returncode, p.stdout, p.stderr

    def entries(self):
        return sorted(os.listdir(self.folder)) if os.path.isdir(self.folder) else []

    def windows_misfit(self, entry):
        """The checkpoints of a cache entry whose window is not the 32 KiB of text before them."""
        def u64(at):
            return int.from_bytes(entry[at:at + 8], "little")
        at = 16  # magic, version
        at += 8 + u64(at) + 6 * 8  # the dump's path and identity, the hash of its bytes
        count = u64(at + 24)
        at += 32
        plain = read(self.plain)
        misfit = []
        for _ in range(count):
            output, size = u64(at + 8), u64(at + 24)
            packed = entry[at + 32:at + 32 + size]
            at += 32 + size
            if packed and zlib.decompress(packed, -15) != plain[max(0, output - 32768):output]:
                misfit.append(output)
        return misfit

    def test_later_searches_and_resumes_give_the_plain_results(self):
        runs = (["--all"], ["--all", "--format", "jsonl", "--threads", "1"], ["--all", "--threads", "3"],
                ["--all", "--format", "jsonl", "--threads", "8"], [])
        expected = [self.search(self.plain, options) for options in runs]
        self.assertEqual(expected[0][0], 0)
        self.assertTrue(self.search(self.gz, runs[0]) == expected[0], "first search differs")
        self.assertEqual(len(self.entries()), 1)
        entry = read(os.path.join(self.folder, self.entries()[0]))
        for options, result in zip(runs, expected):
            with self.subTest(options=options):
                self.assertTrue(self.search(self.gz, options) == result, "search from checkpoints differs")
        self.assertEqual(read(os.path.join(self.folder, self.entries()[0])), entry, "a trusted entry is kept")
        resume = expected[-1][2].split(b"resume: ")[1].split()[0].decode()
        for point in (resume, "11000000:0", "11999999:1", "12000000:5"):
            for threads in ("1", "3", "8"):
                with self.subTest(resume=point, threads=threads):
                    options = ["--resume", point, "--all", "--threads", threads]
                    self.assertTrue(self.search(self.gz, options) == self.search(self.plain, options))

    def rewrite_in_place(self, path, data):
        stat = os.stat(path)
        with open(path, "r+b") as f:
            f.write(data)
        os.utime(path, ns=(stat.st_atime_ns, stat.st_mtime_ns))

    def test_damage_behind_an_entry_is_what_a_read_from_the_start_finds(self):
        damaged = os.path.join(self.cache, "damaged.gz")
        shutil.copyfile(self.gz, damaged)
        self.search(damaged, ["--all"])
        [name] = self.entries()
        entry = os.path.join(self.folder, name)
        intact = read(entry)
        # A byte changed between the first and the last compressed megabyte, size and time kept.
        data = bytearray(read(damaged))
        self.assertGreater(len(data), 3 << 20)
        data[len(data) // 2] ^= 0x55
        self.rewrite_in_place(damaged, data)
        jsonl = ["--all", "--format", "jsonl"]
        sequential = self.search(damaged, jsonl + ["--no-cache"])
        self.assertEqual(sequential[0], 1)
        self.assertIn(b"The dump file is damaged: ", sequential[2].splitlines()[-1])
        self.assertGreater(len(sequential[1]), 0)
        for threads in ("1", "3", "8"):
            with self.subTest(threads=threads):
                with open(entry, "wb") as f:
                    f.write(intact)
                self.assertTrue(self.search(damaged, jsonl + ["--threads", threads]) == sequential)
                # The entry of other bytes is dropped, and damage notes no new one.
                self.assertEqual(self.entries(), [])

    def test_a_dump_rewritten_in_place_is_searched_as_it_is_now(self):
        # Three members; the middle one written anew with other hits and padded by a file name in its
        # header to its old size, so that size, time and the first and last compressed megabyte stay.
        def member(data, name=b""):
            header = b"\x1f\x8b\x08" + (b"\x08" if name else b"\0") + b"\0" * 5 + b"\xff"
            packer = zlib.compressobj(6, zlib.DEFLATED, -15)
            body = packer.compress(data) + packer.flush()
            trailer = zlib.crc32(data).to_bytes(4, "little") + len(data).to_bytes(4, "little")
            return header + (name + b"\0" if name else b"") + body + trailer

        data = read(self.plain)
        cuts = [data.index(b"\n", len(data) * k // 5) + 1 for k in (2, 3)]
        a, b, c = data[:cuts[0]], data[cuts[0]:cuts[1]], data[cuts[1]:]
        lines = b.splitlines(keepends=True)
        # Half the middle's hits lose the term; a stretch of its lines becomes one line repeated,
        # which packs smaller.
        lines = [line.replace(b"Zebrafish", b"Zebrafisk") if i % 2 else line for i, line in enumerate(lines)]
        plain_line = next(line for line in lines if b"zebrafish" not in line.lower())
        lines[len(lines) // 4:len(lines) // 2] = [plain_line] * (len(lines) // 2 - len(lines) // 4)
        changed = b"".join(lines)
        old, new = member(b), member(changed)
        self.assertGreater(len(old) - len(new), 2)
        new = member(changed, b"x" * (len(old) - len(new) - 1))
        self.assertEqual(len(new), len(old))
        first, last = member(a), member(c)
        self.assertGreater(min(len(first), len(last)), 1 << 20)
        now_plain = os.path.join(self.cache, "now.txt")
        with open(now_plain, "wb") as f:
            f.write(a + changed + c)
        rewritten = os.path.join(self.cache, "rewritten.gz")
        with open(rewritten, "wb") as f:
            f.write(first + old + last)
        jsonl = ["--all", "--format", "jsonl"]
        self.assertTrue(self.search(rewritten, jsonl) == self.search(self.plain, jsonl))
        [name] = self.entries()
        entry = os.path.join(self.folder, name)
        stale = read(entry)
        self.rewrite_in_place(rewritten, first + new + last)
        expected = self.search(now_plain, jsonl)
        self.assertEqual(expected[0], 0)
        self.assertNotEqual(expected[1], self.search(self.plain, jsonl)[1])
        for threads in ("1", "3", "8"):
            with self.subTest(threads=threads):
                with open(entry, "wb") as f:
                    f.write(stale)
                options = jsonl + ["--threads", threads]
                self.assertTrue(self.search(rewritten, options) == expected, "search past a stale entry differs")
                # Noted anew from the bytes the file holds now, and searched from.
                self.assertNotEqual(read(entry), stale)
                self.assertTrue(self.search(rewritten, options) == expected, "search from the new entry differs")

    def test_no_regular_file_in_the_entrys_place_holds_the_search(self):
        expected = self.search(self.plain, ["--all"])
        self.search(self.gz, ["--all"])
        [name] = self.entries()
        entry = os.path.join(self.folder, name)

        def pending_stop():
            signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGINT})
            os.kill(os.getpid(), signal.SIGINT)

        stopped_early = self.search(self.plain, preexec=pending_stop)
        self.assertIn(b"Stopped: ", stopped_early[2])
        fifo = os.path.join(self.dir, "entry.fifo")
        os.mkfifo(fifo)
        for what, make in (("a FIFO", lambda: os.mkfifo(entry)), ("a link to a FIFO", lambda: os.symlink(fifo, entry)),
                           ("a link to a device", lambda: os.symlink("/dev/zero", entry))):
            with self.subTest(entry=what):
                for stop in (pending_stop, None):
                    os.remove(entry)
                    make()
                    # A FIFO opened to be read waits for a writer unless told not to: the one Ctrl-C
                    # sent as the tool starts stops it, and a search without one finds every hit.
                    got = self.search(self.gz, [] if stop else ["--all"], preexec=stop)
                    self.assertTrue(got == (stopped_early if stop else expected), "the search differs")
                # Replaced by an entry of its own.
                self.assertTrue(os.path.isfile(entry) and not os.path.islink(entry))

    def test_a_search_that_stops_leaves_checkpoints_for_its_resume(self):
        expected = self.search(self.plain)
        self.assertTrue(self.search(self.gz) == expected)
        resume = expected[2].split(b"resume: ")[1].split()[0].decode()
        for _ in range(2):
            self.assertTrue(self.search(self.gz, ["--resume", resume]) == self.search(self.plain, ["--resume", resume]))

    def test_a_broken_or_stale_entry_is_rebuilt(self):
        expected = self.search(self.plain, ["--all"])
        self.search(self.gz, ["--all"])
        [name] = self.entries()
        entry = os.path.join(self.folder, name)
        good = read(entry)
        broken = {"cut short": good[: len(good) // 2], "empty": b"", "a byte changed": good[:40] + b"X" + good[41:],
                  "another version": good[:8] + bytes([good[8] ^ 0x7f]) + good[9:]}
        for what, data in broken.items():
            with self.subTest(entry=what):
                with open(entry, "wb") as f:
                    f.write(data)
                self.assertTrue(self.search(self.gz, ["--all"]) == expected)
                # Written anew, though not always byte for byte as before: where the pages' scans
                # stopped decides where some checkpoints fall.
                rebuilt = read(entry)
                self.assertNotEqual(rebuilt, data)
                self.assertEqual(self.windows_misfit(rebuilt), [])
                self.assertTrue(self.search(self.gz, ["--all"]) == expected)
                self.assertEqual(read(entry), rebuilt, "the new entry is trusted")
        # The dump rewritten in place, same size and time: another gzip header time, same data.
        data = bytearray(read(self.gz))
        data[4] ^= 0x01
        rewritten = os.path.join(self.dir, "rewritten.gz")
        shutil.copyfile(self.gz, rewritten)
        self.search(rewritten, ["--all"])
        stat = os.stat(rewritten)
        with open(rewritten, "r+b") as f:
            f.write(data)
        os.utime(rewritten, ns=(stat.st_atime_ns, stat.st_mtime_ns))
        before = {n: read(os.path.join(self.folder, n)) for n in self.entries()}
        self.assertTrue(self.search(rewritten, ["--all"]) == expected)
        after = {n: read(os.path.join(self.folder, n)) for n in self.entries()}
        self.assertEqual(len(after), 2)
        self.assertEqual([n for n in after if after[n] != before[n]], [n for n in after if n != name])

    def test_no_cache_a_settings_key_or_a_folder_that_cannot_be_written_keep_nothing(self):
        expected = self.search(self.plain, ["--all"])
        self.assertTrue(self.search(self.gz, ["--all", "--no-cache"]) == expected)
        self.assertEqual(self.entries(), [])
        config = os.path.join(self.dir, "config.ini")
        try:
            with open(config, "wb") as f:
                f.write(b"[Search]\ngzip_checkpoints=off\n")
            self.assertTrue(self.search(self.gz, ["--all"]) == expected)
            self.assertEqual(self.entries(), [])
        finally:
            os.remove(config)
        blocked = os.path.join(self.dir, "a-file")
        with open(blocked, "wb") as f:
            f.write(b"not a folder")
        self.assertTrue(self.search(self.gz, ["--all"], cache=blocked) == expected)


class CliBzip2(PackedCopies, unittest.TestCase):
    """bzip2 dumps of every maker, decoded block by block on the scan's threads, give the plain dump's
    pages, resume points and damage on any number of threads."""

    @classmethod
    def setUpClass(cls):
        cls.make_plain("bzip2", 6000000)
        # Blocks of 100 kB; lbzip2 cuts its own, pbzip2 writes a stream per 200 kB.
        for name, tool in (("bzip2", ["bzip2", "-1"]), ("lbzip2", ["lbzip2", "-1", "-n", "2"]),
                           ("pbzip2", ["pbzip2", "-1", "-b2", "-p2"])):
            cls.copies[name] = os.path.join(cls.dir, name + ".bz2")
            with open(cls.copies[name], "wb") as out:
                subprocess.run(tool + ["-c", cls.plain], stdout=out, check=True, timeout=120)
        # Streams joined, an empty one between them.
        cls.add_joined("joined", "joined.bz2", ["bzip2", "-9", "-c"], ("first", "empty", "second"))

    def test_every_maker_and_thread_count_gives_the_plain_pages(self):
        for options in (["--all", "--format", "jsonl"], ["--categories", "1", "--case-sensitive"]):
            expected = self.search(self.plain, options)
            self.assertEqual(expected[0], 0)
            for kind, path in self.copies.items():
                for threads in ("1", "2", "5"):
                    with self.subTest(kind=kind, options=options, threads=threads):
                        self.assertTrue(self.search(path, options + ["--threads", threads]) == expected,
                                        "output differs")

    def test_resume_in_a_new_process_and_through_a_pipe(self):
        first = self.search(self.plain)
        resume = first[2].split(b"resume: ")[1].split()[0].decode()
        expected = self.search(self.plain, ["--resume", resume])
        self.assertEqual(expected[0], 0)
        for threads in ("1", "3"):
            with self.subTest(threads=threads):
                options = ["--resume", resume, "--threads", threads]
                self.assertTrue(self.search(self.copies["lbzip2"], options) == expected)
                with open(self.copies["joined"], "rb") as dump:
                    self.assertTrue(self.search("/dev/stdin", options, stdin=dump) == expected)

    def test_damage_gives_the_hits_before_it_on_any_number_of_threads(self):
        data = bytearray(read(self.copies["bzip2"]))
        data[len(data) // 2] ^= 0x10
        damaged = os.path.join(self.dir, "damaged.bz2")
        with open(damaged, "wb") as f:
            f.write(data)
        options = ["--all", "--format", "jsonl"]
        one = self.search(damaged, options + ["--threads", "1"])
        self.assertEqual(one[0], 1)
        self.assertIn(b"The dump file is damaged: ", one[2].splitlines()[-1])
        plain = self.search(self.plain, options)[1]
        self.assertGreater(len(one[1]), 0)
        self.assertTrue(set(one[1].splitlines()) <= set(plain.splitlines()))
        for threads in ("2", "6"):
            with self.subTest(threads=threads):
                self.assertTrue(self.search(damaged, options + ["--threads", threads]) == one, "output differs")

    def test_default_thread_count_follows_the_cpus_the_tool_may_use(self):
        # Counted while the tool waits on a FIFO for more of a bzip2 dump: its scan and its decoder
        # have started every thread they take.
        lines = b"".join(b"%04X|Zebrafish %d|Movies|u|t|100|m|1|1|1|1262347200|1|\n" % (i, i) for i in range(3))
        packed = bz2.compress(lines)

        def threads_of_a_run(options, cpus):
            fifo = os.path.join(self.dir, "threads.fifo")
            os.mkfifo(fifo)
            fd = os.open(fifo, os.O_RDWR)
            try:
                tool = PtyRun(search_args("KAT", fifo, self.TERM.decode(), options), self.dir,
                              preexec=lambda: os.sched_setaffinity(0, cpus))
                os.write(fd, packed)
                wait_until_asleep(tool.proc.pid, drained=fd)
                count = len(os.listdir("/proc/%d/task" % tool.proc.pid))
            finally:
                os.close(fd)
                os.remove(fifo)
            rc, _, status = tool.finish()
            self.assertEqual((rc, status), (0, finished(3)))
            return count

        usable = sorted(os.sched_getaffinity(0))
        for n in (1, 2):
            if len(usable) < n:
                continue
            with self.subTest(cpus=n):
                self.assertEqual(threads_of_a_run([], set(usable[:n])), threads_of_a_run(["--threads", str(n)], usable))


class CliInterrupt(unittest.TestCase):
    """Ctrl-C, SIGTERM and SIGHUP stop the scan at the end of the chunk it is reading; a second one ends
    the tool at once."""

    SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)

    LINE = b"5EED|Zebra before the gap|Movies|u|t|100|m|1|1|1|1262347200|1|\n"

    def setUp(self):
        self.dir = scratch("interrupt")

    def page(self, data):
        return b"".join(h.html for h in oracle.hits(data, "KAT", b"zebra", cache=CACHE.encode()))

    def test_stop_while_a_pipe_is_read_forward_to_the_resume_point(self):
        # A pipe cannot seek: reaching a far resume point means reading forward, which a stop ends.
        zeros = subprocess.Popen(["cat", "/dev/zero"], stdout=subprocess.PIPE)
        try:
            tool = PtyRun(search_args("KAT", "/dev/stdin", "alpha", ["--resume", "9000000000000000000:0"]), self.dir,
                          stdin=zeros.stdout)
            # The progress bar shows that the run, and with it the stop handling, is under way.
            tool.wait_for(b"Searching: ")
            tool.proc.send_signal(signal.SIGINT)
            rc, out, status = tool.finish(timeout=20)
        finally:
            zeros.kill()
            zeros.wait()
        self.assertEqual((rc, out, status), (0, b"", stopped(0, (9_000_000_000_000_000_000, 0))))

    def test_stop_inside_a_long_line(self):
        # One hit, then 20 GB without a line feed (a sparse file): whichever chunk the stop lands in,
        # the first line not yet examined starts right after the hit.
        path = os.path.join(self.dir, "sparse.txt")
        with open(path, "wb") as f:
            f.write(self.LINE)
            f.truncate(20_000_000_000)
        try:
            for sig in self.SIGNALS:
                with self.subTest(signal=sig.name):
                    tool = PtyRun(search_args("KAT", path, "zebra"), self.dir)
                    tool.wait_for(b"Searching: ")
                    tool.proc.send_signal(sig)
                    rc, out, status = tool.finish()
                    self.assertIn(b"%  Searching: ", tool.seen)
                    self.assertEqual((rc, out, status), (0, self.page(self.LINE), stopped(1, (0, len(self.LINE)))))
        finally:
            os.remove(path)

    def test_a_fifo_opened_before_its_writer_is_waited_for(self):
        fifo = os.path.join(self.dir, "late.fifo")
        os.mkfifo(fifo)
        data = self.LINE * 500
        tool = PtyRun(search_args("KAT", fifo, "zebra"), self.dir)
        wait_until_asleep(tool.proc.pid, holding=fifo)
        # Without a reader waiting this open fails at once (ENXIO) instead of blocking the test.
        fd = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
        os.set_blocking(fd, True)
        out = []
        reader = threading.Thread(target=lambda: out.append(tool.proc.stdout.read()))
        reader.start()
        try:
            view = memoryview(data)
            while view:
                view = view[os.write(fd, view):]
        finally:
            os.close(fd)
        rc, _, status = tool.finish()
        reader.join(10)
        self.assertEqual((rc, out, status), (0, [self.page(data)], finished(500)))

    def test_a_stop_while_waiting_for_a_fifos_writer(self):
        fifo = os.path.join(self.dir, "waiting.fifo")
        os.mkfifo(fifo)
        for sig in self.SIGNALS:
            with self.subTest(signal=sig.name):
                for resume, point in (([], (0, 0)), (["--resume", "10000000:17"], (10_000_000, 17))):
                    tool = PtyRun(search_args("KAT", fifo, "zebra", resume), self.dir)
                    wait_until_asleep(tool.proc.pid, holding=fifo)
                    # No writer ever comes: only the stop can end the run.
                    tool.proc.send_signal(sig)
                    rc, out, status = tool.finish(timeout=20)
                    self.assertEqual((rc, out, status), (0, b"", stopped(0, point)))

    def test_a_stop_sent_while_the_tool_starts_is_a_stop(self):
        # The signal waits, blocked, from before the program runs: it is taken once the tool handles
        # it, which is before anything else, and the scan stops at its first chunk end.
        path = os.path.join(self.dir, "sparse-early.txt")
        with open(path, "wb") as f:
            f.write(self.LINE)
            f.truncate(20_000_000_000)

        def pending(sig):
            signal.pthread_sigmask(signal.SIG_BLOCK, {sig})
            os.kill(os.getpid(), sig)

        try:
            for sig in self.SIGNALS:
                with self.subTest(signal=sig.name):
                    p = subprocess.run([BIN] + search_args("KAT", path, "zebra"), cwd=self.dir, capture_output=True,
                                       timeout=60, preexec_fn=lambda: pending(sig))
                    # The sparse file's zero bytes are told of first.
                    self.assertEqual((p.returncode, p.stdout, p.stderr),
                                     (0, self.page(self.LINE), NUL_WARNING + stopped(1, (0, len(self.LINE)))))
        finally:
            os.remove(path)

    def test_hangup_stays_ignored_under_nohup(self):
        path = os.path.join(self.dir, "sparse-nohup.txt")
        with open(path, "wb") as f:
            f.write(self.LINE)
            f.truncate(20_000_000_000)
        try:
            tool = PtyRun(search_args("KAT", path, "zebra"), self.dir,
                          preexec=lambda: signal.signal(signal.SIGHUP, signal.SIG_IGN))
            tool.wait_for(b"Searching: ")
            tool.proc.send_signal(signal.SIGHUP)
            time.sleep(0.5)
            self.assertIsNone(tool.proc.poll())
            self.assertNotIn(b"Stopping", tool.seen)
            tool.proc.send_signal(signal.SIGINT)
            rc, out, status = tool.finish()
        finally:
            os.remove(path)
        self.assertEqual((rc, status), (0, stopped(1, (0, len(self.LINE)))))

    def test_second_signal_ends_at_once(self):
        # A page larger than the pipe its reader never empties: the first signal leaves the tool
        # writing it, the second ends the tool there.
        path = os.path.join(self.dir, "crowded.txt")
        with open(path, "wb") as f:
            f.write(self.LINE * 1000)
        for first, second in ((signal.SIGTERM, signal.SIGHUP), (signal.SIGHUP, signal.SIGINT),
                              (signal.SIGINT, signal.SIGTERM)):
            with self.subTest(first=first.name, second=second.name):
                tool = PtyRun(search_args("KAT", path, "zebra"), self.dir)
                tool.wait_for(b"Searching: ")
                tool.proc.send_signal(first)
                tool.wait_for(b"Stopping ...")
                tool.proc.send_signal(second)
                rc, out, status = tool.finish(timeout=20)
                self.assertEqual(rc, -second)
                self.assertLess(len(out), len(self.page(self.LINE * 1000)))
                self.assertNotIn(b"resume:", tool.seen)
                self.assertNotIn(b"Finished", tool.seen)

    def test_stop_during_all_loses_and_repeats_nothing(self):
        # --all through a FIFO whose writer pauses after 1500 hits: the first page is out as soon as
        # it is complete, the stop ends the run where the examination stands without waiting for
        # more (the writer keeps the FIFO open until the tool has ended), and --resume gives exactly
        # the hits after it.
        def hit(i):
            return b"%08X|Zebra %d|Movies|u|t|100|m|1|1|1|1262347200|1|\n" % (i, i)
        head = b"".join(hit(i) for i in range(1500))
        filler = b"F1LL|" + b"-" * (9_999_990 - len(head) - 6) + b"\n"
        tail = b"".join(hit(i) for i in range(1500, 2000))
        data = head + filler + tail
        fifo = os.path.join(self.dir, "all.fifo")
        os.mkfifo(fifo)
        fd = os.open(fifo, os.O_RDWR)
        # More than a pipe holds: written while the tool reads.
        writer = threading.Thread(target=lambda: os.write(fd, head))
        writer.start()
        try:
            tool = PtyRun(search_args("KAT", fifo, "zebra", ["--all", "--format", "jsonl"]), self.dir)
            pages = []
            page_reader = threading.Thread(
                target=lambda: pages.append(b"".join(tool.proc.stdout.readline() for _ in range(oracle.LIMIT))))
            page_reader.start()
            page_reader.join(20)
            if not pages:
                tool.proc.kill()
                self.fail("the first page did not come while the writer paused")
            first = pages[0]
            tool.wait_for(b"resume: ")
            writer.join(60)
            wait_until_asleep(tool.proc.pid, drained=fd)
            tool.proc.send_signal(signal.SIGINT)
            rest_of_out = []
            reader = threading.Thread(target=lambda: rest_of_out.append(tool.proc.stdout.read()))
            reader.start()
            reader.join(60)
            rc, _, status = tool.finish()
        finally:
            writer.join(10)
            os.close(fd)
        out = first + b"".join(rest_of_out)
        self.assertEqual(rc, 0)
        resume = status.split(b"resume: ")[-1].split()[0].decode()
        self.assertEqual(resume, "0:%d" % len(head))
        self.assertTrue(status.endswith(stopped(500, (0, len(head)))), status)
        path = os.path.join(self.dir, "all.txt")
        with open(path, "wb") as f:
            f.write(data)
        rc, rest, _ = run(search_args("KAT", path, "zebra", ["--all", "--format", "jsonl", "--resume", resume]),
                          self.dir)
        self.assertEqual(rc, 0)
        hashes = [json.loads(line)["info_hash"] for line in (out + rest).decode().split("\n")[:-1]]
        self.assertEqual(sorted(hashes), ["%08X" % i for i in range(2000)])

    def test_closed_output_ends_quietly(self):
        path = os.path.join(self.dir, "many.txt")
        with open(path, "wb") as f:
            f.write(b"".join(b"%08X|Zebra %d|Movies|u|t|100|m|1|1|1|1262347200|1|\n" % (i, i)
                             for i in range(200_000)))
        p = subprocess.Popen([BIN] + search_args("KAT", path, "zebra", ["--all"]), cwd=self.dir,
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        p.stdout.read(1000)
        p.stdout.close()
        err = p.stderr.read()
        p.stderr.close()
        p.wait(timeout=60)
        self.assertIn(p.returncode, (0, -signal.SIGPIPE))
        self.assertNotIn(b"could not be written", err)

    def test_stop_in_a_stalled_pipe_and_resume(self):
        # The writer pauses after the first line and keeps the FIFO open: what arrived is examined
        # at once, a stop ends the run without more data, and the first line not examined is where
        # --resume goes on.
        cut = b"C0DE|Zebra across the chunk end|Movies|u|t|1048576|m|1|2|3|1262347200|0|\n"
        data = self.LINE + cut + b"C0DF|Zebra last|Movies|u|t|1|m|1|2|3|1262347200|0|\n"
        fifo = os.path.join(self.dir, "dump.fifo")
        os.mkfifo(fifo)
        fd = os.open(fifo, os.O_RDWR)
        try:
            os.write(fd, self.LINE)
            tool = PtyRun(search_args("KAT", fifo, "zebra"), self.dir)
            tool.wait_for(b"Searching: 1 hits")
            tool.proc.send_signal(signal.SIGINT)
            rc, out, status = tool.finish()
        finally:
            os.close(fd)
        self.assertEqual((rc, out, status), (0, self.page(self.LINE), stopped(1, (0, len(self.LINE)))))

        path = os.path.join(self.dir, "same.txt")
        with open(path, "wb") as f:
            f.write(data)
        rest = self.page(data[len(self.LINE):])
        self.assertEqual(run(search_args("KAT", path, "zebra", ["--resume", "0:%d" % len(self.LINE)]), self.dir),
                         (0, rest, finished(2)))

    def test_stop_in_a_stalled_pipe_of_compressed_data(self):
        # One whole stream, then the first bytes of the next, and the writer pauses: the first
        # stream's lines are examined at once and a stop ends the run there, as for plain data; so
        # does a stop while the run reads forward to a resume point beyond them.
        rest = b"C0DF|Zebra last|Movies|u|t|1|m|1|2|3|1262347200|0|\n"
        pack = lambda tool, data: subprocess.run(tool, input=data, capture_output=True, check=True).stdout
        runs = ((["--threads", "1"], self.page(self.LINE), stopped(1, (0, len(self.LINE)))),
                (["--threads", "4"], self.page(self.LINE), stopped(1, (0, len(self.LINE)))),
                (["--resume", "5000000:0"], b"", stopped(0, (5_000_000, 0))))
        for kind, tool in (("bzip2", ["bzip2", "-c"]), ("gzip", ["gzip", "-c"]), ("xz", ["xz", "-c"]),
                           ("zstd", ["zstd", "-q", "-c"])):
            for options, page, status in runs:
                with self.subTest(kind=kind, options=options):
                    fifo = os.path.join(self.dir, "packed.fifo")
                    os.mkfifo(fifo)
                    fd = os.open(fifo, os.O_RDWR)
                    try:
                        os.write(fd, pack(tool, self.LINE) + pack(tool, rest)[:10])
                        tool_run = PtyRun(search_args("KAT", fifo, "zebra", options), self.dir)
                        wait_until_asleep(tool_run.proc.pid, drained=fd)
                        tool_run.proc.send_signal(signal.SIGINT)
                        got = tool_run.finish()
                    finally:
                        os.close(fd)
                        os.remove(fifo)
                    self.assertEqual(got, (0, page, status))


def order_dump(fmt, lines, seed):
    """A dump whose facts are a mix of numbers, ties and garbage; every info hash is unique."""
    import random
    rng = random.Random(seed)
    seeds = ["", "abc", " 12x", "-3", "+7", "99999999999999999999", "\t5", "0", "9007199254740993", "9007199254740992",
             "9223372036854775807"]
    sizes = ["", "abc", "1.5e9", "  700", "-0", "1e400", ".5", "1048576", "2147483648"]
    dates = ["", "x", "  1262304000abc", "-100", "1e9"]
    tpb_dates = ["", "garbage", "2014-1-19", "2014-01-19", "2014-01-19 19:01:10 and a tail beyond 32 bytes A",
                 "2014-01-19 19:01:10 and a tail beyond 32 bytes B", "0000-99-99 bad", "2014-02-30 10:00:00",
                 "2014-01-19 25:61:99", "2012-02-29 23:59:59"]
    out = []
    for i in range(lines):
        title = rng.choice(["zeta", "zeta omega", "omega", "omega zeta film", "nothing here"]) + " %d" % i
        h = "%040X" % (i * 7919 + 1)
        pick = lambda garbage, make: rng.choice(garbage) if rng.random() < 0.2 else make()
        if fmt == "KAT":
            cat = rng.choice(["Movies", "TV", "Music"])
            out.append("|".join([h, title, cat, "u", "t", pick(sizes, lambda: str(rng.randint(0, 3 * 2 ** 30))),
                                 "m", pick(seeds, lambda: str(rng.randint(0, 40))),
                                 pick(seeds, lambda: str(rng.randint(0, 40))),
                                 pick(seeds, lambda: str(rng.randint(0, 40))),
                                 pick(dates, lambda: str(rng.randint(1104537600, 1483228800))),
                                 rng.choice(["1", "0", "1 ", ""]), ""]))
        else:
            day = lambda: "%04d-%02d-%02d %02d:%02d:%02d" % (rng.randint(2005, 2016), rng.randint(1, 12),
                                                            rng.randint(1, 28), rng.randint(0, 23), 0, 0)
            out.append(",".join([str(i), title, pick(sizes, lambda: str(rng.randint(0, 3 * 2 ** 30))),
                                 pick(seeds, lambda: str(rng.randint(0, 40))), "Video", "Movies", "u", h,
                                 pick(tpb_dates, day), "3"]))
    return ("\n".join(out) + "\n").encode()


def status_pages(err):
    """The result counts of the status lines, and the resume points printed."""
    counts, resumes = [], []
    for line in err.decode().splitlines():
        if line.startswith(("Finished: ", "Stopped: ")):
            counts.append(int(line.split()[1]))
        elif line.startswith("resume: "):
            resumes.append(line[len("resume: "):])
    return counts, resumes


def json_pages(test, out, err):
    """The JSON lines of `out` cut into the pages the status lines of `err` count; every line is on a page."""
    counts, _ = status_pages(err)
    flat = [json.loads(line) for line in out.splitlines()]
    pages, at = [], 0
    for n in counts:
        pages.append(flat[at:at + n])
        at += n
    test.assertEqual(at, len(flat))
    return pages


def limit_cases(min_seeds, since):
    """(order_model's limits, the tool's options) for each kind of filter: none, a size range, seeds
    with the verified flag, a day range to the end of 2013."""
    return [
        ({}, []),
        ({"min_size": order_model.size_limit("1M"), "max_size": order_model.size_limit("2g")},
         ["--min-size", "1M", "--max-size", "2g"]),
        ({"min_seeds": min_seeds, "verified": True}, ["--min-seeds", str(min_seeds), "--verified"]),
        ({"since": since, "until": "2013-12-31"}, ["--since", since, "--until", "2013-12-31"]),
    ]


def write_and_find_all(fmt, path, data, query, cwd):
    """Writes the dump `data` to `path`; the JSON of every hit of `query` in it."""
    with open(path, "wb") as f:
        f.write(data)
    rc, out, _ = run(search_args(fmt, path, query, ["--all", "--format", "jsonl"]), cwd)
    assert rc == 0
    return [json.loads(line) for line in out.splitlines()]


class CliOrders(unittest.TestCase):
    """Every page of every order and filter against order_model, from the relevance run's own JSON."""

    QUERY = "zeta omega"
    LIMITS = limit_cases(min_seeds=5, since="2010-01-01")
    KEYS = {"KAT": ["seeds", "peers", "size", "date", "files"], "TPB": ["size", "date", "files"]}

    @classmethod
    def setUpClass(cls):
        cls.dir = scratch("orders")
        cls.path, cls.hits = {}, {}
        for fmt, lines in (("KAT", 3400), ("TPB", 3400)):
            cls.path[fmt] = os.path.join(cls.dir, fmt.lower() + ".txt")
            found = write_and_find_all(fmt, cls.path[fmt], order_dump(fmt, lines, 19), cls.QUERY, cls.dir)
            # File order from the generator's hashes: line i holds hash i * 7919 + 1.
            cls.hits[fmt] = sorted(((int(h["info_hash"], 16) - 1) // 7919, h) for h in found)

    def tool_pages(self, fmt, options):
        rc, out, err = run(search_args(fmt, self.path[fmt], self.QUERY, ["--all", "--format", "jsonl"] + options),
                           self.dir)
        self.assertEqual(rc, 0, err)
        return json_pages(self, out, err)

    def test_every_page_of_every_order(self):
        for fmt, keys in self.KEYS.items():
            self.assertGreater(len(self.hits[fmt]), 2 * order_model.LIMIT)
            for limits, options in self.LIMITS:
                if fmt == "TPB" and ("min_seeds" in limits or "verified" in limits):
                    continue
                passing = [(i, h) for i, h in self.hits[fmt] if order_model.passes(h, limits)]
                for name in keys:
                    for ascending in (False, True):
                        sort_key = name + (":asc" if ascending else "")
                        with self.subTest(fmt=fmt, sort=sort_key, options=options):
                            expected = order_model.pages(order_model.ordered(passing, name, ascending))
                            self.assertEqual(self.tool_pages(fmt, ["--sort", sort_key] + options), expected)
                with self.subTest(fmt=fmt, sort="relevance", options=options):
                    expected = order_model.relevance_pages(passing) or [[]]
                    got = self.tool_pages(fmt, options)
                    self.assertEqual(got, expected)

    def test_cursor_resumes_and_count(self):
        path = self.path["KAT"]
        expected = order_model.pages(order_model.ordered(self.hits["KAT"], "seeds", False))
        rc, first, err = run(search_args("KAT", path, self.QUERY, ["--sort", "seeds", "--format", "jsonl"]), self.dir)
        counts, resumes = status_pages(err)
        self.assertEqual((rc, counts, len(resumes)), (0, [order_model.LIMIT], 1))
        self.assertEqual([json.loads(line) for line in first.splitlines()], expected[0])
        # The cursor alone names the order; --sort may repeat it.
        for extra in ([], ["--sort", "seeds:desc"]):
            rc, second, err = run(search_args("KAT", path, self.QUERY, ["--format", "jsonl", "--resume", resumes[0]] +
                                              extra), self.dir)
            self.assertEqual(rc, 0, err)
            self.assertEqual([json.loads(line) for line in second.splitlines()], expected[1])
        for limits, options in self.LIMITS:
            with self.subTest(options=options):
                rc, out, err = run(search_args("KAT", path, self.QUERY, ["--count"] + options), self.dir)
                passing = [h for _, h in self.hits["KAT"] if order_model.passes(h, limits)]
                self.assertEqual((rc, out, err), (0, b"%d\n" % len(passing), b""))

    def jsonl(self, fmt, path, options):
        rc, out, err = run(search_args(fmt, path, "zeta", ["--format", "jsonl"] + options), self.dir)
        self.assertEqual(rc, 0, err)
        return [json.loads(line) for line in out.splitlines()]

    def test_whole_numbers_past_a_doubles_precision(self):
        path = os.path.join(self.dir, "big.txt")
        seeds = [9007199254740993, 9007199254740992, 9223372036854775807, 100000]
        with open(path, "wb") as f:
            for i, n in enumerate(seeds):
                f.write(b"H%d|zeta|Movies|u|t|1|x|%d|%d|%d|1262347200|1|\n" % (i, n, n, n))
        for options, expected in [
            (["--sort", "seeds:asc"], [3, 1, 0, 2]),
            (["--sort", "peers"], [2, 0, 1, 3]),
            (["--sort", "files:asc"], [3, 1, 0, 2]),
            (["--min-seeds", "9007199254740993"], [0, 2]),
            (["--min-seeds", "1000000000000000000"], [2]),
        ]:
            with self.subTest(options=options):
                hits = self.jsonl("KAT", path, options)
                self.assertEqual([h["info_hash"] for h in hits], ["H%d" % i for i in expected])
                for h in hits:
                    n = seeds[int(h["info_hash"][1:])]
                    self.assertEqual((h["seeds_n"], h["peers_n"], h["files_n"]), (n, n, n))

    def test_dates_of_no_real_day_hold_no_date(self):
        path = os.path.join(self.dir, "days.csv")
        # (added, its date_n or None)
        days = [("2014-02-28 10:00:00", 1393581600), ("2014-02-30 10:00:00", None), ("2014-03-01 00:00:00", 1393632000),
                ("2014-01-19 25:61:99", None), ("2013-02-29", None), ("2014-01-19 23:59:59", 1390175999),
                ("2012-02-29", 1330473600)]
        with open(path, "wb") as f:
            f.write(b"id,title,size,files,category,subcategory,uploader,info_hash,added,seeders\n")
            for i, (added, _) in enumerate(days):
                f.write(b"%d,zeta,1,1,Video,Movies,u,H%d,%s,0\n" % (i, i, added.encode()))
        dated = sorted((n, i) for i, (_, n) in enumerate(days) if n is not None)
        undated = [i for i, (_, n) in enumerate(days) if n is None]
        for options, expected in [
            (["--sort", "date:asc"], [i for _, i in dated] + undated),
            (["--sort", "date"], [i for _, i in reversed(dated)] + undated),
            (["--until", "2014-03-01"], [i for i, (_, n) in enumerate(days) if n is not None]),
            (["--since", "2014-01-19"], [0, 2, 5]),
        ]:
            with self.subTest(options=options):
                hits = self.jsonl("TPB", path, options)
                self.assertEqual([h["info_hash"] for h in hits], ["H%d" % i for i in expected])
                for h in hits:
                    added, seconds = days[int(h["info_hash"][1:])]
                    self.assertEqual((h["date"], h["date_n"]), (added, seconds))

    def test_refusals(self):
        kat, tpb, bit = self.path["KAT"], self.path["TPB"], os.path.join(self.dir, "bit.txt")
        with open(bit, "wb") as f:
            f.write(b"H1|zeta|Video Movies|http://b.org/1|x\n")
        rc, _, err = run(search_args("KAT", kat, self.QUERY, ["--sort", "size"]), self.dir)
        cursor = status_pages(err)[1][0]
        other = os.path.join(self.dir, "other.txt")
        shutil.copy(kat, other)
        with open(other, "ab") as f:
            f.write(b"\n")
        cases = [
            ("TPB", tpb, ["--sort", "seeds"], "TPB records cannot be ordered by seeds"),
            ("BIT", bit, ["--sort", "date"], "BIT records cannot be ordered by date"),
            ("KAT", kat, ["--sort", "speed"], "--sort takes relevance, seeds"),
            ("KAT", kat, ["--sort", "seeds:up"], "--sort takes"),
            ("KAT", kat, ["--min-size", "1Q"], "--min-size takes a size"),
            ("KAT", kat, ["--since", "2014-13-45"], "--since takes a day"),
            ("KAT", kat, ["--until", "2015-02-29"], "--until takes a day"),
            ("KAT", kat, ["--min-seeds", "-1"], "--min-seeds takes a whole number, not '-1'"),
            ("KAT", kat, ["--min-seeds", "9223372036854775808"], "--min-seeds takes a whole number up to 9223372036854775807"),
            ("KAT", kat, ["--min-size", "2G", "--max-size", "1G"], "--min-size is above --max-size"),
            ("KAT", kat, ["--since", "2015-01-02", "--until", "2015-01-01"], "--since is after --until"),
            ("TPB", tpb, ["--min-seeds", "3"], "TPB records hold no seeds"),
            ("BIT", bit, ["--max-size", "1G"], "BIT records hold no size"),
            ("TPB", tpb, ["--verified"], "TPB records hold no verified flag"),
            ("KAT", kat, ["--sort", "seeds", "--resume", "0:0"], "--resume MFP:MCI continues the relevance order"),
            ("KAT", kat, ["--sort", "seeds", "--resume", cursor], "names a page of the order size:desc"),
            ("KAT", kat, ["--resume", cursor[:-1] + "x"], "--resume takes MFP:MCI"),
            ("KAT", kat, ["--resume", cursor, "--min-seeds", "1"], "belongs to another query"),
            ("KAT", other, ["--resume", cursor], "belongs to another query"),
            ("KAT", kat, ["--count", "--all"], "--count prints one number"),
        ]
        for fmt, path, options, message in cases:
            with self.subTest(options=options):
                rc, out, err = run(search_args(fmt, path, self.QUERY, options), self.dir)
                self.assertEqual((rc, out), (2, b""))
                self.assertIn(message.encode(), err)
        rc, out, err = run(search_args("KAT", kat, "omega", ["--resume", cursor]), self.dir)
        self.assertEqual((rc, out), (2, b""))
        self.assertIn(b"belongs to another query", err)



class CliMagnet(unittest.TestCase):
    """Named magnet links with trackers: the page's links and the JSON lines' are the same, and a
    client's parser (urllib's) reads back the hash, the title and the trackers."""

    TRACKERS = ["udp://t.example:1337/announce", "http://t.example/a?k=1&x=%41#f", "wss://t.example/+="]
    CASES = [("KAT", b"matrix"), ("KAT", b"caf\xe9 society"), ("KAT", b"jerry"), ("TPB", b"world quote"),
             ("TPB", b"matrix"), ("BIT", b"wonderland")]

    def setUp(self):
        self.cwd = scratch("magnet")

    def links(self, fmt, query, options):
        rc, page, err = run(search_args(fmt, SAMPLE[fmt], query, options), self.cwd)
        self.assertEqual(rc, 0, err)
        rc, lines, err = run(search_args(fmt, SAMPLE[fmt], query, options + ["--format", "jsonl"]), self.cwd)
        self.assertEqual(rc, 0, err)
        facts = [json.loads(line) for line in lines.decode("utf-8").split("\n")[:-1]]
        hrefs = [html.unescape(m.decode("ascii")) for m in re.findall(rb"<p><a href='([^']*)'>", page)]
        self.assertEqual(hrefs, [f["magnet"] for f in facts])
        self.assertTrue(facts)
        return facts

    def read_back(self, link):
        self.assertTrue(link.startswith("magnet:?"), link)
        params = urllib.parse.parse_qsl(link[len("magnet:?"):], keep_blank_values=True, strict_parsing=True)
        return ([v for k, v in params if k == "xt"], [v for k, v in params if k == "dn"],
                [v for k, v in params if k == "tr"])

    def test_links_read_back(self):
        self.write_config(b"")
        for fmt, query in self.CASES:
            with self.subTest(fmt=fmt, query=query):
                options = ["--magnet-name"] + [a for t in self.TRACKERS for a in ("--tracker", t)]
                for f in self.links(fmt, query, options):
                    self.assertEqual(self.read_back(f["magnet"]),
                                     (["urn:btih:" + f["info_hash"]], [f["title"]], self.TRACKERS))

    def write_config(self, keys):
        with open(os.path.join(self.cwd, "config.ini"), "wb") as f:
            f.write(b"[Search]\r\n" + keys)

    def test_configured_and_given(self):
        keys = b"magnet_name = 1\r\nmagnet_trackers = udp://a.example:1 ftp://refused https://b.example/x\r\n"
        for config, options, names, trackers in [
                (keys, [], True, ["udp://a.example:1", "https://b.example/x"]),
                (keys, ["--tracker", "wss://c.example"], True, ["wss://c.example"]),
                (b"magnet_trackers = udp://a.example:1\r\n", [], False, ["udp://a.example:1"]),
                (b"magnet_name = 0\r\n", ["--magnet-name"], True, []),
                (b"magnet_name = 0\r\n", [], False, [])]:
            with self.subTest(config=config, options=options):
                self.write_config(config)
                for f in self.links("TPB", b"matrix", options):
                    xt, dn, tr = self.read_back(f["magnet"])
                    self.assertEqual((xt, dn, tr), (["urn:btih:" + f["info_hash"]], [f["title"]] if names else [],
                                                    trackers))
                    if not names and not trackers:
                        self.assertEqual(f["magnet"], "magnet:?xt=urn:btih:" + f["info_hash"])

    def test_refused_tracker_is_named(self):
        rc, out, err = run(search_args("KAT", SAMPLE["KAT"], "matrix", ["--tracker", "ftp://t.example/a"]), self.cwd)
        self.assertEqual((rc, out), (2, b""))
        self.assertTrue(err.startswith(b"tarnwick-search: --tracker takes a udp://, http://, https:// or wss:// "
                                       b"address, not 'ftp://t.example/a'\n"), err)


def collection_dumps(seed):
    """KAT, TPB and BIT dumps that share torrents: one pool of hashes written as upper and lower hex
    and as base32 of both cases, some torrents listed twice in one dump, some hashes no hash at all
    (shared texts of either case), some empty; categories of video, audio, software and books.
    Title word "n<i>" names the line's place in its file."""
    import base64
    import random
    rng = random.Random(seed)
    pool = [bytes(rng.getrandbits(8) for _ in range(20)) for _ in range(900)]
    odd = ["odd-hash-%d" % k for k in range(6)] + ["ODD-HASH-%d" % k for k in range(3)]
    seeds = ["", "abc", " 12x", "-3", "+7", "\t5", "0"]
    sizes = ["", "abc", "1.5e9", "  700", "-0", ".5", "1048576"]
    dates = ["", "x", "  1262304000abc", "-100"]
    tpb_dates = ["", "garbage", "2014-01-19", "2014-01-19 19:01:10", "0000-99-99 bad"]
    pick = lambda garbage, make: rng.choice(garbage) if rng.random() < 0.2 else make()
    number = lambda top: lambda: str(rng.randint(0, top))
    dumps = {}
    for fmt in ("KAT", "TPB", "BIT"):
        out = []
        for i in range(1300):
            r = rng.random()
            raw = rng.choice(pool) if r < 0.6 else bytes(rng.getrandbits(8) for _ in range(20))
            style = rng.random()
            if fmt == "BIT" and style < 0.3:
                h = base64.b32encode(raw).decode()
                h = h.lower() if style < 0.1 else h
            elif (fmt == "TPB" and style < 0.8) or (fmt != "TPB" and style < 0.3):
                h = raw.hex()
            else:
                h = raw.hex().upper()
            if rng.random() < 0.03:
                h = rng.choice(odd)
            elif fmt != "TPB" and rng.random() < 0.03:
                h = ""
            title = rng.choice(["zeta", "zeta omega", "omega", "omega zeta film", "nothing here"]) + " n%d" % i
            if fmt == "KAT":
                out.append("|".join([h, title, rng.choice(["Movies", "TV", "Anime", "Music", "Applications", "Books"]),
                                     "u", "t",
                                     pick(sizes, number(3 * 2 ** 30)), "m", pick(seeds, number(9)),
                                     pick(seeds, number(40)), pick(seeds, number(40)),
                                     pick(dates, lambda: str(rng.randint(1104537600, 1483228800))),
                                     rng.choice(["1", "0", ""]), ""]))
            elif fmt == "TPB":
                day = lambda: "%04d-%02d-%02d 10:00:00" % (rng.randint(2005, 2016), rng.randint(1, 12),
                                                          rng.randint(1, 28))
                category = rng.choice([("Video", "Movies"), ("Video", "HD - TV Shows"), ("Video", "TV Shows"),
                                       ("Audio", "Music"), ("Applications", "Windows"), ("Other", "E-books")])
                out.append(",".join([str(i), title, pick(sizes, number(3 * 2 ** 30)), pick(seeds, number(9)),
                                     *category, "u", h, pick(tpb_dates, day), "3"]))
            else:
                out.append("|".join([h, title, rng.choice(["Video Movies", "Video TV", "Video Anime", "Audio Music",
                                                           "Software Windows", "Other Ebooks"]),
                                     "http://b.org/%d" % i, "x"]))
        dumps[fmt] = ("\n".join(out) + "\n").encode()
    return dumps


class CliCollection(unittest.TestCase):
    """--source all against collection_model, from the three single-source runs' own JSON."""

    QUERY = "zeta omega"
    LIMITS = limit_cases(min_seeds=3, since="2008-01-01")
    KEYS = ["seeds", "peers", "size", "date", "files"]

    @classmethod
    def setUpClass(cls):
        cls.dir = scratch("collection")
        cls.path, cls.hits = {}, []
        for fmt, data in collection_dumps(23).items():
            cls.path[fmt] = os.path.join(cls.dir, fmt.lower() + ".txt")
            for hit in write_and_find_all(fmt, cls.path[fmt], data, cls.QUERY, cls.dir):
                cls.hits.append((fmt, int(hit["title"].rsplit(" n", 1)[1]), hit))
        cls.named = sum((["--dump", "%s=%s" % (fmt, path)] for fmt, path in cls.path.items()), [])

    def collection_args(self, options, named=None):
        return ["--source", "all"] + (self.named if named is None else named) + ["--cache-base", CACHE] + \
            list(options) + [self.QUERY]

    def tool_pages(self, options):
        rc, out, err = run(self.collection_args(["--all", "--format", "jsonl"] + options), self.dir)
        self.assertEqual(rc, 0, err)
        self.assertTrue(all(line.endswith(b"}") and b',"sources":[' in line for line in out.splitlines()))
        return json_pages(self, out, err), err

    def test_every_page_of_every_order(self):
        sources = {fmt for fmt, _, _ in self.hits}
        self.assertEqual(sources, {"KAT", "TPB", "BIT"})
        for limits, options in self.LIMITS:
            for name in [None] + self.KEYS:
                for ascending in ((False,) if name is None else (False, True)):
                    sort = [] if name is None else ["--sort", name + (":asc" if ascending else "")]
                    with self.subTest(sort=sort, options=options):
                        expected = collection_model.results(self.hits, limits, name, ascending)
                        got, err = self.tool_pages(sort + options)
                        self.assertEqual(got, order_model.pages(expected))
                        # Each status line counts the page's results and the hits they collate.
                        hits = [sum(r["copies"] for r in page) for page in got]
                        self.assertIn(b"(%d hits)" % hits[0], err.splitlines()[0])
        # The fixture shows what it is for: torrents of several sources and of several hits in one.
        everything = collection_model.results(self.hits, {}, None, False)
        self.assertGreater(len(everything), 2 * order_model.LIMIT)
        self.assertTrue(any(len(r["sources"]) == 3 for r in everything))
        self.assertTrue(any(r["copies"] > len(r["sources"]) for r in everything))

    def test_category_boxes_mean_the_same_in_every_dump(self):
        # TPB's and BIT's indexes: TV, Video, Movies with Audio.
        for listed in ("3", "1", "2,6"):
            boxes = categories_of(["--categories", listed])
            for name, ascending in ((None, False), ("seeds", False), ("size", True)):
                sort = [] if name is None else ["--sort", name + (":asc" if ascending else "")]
                with self.subTest(categories=listed, sort=sort):
                    expected = collection_model.results(self.hits, {}, name, ascending, boxes)
                    got, _ = self.tool_pages(["--categories", listed] + sort)
                    self.assertEqual(got, order_model.pages(expected))
            with self.subTest(categories=listed, count=True):
                expected = len(collection_model.results(self.hits, {}, None, False, boxes))
                self.assertEqual(run(self.collection_args(["--count", "--categories", listed]), self.dir),
                                 (0, b"%d\n" % expected, b""))
            # The fixture shows what it is for: read as KAT's own indexes, the boxes find other results.
            own = [t for t in self.hits
                   if oracle.accept(t[0], collection_model.category_slots(t[2]), boxes)]
            self.assertNotEqual(collection_model.results(own, {}, None, False), expected)

    def test_cursor_chain_threads_and_compression(self):
        for sort in ([], ["--sort", "seeds"], ["--sort", "date:asc", "--min-size", "1M"]):
            with self.subTest(sort=sort):
                rc, whole, err = run(self.collection_args(["--all"] + sort), self.dir)
                self.assertEqual(rc, 0, err)
                self.assertGreaterEqual(len(status_pages(err)[1]), 1)
                chained, cursor = b"", None
                while True:
                    resume = ["--resume", cursor] if cursor else []
                    rc, page, err = run(self.collection_args(sort + resume), self.dir)
                    self.assertEqual(rc, 0, err)
                    chained += page
                    resumes = status_pages(err)[1]
                    if not resumes:
                        break
                    cursor = resumes[0]
                    self.assertTrue(cursor.startswith("all:"), cursor)
                self.assertEqual(chained, whole)
                for threads in ("1", "3", "8"):
                    self.assertEqual(run(self.collection_args(["--all", "--threads", threads] + sort), self.dir)[1],
                                     whole)
        rc, whole, _ = run(self.collection_args(["--all", "--sort", "size"]), self.dir)
        packed = []
        for fmt, tool, ext in (("KAT", ["gzip", "-c"], "gz"), ("TPB", ["zstd", "-q", "-c"], "zst"),
                               ("BIT", ["bzip2", "-c"], "bz2"), ("KAT", ["xz", "-c"], "xz")):
            target = "%s.%s" % (self.path[fmt], ext)
            with open(target, "wb") as out:
                subprocess.run(tool + [self.path[fmt]], stdout=out, check=True, timeout=60)
            packed.append((fmt, target))
        for chosen in (packed[:3], [packed[3], packed[1], packed[2]]):
            named = sum((["--dump", "%s=%s" % (fmt, path)] for fmt, path in chosen), [])
            rc, out, err = run(self.collection_args(["--all", "--sort", "size", "--no-cache"], named), self.dir)
            self.assertEqual((rc, out), (0, whole), err)

    def test_damaged_dump_ends_the_run_and_messages_name_their_dump(self):
        # A .bz2 dump damaged in its block: its single search ends at the damage, and so does the
        # collection, whatever else it reads (it went on without the dump's later hits, exit 0).
        target = os.path.join(self.dir, "damaged.txt.bz2")
        with open(target, "wb") as out:
            subprocess.run(["bzip2", "-c", self.path["KAT"]], stdout=out, check=True, timeout=60)
        with open(target, "r+b") as f:
            f.seek(os.path.getsize(target) // 2)
            byte = f.read(1)
            f.seek(-1, os.SEEK_CUR)
            f.write(bytes([byte[0] ^ 0x10]))
        message = b"The dump file is damaged: "
        rc, _, err = run(search_args("KAT", target, self.QUERY, ["--all"]), self.dir)
        self.assertEqual(rc, 1, err)
        self.assertTrue(err.startswith(message), err)
        named = ["--dump", "KAT=" + target, "--dump", "TPB=" + self.path["TPB"], "--dump", "BIT=" + self.path["BIT"]]
        for options in ([], ["--all"], ["--sort", "seeds"], ["--count"]):
            with self.subTest(options=options):
                rc, out, err = run(self.collection_args(options + ["--no-cache"], named), self.dir)
                self.assertEqual((rc, out), (1, b""), err)
                # Of three dumps, the message says which.
                self.assertIn(b"KAT dump damaged.txt.bz2: " + message, err)
        # So does a warning: a gzip dump followed by bytes that are not gzip data.
        trailing = os.path.join(self.dir, "trailing.txt.gz")
        with open(trailing, "wb") as out:
            subprocess.run(["gzip", "-c", self.path["BIT"]], stdout=out, check=True, timeout=60)
            out.write(b"not gzip")
        warning = b"The dump file ends in bytes that are not gzip data; they were ignored.\n"
        rc, _, err = run(search_args("BIT", trailing, self.QUERY, ["--no-cache"]), self.dir)
        self.assertIn(b"\n" + warning, err)
        rc, _, err = run(self.collection_args(["--no-cache"], named[2:4] + ["--dump", "BIT=" + trailing]), self.dir)
        self.assertEqual(rc, 0, err)
        self.assertIn(b"\nBIT dump trailing.txt.gz: " + warning, b"\n" + err)

    def test_a_stop_notes_the_listings_read_so_far(self):
        # Ten torrents at the start of a KAT and a BIT dump (lower case there), then 20 GB without
        # a line feed (sparse): the stop comes once a twentieth of the dumps is read, long after
        # each dump's first chunk, holding every listing, was. The NUL bytes draw each dump's
        # warning, naming the dump.
        kat, bit = os.path.join(self.dir, "stop-kat.txt"), os.path.join(self.dir, "stop-bit.txt")
        with open(kat, "wb") as k, open(bit, "wb") as b:
            for i in range(10):
                k.write(b"%040X|zeta omega k%d|Movies|u|t|100|m|1|5|0|1300000000|1|\n" % (i + 1, i))
                b.write(b"%040x|zeta omega b%d|Video Movies|http://b.org/|x\n" % (i + 1, i))
            k.truncate(20_000_000_000)
            b.truncate(20_000_000_000)
        named = ["--dump", "KAT=" + kat, "--dump", "BIT=" + bit]
        try:
            for fmt in ("jsonl", "html"):
                with self.subTest(format=fmt):
                    tool = PtyRun(self.collection_args(["--format", fmt], named), self.dir)
                    tool.wait_for_progress(5)
                    tool.proc.send_signal(signal.SIGINT)
                    rc, out, status = tool.finish()
                    self.assertEqual(rc, 0, status)
                    self.assertTrue(status.startswith(b"Stopped: 10 results (20 hits)\nresume: all:"), status)
                    for code, path in (("KAT", kat), ("BIT", bit)):
                        prefix = b"%s dump %s: " % (code.encode(), os.path.basename(path).encode())
                        self.assertIn((prefix + NUL_WARNING).replace(b"\n", b"\r\n"), tool.seen)
                    if fmt == "jsonl":
                        lines = [json.loads(line) for line in out.splitlines()]
                        self.assertEqual([(r["sources"], r["copies"]) for r in lines], [(["KAT", "BIT"], 2)] * 10)
                    else:
                        self.assertEqual(out.count(b"<p class='listed'>listed so far on KAT, BIT (2 hits)</p>"), 10)
        finally:
            os.remove(kat)
            os.remove(bit)

    def test_count(self):
        for limits, options in self.LIMITS:
            with self.subTest(options=options):
                expected = len(collection_model.results(self.hits, limits, None, False))
                self.assertEqual(run(self.collection_args(["--count"] + options), self.dir), (0, b"%d\n" % expected, b""))

    def test_refusals(self):
        kat, tpb = self.path["KAT"], self.path["TPB"]
        missing = os.path.join(self.dir, "missing.txt")
        rc, _, err = run(search_args("KAT", kat, self.QUERY, ["--sort", "seeds"]), self.dir)
        single = status_pages(err)[1][0]
        rc, _, err = run(self.collection_args(["--sort", "seeds"], ["--dump", "KAT=" + kat, "--dump", "TPB=" + tpb]),
                         self.dir)
        other = status_pages(err)[1][0]
        cases = [
            (["--dump", "KAT=" + kat, "--dump", "KAT=" + tpb], b"--dump names the KAT dump twice"),
            (["--dump", "XYZ=" + kat], b"--dump with --source all takes KAT=PATH, TPB=PATH or BIT=PATH, not 'XYZ="),
            (["--dump", kat], b"--dump with --source all takes KAT=PATH"),
            (["--dump", "KAT=" + kat, "--dump", "BIT=" + missing], b"the BIT dump " + missing.encode() +
             b" does not exist"),
            (self.named + ["--resume", "0:0"], b"--source all continues from the cursor its run printed"),
            (self.named + ["--sort", "seeds", "--resume", single], b"The resume point belongs to another"),
            (self.named + ["--sort", "seeds", "--resume", other], b"The resume point belongs to another"),
            (["--dump", "BIT=" + self.path["BIT"], "--sort", "seeds"], b"none of the dumps' records can be ordered"),
            (["--dump", "BIT=" + self.path["BIT"], "--min-seeds", "3"], b"BIT records hold no seeds"),
        ]
        for named, message in cases:
            with self.subTest(args=named):
                rc, out, err = run(["--source", "all"] + named + [self.QUERY], self.dir)
                self.assertEqual((rc, out), (2, b""), err)
                self.assertIn(message, err)
        # Without --dump: the configured dumps that exist; one that does not is named and left out.
        with open(os.path.join(self.dir, "config.ini"), "w") as f:
            f.write("[Search]\nkat_source=%s\ntpb_source=%s\n" % (kat, missing))
        rc, out, err = run(["--source", "all", "--format", "jsonl", "--all", self.QUERY], self.dir)
        kat_only = collection_model.results([t for t in self.hits if t[0] == "KAT"], {}, None, False)
        self.assertEqual((rc, [json.loads(line) for line in out.splitlines()]), (0, kat_only))
        self.assertIn(b"the TPB dump " + missing.encode() + b" does not exist; searching without it\n", err)
        with open(os.path.join(self.dir, "config.ini"), "w") as f:
            f.write("[Search]\ntpb_source=%s\n" % missing)
        rc, out, err = run(["--source", "all", self.QUERY], self.dir)
        os.remove(os.path.join(self.dir, "config.ini"))
        self.assertEqual((rc, out), (2, b""))
        self.assertTrue(err.endswith(b"No source file selected!\n"), err)


if __name__ == "__main__":
    if not BIN:
        sys.exit("TARNWICK_SEARCH names the tool to test")
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[1:])
