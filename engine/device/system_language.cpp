/*
 * Names the language of a locale string by cutting the string down in steps. The codeset and
 * modifier go first, then the language is split from its subtags, and only Chinese goes on to read
 * those subtags. Other languages are looked up by code alone, so "pt_BR" and "pt_PT" give the same
 * name.
 */
#include "engine/device/system_language.h"

#include <string>

namespace gm {

namespace {

// Codes must be lower case, since they are compared with a lowered tag. Several codes may share
// one name.
struct CodeName {
  std::string_view code;
  std::string_view name;
};

// ISO 639-1 codes, plus the retired ones (iw, in, sh) older systems still report.
constexpr CodeName kLanguages[] = {
    {"af", "Afrikaans"}, {"ar", "Arabic"},     {"eu", "Basque"},     {"be", "Belarusian"},
    {"bg", "Bulgarian"}, {"ca", "Catalan"},    {"cs", "Czech"},      {"da", "Danish"},
    {"nl", "Dutch"},     {"en", "English"},    {"et", "Estonian"},   {"fo", "Faroese"},
    {"fi", "Finnish"},   {"fr", "French"},     {"de", "German"},     {"el", "Greek"},
    {"he", "Hebrew"},    {"iw", "Hebrew"},     {"hu", "Hungarian"},  {"is", "Icelandic"},
    {"id", "Indonesian"}, {"in", "Indonesian"}, {"it", "Italian"},   {"ja", "Japanese"},
    {"ko", "Korean"},    {"lv", "Latvian"},    {"lt", "Lithuanian"}, {"nb", "Norwegian"},
    {"nn", "Norwegian"}, {"no", "Norwegian"},  {"pl", "Polish"},     {"pt", "Portuguese"},
    {"ro", "Romanian"},  {"ru", "Russian"},    {"sr", "SerboCroatian"}, {"hr", "SerboCroatian"},
    {"bs", "SerboCroatian"}, {"sh", "SerboCroatian"}, {"sk", "Slovak"}, {"sl", "Slovenian"},
    {"es", "Spanish"},   {"sv", "Swedish"},    {"th", "Thai"},       {"tr", "Turkish"},
    {"uk", "Ukrainian"}, {"vi", "Vietnamese"},
};

// Changes only ASCII letters, so the process locale has no influence on the result.
std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool allLetters(std::string_view text) {
  for (char c : text)
    if (c < 'a' || c > 'z') return false;
  return !text.empty();
}

// Hant (the script) or a region that writes Traditional characters, among the subtags after "zh".
bool writesTraditional(std::string_view subtags) {
  // The first subtag that decides wins: "hans-hk" is Simplified although HK alone means
  // Traditional.
  while (!subtags.empty()) {
    const std::size_t cut = subtags.find_first_of("_-");
    const std::string_view tag = subtags.substr(0, cut);
    if (tag == "hant" || tag == "tw" || tag == "hk" || tag == "mo") return true;
    if (tag == "hans") return false;
    // The npos test ends the loop: npos + 1 wraps to 0, and substr(0) would give the same subtag
    // again.
    subtags = cut == std::string_view::npos ? std::string_view{} : subtags.substr(cut + 1);
  }
  return false;
}

}  // namespace

std::string_view systemLanguageFromLocale(std::string_view locale) {
  // Drop the codeset and modifier ("de_DE.UTF-8@euro"), and anything after a
  // ':' in case a GNU LANGUAGE-style list slipped in.
  const std::string tag = lowered(locale.substr(0, locale.find_first_of(".@:")));
  const std::size_t cut = tag.find_first_of("_-");
  const std::string language = tag.substr(0, cut);
  // A view into tag, so it is valid only while tag lives. For "zh-Hant-TW" the language is "zh"
  // and the rest "hant-tw".
  const std::string_view rest = cut == std::string::npos ? std::string_view{} : std::string_view(tag).substr(cut + 1);

  // Must come before the length test, which would turn "posix" into "Unknown".
  if (language == "c" || language == "posix") return "English";
  // An empty language also fails allLetters, so "" and ".UTF-8" end here.
  if (!allLetters(language) || language.size() > 3) return "Unknown";
  if (language == "zh") return writesTraditional(rest) ? "ChineseTraditional" : "ChineseSimplified";
  // The names are views of string literals, so the result stays valid after the call.
  for (const auto& entry : kLanguages)
    if (entry.code == language) return entry.name;
  return "Unknown";
}

}  // namespace gm
