#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/records/dump_record.h"
#include "engine/records/source.h"

namespace tarnwick {

// What a slot of a record means. A source that lacks a field has no slot for it.
enum class Field : std::uint8_t {
    InfoHash,
    Title,
    Category,
    Subcategory,
    Size,
    Date,
    Seeds,
    Peers,
    Files,
    Verified,
    Uploader,
    MoreInfo,
};
inline constexpr std::size_t kFieldCount = 12;
inline constexpr std::int8_t kNoSlot = -1;

// How a hit of the source is written into a result page (render.cpp).
enum class PageStyle : std::uint8_t { Kat, Tpb, Bit };

// How the category flags 1..9 test a record (category.cpp): the category equal to
// kCategoryNames[index]; TPB's category and subcategory tree; BIT's "Main Sub" words.
enum class CategoryRule : std::uint8_t { ExactName, TpbTree, BitWords };

// The number of category flags: 0 is "All", 1..9 the categories.
inline constexpr std::size_t kCategoryCount = 10;

// The category names of the flags as the tool's help lists them; KAT's category field holds
// exactly these texts (index 0 is "All", which every record passes).
inline constexpr std::array<std::string_view, kCategoryCount> kCategoryNames = {
    "All", "Movies", "TV", "Anime", "Applications", "Games", "Music", "Books", "Other", "XXX"};

// The layout of one source's dump lines and the rules that read them.
struct SourceFormat {
    Source source;
    // "KAT", "TPB" or "BIT": the source's name in settings and on the command line.
    std::string_view code;
    // The index service, as the window's source menu names it.
    std::string_view serviceName;
    // Fields end at this byte; the bytes after the last one are no field.
    char separator;
    // Double quotes group text (a separator between them is text) and are never stored.
    bool quoted;
    std::size_t slotCount;
    // The slot of each Field, kNoSlot where the source lacks it.
    std::array<std::int8_t, kFieldCount> slots;
    // A record without an info hash is never a result.
    bool needsInfoHash;
    // The date field holds a "YYYY-MM-DD hh:mm:ss" text rather than seconds since 1970.
    bool calendarDate;
    PageStyle page;
    CategoryRule categoryRule;
    // The labels of the window's category boxes, flag 0 first.
    std::array<std::string_view, kCategoryCount> categoryLabels;
    // The key of section "Search" in the configuration file that holds the source's dump path.
    std::string_view configKey;
    // The names the window gives the source's menu entry and its Settings row's browse button.
    std::string_view menuEntryName;
    std::string_view browseButtonName;

    bool has(Field field) const { return slotOf(field) != kNoSlot; }
    std::int8_t slotOf(Field field) const { return slots[static_cast<std::size_t>(field)]; }
    // The field's text in `record` (split from a line of this source); empty where it has none.
    std::string_view text(const DumpRecord& record, Field field) const {
        const std::int8_t slot = slotOf(field);
        return slot == kNoSlot ? std::string_view() : record.field(static_cast<std::size_t>(slot));
    }
};

// The layout of `source`.
const SourceFormat& sourceFormat(Source source);

// Every source, in the order of the Source values.
const std::array<SourceFormat, kSourceCount>& allSourceFormats();

}  // namespace tarnwick
