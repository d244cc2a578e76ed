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

namespace tarnwick {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
// Output of one inflate step where bytes are dropped or inflated again.
constexpr std::size_t kScratch = 64 * 1024;
// How long a member's check waits for the CRC of a span no read has noted before it inflates the
// span itself (its reader may have stopped).
constexpr std::chrono::milliseconds kPatience{100};
constexpr std::chrono::milliseconds kWaitStep{5};
constexpr const char* kChecksum = "checksum mismatch";
constexpr std::int64_t kNoDamage = INT64_MAX;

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

// What the reads of the spans found; guarded by the reader's mutex.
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

class GzipPositionalReader;

class GzipCursor final : public PositionalCursor {
public:
    explicit GzipCursor(const GzipPositionalReader& reader) : reader_(reader) {}
    std::size_t readAt(char* buffer, std::size_t size, std::int64_t offset) override;

private:
    const Span& span() const;
    bool atSpanEnd() const;
    void open(std::size_t span);
    // Takes what the span's inflater found at the span's end; false on damage there.
    bool settle();
    // Inflates up to `offset` (inside the current span), dropping the bytes; false on damage.
    bool dropTo(std::int64_t offset, char* buffer, std::size_t size, std::size_t& total);
    // After the inflater failed inside the current span: the span inflated again in the one way every
    // read uses (the bytes before the damage may depend on how the output was cut), its bytes in
    // [offset, offset + size) put into `buffer`; returns how many of them come before the damage.
    std::size_t fault(char* buffer, std::size_t size, std::int64_t offset);
    void noteProgress() const;

    const GzipPositionalReader& reader_;
    std::unique_ptr<GzipSpanInflater> inflater_;
    std::size_t span_ = 0;
    // The output offset of the inflater's next byte.
    std::int64_t pos_ = -1;
    bool settled_ = false;
    // Damage at pos_: nothing more comes from this inflater.
    bool stopped_ = false;
    std::unique_ptr<char[]> scratch_;
};

class GzipPositionalReader final : public DumpReader {
public:
    GzipPositionalReader(FileDescriptor fd, GzipIndex index, DumpIdentity dump, CheckpointCache cache)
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

    std::size_t read(char* buffer, std::size_t size) override {
        if (ended_) return 0;
        if (sequential_ == nullptr) sequential_ = std::make_unique<GzipCursor>(*this);
        started_ = true;
        const std::size_t got = sequential_->readAt(buffer, size, position_);
        position_ += static_cast<std::int64_t>(got);
        if (got < size) ended_ = true;
        return got;
    }

    std::int64_t skip(std::int64_t count, const std::atomic<bool>*) override {
        const std::int64_t passed =
            std::clamp<std::int64_t>(index_.dataEnd - position_, 0, std::max<std::int64_t>(count, 0));
        position_ += passed;
        // A member that starts before the first byte read cannot be checked.
        if (!started_) origin_.store(position_, kRelaxed);
        return passed;
    }

    ReaderTraits traits() const override { return {.positional = true, .compressed = true}; }

    std::size_t readAt(char* buffer, std::size_t size, std::int64_t offset) const override {
        return GzipCursor(*this).readAt(buffer, size, offset);
    }

    std::unique_ptr<PositionalCursor> openCursor() const override { return std::make_unique<GzipCursor>(*this); }

    std::int64_t consumed() const override { return consumed_.load(kRelaxed); }

    std::string damage() const override {
        const std::lock_guard lock(mutex_);
        return damageReason_;
    }

    // Members are checked at their end: the damaged one's bytes before the damage were given.
    std::int64_t uncheckedFrom() const override {
        const std::lock_guard lock(mutex_);
        const std::int64_t at = damageAt_.load(kRelaxed);
        if (at == kNoDamage) return -1;
        const std::int64_t begin = members_[damageMember_].begin;
        return at > begin ? begin : -1;
    }

    void interrupt() override {
        {
            const std::lock_guard lock(mutex_);
            interrupted_.store(true, kRelaxed);
        }
        noted_.notify_all();
    }

    // For the cursors.
    int fd() const { return fd_.get(); }
    const GzipIndex& index() const { return index_; }
    const std::vector<Span>& spans() const { return spans_; }
    bool interrupted() const { return interrupted_.load(kRelaxed); }
    bool damagedBy(std::int64_t offset) const { return damageAt_.load(std::memory_order_acquire) <= offset; }

