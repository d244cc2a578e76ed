// Writes a realistic, deterministic dump of one of the three formats for the benchmarks.
//
//   tarnwick-gen-dump [--shared] KAT|TPB|BIT BYTES OUT [SEED]
//
// With --shared, 45 % of the lines list a torrent of a pool of 3,000,000 that the three formats
// share (the same title and info hash in each, as a collection of real dumps lists many torrents
// in several of them and some twice in one): KAT writes the hash in upper-case hex, TPB in lower
// case, BIT a quarter of them in base32.
//
// The file holds whole lines only and ends with the first line that reaches BYTES. The same arguments always give the
// same bytes. Titles mix common words, invented words, numbers and release tags, some UTF-8 words and some HTML special
// characters; TPB text fields are quoted the CSV way, as in real dumps. The words below never occur in a title, so the
// benchmarks can rely on them:
//   - "zqxjvw" occurs nowhere in the file;
//   - "kat.cr"/"torcache" (KAT), "thepiratebay" (TPB), "bitsnoop" (BIT) occur on every line, in the
//     info addresses, never in a title;
//   - the rare title words "quokka", "xylograph" and "zeppelinx" appear in about one title in 200,000
//     each; "1080p" in about one title in ten.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// xoshiro256** seeded by splitmix64: fast and the same on every platform.
class Rng {
public:
    // The state words come from four different counter values through a one-to-one mix, so at most
    // one of them is zero. That matters because xoshiro can't leave an all-zero state, and here
    // even seed 0 can't produce one.
    explicit Rng(std::uint64_t seed) {
        for (auto& s : s_) {
            seed += 0x9E3779B97F4A7C15ULL;
            std::uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
            s = z ^ (z >> 31);
        }
    }
    // Each call advances the single sequence that every choice in the dump is drawn from, so
    // adding, dropping or reordering a draw changes all that follows it in the file.
    std::uint64_t next() {
        // The result is taken from the state before it moves on. The shifted copy in t must also
        // be saved here, because s_[1] is overwritten before t is mixed in.
        const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
        const std::uint64_t t = s_[1] << 17;
        s_[2] ^= s_[0];
        s_[3] ^= s_[1];
        s_[1] ^= s_[2];
        s_[0] ^= s_[3];
        s_[2] ^= t;
        s_[3] = rotl(s_[3], 45);
        return result;
    }
    // Uniform in [0, n).
    std::uint64_t below(std::uint64_t n) {
        // The high half of the 128-bit product scales the draw down to the range: a draw of 2^63
        // with n = 6 gives 3. It takes exactly one draw, with no retry loop, and n = 0 yields 0.
        return static_cast<std::uint64_t>((static_cast<unsigned __int128>(next()) * n) >> 64);
    }
    // Skewed towards small indexes, like word frequencies.
    std::uint64_t skewed(std::uint64_t n) {
        // The top 53 bits fill a double exactly, giving u in [0, 1), so the cube times n stays
        // below n and is usable as an index. With n = 300, u = 0.5 gives 37: half of the draws
        // land in the first eighth of the range.
        const double u = static_cast<double>(next() >> 11) * 0x1.0p-53;
        return static_cast<std::uint64_t>(u * u * u * static_cast<double>(n));
    }
    // Takes one draw whatever the outcome. The test is strict, so p = 0 never succeeds and p = 1
    // always does.
    bool chance(double p) { return static_cast<double>(next() >> 11) * 0x1.0p-53 < p; }

private:
    // k must lie between 1 and 63, since k = 0 would shift by 64 bits, which is undefined. The
    // callers use 7 and 45.
    static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    std::uint64_t s_[4];
};

