#pragma once

// The fixed texts of the About and Help dialogs. Help texts are given line by line: the dialog
// keeps these hard line breaks and never re-wraps them.

namespace tarnwick::dialog_texts {

// About: the description ("infoTextBox.Text"), one paragraph wrapped by its box.
inline constexpr const char* kAboutInfoText =
    "This application is designed to perform offline searches of magnet dump files provided by the KAT and Bitsnoop "
    "API's (both of which are now offline). It can also search magnet dump files for The Pirate Bay which have been "
    "created in csv format using tpb-parser or a similar tool.";

inline constexpr const char* kAboutDonateCaption = "Donate BTC:";

inline constexpr const char* kHelpGettingStarted = "Getting Started";
inline constexpr const char* kHelpSearchQueries = "Search Queries";
inline constexpr const char* kHelpOrdersAndFilters = "Orders and Filters";
inline constexpr const char* kHelpAllDumps = "All Dumps";

// Help, above the download link.
inline constexpr const char* kHelpBeforeLink[] = {
    "Tarnwick allows you to perform offline torrent searches. Before",
    "you can run a search you will need to download the magnet dump files:",
};

// Help, below the download link.
inline constexpr const char* kHelpAfterLink[] = {
    "Once you have aquired the dump file(s) adjust your settings accordingly.",
    "The button in the bottom right corner lets you select a target dump file.",
};

// Help: the query rules ("label2.Text").
inline constexpr const char* kHelpQueryRules[] = {
    "There are only a few simple rules you need to know when writing search",
    "queries. A search query will be broken into words separated by spaces",
    "and the torrents with the most matching words in their title will be shown",
    "first, but you will be shown results matching any single word.",
    "",
    "To search for an exact phrase you can wrap the phrase in double quotes.",
    "You can also combine normal search terms with exact search terms.",
    "",
    "An example search query: \"alice in wonderland\" 1951",
    "",
    "The above query will display results which contain \"1951\" or \"alice in",
    "wonderland\" but it will rank results containing both search terms higher.",
    "",
    "You may also exclude results containing specific terms by placing a tilde",
    "(~) character before the search term. You can exclude multiple terms.",
    "",
    "An example search query: programming ~python ~ruby",
    "",
    "That search query will return results with the term \"programming\" in their",
    "title but won't show results which contain the terms \"python\" or \"ruby\".",
    "",
    "To exclude a term in double quotes place the ~ after the first quote.",
};

// Help: the source menu's last entry.
inline constexpr const char* kHelpAllDumpsText[] = {
    "All dumps, the source menu's last entry, searches every dump set (two or",
    "more) as one: a torrent listed in several, or twice in one, is one result,",
    "shown at its best hit with the sources that list it. Every order ranks the",
    "whole collection, relevance too. The boxes are ThePirateBay's categories",
    "(KickassTorrents' Anime counts as TV, its Music as Audio); the orders and",
    "limits are those of any dump set. A dump not found is left out.",
};

}  // namespace tarnwick::dialog_texts
