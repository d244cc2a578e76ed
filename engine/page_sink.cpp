#include "engine/page_sink.h"

namespace tarnwick {

void PageBucket::append(std::string_view bytes) {
    if (segments_.empty() || segments_.back().size() + bytes.size() > kSegmentBytes) segments_.emplace_back();
    segments_.back().append(bytes);
}

std::size_t PageBucket::size() const {
    std::size_t total = 0;
    for (const std::string& segment : segments_) total += segment.size();
    return total;
}

bool PageParts::empty() const {
    for (const PageBucket& bucket : buckets_) {
        if (!bucket.empty()) return false;
    }
    return true;
}

std::string PageParts::join() {
    std::size_t length = 0;
    for (const PageBucket& bucket : buckets_) length += bucket.size();
    std::string page;
    page.reserve(length);
    for (PageBucket& bucket : buckets_) {
        for (const std::string& segment : bucket.segments()) page += segment;
        bucket.release();
    }
    return page;
}

bool SinglePage::page(PageParts parts, PageEnd) {
    if (!parts.empty()) text = parts.join();
    return false;
}

}  // namespace tarnwick