// The order sets the frequency, because word() picks with skewed(). With 273 entries "the" makes
// up about 15 % of the picks and the first 35 words about half. Inserting, removing or moving a
// word changes the dump for a given seed. The words reserved for the benchmarks must stay out of
// this list.
constexpr const char* kWords[] = {
    "the",       "of",           "and",         "a",          "in",         "to",         "love",       "night",
    "day",       "man",          "world",       "life",       "dark",       "last",       "house",      "war",
    "black",     "dead",         "star",        "blue",       "king",       "city",       "story",      "girl",
    "boy",       "time",         "lost",        "secret",     "red",        "fire",       "blood",      "heart",
    "dream",     "shadow",       "moon",        "sun",        "river",      "road",       "home",       "game",
    "wild",      "silent",       "little",      "big",        "great",      "new",        "old",        "first",
    "american",  "family",       "murder",      "return",     "rise",       "fall",       "legend",     "island",
    "ocean",     "winter",       "summer",      "spring",     "autumn",     "ghost",      "angel",      "devil",
    "storm",     "iron",         "gold",        "silver",     "empire",     "kingdom",    "hunter",     "warrior",
    "queen",     "prince",       "princess",    "doctor",     "detective",  "agent",      "mission",    "code",
    "zero",      "one",          "two",         "three",      "final",      "edition",    "collection", "complete",
    "series",    "season",       "episode",     "part",       "volume",     "greatest",   "hits",       "live",
    "concert",   "tour",         "best",        "essential",  "anthology",  "remastered", "deluxe",     "extended",
    "directors", "cut",          "unrated",     "theatrical", "special",    "ultimate",   "original",   "soundtrack",
    "score",     "music",        "album",       "single",     "remix",      "acoustic",   "symphony",   "orchestra",
    "jazz",      "blues",        "rock",        "metal",      "punk",       "country",    "classical",  "piano",
    "guitar",    "vocal",        "beat",        "dance",      "club",       "party",      "windows",    "linux",
    "office",    "professional", "studio",      "suite",      "portable",   "keygen",     "patch",      "crack",
    "setup",     "installer",    "update",      "pack",       "driver",     "toolkit",    "manager",    "converter",
    "player",    "editor",       "design",      "photo",      "video",      "audio",      "pdf",        "book",
    "guide",     "manual",       "tutorial",    "course",     "learning",   "beginners",  "advanced",   "programming",
    "python",    "java",         "cooking",     "history",    "science",    "nature",     "planet",     "earth",
    "space",     "universe",     "documentary", "national",   "geographic", "discovery",  "bbc",        "wars",
    "trek",      "hobbit",       "rings",       "potter",     "matrix",     "alien",      "predator",   "terminator",
    "avengers",  "batman",       "superman",    "spiderman",  "simpsons",   "friends",    "office",     "sherlock",
    "dexter",    "breaking",     "bad",         "thrones",    "walking",    "vikings",    "lucifer",    "flash",
    "arrow",     "gotham",       "fargo",       "house",      "lost",       "heroes",     "fringe",     "wonderland",
    "alice",     "jerry",        "tom",         "mystery",    "adventure",  "journey",    "quest",      "escape",
    "prison",    "break",        "fast",        "furious",    "mad",        "max",        "fury",       "speed",
    "drive",     "racing",       "car",         "football",   "soccer",     "league",     "cup",        "championship",
    "world",     "olympic",      "boxing",      "ufc",        "wrestling",  "nba",        "nfl",        "highlights",
    "match",     "vs",           "versus",      "english",    "french",     "german",     "spanish",    "italian",
    "russian",   "japanese",     "korean",      "chinese",    "hindi",      "dubbed",     "subbed",     "subtitles",
    "multi",     "dual",         "eng",         "ita",        "rus",        "fre",        "esp",        "ger",
    "jpn",
};

// Multi-byte text for the readers and searches. word() returns these as they stand, since
// capitalizeLast handles ASCII letters alone.
constexpr const char* kUtf8Words[] = {
    "Amélie", "Café",     "Fußball", "Señor",  "Øresund", "Zoë",      "Ночь", "Дозор", "Москва", "東京",
    "物語",   "千と千尋", "Ελλάδα",  "Kraków", "Žižek",   "Ångström", "Noël", "Crème", "Brûlée", "Über",
};

constexpr const char* kQualities[] = {"1080p", "720p",   "480p",   "2160p", "DVDRip", "BRRip", "WEBRip",
                                      "HDTV",  "WEB-DL", "BluRay", "HDRip", "CAM",    "TS",    "DVDScr"};
