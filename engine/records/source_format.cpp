/*
 * Holds one constant row per dump format, which the splitting, scoring and naming code reads in
 * place of its own per-source cases. Rows are found by the numeric value of Source, and the slot
 * list of a row is indexed by Field, so the order of both matters. The checks below run at compile
 * time and stop the build when a row breaks these rules.
 */
#include "engine/records/source_format.h"

namespace tarnwick {

namespace {

constexpr std::int8_t kNo = kNoSlot;

// Slot of: InfoHash Title Category Subcategory Size Date Seeds Peers Files Verified Uploader MoreInfo
constexpr std::array<SourceFormat, kSourceCount> kFormats = {{
    {Source::KAT,
     "KAT",
     "KickassTorrents",
     '|',
     false,
     12,
     {0, 1, 2, kNo, 5, 10, 8, 9, 7, 11, kNo, kNo},
     false,
     false,
     PageStyle::Kat,
     CategoryRule::ExactName,
     {"All", "Movies", "TV", "Anime", "Apps", "Games", "Music", "Books", "Other", "XXX"},
     "kat_source",
     "kickAssTorrentsToolStripMenuItem",
     "KATDlgBtn"},
    {Source::TPB,
     "TPB",
     "ThePirateBay",
     ',',
     true,
     10,
     {7, 1, 4, 5, 2, 8, kNo, kNo, 3, kNo, 6, kNo},
     true,
     true,
     PageStyle::Tpb,
     CategoryRule::TpbTree,
     {"All", "Video", "Movies", "TV", "Apps", "Games", "Audio", "Books", "Other", "XXX"},
     "tpb_source",
     "thePirateBayToolStripMenuItem",
     "TBPDlgBtn"},
    {Source::BIT,
     "BIT",
     "Bitsnoop",
     '|',
     false,
     5,
     {0, 1, 2, kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo, 3},
     false,
     false,
     PageStyle::Bit,
     CategoryRule::BitWords,
     {"All", "Video", "Movies", "TV", "Apps", "Games", "Audio", "Books", "Other", "XXX"},
     "bit_source",
     "bitsnoopToolStripMenuItem",
     "BITDlgBtn"},
}};

// Checks one row: every slot it names must lie below its slotCount, as KAT's highest, 11, does
// with 12 slots. A slot that no field names is allowed, such as slot 4 of BIT.
constexpr bool slotsFit(const SourceFormat& format) {
    if (format.slotCount > kMaxSlots) return false;
    for (const std::int8_t slot : format.slots) {
        if (slot != kNoSlot && (slot < 0 || static_cast<std::size_t>(slot) >= format.slotCount)) return false;
    }
    // Every source has a title and an info hash; the quote kernels know only comma-separated text.
    return format.slots[static_cast<std::size_t>(Field::Title)] != kNoSlot &&
           format.slots[static_cast<std::size_t>(Field::InfoHash)] != kNoSlot &&
           (!format.quoted || format.separator == ',');
}

// A row must sit at the index of its source, because sourceFormat looks nothing up. This also
// catches a raised kSourceCount without a new row: the added row is zero-filled, so its source is
// 0 and not its index.
constexpr bool tableFits() {
    for (std::size_t i = 0; i < kFormats.size(); ++i) {
        if (static_cast<std::size_t>(kFormats[i].source) != i || !slotsFit(kFormats[i])) return false;
    }
    return true;
}
static_assert(tableFits(), "a source's row is out of place or names a slot it does not have");

}  // namespace

// The index is not checked, so source must be one of the enumerators.
const SourceFormat& sourceFormat(Source source) {
    return kFormats[static_cast<std::size_t>(source)];
}

const std::array<SourceFormat, kSourceCount>& allSourceFormats() {
    return kFormats;
}

}  // namespace tarnwick
