/*
 * Gives readers a fallback for calls they do not override. The default skip reads and drops bytes
 * through the virtual readArrived, so a reader whose input can pause needs to override only that
 * call to have the stop flag looked at during a pause. The default cursor forwards to the reader's
 * own readAt, which returns 0 bytes until a positional reader overrides it.
 */
#include "engine/reader/dump_reader.h"

#include <algorithm>
#include <memory>

namespace tarnwick {

std::int64_t DumpReader::skip(std::int64_t count, const std::atomic<bool>* stop) {
    constexpr std::size_t kScratch = 64 * 1024;
    // A pipe's writer may pause for any time: the stop flag is looked at while it does, too.
    constexpr int kStopLookMs = 100;
    const auto scratch = std::make_unique<char[]>(kScratch);
    std::int64_t passed = 0;
    std::int64_t sinceLook = 0;
    while (passed < count) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(count - passed, kScratch));
        bool stalled = false;
        const std::size_t got = readArrived(scratch.get(), want, kStopLookMs, stalled);
        passed += static_cast<std::int64_t>(got);
        sinceLook += static_cast<std::int64_t>(got);
        // Zero bytes mean the end only without a stall; after a stall the loop must go on, or a
        // slow writer would cut the skip short.
        if (got == 0 && !stalled) break;
        if (stalled || sinceLook >= kSkipStep) {
            if (stop != nullptr && stop->load(std::memory_order_relaxed)) break;
            sinceLook = 0;
        }
    }
    return passed;
}

std::size_t DumpReader::readAt(char*, std::size_t, std::int64_t) const {
    return 0;
}

namespace {

class ReadAtCursor final : public PositionalCursor {
public:
    explicit ReadAtCursor(const DumpReader& reader) : reader_(reader) {}
    std::size_t readAt(char* buffer, std::size_t size, std::int64_t offset) override {
        return reader_.readAt(buffer, size, offset);
    }

private:
    // Borrowed, not owned: the reader must outlive its cursors.
    const DumpReader& reader_;
};

}  // namespace

std::unique_ptr<PositionalCursor> DumpReader::openCursor() const {
    return std::make_unique<ReadAtCursor>(*this);
}

std::size_t DumpReader::readArrived(char* buffer, std::size_t size, int, bool& stalled) {
    stalled = false;
    return read(buffer, size);
}

}  // namespace tarnwick