constexpr const char* kCodecs[] = {"x264", "x265", "XviD", "H264", "HEVC", "AAC", "AC3", "DTS", "MP3"};
constexpr const char* kGroups[] = {"SPARKS",    "YIFY",    "ETRG",     "RARBG",    "LOL",     "KILLERS", "FGT",
                                   "EVO",       "CPG",     "ChingLiu", "RELOADED", "SKIDROW", "CODEX",   "PLAZA",
                                   "DIMENSION", "AMIABLE", "GECKOS",   "NTb",      "mSD",     "aXXo"};
constexpr const char* kFormats[] = {"FLAC", "MP3 320kbps", "V0", "epub", "mobi", "pdf", "iso", "rar"};

constexpr const char* kKatCategories[] = {"Movies", "TV",    "Anime", "Applications", "Games",
                                          "Music",  "Books", "Other", "XXX"};
// The two names are kept as a pair and chosen by one index, so a line can't combine a main
// category with a subcategory that belongs to another.
struct TpbCategory {
    const char* main;
    const char* sub;
};
// Ordered by weight as well: skewed() over these 16 entries gives the first one about 40 % of the
// lines.
constexpr TpbCategory kTpbCategories[] = {
    {"Video", "Movies"},       {"Video", "HD - Movies"}, {"Video", "TV Shows"}, {"Video", "HD - TV Shows"},
    {"Video", "Music videos"}, {"Audio", "Music"},       {"Audio", "FLAC"},     {"Applications", "Windows"},
    {"Applications", "Mac"},   {"Games", "PC"},          {"Games", "PSx"},      {"Other", "E-books"},
    {"Other", "Comics"},       {"Other", "Other"},       {"Porn", "Movies"},    {"Porn", "HD - Movies"},
};
constexpr const char* kBitCategories[] = {
    "Video Movies",   "Video TV",     "Video Anime", "Video XXX",     "Video Music",
    "Software PC",    "Software Mac", "Games PC",    "Games Console", "Audio Music",
    "Audio Lossless", "Other Ebooks", "Other XXX",   "Other Misc",    "Other",
};
// The apostrophe and the embedded quotes are there so that csvField has to handle them outside
// titles too.
constexpr const char* kUploaders[] = {"YIFY",           "ettv",       "eztv",    "SaM",      "Anonymous",
                                      "makintos13",     "z0ro",       "TvTeam",  "Drarbg",   "xxxPAWNxxx",
                                      "my-name's-bond", "\"quoted\"", "hotpena", "scene4all"};

// The length is deduced from the array, so the index stays in range when entries are added. Every
// entry is equally likely, unlike the skewed choice of words and categories.
template <std::size_t N>
const char* pick(Rng& rng, const char* const (&list)[N]) {
    return list[rng.below(N)];
}

// Pronounceable invented words widen the vocabulary beyond the fixed list; their letters never
// spell the reserved words above.
void inventedWord(Rng& rng, std::string& out) {
    // Consonants and vowels strictly alternate, and j, q, x, y and z are left out. Each reserved
    // word needs one of those letters or two consonants in a row, so a letter added here could
    // break that guarantee.
    static constexpr char kConsonants[] = "bcdfghklmnprstvw";
    static constexpr char kVowels[] = "aeiou";
    const int syllables = 2 + static_cast<int>(rng.below(2));
    for (int i = 0; i < syllables; ++i) {
        // The minus one leaves out the terminating NUL of the array, which would otherwise now and
        // then be written into a title.
        out += kConsonants[rng.below(sizeof kConsonants - 1)];
        out += kVowels[rng.below(sizeof kVowels - 1)];
    }
}

// start is the offset at which the word just appended begins, so earlier text in out is untouched.
// Nothing happens if no byte was added or if the first byte isn't an ASCII lower-case letter.
void capitalizeLast(std::string& out, std::size_t start) {
    if (start < out.size() && out[start] >= 'a' && out[start] <= 'z') out[start] = static_cast<char>(out[start] - 32);
}

