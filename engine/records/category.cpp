/*
 * Decides whether a record belongs to one of the ticked categories. The source's format picks the
 * rule: an exact name, a category with a subcategory, or a category written as words. For a search
 * over several dumps, categoriesInDump first translates the shared boxes into the flags of one
 * dump, and acceptCategory then works on flags of that dump's own numbering.
 */
#include "engine/records/category.h"

#include <string_view>

#include "engine/query/text_utils.h"
#include "engine/records/source_format.h"

namespace tarnwick {

namespace {

using sv = std::string_view;

// Entries overlap: a Video record with the subcategory Movies meets both 1 and 2. An index outside
// 1 to 9 matches nothing.
bool tpbTree(int index, sv category, sv sub) {
    switch (index) {
        case 1: return category == "Video";
        case 2: return category == "Video" && (sub == "Movies" || sub == "HD - Movies");
        case 3: return category == "Video" && (sub == "TV Shows" || sub == "HD - TV Shows");
        case 4: return category == "Applications";
        case 5: return category == "Games";
        case 6: return category == "Audio";
        // The subcategory alone decides here, whatever the main category is.
        case 7: return sub == "E-books";
        case 8: return category == "Other";
        case 9: return category == "Porn";
    }
    return false;
}

// Broad entries compare the first word and narrow ones the whole text, so "Video TV" meets 1 and
// 3, while "Video XXX" meets 1 and 9.
bool bitWords(int index, sv category) {
    const sv main = firstWord(category, ' ');
    switch (index) {
        case 1: return main == "Video";
        case 2: return category == "Video Movies";
        case 3: return category == "Video TV" || category == "Video Anime";
        case 4: return main == "Software";
        case 5: return main == "Games";
        case 6: return main == "Audio";
        case 7: return category == "Other Ebooks";
        case 8: return main == "Other";
        case 9: return category == "Video XXX" || category == "Other XXX";
    }
    return false;
}

bool meets(const SourceFormat& format, int index, const DumpRecord& record) {
    const sv category = format.text(record, Field::Category);
    switch (format.categoryRule) {
        // The index is used directly on the name table, so the flags and the names must keep the
        // same order.
        case CategoryRule::ExactName: return category == kCategoryNames[static_cast<std::size_t>(index)];
        case CategoryRule::TpbTree: return tpbTree(index, category, format.text(record, Field::Subcategory));
        case CategoryRule::BitWords: return bitWords(index, category);
    }
    return false;
}

// For each collection box, the KAT categories it takes in (bit i: KAT's flag i).
constexpr std::array<unsigned, 10> kKatUnderBoxes = {
    1U << 0, 1U << 1 | 1U << 2 | 1U << 3, 1U << 1, 1U << 2 | 1U << 3, 1U << 4, 1U << 5, 1U << 6, 1U << 7, 1U << 8,
    1U << 9,
};

}  // namespace

std::array<bool, 10> categoriesInDump(Source source, const std::array<bool, 10>& ticks) {
    // Sources other than KAT use the numbering of the boxes themselves, so their ticks pass
    // through unchanged.
    if (source != Source::KAT) return ticks;
    std::array<bool, 10> own{};
    for (std::size_t box = 0; box < ticks.size(); ++box) {
        if (!ticks[box]) continue;
        // Flags are merged, so overlapping boxes do no harm: box 3 sets flags 2 and 3, and box 1
        // sets 1, 2 and 3. A flag set by one box is not cleared by another.
        for (std::size_t flag = 0; flag < own.size(); ++flag)
            own[flag] = own[flag] || (kKatUnderBoxes[box] >> flag & 1U) != 0;
    }
    return own;
}

bool acceptCategory(Source source, const DumpRecord& record, const std::array<bool, 10>& cat_checked) {
    // Flag 0 accepts the record before its category is looked at, so even an empty or unknown one
    // passes.
    if (cat_checked[0]) return true;
    const SourceFormat& format = sourceFormat(source);
    for (int index = 1; index < 10; ++index) {
        // One matching flag is enough; the remaining ones are not tried.
        if (cat_checked[index] && meets(format, index, record)) return true;
    }
    return false;
}

}  // namespace tarnwick
