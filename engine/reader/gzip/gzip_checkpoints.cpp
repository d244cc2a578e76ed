#include "engine/reader/gzip/gzip_checkpoints.h"

#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace tarnwick {

namespace {

constexpr std::size_t kWindow = ISAL_DEF_HIST_SIZE;
// What a point costs in a cache file besides its window (offsets, flags, lengths).
constexpr std::size_t kPointOverhead = 24;

}  // namespace

std::size_t GzipIndex::storedSize() const {
    std::size_t size = 0;
    for (const GzipCheckpoint& point : points) size += kPointOverhead + point.window.size();
    return size;
}

std::size_t checkpointBefore(const GzipIndex& index, std::int64_t offset) {
    const auto after = std::upper_bound(index.points.begin(), index.points.end(), offset,
                                        [](std::int64_t value, const GzipCheckpoint& p) { return value < p.output; });
    return after == index.points.begin() ? 0 : static_cast<std::size_t>(after - index.points.begin() - 1);
}

std::string packWindow(const char* data, std::size_t size) {
    if (size == 0) return {};
    auto stream = std::make_unique<isal_zstream>();
    isal_deflate_stateless_init(stream.get());
    const auto levelBuffer = std::make_unique_for_overwrite<std::uint8_t[]>(ISAL_DEF_LVL1_DEFAULT);
    // Text never grows by more than the stored-block framing; the margin covers it.
    std::string packed(size + size / 8 + 64, '\0');
    stream->level = 1;
    stream->level_buf = levelBuffer.get();
    stream->level_buf_size = ISAL_DEF_LVL1_DEFAULT;
    stream->end_of_stream = 1;
    stream->next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(data));
    stream->avail_in = static_cast<std::uint32_t>(size);
    stream->next_out = reinterpret_cast<std::uint8_t*>(packed.data());
    stream->avail_out = static_cast<std::uint32_t>(packed.size());
    if (isal_deflate_stateless(stream.get()) != COMP_OK) return {};
    packed.resize(stream->total_out);
    return packed;
}

bool unpackWindow(const std::string& packed, std::string& window) {
    window.clear();
    if (packed.empty()) return true;
    auto state = std::make_unique<inflate_state>();
    isal_inflate_init(state.get());
    // One byte more than a window: a longer one shows as a full buffer.
    window.resize(kWindow + 1);
    state->next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(packed.data()));
    state->avail_in = static_cast<std::uint32_t>(packed.size());
    state->next_out = reinterpret_cast<std::uint8_t*>(window.data());
    state->avail_out = static_cast<std::uint32_t>(window.size());
    const int code = isal_inflate_stateless(state.get());
    if (code != ISAL_DECOMP_OK || state->total_out > kWindow || state->avail_in != 0) return false;
    window.resize(state->total_out);
    return true;
}

CheckpointRecorder::CheckpointRecorder(std::int64_t spacing, std::size_t cap)
    : spacing_(std::max<std::int64_t>(spacing, 1)), cap_(cap) {
    index_.points.push_back({0, 0, true, {}});
    aimAfter(0);
}

void CheckpointRecorder::aimAfter(std::int64_t output) {
    // The boundary is sought from a little before the next multiple of the spacing, so that it
    // lands just before it: a read that starts at the multiple inflates little it then drops.
    const std::int64_t lead = std::min(kLead, spacing_ / 4);
    const std::int64_t target = ((output + lead) / spacing_ + 1) * spacing_;
    next_ = target - lead;
    seekEnd_ = next_ + kSeekLimit;
}

void CheckpointRecorder::continueFrom(const GzipIndex& before, const std::string& window) {
    index_.points = before.points;
    windowBytes_ = index_.storedSize();
    history_ = window;
    aimAfter(index_.points.back().output);
    if (windowBytes_ > cap_) thin();
}

GzipIndex CheckpointRecorder::partial() const {
    GzipIndex index;
    index.points = index_.points;
    index.dataEnd = index.points.back().output;
    index.compressedEnd = static_cast<std::int64_t>(index.points.back().inputBit / 8) + 1;
    index.complete = false;
    return index;
}

std::size_t CheckpointRecorder::inputFor(std::size_t available) const {
    return seeking_ && !overflowed_ ? std::min(available, kStep) : available;
}

std::size_t CheckpointRecorder::outputFor(std::size_t room, std::int64_t output) const {
    if (seeking_ || overflowed_ || finished_ || output >= next_) return room;
    return static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(room), next_ - output));
}

