#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

// A finished page: its hits' bytes in ranking buckets, best score first; joined in order they are
// the page. All buckets are empty when the run found no hit since the page before.
class PageParts {
public:
    explicit PageParts(std::vector<std::string>& buckets) : buckets_(buckets) {}

    bool empty() const;
    const std::vector<std::string>& buckets() const { return buckets_; }
    // The page as one text; the buckets are emptied on the way, so memory does not double.
    std::string join();

private:
    std::vector<std::string>& buckets_;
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