    void noteProgress(std::int64_t input) const {
        std::int64_t seen = consumed_.load(kRelaxed);
        while (input > seen && !consumed_.compare_exchange_weak(seen, input, kRelaxed)) {}
    }

    // The span's inflater reached its end cleanly.
    void noteSpan(std::size_t span, const GzipSpanInflater& inflater) const {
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

    // The data is damaged from output offset `at` on, in member `member`.
    void noteDamage(std::int64_t at, std::size_t member, const std::string& reason) const {
        bool first = false;
        {
            const std::lock_guard lock(mutex_);
            if (at < damageAt_.load(kRelaxed)) {
                first = damageAt_.load(kRelaxed) == kNoDamage;
                damageAt_.store(at, std::memory_order_release);
                damageReason_ = reason;
                damageMember_ = member;
            }
            ++notes_.count;
        }
        noted_.notify_all();
        if (first) cache_.forget(dump_);
    }

    // True when every member that ends at `offset` is whole (or cannot be checked).
    bool membersEndingAtGood(std::int64_t offset) const {
        const auto first = std::lower_bound(members_.begin(), members_.end(), offset,
                                            [](const Member& m, std::int64_t at) { return m.end < at; });
        for (auto member = first; member != members_.end() && member->end == offset; ++member) {
            if (!memberGood(static_cast<std::size_t>(member - members_.begin()))) return false;
        }
        return true;
    }

    // Checks member `m` over its spans' CRCs, once all are noted; false when it is damaged, or when
    // the data ended before its end or the reader was interrupted.
    bool memberGood(std::size_t m) const {
        const Member& member = members_[m];
        if (member.begin < origin_.load(kRelaxed)) return true;
        std::unique_lock lock(mutex_);
        std::uint64_t seen = notes_.count;
        auto since = std::chrono::steady_clock::now();
        for (;;) {
            if (notes_.verdict[m] != SpanNotes::Verdict::Unknown) return notes_.verdict[m] == SpanNotes::Verdict::Good;
            if (damageAt_.load(kRelaxed) <= member.end || interrupted_.load(kRelaxed)) return false;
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

    // Inflates span `s` in the one way every read that meets damage uses, handing each step's bytes
    // to `take(data, size, offset)`; returns the bytes made before the end or the damage, whose
    // reason it puts in `damage`.
    template <typename Take>
    std::int64_t inflateCanonically(std::size_t s, char* scratch, Take&& take, std::string& damage) const {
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
    void inflateAlone(std::size_t s) const {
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

    mutable std::mutex mutex_;
    mutable std::condition_variable noted_;
    mutable SpanNotes notes_;
    mutable std::atomic<std::int64_t> damageAt_{kNoDamage};
    mutable std::string damageReason_;
    mutable std::size_t damageMember_ = 0;
    std::atomic<bool> interrupted_{false};
    std::atomic<std::int64_t> origin_{0};
    mutable std::atomic<std::int64_t> consumed_{0};

    // read() and skip(), on one thread.
    std::unique_ptr<GzipCursor> sequential_;
    std::int64_t position_ = 0;
    bool started_ = false;
    bool ended_ = false;
};

const Span& GzipCursor::span() const {
    return reader_.spans()[span_];
}

bool GzipCursor::atSpanEnd() const {
    return inflater_ != nullptr && pos_ == span().end;
}

void GzipCursor::open(std::size_t span) {
    span_ = span;
    const Span& s = reader_.spans()[span];
    inflater_.reset();
    inflater_ = std::make_unique<GzipSpanInflater>(reader_.fd(), reader_.index().points[span],
                                                   static_cast<std::size_t>(s.end - s.begin), s.endsMember);
    pos_ = s.begin;
    settled_ = false;
    stopped_ = false;
}

bool GzipCursor::settle() {
    if (settled_) return !stopped_;
    settled_ = true;
    // A span of no bytes (an empty member) reads its trailer here.
    if (!inflater_->ended()) {
        char unused = 0;
        inflater_->read(&unused, 1);
    }
    if (!inflater_->damage().empty() || !inflater_->ended()) {
        reader_.noteDamage(pos_, span().member,
                           inflater_->damage().empty() ? "invalid compressed data" : inflater_->damage());
        stopped_ = true;
        return false;
    }
    reader_.noteSpan(span_, *inflater_);
    return true;
}

std::size_t GzipCursor::fault(char* buffer, std::size_t size, std::int64_t offset) {
    if (scratch_ == nullptr) scratch_ = std::make_unique_for_overwrite<char[]>(kScratch);
    const std::int64_t end = offset + static_cast<std::int64_t>(size);
    std::string damage;
    const std::int64_t made = reader_.inflateCanonically(
        span_, scratch_.get(),
        [&](const char* data, std::size_t count, std::int64_t at) {
            const std::int64_t from = std::max(at, offset);
            const std::int64_t to = std::min(at + static_cast<std::int64_t>(count), end);
            if (from < to)
                std::memcpy(buffer + (from - offset), data + (from - at), static_cast<std::size_t>(to - from));
        },
        damage);
    const std::int64_t at = span().begin + made;
    if (damage.empty()) damage = inflater_->damage().empty() ? "invalid compressed data" : inflater_->damage();
    reader_.noteDamage(at, span().member, damage);
    inflater_.reset();
    stopped_ = true;
    return static_cast<std::size_t>(std::clamp<std::int64_t>(at - offset, 0, static_cast<std::int64_t>(size)));
}

bool GzipCursor::dropTo(std::int64_t offset, char* buffer, std::size_t size, std::size_t& total) {
    if (pos_ >= offset) return true;
    if (scratch_ == nullptr) scratch_ = std::make_unique_for_overwrite<char[]>(kScratch);
    while (pos_ < offset) {
        const std::size_t got =
            inflater_->read(scratch_.get(), static_cast<std::size_t>(std::min<std::int64_t>(offset - pos_, kScratch)));
        pos_ += static_cast<std::int64_t>(got);
        if (pos_ < offset && (got == 0 || inflater_->ended())) {
            total = fault(buffer, size, offset);
            return false;
        }
    }
    return true;
}

void GzipCursor::noteProgress() const {
    if (inflater_ != nullptr) reader_.noteProgress(inflater_->inputOffset());
}

std::size_t GzipCursor::readAt(char* buffer, std::size_t size, std::int64_t offset) {
    if (size == 0 || offset < 0 || reader_.interrupted()) return 0;
    const bool going = inflater_ != nullptr && !stopped_ && offset >= pos_ && offset <= span().end;
    if (going && atSpanEnd() && !settle()) return 0;
    // The bytes after a member's end are given once the member is found whole.
    if (!reader_.membersEndingAtGood(offset) || reader_.damagedBy(offset)) return 0;
    if (offset >= reader_.index().dataEnd) return 0;
    std::size_t total = 0;
    if (!going || offset == span().end) {
        open(checkpointBefore(reader_.index(), offset));
    }
    if (!dropTo(offset, buffer, size, total)) return total;
    while (total < size) {
        if (atSpanEnd()) {
            if (!settle()) break;
            if (span().endsMember && !reader_.memberGood(span().member)) break;
            if (span_ + 1 == reader_.spans().size()) break;
            open(span_ + 1);
            continue;
        }
        const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(size - total, span().end - pos_));
        const std::size_t got = inflater_->read(buffer + total, want);
        pos_ += static_cast<std::int64_t>(got);
        total += got;
        if (pos_ < span().end && (got == 0 || inflater_->ended())) {
            total = fault(buffer, size, offset);
            break;
        }
    }
    // A span that ends where this read does is noted for the others, and so are the empty members
    // right after it, which no read might pass otherwise; their checks belong to the next read.
    while (total == size && atSpanEnd() && settle() && span_ + 1 < reader_.spans().size() &&
           reader_.spans()[span_ + 1].begin == reader_.spans()[span_ + 1].end) {
        open(span_ + 1);
    }
    noteProgress();
    return total;
}

}  // namespace

bool coversWholeFile(const GzipIndex& index, const DumpIdentity& dump) {
    return index.complete && !index.points.empty() && index.compressedEnd == static_cast<std::int64_t>(dump.size);
}

std::unique_ptr<DumpReader> makePositionalGzipReader(FileDescriptor fd, GzipIndex index, DumpIdentity dump,
                                                     CheckpointCache cache) {
    return std::make_unique<GzipPositionalReader>(std::move(fd), std::move(index), std::move(dump), std::move(cache));
}

}  // namespace tarnwick
