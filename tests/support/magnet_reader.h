#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::support {

// A magnet link as a lenient torrent client reads it: the query after "magnet:?" up to any "#",
// split at "&", each name up to its "=", "+" read as a space and %XX decoded. Written apart from
// the program's own link builder, so that tests read its links as a client would.
struct ReadMagnet {
    std::string xt;
    std::optional<std::string> dn;
    std::vector<std::string> tr;
};

// Nothing when `link` is no magnet link: no "magnet:?", no xt, a parameter without "=" or with a
// second one, a broken %XX, a name other than xt, dn and tr, or a second xt or dn.
std::optional<ReadMagnet> readMagnet(std::string_view link);

// The value of the first href='...' of a page's HTML, its five entities read back as a browser
// reads an attribute; empty when there is none.
std::string firstHref(std::string_view html);

}  // namespace tarnwick::support
