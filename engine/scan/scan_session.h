#pragma once

#include <memory>
#include <string>

#include "engine/scan/scan.h"

namespace tarnwick {

// A scan that the window continues page by page. After a page that ended at the result limit or at
// a stop request, the run waits on its own thread, its reader, buffers and position kept, so that
// MORE and RESUME go on from where it is: the next page costs what it reads, however deep into the
// dump it lies, and a compressed dump is not decompressed again from its start. The pages are the
// ones a fresh resumed run would give. Only compressed dumps are kept this way: any other dump is
// resumed by a fresh run, which reads from the resume point at no extra cost.
class ScanSession {
public:
    ScanSession();
    ~ScanSession();
    ScanSession(const ScanSession&) = delete;
    ScanSession& operator=(const ScanSession&) = delete;

    // The next page for `query`, as runScanPage gives it. When `state` asks to resume exactly where
    // the waiting run paused, for the same query and inputs, that run goes on; otherwise a new run
    // starts (and a waiting one ends). A page of an order other than relevance is always a run of
    // its own; resumed, it starts at the cursor the last page of the same query and inputs left.
    // Blocks until the page is there. One call at a time.
    PageOutcome nextPage(const std::string& query, const ScanInputs& inputs, std::shared_ptr<SearchState> state);

    // Ends a waiting run, giving its memory back. Also done by the destructor, which so waits for
    // the run's reader and decoders to stop.
    void end();

    // A run waits for MORE or RESUME, its reader and decoders kept.
    bool waiting() const;

private:
    struct Run;
    std::unique_ptr<Run> run_;
};

}  // namespace tarnwick
