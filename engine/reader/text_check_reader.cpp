/*
 * Lets the inner reader's bytes through unchanged and judges their first megabyte on one of two
 * paths. Plain input goes to look(), from the constructor or from sequential reads, which fills
 * seen_, nul_ and lineFeed_ directly. For a positional decompressor, read(), readAt() and the
 * cursors go to watch(), which gathers ranges and findings under a mutex. takeWarnings() copies
 * those into the same fields once the start is covered without a gap, and gives its verdict at
 * most once.
 */
#include "engine/reader/text_check_reader.h"

#include <algorithm>
#include <cstring>

namespace tarnwick {

namespace {

// A cursor whose reads the reader judges.
class WatchedCursor final : public PositionalCursor {
public:
    WatchedCursor(std::unique_ptr<PositionalCursor> inner, const TextCheckReader& owner)
        : inner_(std::move(inner)), owner_(owner) {}
    std::size_t readAt(char* buffer, std::size_t size, std::int64_t offset) override {
        const std::size_t got = inner_->readAt(buffer, size, offset);
        owner_.watch(buffer, got, size, offset);
        return got;
    }

private:
    std::unique_ptr<PositionalCursor> inner_;
    // Held by reference, so the cursor must not outlive the reader that opened it.
    const TextCheckReader& owner_;
};

}  // namespace

TextCheckReader::TextCheckReader(std::unique_ptr<DumpReader> inner)
    : inner_(std::move(inner)), watching_(inner_->positional() && inner_->compressed()) {
    // Reading a decompressor's start here would decode its first block twice, and tell what a
    // sequential reading of it tells only later.
    if (!inner_->positional() || watching_) return;
    const auto start = std::make_unique_for_overwrite<char[]>(kLookBytes);
    look(start.get(), inner_->readAt(start.get(), kLookBytes, 0));
    // Set for a file shorter than kLookBytes too, so later reads are not looked at again.
    looked_ = true;
}

void TextCheckReader::look(const char* data, std::size_t size) {
    // Keeps seen_ within kLookBytes: with 1,000,000 bytes seen, a read of 100,000 counts only its
    // first 48,576.
    size = std::min(size, kLookBytes - seen_);
    seen_ += size;
    looked_ = seen_ == kLookBytes;
    nul_ = nul_ || std::memchr(data, '\0', size) != nullptr;
    lineFeed_ = lineFeed_ || std::memchr(data, '\n', size) != nullptr;
}

std::size_t TextCheckReader::readAt(char* buffer, std::size_t size, std::int64_t offset) const {
    const std::size_t got = inner_->readAt(buffer, size, offset);
    if (watching_) watch(buffer, got, size, offset);
    return got;
}

std::unique_ptr<PositionalCursor> TextCheckReader::openCursor() const {
    if (!watching_) return inner_->openCursor();
    return std::make_unique<WatchedCursor>(inner_->openCursor(), *this);
}

void TextCheckReader::watch(const char* data, std::size_t got, std::size_t size, std::int64_t offset) const {
    constexpr auto kLook = static_cast<std::int64_t>(kLookBytes);
    // Past the first megabyte only a short read still tells something: where the data ends. Full
    // ones return without taking the lock.
    if (offset >= kLook && got == size) return;
    const std::lock_guard lock(watchMutex_);
    const std::int64_t end = offset + static_cast<std::int64_t>(got);
    // The smallest end wins, since a read begun past the end gives its own offset, which lies too
    // far.
    if (got < size) dataEnd_ = std::min(dataEnd_, end);
    if (offset >= kLook) return;
    const std::int64_t until = std::min(end, kLook);
    if (until > offset) {
        const auto count = static_cast<std::size_t>(until - offset);
        watchNul_ = watchNul_ || std::memchr(data, '\0', count) != nullptr;
        watchLineFeed_ = watchLineFeed_ || std::memchr(data, '\n', count) != nullptr;
        covered_.emplace_back(offset, until);
        std::sort(covered_.begin(), covered_.end());
        std::size_t kept = 0;
        for (const auto& part : covered_) {
            // Touching ranges join too: (0, 100), (100, 300) and (400, 500) become (0, 300) and
            // (400, 500).
            if (kept > 0 && part.first <= covered_[kept - 1].second) {
                covered_[kept - 1].second = std::max(covered_[kept - 1].second, part.second);
            } else {
                covered_[kept++] = part;
            }
        }
        covered_.resize(kept);
    }
}

std::size_t TextCheckReader::read(char* buffer, std::size_t size) {
    const std::size_t got = inner_->read(buffer, size);
    if (watching_) {
        watch(buffer, got, size, readAt_);
        readAt_ += static_cast<std::int64_t>(got);
    } else if (!looked_) {
        look(buffer, got);
    }
    if (got < size) ended_ = true;
    return got;
}

std::size_t TextCheckReader::readArrived(char* buffer, std::size_t size, int waitMs, bool& stalled) {
    const std::size_t got = inner_->readArrived(buffer, size, waitMs, stalled);
    if (!looked_) look(buffer, got);
    // Unlike in read(), a short result is no end here; only an empty one without a stall is.
    if (got == 0 && !stalled) ended_ = true;
    return got;
}

std::int64_t TextCheckReader::skip(std::int64_t count, const std::atomic<bool>* stop) {
    // For a plain positional file looked_ is already set, so skipping first does not cancel its
    // verdict.
    if (seen_ == 0 && !looked_ && readAt_ == 0 && count > 0) judging_ = false;
    const std::int64_t passed = inner_->skip(count, stop);
    readAt_ += passed;
    return passed;
}

std::vector<std::string> TextCheckReader::takeWarnings() {
    std::vector<std::string> all;
    if (watching_ && judging_) {
        const std::lock_guard lock(watchMutex_);
        // Data ending at 5,000 needs only (0, 5000) covered; while no end is known, the whole
        // megabyte is needed.
        const std::int64_t whole = std::min(static_cast<std::int64_t>(kLookBytes), dataEnd_);
        const std::int64_t seen = covered_.empty() || covered_[0].first != 0 ? 0 : covered_[0].second;
        if (seen >= whole) {
            seen_ = static_cast<std::size_t>(seen);
            looked_ = true;
            nul_ = watchNul_;
            lineFeed_ = watchLineFeed_;
        }
    }
    // Empty data gets here with seen_ at 0: judging closes without a warning.
    if (judging_ && (looked_ || ended_)) {
        judging_ = false;
        if (seen_ > 0 && (nul_ || !lineFeed_)) {
            all.push_back(std::string("The dump file does not look like a dump of text lines (") +
                          (nul_ ? "NUL bytes" : "no line feed") + " in its first megabyte); it is searched as it is.");
        }
    }
    for (std::string& warning : inner_->takeWarnings()) all.push_back(std::move(warning));
    return all;
}

}  // namespace tarnwick
