#pragma once

#include <cstdint>
#include <string>

#include "engine/query/query.h"
#include "engine/query/text_utils.h"
#include "engine/records/dump_record.h"
#include "engine/records/hit_facts.h"
#include "engine/records/source.h"
#include "engine/render/magnet_link.h"

namespace tarnwick {

// A counted hit as an examiner found it. `record` holds the line's fields as split (the plain title
// among them); `highlighted` and `mask` the title with its "<b>"/"</b>" markers.
struct FoundHit {
    // A title scored without its highlighting (plainTitleScore), built by completeHit.
    struct PendingTitle {
        std::string_view title;
        const QueryTerms& terms;
        bool caseSen;
        std::string& highlighted;
        MarkupMask& mask;
        TitleScratch& scratch;
    };

    // The fields a split that stopped early left empty: complete() splits them into `record`,
    // the fields already split reading the same.
    class PendingFields {
    public:
        virtual ~PendingFields() = default;
        virtual void complete() const = 0;
    };

    Source source = Source::KAT;
    int score = 0;
    const DumpRecord& record;
    const std::string& highlighted;
    const MarkupMask& mask;
    // Set while `highlighted` and `mask` are not yet built.
    const PendingTitle* pending = nullptr;
    // Set while `record` holds only the fields its score, rank and torrent read.
    const PendingFields* rest = nullptr;
};

// Splits the rest of a hit's record and builds `highlighted` and `mask` where the examiner left
// them out; call it before reading its facts or formatting it. Nothing for any other hit.
inline void completeHit(const FoundHit& hit) {
    if (hit.rest != nullptr) hit.rest->complete();
    if (hit.pending == nullptr) return;
    const FoundHit::PendingTitle& p = *hit.pending;
    scoreTitle(p.title, p.terms, p.caseSen, p.highlighted, p.mask, &p.scratch);
}

// The facts a page keeps of the hit whose line starts at `lineStart`.
HitFacts factsOf(std::int64_t lineStart, const FoundHit& hit);

// Turns a counted hit into the bytes a page holds for it. The scan calls one format from several
// threads at once, so append() keeps no state of its own.
class HitFormat {
public:
    virtual ~HitFormat() = default;
    virtual void append(const FoundHit& hit, std::string& out) const = 0;
};

// The window's page: each hit's HTML fragment, with the torrent-cache address `cacheBase` and
// magnet links as `magnet` says.
class HtmlFragmentFormat final : public HitFormat {
public:
    explicit HtmlFragmentFormat(std::string cacheBase, MagnetOptions magnet = {})
        : cacheBase_(std::move(cacheBase)), magnet_(std::move(magnet)) {}
    void append(const FoundHit& hit, std::string& out) const override;

private:
    std::string cacheBase_;
    MagnetOptions magnet_;
};

}  // namespace tarnwick

namespace tarnwick {

// Where an examiner puts the counted hits it finds, in file order. take() returns false to stop
// the examination after this hit.
class HitOut {
public:
    virtual ~HitOut() = default;
    virtual bool take(std::int64_t lineStart, const FoundHit& hit) = 0;
};

}  // namespace tarnwick