// Appends one word: 3 % come from the UTF-8 list, about 24 % are invented and about 73 % come from
// the fixed list. The second chance applies only to the 97 % that pass the first.
void word(Rng& rng, std::string& out, bool capital) {
    const std::size_t start = out.size();
    if (rng.chance(0.03)) {
        out += pick(rng, kUtf8Words);
        return;
    }
    if (rng.chance(0.25)) {
        inventedWord(rng, out);
    } else {
        out += kWords[rng.skewed(sizeof kWords / sizeof kWords[0])];
    }
    if (capital) capitalizeLast(out, start);
}

// The separator goes between words only, so callers add what follows the last one themselves.
// Every word starts with a capital where it has an ASCII letter to raise.
void words(Rng& rng, std::string& out, int count, char sep) {
    for (int i = 0; i < count; ++i) {
        if (i > 0) out += sep;
        word(rng, out, true);
    }
}

// One title; `kind` picks movie, TV, software, music, book or game naming habits.
void title(Rng& rng, std::string& out) {
    // Drawn before the kind and for every title, although software, music and book titles put
    // plain spaces between their words.
    const char sep = rng.chance(0.3) ? '.' : ' ';
    const std::uint64_t kind = rng.below(6);
    char num[64];
    switch (kind) {
        case 0:  // movie
            words(rng, out, 1 + static_cast<int>(rng.below(4)), sep);
            // The separator is printed in front of the year, which runs from 1950 to 2016, so a
            // dotted title reads like Silent.River.1999.
            std::snprintf(num, sizeof num, "%c%d", sep, 1950 + static_cast<int>(rng.below(67)));
            out += num;
            out += sep;
            out += rng.chance(0.45) ? "1080p" : pick(rng, kQualities);
            out += sep;
            out += pick(rng, kCodecs);
            out += '-';
            out += pick(rng, kGroups);
            break;
        case 1:  // TV
            words(rng, out, 1 + static_cast<int>(rng.below(3)), sep);
            std::snprintf(num, sizeof num, "%cS%02dE%02d%c", sep, 1 + static_cast<int>(rng.below(12)),
                          1 + static_cast<int>(rng.below(24)), sep);
            out += num;
            out += pick(rng, kQualities);
            out += sep;
            out += pick(rng, kCodecs);
            out += '-';
            out += pick(rng, kGroups);
            break;
        case 2:  // software
            words(rng, out, 1 + static_cast<int>(rng.below(3)), ' ');
            std::snprintf(num, sizeof num, " %d.%d.%d", static_cast<int>(rng.below(20)),
                          static_cast<int>(rng.below(10)), static_cast<int>(rng.below(1000)));
            out += num;
            out += rng.chance(0.5) ? " (x64) " : " ";
            out += '[';
            out += pick(rng, kGroups);
            out += ']';
            break;
        case 3:  // music
            words(rng, out, 1 + static_cast<int>(rng.below(2)), ' ');
            out += " - ";
            words(rng, out, 1 + static_cast<int>(rng.below(4)), ' ');
            std::snprintf(num, sizeof num, " (%d) [", 1960 + static_cast<int>(rng.below(57)));
            out += num;
            out += pick(rng, kFormats);
            out += ']';
            break;
        case 4:  // book, often with a comma
            words(rng, out, 1 + static_cast<int>(rng.below(2)), ' ');
            // The comma variants make sure that a reader of the TPB format can't get by with
            // splitting at every comma.
            out += rng.chance(0.5) ? ", " : " - ";
            words(rng, out, 2 + static_cast<int>(rng.below(5)), ' ');
            out += rng.chance(0.5) ? " (epub, mobi, pdf)" : " [pdf]";
            break;
        default:  // game
            words(rng, out, 1 + static_cast<int>(rng.below(3)), sep);
            out += '-';
            out += pick(rng, kGroups);
            break;
    }
    // These two suffixes bring in the ampersand, angle brackets, apostrophe and double quotes. The
    // double quotes are what makes csvField double a character inside a title.
    if (rng.chance(0.01)) out += " Tom & Jerry <HD>";
    if (rng.chance(0.01)) out += " Ocean's \"Eleven\"";
    if (rng.chance(0.1)) out += " 1080p";
    // The three rare words differ in case on purpose of the text itself: searched case-sensitively
    // in lower case, only xylograph matches a title. In KAT and BIT lines slug() also repeats all
    // three in lower case in the addresses.
    if (rng.chance(1.0 / 200000)) out += " Quokka";
    if (rng.chance(1.0 / 200000)) out += " xylograph";
    if (rng.chance(1.0 / 200000)) out += " ZEPPELINX";
}

