#include "config/ini_store.h"

#include <SimpleIni.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace tarnwick {

namespace {

using Store = CSimpleIniTempl<char, SI_NoCase<char>, SI_ConvertA<char>>;

// SimpleIni ends lines with "\n" on this platform and keeps loaded comment lines joined by "\n";
// the file format wants CR LF everywhere, and no value ever holds a line feed. A line feed that
// already follows a CR (a hand-edited section name spanning lines) stays single, so a rewrite of a
// rewritten file is stable instead of adding a CR each time.
class CrLfWriter : public Store::OutputWriter {
public:
    explicit CrLfWriter(std::string& out) : out_(out) {}
    void Write(const char* text) override {
        for (; *text != '\0'; ++text) {
            if (*text == '\n' && (out_.empty() || out_.back() != '\r')) out_.push_back('\r');
            out_.push_back(*text);
        }
    }

private:
    std::string& out_;
};

constexpr const char* kTooLarge = "it is larger than 16 MiB";
static_assert(kMaxFileSize == 16LL * 1024 * 1024, "kTooLarge names the limit");

// Reads a regular file of at most kMaxFileSize bytes whole; false for anything else or on any read
// error, with the reason in `problem`. The size is checked while reading too, for a file that grows
// meanwhile.
bool readRegularFile(int fd, std::string& out, std::string& problem) {
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        problem = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        problem = S_ISDIR(st.st_mode)    ? "it is a folder"
                  : S_ISFIFO(st.st_mode) ? "it is a FIFO, not a file"
                                         : "it is not a regular file";
        return false;
    }
    if (st.st_size > kMaxFileSize) {
        problem = kTooLarge;
        return false;
    }
    out.clear();
    if (st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            problem = std::strerror(errno);
            return false;
        }
        if (out.size() + static_cast<size_t>(n) > static_cast<size_t>(kMaxFileSize)) {
            problem = kTooLarge;
            return false;
        }
        out.append(buf, static_cast<size_t>(n));
    }
}

constexpr bool isIniSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
constexpr bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}

// SimpleIni skips a section header without its "]" as an invalid line, yet keeps pointing at it as
// the section of the keys that follow, so that section's name runs on over the line ends up to the
// next key, and each rewrite makes it longer. Such a header gets a name of its own instead: its text
// with "[" in front and the missing "]" behind, which reads back as it is written and which nobody
// looks up (no key the program reads lies in a section whose name starts with "["). A broken header
// with no key after it is left alone: SimpleIni ignores it, and a rewrite drops it as before.
// Entries are found the way SimpleIni finds them: at the first byte that is not white space or a
// line end, a comment or a key running to the end of its line, a header name starting after any
// white space and line ends behind its "[".
std::string closeBrokenSections(std::string_view text) {
    std::vector<std::size_t> inserts;  // where a "[" and then where a "]" goes, pairwise
    std::size_t nameStart = 0;
    std::size_t nameEnd = 0;
    bool pending = false;
    const auto lineEnd = [&](std::size_t from) {
        while (from < text.size() && !isLineEnd(text[from])) ++from;
        return from;
    };
    std::size_t p = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    for (;;) {
        while (p < text.size() && isIniSpace(text[p])) ++p;
        if (p >= text.size()) break;
        const char c = text[p];
        if (c == '[') {
            pending = false;
            std::size_t end = p + 1;
            while (end < text.size() && isIniSpace(text[end])) ++end;
            const std::size_t start = end;
            while (end < text.size() && text[end] != ']' && !isLineEnd(text[end])) ++end;
            if (end < text.size() && text[end] == ']') {
                p = lineEnd(end);
            } else {
                pending = true;
                nameStart = start;
                nameEnd = end;
                p = end;
            }
            continue;
        }
        const std::size_t eol = lineEnd(p);
        const bool isKey =
            c != ';' && c != '#' && c != '=' && text.substr(p, eol - p).find('=') != std::string_view::npos;
        if (pending && isKey) {
            inserts.push_back(nameStart);
            inserts.push_back(nameEnd);
            pending = false;
        }
        p = eol;
    }
    std::string out;
    if (inserts.empty()) return out;
    out.reserve(text.size() + inserts.size());
    std::size_t done = 0;
    for (std::size_t i = 0; i < inserts.size(); ++i) {
        out.append(text.substr(done, inserts[i] - done));
        out.push_back(i % 2 == 0 ? '[' : ']');
        done = inserts[i];
    }
    out.append(text.substr(done));
    return out;
}

}  // namespace

struct IniStore::Impl {
    Store ini{true, false, false};  // UTF-8 mode, one value per key, no multi-line values
};

IniStore::IniStore() : impl_(std::make_unique<Impl>()) {
    impl_->ini.SetUnicode();
}

IniStore::~IniStore() = default;

LoadResult IniStore::loadFile(const std::string& path) {
    // O_NONBLOCK: a FIFO planted at the path must not stall the user-interface thread.
    loadProblem_.clear();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) return LoadResult::Missing;
        loadProblem_ = std::strerror(errno);
        return LoadResult::Unreadable;
    }
    bool ok = false;
    std::string bytes;
    try {
        ok = readRegularFile(fd, bytes, loadProblem_);
    } catch (...) {
        // Out of memory: as unreadable as a file can be.
        loadProblem_ = "out of memory";
    }
    close(fd);
    if (!ok) return LoadResult::Unreadable;
    return loadBytes(bytes);
}

LoadResult IniStore::loadBytes(std::string_view bytes) {
    const size_t nul = bytes.find('\0');
    std::string_view text = bytes.substr(0, nul);
    try {
        const std::string closed = closeBrokenSections(text);
        if (!closed.empty()) text = closed;
        if (impl_->ini.LoadData(text.data(), text.size()) < 0) return LoadResult::Unreadable;
    } catch (...) {
        return LoadResult::Unreadable;
    }
    return nul == std::string_view::npos ? LoadResult::Loaded : LoadResult::Unreadable;
}

std::string IniStore::get(const char* section, const char* key, const char* fallback) const {
    const char* value = impl_->ini.GetValue(section, key, fallback);
    return value != nullptr ? std::string(value) : std::string();
}

void IniStore::set(const char* section, const char* key, std::string_view value) {
    const std::string line(value.substr(0, value.find_first_of("\r\n")));
    impl_->ini.SetValue(section, key, line.c_str(), nullptr, false);
}

void IniStore::remove(const char* section, const char* key) {
    impl_->ini.Delete(section, key, false);
}

std::string IniStore::toBytes() const {
    std::string out;
    CrLfWriter writer(out);
    impl_->ini.Save(writer, true);
    return out;
}

}  // namespace tarnwick
