#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarnwick {

// One thread's way into a positional reader's bytes. It may keep what makes a read that goes on
// where the last one ended cheap (a decoder's state), so each thread holds its own.
class PositionalCursor {
public:
    virtual ~PositionalCursor() = default;
    // As DumpReader::readAt.
    virtual std::size_t readAt(char* buffer, std::size_t size, std::int64_t offset) = 0;
};

// What a reader is, fixed once it is made.
struct ReaderTraits {
    // readAt may be used.
    bool positional = false;
    // The bytes are a decompressor's output.
    bool compressed = false;
    // The reader decodes on threads of its own, ahead of the reads, so that a read is mostly a
    // copy of what is decoded already.
    bool decodesAhead = false;
    // The bytes come from a pipe or FIFO, whose writer may pause for any time (readArrived).
    bool stalls = false;
};

// The bytes of a dump as the scan sees them: a file read as it is, or what a decompressor makes of
// it. Offsets and resume points are offsets in these bytes. One thread reads at a time, except
// readAt on a positional reader, which any number of threads may call at once.
class DumpReader {
public:
    virtual ~DumpReader() = default;

    // Fills `buffer` with the next `size` bytes. Fewer only at the end of the data (end of file, a
    // failed read, damage); every later call then returns 0. Never throws on dump data.
    virtual std::size_t read(char* buffer, std::size_t size) = 0;

    // Moves `count` bytes forward (reading and dropping them where the input cannot seek) and
    // returns how many it passed: fewer at the end of the data, or when `*stop` was seen set, which
    // is checked at least once per kSkipStep bytes, and while a stalling reader's input pauses.
    virtual std::int64_t skip(std::int64_t count, const std::atomic<bool>* stop);

    virtual ReaderTraits traits() const { return {}; }
    bool positional() const { return traits().positional; }
    bool compressed() const { return traits().compressed; }
    bool decodesAhead() const { return traits().decodesAhead; }
    bool stalls() const { return traits().stalls; }

    // The bytes [offset, offset + size), fewer only at the end of the file or on a failed read.
    // Only for a positional reader; thread-safe.
    virtual std::size_t readAt(char* buffer, std::size_t size, std::int64_t offset) const;

    // A cursor for one thread of a positional reader; any number may be open at once, each used by
    // one thread at a time. The default one calls readAt. Never null.
    virtual std::unique_ptr<PositionalCursor> openCursor() const;

    // Where the piece of a positional reader's data that holds `offset` ends, when the reader
    // decodes pieces apart (an xz block): reads that stay within a piece and go on where the last
    // one ended are cheapest on one cursor. -1: no pieces.
    virtual std::int64_t pieceEnd(std::int64_t offset) const {
        (void)offset;
        return -1;
    }

    // Bytes of the file itself taken in so far (compressed bytes for a decompressor), for progress.
    // May be read from any thread while another reads.
    virtual std::int64_t consumed() const = 0;

    // Why the data ended before the input did: empty for a clean end, otherwise the decompressor's
    // reason (shown after "The dump file is damaged: "). Read after the data ended.
    virtual std::string damage() const { return {}; }

    // With damage: the offset in the data from which bytes were given out before the check that
    // covers them held (a block or frame too large to hold until its check, a gzip member), so
    // that what was found from there on may come from damaged bytes; -1 when every byte given out
    // had passed its check. Read after the data ended.
    virtual std::int64_t uncheckedFrom() const { return -1; }

    // Why the data ended before the input did although nothing is damaged: the input needs more
    // than a search may use (a zstd window beyond zstd's own limit). A whole sentence for the user;
    // empty otherwise. Read after the data ended.
    virtual std::string refusal() const { return {}; }

    // True when the data ended on damage or a refusal, so that its last line may be cut.
    bool cutShort() const { return !damage().empty() || !refusal().empty(); }

    // What the user should know of the data that was not told yet, each a whole sentence (data
    // that does not look like lines of text, bytes after the end that were ignored): a warning is
    // given once, as soon as it is known. Called by the thread that reads, or after the reads.
    virtual std::vector<std::string> takeWarnings() { return {}; }

    // Makes a read that waits on a pipe return, and every later read return 0, so that a run that
    // has ended never waits for input it no longer needs. Any thread may call it. Not damage.
    virtual void interrupt() {}

    // The bytes that have arrived, at most `size`, waiting at most `waitMs` for the first: their
    // count, 0 at the end of the data (`stalled` false) or when none came in time (`stalled` true).
    // A reader that does not stall reads as read() does.
    virtual std::size_t readArrived(char* buffer, std::size_t size, int waitMs, bool& stalled);

    // Bytes skip() reads between two looks at the stop flag.
    static constexpr std::int64_t kSkipStep = 1 << 20;
};

}  // namespace tarnwick
