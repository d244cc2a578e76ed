#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/pages/page_sink.h"
#include "engine/records/category.h"
#include "engine/render/hit_format.h"
#include "engine/scan/scan.h"
#include "engine/scan/scan_inputs.h"
#include "engine/scan/search_state.h"

namespace tarnwick {

// The source code of a search over every dump set ("all" on the command line, "ALL" as stored).
inline constexpr std::string_view kAllDumpsCode = "ALL";
inline bool namesAllDumps(std::string_view code) {
    return code == kAllDumpsCode || code == "all";
}

// One dump of a collection.
struct CollectionDump {
    Source source = Source::KAT;
    std::string path;
    bool operator==(const CollectionDump&) const = default;
};

// A search over several dumps as one collection, each torrent once.
struct CollectionInputs {
    // Its category flags are the collection's boxes, as dumpInputs reads them.
    SearchChoice choice;
    // Each source at most once, in any order.
    std::vector<CollectionDump> dumps;
    // The page starts after this result (a collection's cursor); at the order's start when nothing.
    std::optional<SortCursor> after;
};

// What the run over `dump` alone reads of `inputs`: the choice's category flags are the
// collection's boxes (kCollectionCategorySource's), searched for in the dump's own categories.
inline ScanInputs dumpInputs(const CollectionInputs& inputs, const CollectionDump& dump) {
    ScanInputs scan = scanInputsFor(inputs.choice, dump.source, dump.path);
    scan.cat_checked = categoriesInDump(dump.source, scan.cat_checked);
    return scan;
}

// Adds to a result's bytes where its torrent is listed: `sources` (bit i for Source i) and the
// number of its hits; `soFar` when they were counted over only the part of the dumps read before a
// stop.
class ListingNote {
public:
    virtual ~ListingNote() = default;
    virtual void append(std::string& hitBytes, std::uint8_t sources, std::uint32_t copies, bool soFar) const = 0;
};

// The page's note: "<p class='listed'>listed on KAT, TPB (3 hits)</p>" after the hit's fragment,
// before its closing "<hr />"; one hit says no number; counted so far, "listed so far on ...".
class HtmlListingNote final : public ListingNote {
public:
    void append(std::string& hitBytes, std::uint8_t sources, std::uint32_t copies, bool soFar) const override;
};

// The most torrents a count over a collection keeps track of (a page keeps only its own); past it
// the count fails with kTooManyTorrentsText rather than give a number that might be wrong.
inline constexpr std::size_t kMaxCollectedTorrents = 2'000'000;
inline constexpr const char* kTooManyTorrentsText =
    "The search finds more than 2,000,000 torrents in the dumps: narrow it with more words, categories or limits";

// The most torrents a page holds while it looks past those an earlier page showed (their later
// listings leave holes, and each look holds twice as many): past it the page fails with
// kPageRoomText rather than grow without bound.
inline constexpr std::size_t kMaxPageRoom = 65'536;
inline constexpr const char* kPageRoomText =
    "The page cannot be made within the memory a search may use: more than 65,536 torrents after its start "
    "were shown on earlier pages; narrow the search with more words, categories or limits";

// One page of the collection: the best kResultLimit results (torrents) after `inputs.after` under
// `inputs.choice.order` (relevance: score, then source KAT, TPB, BIT, then file order; a key: its
// value in the order's direction, hits without one last, then the same), each shown as its best
// hit's bytes made by `format` with `note`'s note. Hits whose info hashes name one torrent
// (torrentKeyOf) are one result. The dumps are read side by side, the threads shared among them; a
// dump whose source cannot apply the filter holds no hit, one lacking the key sorts after.
// One reading renders each torrent's best hit after the cursor for the best 1001 torrents and logs
// where every hit is listed; the log then counts their listings and finds those an earlier page
// showed (which, when they leave a hole, makes it read again with more room). Past the log's bound
// (5,000,000 hits) a second reading counts them instead: memory stops growing with the hits there.
// The page goes to `sink` as the sorted orders' pages do: Limit with the cursor of its last result
// (autoStopped) when more follow, EndOfData when none does, and on a stop request a Stop page of the
// best results read so far with the cursor the page started from (on a later page it may hold a
// torrent an earlier page showed: the page resumed there is exact), their notes counted over the
// hits read (soFar), or none when the log had overflowed before (copiesUncounted). ResultCnt counts
// the page's results, CopyCnt their hits, MatchCnt every hit read. A cursor of another collection,
// query or order fails as BadRequest; an error of a dump ends the run with it, no page handed over.
// Each dump's warnings and errors name it (dumpMessage).
std::optional<ScanError> runCollectionScan(std::string_view query, const CollectionInputs& inputs, SearchState& state,
                                           PageSink& sink, const HitFormat& format, const ListingNote& note,
                                           const ScanTuning& tuning = {});

// Counts the collection's results into MatchCnt and their hits into CopyCnt, in one reading.
std::optional<ScanError> runCollectionCount(std::string_view query, const CollectionInputs& inputs, SearchState& state,
                                            const ScanTuning& tuning = {});

// The window's run of one page: HTML fragments with `inputs.choice.cacheBase` and their notes; MORE
// runs it again with `after` set to the outcome's resume, RESUME after a stop likewise (the cursor
// the stopped page started from).
PageOutcome runCollectionPage(std::string_view query, const CollectionInputs& inputs, SearchState& state,
                              const ScanTuning& tuning = {});

// A message of `dump`'s own run, naming the dump: "KAT dump kat.txt.bz2: " + `text`.
std::string dumpMessage(const CollectionDump& dump, std::string_view text);

// What a collection's cursor is checked against: the query, the choices and every dump's source,
// path and size now.
std::uint64_t collectionCheck(std::string_view query, const CollectionInputs& inputs);

}  // namespace tarnwick
