/*
 * Passes the inner reader's data on unchanged while look() tests bytes from its start, up to
 * kLookBytes, and keeps two facts: a NUL was seen, a line feed was seen. A positional reader is
 * tested in the constructor, another one by what read() and readArrived() return. takeWarnings()
 * turns the facts into one warning at most, once looked_ or ended_ is set.
 */
#include "engine/reader/text_check_reader.h"

#include <algorithm>
#include <cstring>

namespace tarnwick {

TextCheckReader::TextCheckReader(std::unique_ptr<DumpReader> inner) : inner_(std::move(inner)) {
    if (!inner_->positional()) return;
    const auto start = std::make_unique_for_overwrite<char[]>(kLookBytes);
    look(start.get(), inner_->readAt(start.get(), kLookBytes, 0));
    // look() leaves this false for data shorter than kLookBytes; without it a later read from
    // elsewhere would count as the start.
    looked_ = true;
}

void TextCheckReader::look(const char* data, std::size_t size) {
    // With 1,000,000 bytes seen, a read of 100,000 has only its first 48,576 tested.
    size = std::min(size, kLookBytes - seen_);
    seen_ += size;
    looked_ = seen_ == kLookBytes;
    nul_ = nul_ || std::memchr(data, '\0', size) != nullptr;
    lineFeed_ = lineFeed_ || std::memchr(data, '\n', size) != nullptr;
}

std::size_t TextCheckReader::read(char* buffer, std::size_t size) {
    const std::size_t got = inner_->read(buffer, size);
    if (!looked_) look(buffer, got);
    if (got < size) ended_ = true;
    return got;
}

std::size_t TextCheckReader::readArrived(char* buffer, std::size_t size, int waitMs, bool& stalled) {
    const std::size_t got = inner_->readArrived(buffer, size, waitMs, stalled);
    if (!looked_) look(buffer, got);
    if (got == 0 && !stalled) ended_ = true;
    return got;
}

std::int64_t TextCheckReader::skip(std::int64_t count, const std::atomic<bool>* stop) {
    if (seen_ == 0 && !looked_ && count > 0) judging_ = false;
    return inner_->skip(count, stop);
}

std::vector<std::string> TextCheckReader::takeWarnings() {
    std::vector<std::string> all;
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
