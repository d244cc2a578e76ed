#include "engine/page_sink.h"

namespace tarnwick {

bool PageParts::empty() const {
    for (const std::string& bucket : buckets_) {
        if (!bucket.empty()) return false;
    }
    return true;
}

std::string PageParts::join() {
    std::size_t length = 0;
    for (const std::string& bucket : buckets_) length += bucket.size();
    std::string page;
    page.reserve(length);
    for (std::string& bucket : buckets_) {
        page += bucket;
        std::string().swap(bucket);
    }
    return page;
}

bool SinglePage::page(PageParts parts, bool) {
    if (!parts.empty()) text = parts.join();
    return false;
}

}  // namespace tarnwick
