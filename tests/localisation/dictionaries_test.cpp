// Checks the packaged dictionaries as the localisation manager will read them: one flat JSON
// object of texts per language, the same keys everywhere, and translations that keep the
// placeholders the code replaces.
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/json.hpp>
#include <boost/json/basic_parser_impl.hpp>
#include <cctype>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/base/text_encoding.h"

namespace sp {
namespace {

// Reads each language's dictionary from the source tree once for the whole suite and keeps it in
// two shared forms, the raw text and the parsed JSON. The tests only read these maps, so they can
// run in any order. English is the reference: the key sets and placeholders of the other languages
// are compared with it. The parsed form serves every test but the one for repeated keys, which
// needs the raw text and a parser handler that notes each outermost name as it passes.
const std::vector<std::string> kLanguages = {"en", "it", "he"};

std::string ReadDictionaryFile(const std::string& language) {
  const std::string path =
      std::string(SP_SOURCE_DIR) + "/resources/localization/" + language + ".json";
  // Binary mode keeps the bytes as stored, so the parsers see the UTF-8 text without newline
  // translation.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Member names of the outermost object in document order, repeats included: boost::json::parse
// keeps only the last of a repeated name, while the module's codec rejects the whole dictionary.
class TopLevelKeys {
 public:
  // basic_parser requires its handler to declare these four limits. The largest size_t value means
  // no limit in practice.
  constexpr static std::size_t max_object_size = std::size_t(-1);
  constexpr static std::size_t max_array_size = std::size_t(-1);
  constexpr static std::size_t max_key_size = std::size_t(-1);
  constexpr static std::size_t max_string_size = std::size_t(-1);

  std::vector<std::string> keys;

  bool on_document_begin(boost::json::error_code&) { return true; }
  bool on_document_end(boost::json::error_code&) { return true; }
  // Arrays count towards the depth as well as objects, so the keys of an object inside an array
  // are not taken for outermost ones. The comma expression changes the depth and then yields true,
  // which tells the parser to go on.
  bool on_array_begin(boost::json::error_code&) { return ++depth_, true; }
  bool on_array_end(std::size_t, boost::json::error_code&) { return --depth_, true; }
  bool on_object_begin(boost::json::error_code&) { return ++depth_, true; }
  bool on_object_end(std::size_t, boost::json::error_code&) { return --depth_, true; }
  bool on_string_part(boost::json::string_view, std::size_t, boost::json::error_code&) {
    return true;
  }
  bool on_string(boost::json::string_view, std::size_t, boost::json::error_code&) { return true; }
  // The parser may deliver one key in several pieces. They gather in key_ until on_key brings the
  // last one: "ab" here and "c" there make "abc".
  bool on_key_part(boost::json::string_view s, std::size_t, boost::json::error_code&) {
    key_.append(s.data(), s.size());
    return true;
  }
  bool on_key(boost::json::string_view s, std::size_t, boost::json::error_code&) {
    key_.append(s.data(), s.size());
    // The opening brace has already raised the depth, so names of the outermost object arrive at
    // depth 1 and nested ones at 2 or more.
    if (depth_ == 1) keys.push_back(key_);
    // Nested keys must be cleared too, or their text would become the start of the next key.
    key_.clear();
    return true;
  }
  bool on_number_part(boost::json::string_view, boost::json::error_code&) { return true; }
  bool on_int64(std::int64_t, boost::json::string_view, boost::json::error_code&) { return true; }
  bool on_uint64(std::uint64_t, boost::json::string_view, boost::json::error_code&) { return true; }
  bool on_double(double, boost::json::string_view, boost::json::error_code&) { return true; }
  bool on_bool(bool, boost::json::error_code&) { return true; }
  bool on_null(boost::json::error_code&) { return true; }
  bool on_comment_part(boost::json::string_view, boost::json::error_code&) { return true; }
  bool on_comment(boost::json::string_view, boost::json::error_code&) { return true; }

 private:
  int depth_ = 0;
  std::string key_;
};

std::vector<std::string> ListTopLevelKeys(const std::string& text) {
  boost::json::basic_parser<TopLevelKeys> parser(boost::json::parse_options{});
  boost::json::error_code ec;
  // The false says that no more input follows, so a document cut short is reported as an error
  // instead of waiting for the rest.
  parser.write_some(false, text.data(), text.size(), ec);
  if (ec) throw std::runtime_error(ec.message());
  return parser.handler().keys;
}

std::vector<std::string> Placeholders(const std::string& text) {
  static const std::regex pattern(R"(\{[0-9]+\}|_PLACEHOLDER_)");
  std::vector<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern);
       it != std::sregex_iterator(); ++it) {
    found.push_back(it->str());
  }
  // Sorting lets a translation move its placeholders but not drop or double them: "{1} of {0}" and
  // "{0} / {1}" both give {0}, {1}, while "{0} {0}" gives {0} twice.
  std::sort(found.begin(), found.end());
  return found;
}

bool HasHebrewLetter(const std::string& text) {
  // In UTF-16 each Hebrew letter is a single unit, so a plain range test will do; in UTF-8 it
  // takes two bytes. The range runs from alef to tav and leaves out vowel points.
  const std::u16string units = Utf8ToUtf16(text);
  return std::any_of(units.begin(), units.end(),
                     [](char16_t u) { return u >= u'\u05D0' && u <= u'\u05EA'; });
}

// Numbers, punctuation and placeholders read the same in every language.
bool IsLanguageNeutral(const std::string& text) {
  static const std::regex placeholders(R"(\{[0-9]+\}|_PLACEHOLDER_)");
  // Placeholders go first because _PLACEHOLDER_ itself contains letters. "{0} / {1}" leaves " / "
  // and is neutral; "Round {0}" leaves "Round " and is not.
  const std::string rest = std::regex_replace(text, placeholders, "");
  return std::all_of(rest.begin(), rest.end(), [](char c) {
    // std::isalpha is undefined for negative values, which a plain char may hold for UTF-8 bytes.
    // Any byte from 0x80 up makes the text not neutral, be it a letter or a typographic dash.
    const auto b = static_cast<unsigned char>(c);
    return b < 0x80 && !std::isalpha(b);
  });
}

class Dictionaries : public testing::Test {
 protected:
  // A file that cannot be opened or parsed throws here, before any test body runs.
  static void SetUpTestSuite() {
    for (const std::string& language : kLanguages) {
      const std::string text = ReadDictionaryFile(language);
      texts_[language] = text;
      values_[language] = boost::json::parse(text);
    }
  }