// Appends the lower-case address form of a title. Each run of other ASCII characters becomes one
// dash, at the ends too, and UTF-8 bytes pass through unescaped: Ocean's "Eleven" becomes
// ocean-s-eleven- with a trailing dash.
void slug(std::string_view title, std::string& out) {
    bool dash = false;
    for (const char c : title) {
        const auto u = static_cast<unsigned char>(c);
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || u >= 0x80) {
            out += c;
            dash = false;
        } else if (c >= 'A' && c <= 'Z') {
            out += static_cast<char>(c + 32);
            dash = false;
        } else if (!dash) {
            out += '-';
            dash = true;
        }
    }
}

void hexHash(Rng& rng, std::string& out, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // Forty hex digits are the 160 bits of an info hash. Each digit costs one draw, so upper and
    // lower case consume the sequence equally.
    for (int i = 0; i < 40; ++i) out += digits[rng.below(16)];
}

// A torrent of the pool --shared draws from: the same in every dump.
struct SharedTorrent {
    std::string title;
    // Held as raw bytes, because each format spells the same hash in its own way: sharedHex in
    // either case, sharedBase32 in 32 characters.
    std::uint8_t hash[20];
};

// The pool isn't stored; sharedTorrent computes an entry from its index. Dumps overlap only if
// they were generated with the same pool size, title() and word lists.
constexpr std::uint64_t kSharedPool = 3000000;

void sharedTorrent(std::uint64_t k, SharedTorrent& torrent) {
    // The generator is seeded from k alone, not from the dump's seed, format or line number, which
    // is what makes entry k identical in every file. The hash is drawn after the title, so a
    // change to title() alters the hashes as well.
    Rng rng(0x5348415245440000ULL + k * 0x9E3779B97F4A7C15ULL);
    torrent.title.clear();
    title(rng, torrent.title);
    for (std::uint8_t& byte : torrent.hash) byte = static_cast<std::uint8_t>(rng.below(256));
}

void sharedHex(const SharedTorrent& torrent, std::string& out, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    for (const std::uint8_t byte : torrent.hash) {
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
}

// Writes the hash as 32 characters without padding, since 160 bits divide evenly by 5 and nothing
// is left in the buffer at the end.
void sharedBase32(const SharedTorrent& torrent, std::string& out) {
    constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    std::uint32_t buffer = 0;
    int bits = 0;
    for (const std::uint8_t byte : torrent.hash) {
        // At most 4 bits wait from the previous byte, so 12 are in use at once; older bits drift
        // off the top and are masked away. Bytes FF 00 give 31, then 28, then 0, written as 74A,
        // with one bit carried over.
        buffer = buffer << 8 | byte;
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            out += kAlphabet[(buffer >> bits) & 31];
        }
    }
}

std::uint64_t size(Rng& rng) {
    // Log-uniform between 1 MB and 40 GB.
    const double e = 20.0 + static_cast<double>(rng.below(1u << 20)) / (1u << 20) * 15.3;
    return static_cast<std::uint64_t>(__builtin_exp2(e));
}

void appendNumber(std::string& out, std::uint64_t n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%" PRIu64, n);
    out += buf;
}

