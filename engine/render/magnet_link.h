#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// What a result's magnet link carries besides its info hash; the default gives the bare link.
struct MagnetOptions {
    // "&dn=" and the torrent's plain title.
    bool name = false;
    // "&tr=" and each address, in this order; each one isTrackerAddress, all within kMaxTrackerBytes.
    std::vector<std::string> trackers;

    bool bare() const { return !name && trackers.empty(); }
    bool operator==(const MagnetOptions&) const = default;
};

// The schemes a tracker address may start with, as messages name them.
inline constexpr std::string_view kTrackerSchemes = "udp://, http://, https:// or wss://";
// The bytes all trackers may take together: every link of a page of 1000 hits carries them all.
inline constexpr std::size_t kMaxTrackerBytes = 16384;

// True when `address` starts with udp://, http://, https:// or wss:// (the scheme in any case),
// has something after the "//" and holds no space and no control byte.
bool isTrackerAddress(std::string_view address);

// The message for an address isTrackerAddress refuses, naming it.
std::string notTrackerMessage(std::string_view address);

// The message for trackers that together take more than kMaxTrackerBytes; nothing while they fit.
std::optional<std::string> trackersTooLong(const std::vector<std::string>& trackers);

// The addresses of `text`, one per run of bytes between white space (spaces, tabs, line breaks):
// those isTrackerAddress takes, in order, the first ones that fit kMaxTrackerBytes together.
// `problem` is the message for the first address refused, else for the length when some were left
// out; empty when every address was taken.
struct TrackerList {
    std::vector<std::string> trackers;
    std::string problem;
};
TrackerList readTrackers(std::string_view text);

// How a link is written: as it is (the tool's JSON lines), or as the value of an HTML attribute,
// escaped as the page escapes dump text.
enum class LinkText { Plain, HtmlAttribute };

// Appends the magnet link of the torrent `hash` whose plain title is `title`:
// "magnet:?xt=urn:btih:" and the hash, then, as `options` say, "&dn=" and the title and "&tr=" and
// each tracker. The title is written as UTF-8, its bytes read as displayText reads them, without NUL
// bytes (as the page shows it). Every value after "btih:" is percent-encoded (each byte but A-Z a-z
// 0-9 - . _ ~ as %XX), the hash too unless the link is bare, so no byte of a value can end it or
// start another parameter. A bare link holds the hash as it is.
void appendMagnetLink(std::string& out, std::string_view hash, std::string_view title, const MagnetOptions& options,
                      LinkText as);

}  // namespace tarnwick