  static const boost::json::object& Object(const std::string& language) {
    return values_.at(language).as_object();
  }

  // A set drops document order, so dictionaries that list the same keys differently still compare
  // equal.
  static std::set<std::string> Keys(const std::string& language) {
    std::set<std::string> keys;
    for (const auto& member : Object(language)) keys.emplace(member.key());
    return keys;
  }

  // Throws when the key is missing or its value is not a string, so callers use keys known to be
  // present.
  static std::string Text(const std::string& language, const std::string& key) {
    return std::string(Object(language).at(key).as_string());
  }

  // The raw text is kept beside the parsed value because parsing has already merged repeated
  // names.
  static inline std::map<std::string, std::string> texts_;
  static inline std::map<std::string, boost::json::value> values_;
};

TEST_F(Dictionaries, EachIsAFlatObjectOfNonEmptyTexts) {
  for (const std::string& language : kLanguages) {
    SCOPED_TRACE(language);
    // Must come before Object(), which throws on any other kind of value. A failed ASSERT ends the
    // whole test, leaving later languages unchecked.
    ASSERT_TRUE(values_.at(language).is_object());
    EXPECT_FALSE(Object(language).empty());
    for (const auto& member : Object(language)) {
      SCOPED_TRACE(std::string(member.key()));
      ASSERT_TRUE(member.value().is_string());
      EXPECT_FALSE(member.value().as_string().empty());
    }
  }
}

TEST_F(Dictionaries, NoKeyIsRepeated) {
  for (const std::string& language : kLanguages) {
    SCOPED_TRACE(language);
    std::vector<std::string> keys = ListTopLevelKeys(texts_.at(language));
    std::sort(keys.begin(), keys.end());
    // After sorting, equal names are neighbours, so one pass finds a repeat. Only the first in
    // sorted order is reported for each language.
    const auto repeat = std::adjacent_find(keys.begin(), keys.end());
    if (repeat != keys.end()) ADD_FAILURE() << "repeated key: " << *repeat;
  }
}

TEST_F(Dictionaries, AllLanguagesHaveTheSameKeys) {
  const std::set<std::string> english = Keys("en");
  for (const std::string& language : kLanguages) {
    EXPECT_EQ(Keys(language), english) << language;
  }
}

TEST_F(Dictionaries, HoldEveryKeyTheCodeAsksFor) {
  // English alone is enough here, since AllLanguagesHaveTheSameKeys carries the result over to the
  // others.
  const std::set<std::string> english = Keys("en");
  for (const char* key : {
           "rodiroz.label.instructions",
           "rodiroz.label.not_enough_stickers",
           "rodiroz.label.totalpoints",
           "rodiroz.label.score",
           "zoruzavedevide.clubselection.myclub.name",
           "zoruzavedevide.clubselection.opponentclub.name",
           "zoruzavedevide.gameplay.round",
           "zoruzavedevide.gameplay.roundsubtitle.turn1",
           "zoruzavedevide.gameplay.roundsubtitle.turn2",
           "zoruzavedevide.gameplay.endgame.wontitle",
           "zoruzavedevide.gameplay.endgame.draw",
           "rtl_test_title",
           "rtl_test_hint",
       }) {
    EXPECT_TRUE(english.count(key)) << key;
  }
}

TEST_F(Dictionaries, TranslationsKeepThePlaceholders) {
  for (const std::string& key : Keys("en")) {
    const std::vector<std::string> expected = Placeholders(Text("en", key));
    for (const std::string& language : kLanguages) {
      if (!Object(language).contains(key)) continue;  // reported by AllLanguagesHaveTheSameKeys
      EXPECT_EQ(Placeholders(Text(language, key)), expected) << language << " " << key;
    }
  }
  // The threshold and the total are filled in by the code, so they must be there to be seen.
  EXPECT_EQ(Placeholders(Text("en", "rodiroz.label.not_enough_stickers")),
            std::vector<std::string>{"_PLACEHOLDER_"});
  EXPECT_EQ(Placeholders(Text("en", "rodiroz.label.totalpoints")),
            std::vector<std::string>{"_PLACEHOLDER_"});
}

TEST_F(Dictionaries, HebrewTextsAreHebrewAndOthersAreNot) {
  for (const auto& member : Object("he")) {
    const std::string text(member.value().as_string());
    // A text such as "{0}" or "3 - 1" has nothing to translate and would fail the letter check
    // below.
    if (IsLanguageNeutral(text)) continue;
    EXPECT_TRUE(HasHebrewLetter(text)) << member.key() << ": " << text;
  }
  // These names are listed apart from kLanguages, so a language added there is not covered here
  // until it is named too.
  for (const char* language : {"en", "it"}) {
    for (const auto& member : Object(language)) {
      EXPECT_FALSE(HasHebrewLetter(std::string(member.value().as_string())))
          << language << " " << member.key();
    }
  }
}

}  // namespace
}  // namespace sp
