#include "engine/reader/gzip/gzip_positional_reader.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "engine/reader/gzip/gzip_span.h"
#include "engine/reader/pieces/decode_notes.h"
#include "engine/reader/pieces/piece_cursor.h"
#include "engine/reader/pieces/piece_cursor_reader.h"

namespace tarnwick {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
// Output of one inflate step where bytes are inflated again.
constexpr std::size_t kScratch = 64 * 1024;
// How long a member's check waits for the CRC of a span no read has noted before it inflates the
// span itself (its reader may have stopped).
constexpr std::chrono::milliseconds kPatience{100};
constexpr std::chrono::milliseconds kWaitStep{5};
constexpr const char* kChecksum = "checksum mismatch";
constexpr const char* kInvalid = "invalid compressed data";

struct Span {
    std::int64_t begin = 0;
    std::int64_t end = 0;
    std::size_t member = 0;
    bool endsMember = false;
};

struct Member {
    std::size_t firstSpan = 0;
    std::size_t lastSpan = 0;
    std::int64_t begin = 0;
    std::int64_t end = 0;
};

// What the reads of the spans found; guarded by the file's mutex.
struct SpanNotes {
    std::vector<std::uint32_t> crc;
    std::vector<bool> crcKnown;
    std::vector<std::uint32_t> trailerCrc;
    std::vector<std::uint32_t> trailerSize;
    std::vector<bool> trailerKnown;
    // Per member: unknown, good or bad.
    enum class Verdict : unsigned char { Unknown, Good, Bad };
    std::vector<Verdict> verdict;
    // Counts the notes, so that a waiting check sees that the reads go on.
    std::uint64_t count = 0;
};

// A gzip file cut into spans at its checkpoints, shared by its reader and every cursor on it; it
// checks each member over the CRCs its spans' reads note.
class GzipSpanFile {
public:
    GzipSpanFile(FileDescriptor fd, GzipIndex index, DumpIdentity dump, CheckpointCache cache)
        : fd_(std::move(fd)), index_(std::move(index)), dump_(std::move(dump)), cache_(std::move(cache)) {
        const std::vector<GzipCheckpoint>& points = index_.points;
        for (std::size_t i = 0; i < points.size(); ++i) {
            Span span;
            span.begin = points[i].output;
            const bool last = i + 1 == points.size();
            span.end = last ? index_.dataEnd : points[i + 1].output;
            span.endsMember = last || points[i + 1].memberStart;
            if (points[i].memberStart) members_.push_back({i, i, span.begin, span.end});
            span.member = members_.size() - 1;
            members_.back().lastSpan = i;
            members_.back().end = span.end;
            spans_.push_back(span);
        }
        notes_.crc.assign(spans_.size(), 0);
        notes_.crcKnown.assign(spans_.size(), false);
        notes_.trailerCrc.assign(members_.size(), 0);
        notes_.trailerSize.assign(members_.size(), 0);
        notes_.trailerKnown.assign(members_.size(), false);
        notes_.verdict.assign(members_.size(), SpanNotes::Verdict::Unknown);
    }

    std::int64_t outputSize() const { return index_.dataEnd; }
    // The scan's units need not keep within spans: a read that crosses one goes on inflating.
    std::int64_t pieceEnd(std::int64_t) const { return -1; }
    DecodeNotes& notes() { return decodeNotes_; }
    const DecodeNotes& notes() const { return decodeNotes_; }
    // A member that starts before `offset`, where the reads start, cannot be checked.
    void readsFrom(std::int64_t offset) { origin_.store(offset, kRelaxed); }
    void interrupt() {
        {
            const std::lock_guard lock(mutex_);
            interrupted_.store(true, kRelaxed);
        }
        noted_.notify_all();
    }

    int fd() const { return fd_.get(); }
    const GzipIndex& index() const { return index_; }
    const std::vector<Span>& spans() const { return spans_; }

    // The bytes from `offset` on may be given: the reader goes on, no damage came before, and every
    // member that ends there is whole (or cannot be checked).
    bool goesOn(std::int64_t offset) {
        return offset >= 0 && !interrupted_.load(kRelaxed) && membersEndingAtGood(offset) &&
               decodeNotes_.damageAt() > offset;
    }

