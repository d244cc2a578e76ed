#include "engine/pages/page_sink.h"

#include <algorithm>

namespace tarnwick {

void PageBucket::append(const HitFacts& facts, std::string_view bytes) {
    if (segments_.empty() || segments_.back().size() + bytes.size() > kSegmentBytes) {
        // One block of the segment's size at once: a segment grown by doubling leaves the blocks it
        // outgrew behind in the heap, and a run of pages would keep them all.
        segments_.emplace_back().reserve(std::max(kSegmentBytes, bytes.size()));
    }
    std::string& segment = segments_.back();
    hits_.push_back(PageHit{facts, segments_.size() - 1, segment.size(), bytes.size()});
    segment.append(bytes);
}

std::size_t PageBucket::size() const {
    std::size_t total = 0;
    for (const std::string& segment : segments_) total += segment.size();
    return total;
}

std::size_t PageParts::hitCount() const {
    std::size_t count = 0;
    for (const PageBucket& bucket : buckets_) count += bucket.hits().size();
    return count;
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
    if (parts.sortResume() != nullptr) resume = *parts.sortResume();
    if (!parts.empty()) text = parts.join();
    return false;
}

}  // namespace tarnwick
