#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// The bytes of one ranking bucket, kept in segments of bounded size so that a large page never
// needs one block of its whole size, nor the copy a growing block makes.
class PageBucket {
public:
    void append(std::string_view bytes);
    bool empty() const { return segments_.empty(); }
    std::size_t size() const;
    const std::vector<std::string>& segments() const { return segments_; }
    // Gives the memory back.
    void release() { std::vector<std::string>().swap(segments_); }

    // A segment grows past this only for a single larger hit.
    static constexpr std::size_t kSegmentBytes = std::size_t{1} << 22;

private:
    std::vector<std::string> segments_;
};

// A finished page: its hits' bytes in ranking buckets, best score first; in order they are the
// page. All buckets are empty when the run found no hit since the page before.
class PageParts {
public:
    explicit PageParts(std::vector<PageBucket>& buckets) : buckets_(buckets) {}

    bool empty() const;
    // Calls `write` with each piece of the page in order.
    template <typename Write>
    void forEachPiece(Write&& write) const {
        for (const PageBucket& bucket : buckets_) {
            for (const std::string& segment : bucket.segments()) write(std::string_view(segment));
        }
    }
    // The page as one text; the buckets are emptied on the way, so memory does not double.
    std::string join();

private:
    std::vector<PageBucket>& buckets_;
};

// Receives the pages of a run. A run hands over one page when it ends (end of the data, a stop
// request) and one each time a hit would pass the result limit.
class PageSink {
public:
    virtual ~PageSink() = default;
    // `atLimit`: the page ended because a hit would pass the result limit; returning true goes on
    // with a new page holding that hit (the state then counts from 0 again, as a MORE run would),
    // false ends the run there. For any other page the return value is ignored: the run ends.
    virtual bool page(PageParts parts, bool atLimit) = 0;
};

// Keeps the first page and ends the run with it: the window's one page per run.
class SinglePage final : public PageSink {
public:
    bool page(PageParts parts, bool atLimit) override;
    // The page, nothing when it holds no hit.
    std::optional<std::string> text;
};

}  // namespace tarnwick