    // The span's inflater reached its end cleanly.
    void noteSpan(std::size_t span, const GzipSpanInflater& inflater) {
        {
            const std::lock_guard lock(mutex_);
            notes_.crc[span] = inflater.crc();
            notes_.crcKnown[span] = true;
            if (spans_[span].endsMember) {
                const std::size_t member = spans_[span].member;
                notes_.trailerCrc[member] = inflater.trailerCrc();
                notes_.trailerSize[member] = inflater.trailerSize();
                notes_.trailerKnown[member] = true;
            }
            ++notes_.count;
        }
        noted_.notify_all();
    }

    // The data is damaged from output offset `at` on, in member `member`, whose bytes before `at`
    // were given unchecked. The first damage drops the cache entry: the file changed after the
    // entry's bytes were checked, and the next read notes the checkpoints anew.
    void noteDamage(std::int64_t at, std::size_t member, const std::string& reason) {
        const std::int64_t begin = members_[member].begin;
        decodeNotes_.noteDamage(at, reason, at > begin ? begin : -1);
        {
            const std::lock_guard lock(mutex_);
            ++notes_.count;
        }
        noted_.notify_all();
        if (!forgotten_.exchange(true)) cache_.forget(dump_);
    }

    // Inflates span `s` in the one way every read that meets damage uses, handing each step's bytes
    // to `take(data, size, offset)`; returns the bytes made before the end or the damage, whose
    // reason it puts in `damage`.
    template <typename Take>
    std::int64_t inflateCanonically(std::size_t s, char* scratch, Take&& take, std::string& damage) {
        const Span& span = spans_[s];
        GzipSpanInflater inflater(fd_.get(), index_.points[s], static_cast<std::size_t>(span.end - span.begin),
                                  span.endsMember);
        std::int64_t made = 0;
        while (!inflater.ended()) {
            const std::size_t got = inflater.read(scratch, kScratch);
            take(scratch, got, span.begin + made);
            made += static_cast<std::int64_t>(got);
            if (got == 0 && !inflater.ended()) break;
        }
        damage = inflater.damage();
        if (damage.empty() && inflater.ended()) noteSpan(s, inflater);
        return made;
    }

private:
    // True when every member that ends at `offset` is whole (or cannot be checked).
    bool membersEndingAtGood(std::int64_t offset) {
        const auto first = std::lower_bound(members_.begin(), members_.end(), offset,
                                            [](const Member& m, std::int64_t at) { return m.end < at; });
        for (auto member = first; member != members_.end() && member->end == offset; ++member) {
            if (!memberGood(static_cast<std::size_t>(member - members_.begin()))) return false;
        }
        return true;
    }

    // Checks member `m` over its spans' CRCs, once all are noted; false when it is damaged, or when
    // the data ended before its end or the reader was interrupted.
    bool memberGood(std::size_t m) {
        const Member& member = members_[m];
        if (member.begin < origin_.load(kRelaxed)) return true;
        std::unique_lock lock(mutex_);
        std::uint64_t seen = notes_.count;
        auto since = std::chrono::steady_clock::now();
        for (;;) {
            if (notes_.verdict[m] != SpanNotes::Verdict::Unknown) return notes_.verdict[m] == SpanNotes::Verdict::Good;
            if (decodeNotes_.damageAt() <= member.end || interrupted_.load(kRelaxed)) return false;
            std::size_t missing = spans_.size();
            for (std::size_t s = member.firstSpan; s <= member.lastSpan && missing == spans_.size(); ++s)
                if (!notes_.crcKnown[s]) missing = s;
            if (missing == spans_.size() && notes_.trailerKnown[m]) {
                std::uint32_t crc = 0;
                for (std::size_t s = member.firstSpan; s <= member.lastSpan; ++s)
                    crc = static_cast<std::uint32_t>(
                        crc32_combine(crc, notes_.crc[s], static_cast<z_off_t>(spans_[s].end - spans_[s].begin)));
                const bool good = crc == notes_.trailerCrc[m] &&
                                  static_cast<std::uint32_t>(member.end - member.begin) == notes_.trailerSize[m];
                notes_.verdict[m] = good ? SpanNotes::Verdict::Good : SpanNotes::Verdict::Bad;
                if (good) return true;
                lock.unlock();
                noteDamage(member.end, m, kChecksum);
                return false;
            }
            if (notes_.count != seen) {
                seen = notes_.count;
                since = std::chrono::steady_clock::now();
            }
            // An empty member's span is only read by a read that passes it; it costs nothing.
            const bool empty = missing < spans_.size() && spans_[missing].begin == spans_[missing].end;
            if (empty || std::chrono::steady_clock::now() - since >= kPatience) {
                // Whoever was to read that span stopped: it is inflated here.
                lock.unlock();
                inflateAlone(missing == spans_.size() ? member.lastSpan : missing);
                lock.lock();
                continue;
            }
            noted_.wait_for(lock, kWaitStep);
        }
    }