// Appends one line of twelve fields, each followed by a bar, including the last. With a shared
// torrent, title and hash come from the pool, while the remaining fields are still drawn from the
// dump's own sequence. The caller owns scratch and passes it again for each line so that its
// memory is reused.
void katLine(Rng& rng, std::uint64_t id, std::string& line, std::string& scratch, const SharedTorrent* shared) {
    scratch.clear();
    std::string hash;
    if (shared != nullptr) {
        scratch = shared->title;
        sharedHex(*shared, hash, true);
    } else {
        title(rng, scratch);
        hexHash(rng, hash, true);
    }
    std::string s;
    // Made once because the page address and the torrent address both contain it.
    slug(scratch, s);
    // The 9 must match the length of kKatCategories; a larger value could index past its end.
    // Movies, the first entry, gets about 48 % of the lines.
    const std::uint64_t category = rng.skewed(9);
    line += hash;
    line += '|';
    line += scratch;
    line += '|';
    line += kKatCategories[category];
    line += "|https://kat.cr/";
    line += s;
    line += "-t";
    appendNumber(line, id);
    line += ".html|https://torcache.net/torrent/";
    line += hash;
    line += ".torrent?title=[kat.cr]";
    line += s;
    line += '|';
    appendNumber(line, size(rng));
    line += '|';
    // The number is tied to the category: index 2 gives 201 to 230, so the ranges of two
    // categories never overlap.
    appendNumber(line, 1 + category * 100 + rng.below(30));
    line += '|';
    appendNumber(line, 1 + rng.skewed(300));
    line += '|';
    appendNumber(line, rng.skewed(20000));
    line += '|';
    appendNumber(line, rng.skewed(5000));
    line += '|';
    appendNumber(line, 1104537600 + rng.below(370000000));
    line += '|';
    line += rng.chance(0.3) ? '1' : '0';
    line += "|\n";
}

// Quoted the way real dumps quote every text field, whether or not it holds a comma or a quote.
void csvField(std::string_view text, std::string& line) {
    line += '"';
    for (const char c : text) {
        // An inner quote is written twice, so that a reader can tell it from the closing one: the
        // uploader "quoted" is written as """quoted""".
        if (c == '"') line += '"';
        line += c;
    }
    line += '"';
}

// Appends one comma-separated line. The text fields go through csvField; numbers, hash, date and
// address are written bare, as none of them can contain a comma or a quote.
void tpbLine(Rng& rng, std::uint64_t id, std::string& line, std::string& scratch, const SharedTorrent* shared) {
    scratch.clear();
    if (shared != nullptr) {
        scratch = shared->title;
    } else {
        title(rng, scratch);
    }
    const TpbCategory& category = kTpbCategories[rng.skewed(sizeof kTpbCategories / sizeof kTpbCategories[0])];
    // The same number is repeated in the address at the end of the line, so both places must use
    // the same offset.
    appendNumber(line, 3000000 + id);
    line += ',';
    csvField(scratch, line);
    line += ',';
    appendNumber(line, size(rng));
    line += ',';
    appendNumber(line, 1 + rng.skewed(300));
    line += ',';
    csvField(category.main, line);
    line += ',';
    csvField(category.sub, line);
    line += ',';
    csvField(pick(rng, kUploaders), line);
    line += ',';
    if (shared != nullptr) {
        sharedHex(*shared, line, false);
    } else {
        hexHash(rng, line, false);
    }
    char date[32];
    // One draw supplies year, month and day. Day 1000 gives 2004 + 2, month 1 + 270 / 31 = 9 and
    // day 1 + 20, hence 2006-09-21. The day stops at 28, so the date is valid in every month, and
    // the years run from 2004 to 2014.
    const std::uint64_t day = rng.below(4000);
    std::snprintf(date, sizeof date, ",%04d-%02d-%02d %02d:%02d:%02d,", 2004 + static_cast<int>(day / 365),
                  1 + static_cast<int>(day % 365 / 31), 1 + static_cast<int>(day % 28), static_cast<int>(rng.below(24)),
                  static_cast<int>(rng.below(60)), static_cast<int>(rng.below(60)));
    line += date;
    line += "https://thepiratebay.org/torrent/";
    appendNumber(line, 3000000 + id);
    line += '\n';
}

