/*
 * Decides whether a dump record belongs to the chosen categories by comparing its category text
 * with rules specific to its source. The entry point walks the set flags and puts each to that
 * source's rule, stopping at the first match, so flags combine as alternatives.
 */
#include "engine/category.h"

#include <string_view>

#include "engine/text_utils.h"

namespace tarnwick {

namespace {

using sv = std::string_view;

// `index` is an unchecked subscript and must stay within 0..9; the caller passes 1..9, so the
// empty entry merely keeps positions equal to flag numbers.
bool katRule(int index, const DumpRecord& r) {
    static constexpr std::array<sv, 10> kCategory = {"",      "Movies", "TV",    "Anime", "Applications",
                                                     "Games", "Music",  "Books", "Other", "XXX"};
    return r.slots[2] == kCategory[index];
}

bool tpbRule(int index, const DumpRecord& r) {
    const sv category = r.slots[4];
    const sv sub = r.slots[5];
    switch (index) {
        case 1: return category == "Video";
        case 2: return category == "Video" && (sub == "Movies" || sub == "HD - Movies");
        case 3: return category == "Video" && (sub == "TV Shows" || sub == "HD - TV Shows");
        case 4: return category == "Applications";
        case 5: return category == "Games";
        case 6: return category == "Audio";
        // Tests the subcategory alone, whatever the category slot holds.
        case 7: return sub == "E-books";
        case 8: return category == "Other";
        case 9: return category == "Porn";
    }
    return false;
}

bool bitRule(int index, const DumpRecord& r) {
    const sv category = r.slots[2];
    // Broad flags compare this first word, narrow ones the full text: "Video Anime" meets flags 1
    // and 3 but not 2.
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

}  // namespace

bool acceptCategory(Source source, const DumpRecord& record, const std::array<bool, 10>& cat_checked) {
    // Returns before any rule runs, so records whose category no rule knows pass too.
    if (cat_checked[0]) return true;
    for (int index = 1; index < 10; ++index) {
        if (!cat_checked[index]) continue;
        switch (source) {
            case Source::KAT:
                if (katRule(index, record)) return true;
                break;
            case Source::TPB:
                if (tpbRule(index, record)) return true;
                break;
            case Source::BIT:
                if (bitRule(index, record)) return true;
                break;
        }
    }
    return false;
}

}  // namespace tarnwick