    void inflateAlone(std::size_t s) {
        const auto scratch = std::make_unique_for_overwrite<char[]>(kScratch);
        std::string damage;
        const std::int64_t made = inflateCanonically(
            s, scratch.get(), [](const char*, std::size_t, std::int64_t) {}, damage);
        if (!damage.empty()) noteDamage(spans_[s].begin + made, spans_[s].member, damage);
    }

    FileDescriptor fd_;
    const GzipIndex index_;
    const DumpIdentity dump_;
    const CheckpointCache cache_;
    std::vector<Span> spans_;
    // By rising start and end.
    std::vector<Member> members_;
    DecodeNotes decodeNotes_;

    std::mutex mutex_;
    std::condition_variable noted_;
    SpanNotes notes_;
    std::atomic<bool> forgotten_{false};
    std::atomic<bool> interrupted_{false};
    std::atomic<std::int64_t> origin_{0};
};

// One thread's inflating of a GzipSpanFile, span by span from each span's own checkpoint
// (PieceCursor, holding no span: a member's check covers all of its spans), so every thread and
// every way of cutting the reads sees the same bytes. The read that reaches a span's end notes
// its CRC-32 (and the trailer's, at a member's end) for the member's check.
class GzipSpanCursor final : public PieceCursor {
public:
    explicit GzipSpanCursor(std::shared_ptr<GzipSpanFile> file)
        : PieceCursor(std::shared_ptr<DecodeNotes>(file, &file->notes()), 0), file_(std::move(file)) {}

private:
    const Span& span() const { return file_->spans()[piece_]; }
    std::int64_t outputSize() const override { return file_->outputSize(); }
    std::size_t pieceAt(std::int64_t offset) const override { return checkpointBefore(file_->index(), offset); }
    std::int64_t outputBeginOf(std::size_t index) const override { return file_->spans()[index].begin; }
    std::int64_t outputEndOf(std::size_t index) const override { return file_->spans()[index].end; }
    bool goesOn(std::int64_t at) override { return file_->goesOn(at); }
    // Where the damaged member begins is the file's to say.
    void noteDamage(std::int64_t at, std::int64_t) override { file_->noteDamage(at, span().member, failure_); }
    void open(std::size_t index) override;
    std::size_t decode(char* out, std::size_t size) override;
    // After the inflater failed inside the span: the span inflated again in the one way every read
    // uses (the bytes before the damage may depend on how the output was cut), its bytes from
    // position_ on put into `out`, at most `size`; the damage is noted where that way meets it.
    std::size_t inflateAgain(char* out, std::size_t size);
    // At the span's end: its trailer checked (when it ends a member) and its CRC noted, and those of
    // the empty members right after it, which no read might pass otherwise; fails on damage.
    void settle();
    void fail(std::string reason);

