/*
 * Checks tracker addresses and writes magnet links. readTrackers splits text, passes each piece
 * through isTrackerAddress and cuts the list to the byte limit. appendMagnetLink adds the link to
 * the end of the caller's string and does not check the trackers again, so its options should hold
 * a list that has passed those checks.
 */
#include "engine/render/magnet_link.h"

#include "engine/query/text_utils.h"
#include "engine/render/display_text.h"

namespace tarnwick {

namespace {

constexpr std::string_view kTrackerPrefixes[] = {"udp://", "http://", "https://", "wss://"};

bool startsWithFolded(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (foldByte(text[i]) != foldByte(prefix[i])) return false;
    }
    return true;
}

constexpr bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

constexpr char kHex[] = "0123456789ABCDEF";

void appendPercentEncoded(std::string& out, std::string_view bytes) {
    for (const char ch : bytes) {
        // The shift below needs an unsigned value, as a negative char would give a negative index.
        // Byte 0xC3 picks kHex[12] and kHex[3]: "%C3".
        const auto c = static_cast<unsigned char>(ch);
        if (isUnreserved(c)) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
}

// The title's display text is written into `out` and encoded where it stands, so no copy of the
// title is made: NUL bytes are dropped in a forward pass (which only shrinks it), then every byte
// is widened from the end (which only grows it).
void appendEncodedTitle(std::string& out, std::string_view title) {
    const std::size_t start = out.size();
    appendDisplayText(out, title);
    std::size_t end = start;
    for (std::size_t i = start; i < out.size(); ++i) {
        if (out[i] != '\0') out[end++] = out[i];
    }
    // Counting first lets the string be resized once. Each kept byte needs at least one place, so
    // the resize cannot cut off a kept byte, even when dropped NULs make the string shorter than
    // before. "a b" needs 1 + 3 + 1 = 5.
    std::size_t encoded = 0;
    for (std::size_t i = start; i < end; ++i) encoded += isUnreserved(static_cast<unsigned char>(out[i])) ? 1 : 3;
    out.resize(start + encoded);
    std::size_t to = out.size();
    // Going backwards, `to` stays at or after `from`, so no unread byte is overwritten. In "a b",
    // "b" moves to offset 4, the space fills 3, 2 and 1 as "0", "2", "%", and "a" stays at 0.
    for (std::size_t from = end; from > start;) {
        const auto c = static_cast<unsigned char>(out[--from]);
        if (isUnreserved(c)) {
            out[--to] = static_cast<char>(c);
        } else {
            out[--to] = kHex[c & 0xF];
            out[--to] = kHex[c >> 4];
            out[--to] = '%';
        }
    }
}

}  // namespace

bool isTrackerAddress(std::string_view address) {
    for (const char ch : address) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and be
        // refused as control bytes.
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == 0x7F) return false;
    }
    for (const std::string_view prefix : kTrackerPrefixes) {
        if (startsWithFolded(address, prefix)) return address.size() > prefix.size();
    }
    return false;
}

std::string notTrackerMessage(std::string_view address) {
    return "\"" + std::string(address) + "\" is no tracker address: a tracker's address starts with " +
           std::string(kTrackerSchemes) + ".";
}

std::optional<std::string> trackersTooLong(const std::vector<std::string>& trackers) {
    std::size_t bytes = 0;
    for (const std::string& tracker : trackers) bytes += tracker.size();
    if (bytes <= kMaxTrackerBytes) return std::nullopt;
    return "The trackers take " + std::to_string(bytes) + " bytes together, more than the " +
           std::to_string(kMaxTrackerBytes) + " a magnet link may carry.";
}

TrackerList readTrackers(std::string_view text) {
    TrackerList list;
    for (std::size_t at = 0; at < text.size();) {
        if (isCSpace(text[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && !isCSpace(text[end])) ++end;
        const std::string_view address = text.substr(at, end - at);
        at = end;
        // A refused piece does not end the reading: later good addresses are still taken, and the
        // first message is the one kept.
        if (isTrackerAddress(address)) {
            list.trackers.emplace_back(address);
        } else if (list.problem.empty()) {
            list.problem = notTrackerMessage(address);
        }
    }
    if (auto tooLong = trackersTooLong(list.trackers)) {
        // The message about a refused address wins over the one about length, but the list is cut
        // either way.
        if (list.problem.empty()) list.problem = std::move(*tooLong);
        std::size_t bytes = 0;
        std::size_t kept = 0;
        // Stops at the first address that does not fit, so the result is an unbroken start of the
        // list. Sizes 10000, 7000 and 100 keep just the first, although the third would fit.
        while (kept < list.trackers.size() && bytes + list.trackers[kept].size() <= kMaxTrackerBytes)
            bytes += list.trackers[kept++].size();
        list.trackers.resize(kept);
    }
    return list;
}

void appendMagnetLink(std::string& out, std::string_view hash, std::string_view title, const MagnetOptions& options,
                      LinkText as) {
    const bool html = as == LinkText::HtmlAttribute;
    out += "magnet:?xt=urn:btih:";
    if (options.bare()) {
        if (html) {
            appendHtmlText(out, hash);
        } else {
            out.append(hash);
        }
        return;
    }
    // Percent-encoded values hold no byte the page escapes: only the separators need it.
    const std::string_view separator = html ? "&amp;" : "&";
    appendPercentEncoded(out, hash);
    if (options.name) {
        out += separator;
        out += "dn=";
        appendEncodedTitle(out, title);
    }
    for (const std::string& tracker : options.trackers) {
        out += separator;
        out += "tr=";
        appendPercentEncoded(out, tracker);
    }
}

}  // namespace tarnwick
