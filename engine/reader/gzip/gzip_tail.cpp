/*
 * Reads in two stages: a GzipSpanInflater finishes the member that the last checkpoint lies in,
 * then a GzipReader on a second descriptor takes what follows its trailer. When that checkpoint
 * starts a member, the first stage is skipped. One recorder, continued from the loaded index,
 * serves both stages, and output_ hands the output position from the first to the second. The
 * grown index is stored at a clean end or else by the destructor, with stored_ keeping it from
 * being stored twice.
 */
#include "engine/reader/gzip/gzip_tail.h"

#include <fcntl.h>
#include <unistd.h>

namespace tarnwick {

// The descriptor is borrowed and `index` and `sink` are kept by reference, so all three must
// outlive this object: the destructor still uses them. `index` needs at least one checkpoint.
GzipTail::GzipTail(int fd, const GzipIndex& index, const CheckpointSink& sink, std::int64_t memberBegin,
                   MemberCheck checkMember)
    : fd_(fd),
      index_(index),
      sink_(sink),
      recorder_(sink.spacing, sink.cap),
      checkMember_(std::move(checkMember)),
      memberBegin_(memberBegin) {
    const GzipCheckpoint& last = index.points.back();
    output_ = partBegin_ = last.output;
    std::string window;
    unpackWindow(last.window, window);
    recorder_.continueFrom(index, window);
    if (last.memberStart) {
        startMembers(static_cast<std::int64_t>(last.inputBit / 8), false);
    } else {
        member_ = std::make_unique<GzipSpanInflater>(fd, last, GzipSpanInflater::kToMemberEnd, true);
        member_->recordCheckpoints(&recorder_);
    }
}

GzipTail::~GzipTail() {
    // Without checkpoints beyond the loaded ones there is nothing new to keep.
    if (!stored_ && damage_.empty() && !recorder_.overflowed() &&
        recorder_.index().points.size() > index_.points.size())
        sink_.cache.store(sink_.dump, fd_, recorder_.partial());
}

void GzipTail::end(std::string damage) {
    ended_ = true;
    damage_ = std::move(damage);
}

// From `offset` on, members as a sequential read takes them, `afterMember` when the member of the
// last checkpoint ended there; false when the data ended there.
bool GzipTail::startMembers(std::int64_t offset, bool afterMember) {
    if (afterMember) recorder_.memberEnd(offset, output_);
    if (offset >= static_cast<std::int64_t>(sink_.dump.size)) {
        // The member of the last checkpoint was the last one.
        recorder_.finish();
        if (!recorder_.overflowed()) sink_.cache.store(sink_.dump, fd_, recorder_.index());
        stored_ = true;
        end({});
        return false;
    }
    if (afterMember) recorder_.memberStart();
    // A descriptor of its own, read forward from the member's start.
    FileDescriptor own(::open(("/proc/self/fd/" + std::to_string(fd_)).c_str(), O_RDONLY | O_CLOEXEC));
    // Opening through /proc gives a separate file position, which a duplicated descriptor would
    // share, so this seek leaves that of fd_ alone.
    if (!own.valid() || ::lseek(own.get(), offset, SEEK_SET) != offset) {
        end("read error: the dump file cannot be opened again");
        return false;
    }
    start_ = offset;
    members_ = std::make_unique<GzipReader>(std::move(own), std::string());
    // Anything but the first member is judged as what follows a member, as a sequential read does.
    if (offset > 0) members_->continueAfterMember();
    members_->recordCheckpoints(&recorder_, offset, output_);
    return true;
}

std::size_t GzipTail::read(char* out, std::size_t size) {
    std::size_t total = 0;
    while (!ended_ && total < size) {
        if (member_ != nullptr) {
            const std::size_t got = member_->read(out + total, size - total);
            total += got;
            output_ += static_cast<std::int64_t>(got);
            if (!member_->ended()) continue;
            std::string damage = member_->damage();
            // Only the tail's part is passed on: with partBegin_ 4000 and output_ 5000 the size is
            // 1000.
            if (damage.empty())
                damage = checkMember_(member_->crc(), static_cast<std::uint64_t>(output_ - partBegin_),
                                      member_->trailerCrc(), member_->trailerSize());
            if (!damage.empty()) {
                end(std::move(damage));
                if (output_ > memberBegin_) uncheckedFrom_ = memberBegin_;
                break;
            }
            if (!startMembers(member_->trailerEnd(), true)) break;
            // Released only now, because the call above still needed its trailerEnd().
            member_.reset();
            continue;
        }
        const std::size_t want = size - total;
        const std::size_t got = members_->read(out + total, want);
        total += got;
        if (got < want) {
            end(members_->damage());
            // output_ has stood still since members_ took over, so adding it turns that reader's
            // own offset into one in the whole output.
            if (members_->uncheckedFrom() >= 0) uncheckedFrom_ = output_ + members_->uncheckedFrom();
            // With start_ 1000 and 500 bytes consumed, the index is complete only for a dump of
            // 1500 bytes. A clean end anywhere else leaves stored_ false, so the destructor may
            // still keep a partial index.
            const bool whole =
                damage_.empty() && start_ + members_->consumed() == static_cast<std::int64_t>(sink_.dump.size);
            if (whole) {
                recorder_.finish();
                if (!recorder_.overflowed()) sink_.cache.store(sink_.dump, fd_, recorder_.index());
                stored_ = true;
            } else if (!damage_.empty()) {
                stored_ = true;
            }
        }
    }
    return total;
}

}  // namespace tarnwick