void CheckpointRecorder::keepHistory(const char* out, std::size_t produced) {
    if (produced >= kWindow) {
        history_.assign(out + produced - kWindow, kWindow);
        return;
    }
    // Up to two windows are held, so that the front moves once per window of output, not per call
    // (a boundary is sought in calls of a few bytes).
    if (history_.size() + produced > 2 * kWindow) history_.erase(0, history_.size() + produced - kWindow);
    history_.append(out, produced);
}

void CheckpointRecorder::afterInflate(const inflate_state& state, std::int64_t inputEnd, std::int64_t outputStart,
                                      const char* out, std::size_t produced, bool outputFull) {
    if (finished_ || overflowed_) return;
    const std::int64_t output = outputStart + static_cast<std::int64_t>(produced);
    // Between two blocks, with every byte of the block before written out: ISA-L keeps the
    // unread bits of the next header in read_in, and in tmp_in_buffer the bytes after them when
    // the header was cut short.
    const bool boundary = state.avail_in == 0 && !outputFull &&
                          (state.block_state == ISAL_BLOCK_NEW_HDR || state.block_state == ISAL_BLOCK_HDR);
    if (seeking_ && boundary && output > index_.points.back().output) {
        const std::int64_t pending = state.block_state == ISAL_BLOCK_HDR ? state.tmp_in_size : 0;
        GzipCheckpoint point;
        point.inputBit =
            static_cast<std::uint64_t>(inputEnd - pending) * 8 - static_cast<std::uint64_t>(state.read_in_length);
        point.output = output;
        if (produced >= kWindow) {
            point.window = packWindow(out + produced - kWindow, kWindow);
        } else {
            const std::size_t fromHistory = std::min(history_.size(), kWindow - produced);
            std::string window = history_.substr(history_.size() - fromHistory);
            window.append(out, produced);
            point.window = packWindow(window.data(), window.size());
        }
        windowBytes_ += kPointOverhead + point.window.size();
        index_.points.push_back(std::move(point));
        seeking_ = false;
        if (windowBytes_ > cap_) thin();
        aimAfter(output);
    } else if (seeking_ && output >= seekEnd_) {
        seeking_ = false;
        aimAfter(output);
    }
    if (!seeking_ && output >= next_) seeking_ = true;
    keepHistory(out, produced);
}

void CheckpointRecorder::thin() {
    // Every second block boundary goes; member starts stay, each piece ends at one.
    std::vector<GzipCheckpoint> kept;
    bool drop = false;
    windowBytes_ = 0;
    for (GzipCheckpoint& point : index_.points) {
        if (!point.memberStart) {
            drop = !drop;
            if (drop) continue;
        }
        windowBytes_ += kPointOverhead + point.window.size();
        kept.push_back(std::move(point));
    }
    index_.points = std::move(kept);
    spacing_ *= 2;
    aimAfter(index_.points.back().output);
    if (windowBytes_ > cap_) overflowed_ = true;
}

void CheckpointRecorder::memberEnd(std::int64_t input, std::int64_t output) {
    endInput_ = input;
    endOutput_ = output;
}

void CheckpointRecorder::memberStart() {
    if (finished_) return;
    const std::int64_t input = endInput_;
    const std::int64_t output = endOutput_;
    const GzipCheckpoint& last = index_.points.back();
    // Told twice of the same start (by a reader and by whoever started it): one point.
    if (last.memberStart && last.output == output && last.inputBit == static_cast<std::uint64_t>(input) * 8) return;
    // A boundary taken right at the member's end adds nothing: the member start replaces it.
    if (!index_.points.empty() && index_.points.back().output == output && !index_.points.back().memberStart) {
        windowBytes_ -= kPointOverhead + index_.points.back().window.size();
        index_.points.pop_back();
    }
    index_.points.push_back({static_cast<std::uint64_t>(input) * 8, output, true, {}});
    windowBytes_ += kPointOverhead;
    if (windowBytes_ > cap_) thin();
    // The start is a checkpoint of its own: the next boundary is sought a spacing after it, and the
    // member's header is not fed to the inflater in small steps.
    seeking_ = false;
    aimAfter(output);
}

void CheckpointRecorder::finish() {
    if (finished_) return;
    const std::int64_t input = endInput_;
    const std::int64_t output = endOutput_;
    // A boundary at the very end would name an empty piece; an empty last member keeps its start.
    if (!index_.points.back().memberStart && index_.points.back().output == output) index_.points.pop_back();
    index_.dataEnd = output;
    index_.compressedEnd = input;
    finished_ = true;
}

}  // namespace tarnwick