// Appends one line separated by bars, with the hash in front and again as the last part of the
// torrent address. Both use the one string built here, so they agree in spelling whether it is hex
// or base32.
void bitLine(Rng& rng, std::uint64_t id, std::string& line, std::string& scratch, const SharedTorrent* shared) {
    scratch.clear();
    std::string hash;
    if (shared != nullptr) {
        scratch = shared->title;
        // Drawn for each line rather than for each torrent, so a torrent listed twice can appear
        // once in hex and once in base32. Torrents outside the pool are written in hex only.
        if (rng.chance(0.25)) {
            sharedBase32(*shared, hash);
        } else {
            sharedHex(*shared, hash, true);
        }
    } else {
        title(rng, scratch);
        hexHash(rng, hash, true);
    }
    line += hash;
    line += '|';
    line += scratch;
    line += '|';
    line += kBitCategories[rng.skewed(sizeof kBitCategories / sizeof kBitCategories[0])];
    line += rng.chance(0.8) ? "|http://bitsnoop.com/" : "|https://bitsnoop.com/";
    // Written straight into the line, since this format uses the slug just once.
    slug(scratch, line);
    line += "-q";
    appendNumber(line, 10000000 + id);
    line += ".html|";
    appendNumber(line, size(rng));
    line += "|http://torrage.info/torrent.php?h=";
    line += hash;
    line += '\n';
}

}  // namespace

int main(int argc, char** argv) {
    const bool sharing = argc > 1 && std::string_view(argv[1]) == "--shared";
    // Dropping the option moves the remaining arguments down, so the format, size, path and seed
    // are at positions 1 to 4 with or without it.
    if (sharing) {
        --argc;
        ++argv;
    }
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "usage: %s [--shared] KAT|TPB|BIT BYTES OUT [SEED]\n", argv[0]);
        return 2;
    }
    const std::string_view format = argv[1];
    // A plain decimal count of bytes. Zero, or text without leading digits, gives a target of 0:
    // the loop below doesn't run and the file is created empty.
    const std::uint64_t target = std::strtoull(argv[2], nullptr, 10);
    const std::uint64_t seed = argc == 5 ? std::strtoull(argv[4], nullptr, 10) : 20160601;
    void (*makeLine)(Rng&, std::uint64_t, std::string&, std::string&, const SharedTorrent*) = nullptr;
    if (format == "KAT") makeLine = katLine;
    if (format == "TPB") makeLine = tpbLine;
    if (format == "BIT") makeLine = bitLine;
    // Checked before the output is opened, so a mistyped format doesn't truncate an existing file.
    // The names are compared case-sensitively.
    if (makeLine == nullptr) {
        std::fprintf(stderr, "unknown format: %s\n", argv[1]);
        return 2;
    }
    // Binary mode keeps each line feed a single byte on every platform, so the sizes counted below
    // match the file.
    std::FILE* out = std::fopen(argv[3], "wb");
    if (out == nullptr) {
        std::perror(argv[3]);
        return 1;
    }
    Rng rng(seed);
    std::string block;
    std::string scratch;
    // Twice the flush threshold: a block holds less than 1 MiB before its last line is added, so
    // it doesn't have to grow.
    block.reserve(1 << 21);
    std::uint64_t written = 0;
    SharedTorrent torrent;
    // Counts both flushed and waiting bytes, and is tested before each line, so the line that
    // crosses the target is still written whole. The id rises by one for each line and keeps the
    // numbers in the addresses distinct.
    for (std::uint64_t id = 0; written + block.size() < target; ++id) {
        // Without --shared the chance isn't drawn at all, so the option leaves the sequence of an
        // ordinary dump unaffected.
        const bool fromPool = sharing && rng.chance(0.45);
        if (fromPool) sharedTorrent(rng.below(kSharedPool), torrent);
        // A null pointer tells the line function to make up its own title and hash.
        makeLine(rng, id, block, scratch, fromPool ? &torrent : nullptr);
        if (block.size() >= (1 << 20)) {
            if (std::fwrite(block.data(), 1, block.size(), out) != block.size()) break;
            written += block.size();
            block.clear();
        }
    }
    // Writes the last partial block; an empty one passes, as 0 of 0 bytes. The result of fclose
    // counts too, because bytes still buffered by the library are written only then, and a full
    // disk may first show there.
    if (std::fwrite(block.data(), 1, block.size(), out) != block.size() || std::fclose(out) != 0) {
        std::perror(argv[3]);
        return 1;
    }
    return 0;
}
