#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/order/sort_cursor.h"
#include "engine/records/hit_facts.h"

namespace tarnwick {

// One hit of a page: its facts and where its bytes lie in its bucket.
struct PageHit {
    HitFacts facts;
    std::size_t segment = 0;
    std::size_t offset = 0;
    std::size_t length = 0;
};

// The hits of one ranking bucket in the order they were admitted: each hit's facts, and the bytes
// of all of them kept in segments of bounded size so that a large page never needs one block of
// its whole size, nor the copy a growing block makes. A hit's bytes never straddle two segments.
class PageBucket {
public:
    void append(const HitFacts& facts, std::string_view bytes);
    bool empty() const { return hits_.empty(); }
    // Bytes of all its hits.
    std::size_t size() const;
    const std::vector<std::string>& segments() const { return segments_; }
    const std::vector<PageHit>& hits() const { return hits_; }
    std::string_view bytesOf(const PageHit& hit) const {
        return std::string_view(segments_[hit.segment]).substr(hit.offset, hit.length);
    }
    // Gives the memory back.
    void release() {
        std::vector<std::string>().swap(segments_);
        std::vector<PageHit>().swap(hits_);
    }

    // A segment grows past this only for a single larger hit.
    static constexpr std::size_t kSegmentBytes = std::size_t{1} << 22;

private:
    std::vector<std::string> segments_;
    std::vector<PageHit> hits_;
};

// A finished page: its hits' bytes in ranking buckets, best score first; in order they are the
// page. All buckets are empty when the run found no hit since the page before.
class PageParts {
public:
    explicit PageParts(std::vector<PageBucket>& buckets, const SortCursor* resume = nullptr)
        : buckets_(buckets), resume_(resume) {}

    bool empty() const;
    std::size_t hitCount() const;
    // Calls `visit(const PageHit&, std::string_view bytes)` with each hit of the page in page order
    // (best score first, then file order), so a sink may order, count or drop hits by their facts.
    template <typename Visit>
    void forEachHit(Visit&& visit) const {
        for (const PageBucket& bucket : buckets_) {
            for (const PageHit& hit : bucket.hits()) visit(hit, bucket.bytesOf(hit));
        }
    }
    // Calls `write` with each piece of the page in order: the page's bytes in few large pieces.
    template <typename Write>
    void forEachPiece(Write&& write) const {
        for (const PageBucket& bucket : buckets_) {
            for (const std::string& segment : bucket.segments()) write(std::string_view(segment));
        }
    }
    // The page as one text; the buckets are emptied on the way, so memory does not double.
    std::string join();

    // A page of an order other than relevance: where the next page starts (after a Limit page) or
    // where this one started (after a Stop page). Null for relevance pages and a finished order.
    const SortCursor* sortResume() const { return resume_; }

private:
    std::vector<PageBucket>& buckets_;
    const SortCursor* resume_;
};

// Why a page ended.
enum class PageEnd {
    // A hit would pass the result limit (the resume point is its line, autoStopped true).
    Limit,
    // A stop was requested at the end of a full chunk (the resume point is the first line not
    // yet examined).
    Stop,
    // The data ended; the run ends with this page.
    EndOfData,
};

// Receives the pages of a run: one each time a hit would pass the result limit or a stop request
// is seen, and a last one at the end of the data.
class PageSink {
public:
    virtual ~PageSink() = default;
    // After a Limit or Stop page, true goes on with a new page (the state counting from 0 again, as
    // a MORE or RESUME run would; after a stop the caller has cleared the stop request), false ends
    // the run there. After EndOfData the return value is ignored.
    virtual bool page(PageParts parts, PageEnd end) = 0;
    // A warning about the data, a whole sentence: before the first page when it is known at the
    // start, else after the run's last page.
    virtual void warning(const std::string& text) { static_cast<void>(text); }
};

// Keeps the first page and ends the run with it: the window's one page per run.
class SinglePage final : public PageSink {
public:
    bool page(PageParts parts, PageEnd end) override;
    void warning(const std::string& text) override { warnings.push_back(text); }
    // The page, nothing when it holds no hit.
    std::optional<std::string> text;
    // The page's cursor (PageParts::sortResume), if any.
    std::optional<SortCursor> resume;
    std::vector<std::string> warnings;
};

}  // namespace tarnwick
