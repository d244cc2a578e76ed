#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/reader/dump_reader.h"

namespace tarnwick {

// Passes another reader's data through and warns when its first megabyte does not look like lines
// of text: it holds a NUL byte, or no line feed at all. Such data (an archive this program does not
// know, a damaged header) is searched all the same, but not without a word. A positional file is
// judged at once; any other reader by the data it gives from its start (a positional
// decompressor's through its cursors too), once a megabyte of it was read or it ended, so a run
// that skips ahead first judges nothing, and a decompressor is judged by the same bytes and at
// the same point of a run whether one thread reads it or many. Everything else is the inner reader's:
// each of DumpReader's virtual functions is passed on.
class TextCheckReader final : public DumpReader {
public:
    explicit TextCheckReader(std::unique_ptr<DumpReader> inner);

    std::size_t read(char* buffer, std::size_t size) override;
    std::int64_t skip(std::int64_t count, const std::atomic<bool>* stop) override;
    ReaderTraits traits() const override { return inner_->traits(); }
    std::size_t readAt(char* buffer, std::size_t size, std::int64_t offset) const override;
    std::unique_ptr<PositionalCursor> openCursor() const override;
    std::int64_t pieceEnd(std::int64_t offset) const override { return inner_->pieceEnd(offset); }
    std::int64_t consumed() const override { return inner_->consumed(); }
    std::string damage() const override { return inner_->damage(); }
    std::int64_t uncheckedFrom() const override { return inner_->uncheckedFrom(); }
    std::string refusal() const override { return inner_->refusal(); }
    std::vector<std::string> takeWarnings() override;
    void interrupt() override { inner_->interrupt(); }
    std::size_t readArrived(char* buffer, std::size_t size, int waitMs, bool& stalled) override;

    // The reader whose data this passes through.
    const DumpReader& inner() const { return *inner_; }

    // How much of the data's start is judged.
    static constexpr std::size_t kLookBytes = std::size_t{1} << 20;

    // Judges what a read of `size` bytes at `offset` gave: `got` bytes at `data`. Any thread.
    void watch(const char* data, std::size_t got, std::size_t size, std::int64_t offset) const;

private:
    void look(const char* data, std::size_t size);

    std::unique_ptr<DumpReader> inner_;
    // A positional decompressor, judged by the reads of any thread (watch): the parts of the
    // first megabyte seen so far, in order and apart, and where the data was seen to end.
    const bool watching_;
    mutable std::mutex watchMutex_;
    mutable std::vector<std::pair<std::int64_t, std::int64_t>> covered_;
    mutable std::int64_t dataEnd_ = INT64_MAX;
    mutable bool watchNul_ = false;
    mutable bool watchLineFeed_ = false;
    std::int64_t readAt_ = 0;
    // Bytes of the data's start looked at so far; no judgement when the start was skipped.
    std::size_t seen_ = 0;
    // Nothing more to look at.
    bool looked_ = false;
    bool judging_ = true;
    bool ended_ = false;
    bool nul_ = false;
    bool lineFeed_ = false;
};

}  // namespace tarnwick
