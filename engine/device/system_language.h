// The system language as one English name from a fixed list, the form the
// ad-configuration server and the game's texts expect. Pure: the platform
// finds the locale string (LANG, navigator.language, ...) and this names it.
#pragma once
#include <array>
#include <string_view>

namespace gm {

inline constexpr std::array<std::string_view, 43> kSystemLanguageNames = {
    "Afrikaans", "Arabic",     "Basque",     "Belarusian", "Bulgarian",     "Catalan",  "Chinese",
    "Czech",     "Danish",     "Dutch",      "English",    "Estonian",      "Faroese",  "Finnish",
    "French",    "German",     "Greek",      "Hebrew",     "Hungarian",     "Icelandic", "Indonesian",
    "Italian",   "Japanese",   "Korean",     "Latvian",    "Lithuanian",    "Norwegian", "Polish",
    "Portuguese", "Romanian",  "Russian",    "SerboCroatian", "Slovak",     "Slovenian", "Spanish",
    "Swedish",   "Thai",       "Turkish",    "Ukrainian",  "Vietnamese",    "ChineseSimplified",
    "ChineseTraditional", "Unknown"};

// Takes a POSIX locale ("de_DE.UTF-8", "sr_RS@latin", "C") or a BCP 47 tag
// ("pt-BR", "zh-Hant-TW"), case-insensitively. "C" and "POSIX" are English;
// Chinese is Traditional for Hant, TW, HK and MO and Simplified otherwise;
// an empty, malformed or unlisted language is "Unknown".
std::string_view systemLanguageFromLocale(std::string_view locale);

}  // namespace gm