    std::shared_ptr<GzipSpanFile> file_;
    std::unique_ptr<GzipSpanInflater> inflater_;
    // Why the current span's inflater failed; what is noted when the way every read uses finds no
    // damage of its own.
    std::string failure_;
    std::unique_ptr<char[]> scratch_;
};

void GzipSpanCursor::fail(std::string reason) {
    failed_ = true;
    failure_ = std::move(reason);
}

void GzipSpanCursor::open(std::size_t index) {
    const Span& s = file_->spans()[index];
    piece_ = index;
    position_ = s.begin;
    failed_ = false;
    failure_.clear();
    inflater_.reset();
    inflater_ = std::make_unique<GzipSpanInflater>(file_->fd(), file_->index().points[index],
                                                   static_cast<std::size_t>(s.end - s.begin), s.endsMember);
    if (inflater_->ended() && !inflater_->damage().empty()) fail(inflater_->damage());
}

void GzipSpanCursor::settle() {
    const std::vector<Span>& spans = file_->spans();
    // Why span `s` does not end cleanly; empty when it does. A span of no bytes (an empty member)
    // reads its trailer here.
    const auto settled = [&](GzipSpanInflater& inflater, std::size_t s) -> std::string {
        if (!inflater.ended()) {
            char unused = 0;
            inflater.read(&unused, 1);
        }
        if (!inflater.damage().empty() || !inflater.ended()) {
            std::string reason = inflater.damage().empty() ? kInvalid : inflater.damage();
            file_->noteDamage(spans[s].end, spans[s].member, reason);
            return reason;
        }
        file_->noteSpan(s, inflater);
        return {};
    };
    if (std::string reason = settled(*inflater_, piece_); !reason.empty()) {
        fail(std::move(reason));
        return;
    }
    for (std::size_t s = piece_ + 1; s < spans.size() && spans[s].begin == spans[s].end; ++s) {
        GzipSpanInflater empty(file_->fd(), file_->index().points[s], 0, spans[s].endsMember);
        if (!settled(empty, s).empty()) break;
    }
}

std::size_t GzipSpanCursor::decode(char* out, std::size_t size) {
    const Span& s = span();
    size = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(size), s.end - position_));
    if (size == 0) return 0;
    if (inflater_ == nullptr) return inflateAgain(out, size);
    const std::size_t got = inflater_->read(out, size);
    file_->notes().noteConsumed(inflater_->inputOffset());
    if (position_ + static_cast<std::int64_t>(got) < s.end && (got == 0 || inflater_->ended())) {
        failure_ = inflater_->damage().empty() ? kInvalid : inflater_->damage();
        inflater_.reset();
        return inflateAgain(out, size);
    }
    position_ += static_cast<std::int64_t>(got);
    if (position_ == s.end) settle();
    return got;
}

std::size_t GzipSpanCursor::inflateAgain(char* out, std::size_t size) {
    if (scratch_ == nullptr) scratch_ = std::make_unique_for_overwrite<char[]>(kScratch);
    const std::int64_t from = position_;
    const std::int64_t end = from + static_cast<std::int64_t>(size);
    std::string damage;
    const std::int64_t made = file_->inflateCanonically(
        piece_, scratch_.get(),
        [&](const char* data, std::size_t count, std::int64_t at) {
            const std::int64_t first = std::max(at, from);
            const std::int64_t last = std::min(at + static_cast<std::int64_t>(count), end);
            if (first < last)
                std::memcpy(out + (first - from), data + (first - at), static_cast<std::size_t>(last - first));
        },
        damage);
    const std::int64_t at = span().begin + made;
    if (!damage.empty()) failure_ = damage;
    file_->noteDamage(at, span().member, failure_);
    if (at > end) {
        // The damage lies beyond this call: later ones inflate the span again up to it.
        position_ = end;
        return size;
    }
    failed_ = true;
    const std::int64_t given = std::max<std::int64_t>(at - from, 0);
    position_ = at;
    return static_cast<std::size_t>(given);
}

}  // namespace

bool coversWholeFile(const GzipIndex& index, const DumpIdentity& dump) {
    return index.complete && !index.points.empty() && index.compressedEnd == static_cast<std::int64_t>(dump.size);
}

std::unique_ptr<DumpReader> makePositionalGzipReader(FileDescriptor fd, GzipIndex index, DumpIdentity dump,
                                                     CheckpointCache cache) {
    return std::make_unique<PieceCursorReader<GzipSpanFile, GzipSpanCursor>>(
        std::make_shared<GzipSpanFile>(std::move(fd), std::move(index), std::move(dump), std::move(cache)));
}

}  // namespace tarnwick
