#include "scan_support.h"

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

namespace tarnwick::testing {

TempDir::TempDir() {
    char pattern[] = "/tmp/tarnwick-scan-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    if (DIR* dir = opendir(path_.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                const std::string child = path_ + "/" + name;
                if (::unlink(child.c_str()) != 0) ::rmdir(child.c_str());
            }
        }
        closedir(dir);
    }
    ::rmdir(path_.c_str());
}

std::string TempDir::write(const std::string& name, const std::string& content) const {
    const std::string file = path_ + "/" + name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    return file;
}

ScanResult runOnce(const ScanRequest& request) {
    std::atomic<bool> stop{false};
    std::atomic<bool> caseSen{request.caseSen};
    ScanInputs inputs;
    inputs.source = request.source;
    inputs.dumpPath = request.path;
    inputs.cat_checked = request.categories;
    inputs.stop_search = &stop;
    inputs.csen_search = &caseSen;
    inputs.cacheBase = "https://cache.test";

    SearchState state;
    state.resumeSearch = request.resume;
    state.LastMFP = request.lastMFP;
    state.LastMCI = request.lastMCI;

    ScanTuning tuning;
    tuning.chunkSize = request.chunkSize;
    tuning.onChunk = [&](std::int64_t offset) {
        if (request.stopAtChunk == -2 || offset == request.stopAtChunk) stop = true;
        if (request.onChunk) request.onChunk(offset);
    };
    ScanResult result;
    result.page = plainPage(request.query, inputs, state, result.messages, tuning);
    result.count = state.ResultCnt;
    result.lastMFP = state.LastMFP;
    result.lastMCI = state.LastMCI;
    result.autoStopped = state.autoStopped;
    result.magFilePos = state.MagFilePos;
    return result;
}

std::vector<std::string> hashesOf(const std::optional<std::string>& page) {
    std::vector<std::string> hashes;
    if (!page) return hashes;
    const std::string marker = "<p><a href='magnet:?xt=urn:btih:";
    for (std::size_t p = page->find(marker); p != std::string::npos; p = page->find(marker, p)) {
        p += marker.size();
        hashes.push_back(page->substr(p, page->find('\'', p) - p));
    }
    return hashes;
}

std::string katLine(const std::string& hash, const std::string& title, const std::string& category) {
    return hash + "|" + title + "|" + category + "|||1048576||1|2|3|1451649600|1|\n";
}

}  // namespace tarnwick::testing
