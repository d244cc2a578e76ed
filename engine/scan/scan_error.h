#pragma once

#include <cstdint>
#include <string>

namespace tarnwick {

// Why a run ended without all it was asked for. `text` is the whole message for the user.
struct ScanError {
    enum class Kind {
        // The query holds no search term: nothing was opened, the resume point is unchanged.
        InvalidQuery,
        // The dump exists but cannot be read (a directory, no permission, an archive of files):
        // nothing was scanned.
        Unreadable,
        // Compressed data ended in damage, or where it needs more memory than a search may use:
        // the hits before it were handed over as a finished run.
        Damaged,
        // The dump is a FIFO that no program had opened for writing, and the run does not wait for
        // one: nothing was scanned.
        NoWriter,
        // A runtime failure (exhausted memory): the run's page is dropped, ResultCnt is 0.
        Failure,
        // An order, filter or cursor that does not fit the source or the run: nothing was opened.
        BadRequest,
    };
    Kind kind = Kind::Failure;
    std::string text;

    bool operator==(const ScanError&) const = default;
};

inline constexpr const char* kInvalidQueryText = "Invalid search query!";
inline constexpr const char* kUnreadablePrefix = "The dump file could not be read: ";
inline constexpr const char* kForeignCursorText = "The resume point belongs to another query, order, filter or dump";
inline constexpr const char* kDamagedPrefix = "The dump file is damaged: ";
// The message for damage `reason`; `uncheckedFrom` as DumpReader's: from that offset of the data on,
// bytes were searched before the check that covers them.
inline std::string damagedText(const std::string& reason, std::int64_t uncheckedFrom) {
    std::string text = kDamagedPrefix + reason;
    if (uncheckedFrom >= 0)
        text += "; hits from offset " + std::to_string(uncheckedFrom) +
                " of the decompressed data on may come from damaged data";
    return text;
}
inline constexpr const char* kResumeOutOfRangeText = "The resume point lies beyond the end of any dump file.";
inline constexpr const char* kNoWriterText =
    "No program is writing to the dump file, a FIFO. Start the program that writes it, then search again.";

}  // namespace tarnwick
