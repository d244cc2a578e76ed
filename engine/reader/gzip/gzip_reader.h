#pragma once

#include <memory>

#include "engine/reader/decompressing_reader.h"
#include "engine/reader/gzip/gzip_checkpoints.h"

struct inflate_state;

namespace tarnwick {

// The readable reason for ISA-L inflate's error `code`; `afterMember` when a member ended before.
const char* gzipInflateReason(int code, bool afterMember);

// gzip data, of one member or several concatenated, inflated by ISA-L, read as gzip reads it: each
// member's CRC and length are checked and a header with a reserved flag bit set is damage; zero
// bytes after the last member (padding) end the data cleanly, any other bytes there end it with a
// warning that they were ignored.
class GzipReader final : public DecompressingReader {
public:
    GzipReader(FileDescriptor fd, std::string prefix);
    ~GzipReader() override;

    // Judges the data as what follows a member (a reader started at the end of one).
    void continueAfterMember() { afterMember_ = true; }
    // Notes checkpoints in `recorder` from here on; only for a file read without a prefix, whose
    // first byte lies at compressed offset `inputBase` and output offset `outputBase` of the dump.
    void recordCheckpoints(CheckpointRecorder* recorder, std::int64_t inputBase = 0, std::int64_t outputBase = 0) {
        recorder_ = recorder;
        inputBase_ = inputBase;
        output_ = outputBase;
    }
    // True when zero bytes followed the last member.
    bool padded() const { return inPadding_; }

private:
    DecodeStep decode(const unsigned char* in, std::size_t inSize, char* out, std::size_t outSize,
                      bool inputEnded) override;
    void nextStream() override;
    // Looks at what follows a member, or at a member's first header bytes.
    DecodeStep betweenMembers(const unsigned char* in, std::size_t inSize, bool inputEnded);

    std::unique_ptr<inflate_state> state_;
    bool afterMember_ = false;
    // No byte of the current member went to the inflater yet.
    bool memberStart_ = true;
    // Zero bytes were passed over after the last member.
    bool inPadding_ = false;
    // A member of this read ended and what follows it was not looked at yet.
    bool memberFollows_ = false;
    CheckpointRecorder* recorder_ = nullptr;
    std::int64_t inputBase_ = 0;
    std::int64_t output_ = 0;
};

}  // namespace tarnwick
