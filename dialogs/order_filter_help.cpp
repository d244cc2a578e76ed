/*
 * Builds the help text from the engine's sort and limit tables, so a change there reaches the help
 * by itself. Each source yields two lines, its orders and then its limits, between a fixed
 * introduction and fixed closing notes.
 */
#include "dialogs/order_filter_help.h"

#include "engine/order/hit_order.h"
#include "engine/order/limit_table.h"
#include "engine/records/source_format.h"

namespace tarnwick {

namespace {

// "size" and "date" give "size, date"; an empty list gives an empty string.
std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : ", ") + word;
    return text;
}

// What `source` can limit, by the limit table: each field's word ("size", "date", "verified") once,
// for the rows whose field its records hold.
std::vector<std::string> limitsOf(Source source) {
    const SourceFormat& format = sourceFormat(source);
    std::vector<std::string> words;
    for (const LimitRow& row : kLimitRows) {
        if (!format.has(row.field)) continue;
        // The field's word is the text before the first space; without a space the whole text is
        // taken.
        const std::string word(row.lacking.substr(0, row.lacking.find(' ')));
        // Looks only at the last word added, so rows sharing a word must stand next to each other
        // in the limit table, or the word appears twice.
        if (words.empty() || words.back() != word) words.push_back(word);
    }
    return words;
}

}  // namespace

std::vector<std::string> orderFilterHelpLines() {
    std::vector<std::string> lines = {
        "The Order button at the bottom sorts the hits of the whole dump, the",
        "Filter button keeps only hits within limits. What each source has:",
    };
    for (const SourceFormat& format : allSourceFormats()) {
        std::vector<std::string> keys;
        for (const SortKey key : sortKeysOf(format.source)) keys.emplace_back(sortKeyName(key));
        const std::vector<std::string> limits = limitsOf(format.source);
        lines.push_back("  " + std::string(format.serviceName) + ": " + joined(keys) + ";");
        lines.push_back("    " + (limits.empty() ? std::string("no limits") : "limits on " + joined(limits)));
    }
    lines.insert(lines.end(), {
                                  "Sizes take K, M, G or T (1024-based, as the page shows them): 700M, 1.5G.",
                                  "A hit without the value fails a limit on it and comes last in its order.",
                                  "A date limit compares the date the page shows, from and to that day.",
                              });
    return lines;
}

}  // namespace tarnwick
