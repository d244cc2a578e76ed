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
    std::vector<std::string> warnings;
};

}  // namespace tarnwick
