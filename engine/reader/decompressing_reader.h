#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/reader/compressed_input.h"
#include "engine/reader/dump_reader.h"

namespace tarnwick {

// The most memory the decoders may hold for a window or dictionary: what `zstd -d` and `xz -d`
// accept with their default settings, so that every file they read is searched. The memory is
// taken as the data fills it, so a run costs at most the window (never more than the data) on top
// of its usual budget. A zstd frame asking for more is refused with what it needs.
inline constexpr int kZstdWindowLogLimit = 27;  // 128 MiB: --long=27, --ultra -22
inline constexpr std::uint64_t kZstdWindowLimit = std::uint64_t{1} << kZstdWindowLogLimit;
// The largest dictionary xz makes (--lzma2=dict=1536MiB); liblzma counts a little on top.
inline constexpr std::uint64_t kXzDictionaryLimit = std::uint64_t{1536} << 20;
inline constexpr std::uint64_t kXzMemoryLimit = kXzDictionaryLimit + (std::uint64_t{1} << 20);

// How the sentence of memoryRefusal starts, which tells a refusal from damage where both travel
// as one text.
inline constexpr std::string_view kRefusalStart = "The dump file cannot be searched as it is: ";

// The sentence for a file whose decoder would need `needed` bytes, more than `limit` (`needed` at
// most `limit`: a decoder that cannot tell).
std::string memoryRefusal(std::uint64_t needed, std::uint64_t limit, const char* howToUnpack);

// What one call of a decoder did.
struct DecodeStep {
    enum class State {
        Going,
        StreamEnd,
        // More input than given is needed to go on (a header split across reads); nothing taken.
        NeedMore,
        // The data ends here cleanly; the bytes that follow are not the format's and are ignored,
        // with `reason` as the warning.
        Trailing,
        Failed,
        // The data is sound but needs more than a search may use: `reason` is the whole sentence.
        Refused,
    };
    std::size_t taken = 0;     // input bytes consumed
    std::size_t produced = 0;  // output bytes written
    State state = State::Going;
    std::string reason;  // for Failed: why, as a short readable text
};

// The part every decompressing reader shares: feeds the input to the decoder, decompresses straight
// into the caller's buffer, goes on across concatenated streams, and turns a truncated stream,
// trailing garbage or a decoder error into the end of the data with damage() set. With
// `holdStreams`, each stream's first kHeldPieceLimit bytes are held until it ends: a stream that
// ends within them gives its bytes only once its check held, and none when it is damaged.
class DecompressingReader : public DumpReader {
public:
    DecompressingReader(FileDescriptor fd, std::string prefix, bool holdStreams = false)
        : input_(std::move(fd), std::move(prefix)), holdStreams_(holdStreams) {}

    std::size_t read(char* buffer, std::size_t size) final;
    std::int64_t consumed() const final { return input_.consumed(); }
    std::string damage() const final { return damage_; }
    // Without held streams (gzip members), the start of the damaged stream when bytes of it were given.
    std::int64_t uncheckedFrom() const final { return !damage_.empty() ? uncheckedFrom_ : -1; }
    std::string refusal() const final { return refusal_; }
    std::vector<std::string> takeWarnings() final { return std::exchange(warnings_, {}); }
    void interrupt() final { input_.interrupt(); }
    // From a pipe it stalls: readArrived gives what the input that arrived decodes to, waiting at
    // most `waitMs` for it.
    ReaderTraits traits() const final { return {.compressed = true, .stalls = input_.stalls()}; }
    std::size_t readArrived(char* buffer, std::size_t size, int waitMs, bool& stalled) final;

protected:
    // Decodes from [in, in + inSize) into [out, out + outSize) (outSize > 0). `inputEnded` says no
    // input follows what is given (a decoder that must be told to finish uses it).
    virtual DecodeStep decode(const unsigned char* in, std::size_t inSize, char* out, std::size_t outSize,
                              bool inputEnded) = 0;
    // Prepares the decoder for another stream after a StreamEnd, when input follows.
    virtual void nextStream() {}
    // True when the header of the stream that starts at [in, in + inSize) names more output than
    // `limit`: such a stream is given as it decodes from its start, not held.
    virtual bool namesMoreThan(const unsigned char* in, std::size_t inSize, std::size_t limit) const {
        (void)in;
        (void)inSize;
        (void)limit;
        return false;
    }
    // Ends the data at once (a decoder that could not be set up).
    void fail(std::string reason);

private:
    // Decodes into [buffer, buffer + size) up to the end of the current stream (`streamEnded`
    // then set) or of the data.
    std::size_t decodeStream(char* buffer, std::size_t size, bool& streamEnded);
    // Decodes the current stream into held_ until it ends or fills kHeldPieceLimit, or the input
    // waits (holding_ stays set, and the next call goes on).
    void holdStream();
    // More input behind what is buffered; false at its end, or when it waits (waiting_ set).
    bool refill();

    CompressedInput input_;
    const bool holdStreams_;
    // The current stream's bytes decoded and not yet given, and how many of them were given.
    std::unique_ptr<char[]> held_;
    std::size_t heldCapacity_ = 0;
    std::size_t heldSize_ = 0;
    std::size_t heldAt_ = 0;
    // The current stream is given as it decodes (too large to hold, or nothing is held).
    bool streaming_ = false;
    // Output bytes given so far; where the current stream's output begins.
    std::int64_t given_ = 0;
    std::int64_t streamBegin_ = 0;
    std::int64_t uncheckedFrom_ = -1;
    std::string damage_;
    std::string refusal_;
    std::vector<std::string> warnings_;
    bool ended_ = false;
    bool inputEnded_ = false;
    // The last stream ended and no byte of a next one was given to the decoder yet.
    bool atBoundary_ = false;
    // The last call filled the output: the decoder may hold more without needing input.
    bool pending_ = false;
    // A stream is being held and none of it given yet.
    bool holding_ = false;
    // Within readArrived: how long a refill waits (negative: read(), no bound), whether one gave
    // up, and whether this call gave bytes already (then a refill does not wait).
    int arrivalWaitMs_ = -1;
    bool waiting_ = false;
    bool gaveInCall_ = false;
};

}  // namespace tarnwick
