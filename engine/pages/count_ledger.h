#pragma once

#include "engine/pages/hit_ledger.h"

namespace tarnwick {

// Counts the hits of the whole dump into MatchCnt and keeps none, so no hit's bytes are ever made.
// The sink receives one empty page: Stop when a stop request ended the count early, else
// EndOfData.
class CountLedger final : public HitLedger {
public:
    CountLedger(SearchState& state, PageSink& sink, const std::atomic<bool>* stop_search);

    const HitGate& gate() const override { return gate_; }
    bool admit(const HitFacts& facts, std::string_view bytes) override;
    void admitRefused(std::uint64_t hits, std::uint64_t candidates) override;
    bool fullChunkEnd(std::int64_t nextLine) override;
    void endOfData(std::int64_t end) override;
    void fail() override { ended_ = true; }
    bool ended() const override { return ended_; }

private:
    void handOver(PageEnd end);

    const HitGate gate_{HitGate::Bytes::None};
    bool ended_ = false;
};

}  // namespace tarnwick
