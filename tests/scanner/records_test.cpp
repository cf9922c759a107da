/*
 * Checks how the scanner's records are read from JSON and written back. The tests share one
 * convention: an absent field keeps its default, the text null gives no record, and malformed or
 * wrongly typed input throws JsonError. Writing puts out unset fields as null instead of leaving
 * them out, so the output has a fixed shape that can be compared as text. The configuration is
 * covered first, then the state message and the list of matches.
 */
#include "scanner/records.h"

#include <gtest/gtest.h>

#include <string>

namespace sp {
namespace {

// The three items go from complete to bare: item-a has its fields and audio, item-b has video and
// web but no audio, and item-c has no media at all.
const char* const kConfig = R"({
  "collectionId": "c1",
  "collectionName": "Album",
  "collectionCoverImage": "https://example.invalid/cover.png",
  "mediaDict": {
    "item-a": {"sticker_id": "s1", "sticker_nr": "7", "purchase_id": "p7",
               "group_name": "g", "group_type": "t", "subject": "s",
               "media": {"audio": {"url": "https://example.invalid/a.mp3"}}},
    "item-b": {"sticker_nr": "8", "media": {"video": {"url": "v"}, "web": {"url": "w"}}},
    "item-c": {"sticker_nr": "9"}
  }
})";

TEST(ScannerConfigData, ReadsStickersInOrderWithTheirMedia) {
  auto config = ScannerConfigData::CreateFromJSON(kConfig);
  ASSERT_TRUE(config);
  EXPECT_EQ(config->collectionId, "c1");
  ASSERT_TRUE(config->mediaDict);
  std::vector<std::string> keys;
  for (const auto& [key, sticker] : *config->mediaDict) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"item-a", "item-b", "item-c"}));

  // Find gives a pointer to the stored entry, or null for an unknown key, so the dereference
  // relies on the key being in the sample.
  const auto& a = *config->mediaDict->Find("item-a");
  ASSERT_TRUE(a && a->media && a->media->audio);
  EXPECT_EQ(a->media->audio->url, "https://example.invalid/a.mp3");
  EXPECT_TRUE(a->media->audio->allow_download) << "a missing allow_download reads as true";
  EXPECT_FALSE(a->media->video);

  const auto& b = *config->mediaDict->Find("item-b");
  ASSERT_TRUE(b && b->media);
  EXPECT_FALSE(b->media->audio);
  EXPECT_EQ(b->media->video->url, "v");
  EXPECT_EQ(b->media->web->url, "w");
  EXPECT_FALSE(b->purchase_id);

  EXPECT_FALSE((*config->mediaDict->Find("item-c"))->media);
  EXPECT_EQ(config->mediaDict->Find("Item-a"), nullptr) << "keys are case-sensitive";
}

TEST(ScannerConfigData, WithoutMediaDictHasNoDictionary) {
  auto config = ScannerConfigData::CreateFromJSON(R"({"collectionId":"x"})");
  ASSERT_TRUE(config);
  // An absent dictionary leaves the field empty on a valid record, whereas the text null yields no
  // record at all.
  EXPECT_FALSE(config->mediaDict);
  EXPECT_EQ(ScannerConfigData::CreateFromJSON("null"), nullptr);
}

TEST(ScannerConfigData, WritesEveryFieldInDeclarationOrder) {
  ScannerConfigData config;
  config.collectionId = "c";
  OrderedDict<std::shared_ptr<StickerDescriptionData>> dict;
  auto sticker = std::make_shared<StickerDescriptionData>();
  sticker->sticker_nr = "1";
  sticker->media = std::make_shared<ScannerMediaData>();
  sticker->media->audio = std::make_shared<ScannerAudioData>();
  // Set to false because a missing value reads as true; a writer or reader that dropped the field
  // would then show up.
  sticker->media->audio->allow_download = false;
  dict.Add("k", sticker);
  config.mediaDict = std::move(dict);
  EXPECT_EQ(config.ToJSON(),
            R"({"collectionId":"c","collectionName":null,"collectionCoverImage":null,)"
            R"("mediaDict":{"k":{"sticker_id":null,"sticker_nr":"1","purchase_id":null,)"
            R"("group_name":null,"group_type":null,"subject":null,"media":{"video":null,)"
            R"("audio":{"url":null,"allow_download":false},"web":null}}}})");
  // Comparing the second output with the first covers every field at once, nulls included.
  auto back = ScannerConfigData::CreateFromJSON(config.ToJSON());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->ToJSON(), config.ToJSON());
}

TEST(ScannerRecords, BadInputRaisesInsteadOfAPartlyReadRecord) {
  // In order: cut-off text, an array at the top, a number for a string, an array for the
  // dictionary, a string for a flag deep inside nested records, and the same key twice. The last
  // one is refused instead of letting one of the two values win.
  const char* cases[] = {
      "{",
      "[]",
      R"({"collectionId":3})",
      R"({"mediaDict":[]})",
      R"({"mediaDict":{"a":{"media":{"audio":{"allow_download":"yes"}}}}})",
      R"({"collectionId":"a","collectionId":"b"})",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_THROW(ScannerConfigData::CreateFromJSON(text), JsonError);
  }
}

TEST(ScannerStateData, MissingStickerIdIsWrittenAsNull) {
  ScannerStateData state;
  state.currentState = "ScannerState_PlayAudio";
  // An empty string is a value and is written as "", unlike the unset stickerId, which becomes
  // null.
  state.collection = "";
  EXPECT_EQ(state.ToJSON(),
            R"({"currentState":"ScannerState_PlayAudio","stickerId":null,"collection":""})");
  state.currentState = "ScannerState_FoundAudio";
  state.stickerId = "12";
  state.collection = "c";
  EXPECT_EQ(state.ToJSON(),
            R"({"currentState":"ScannerState_FoundAudio","stickerId":"12","collection":"c"})");
  EXPECT_EQ(ScannerStateData::CreateFromJSON(state.ToJSON())->stickerId, "12");
}

TEST(CatchoomResponseData, DecodesTheServiceAnswer) {
  auto list = CatchoomResponseData::CreateFromJSON(
      R"([{"score":97,"id":"item-goal"},null,{"id":"x","extra":true},{}])");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 4u);
  EXPECT_EQ((*list)[0]->score, 97);
  EXPECT_EQ((*list)[0]->id, "item-goal");
  EXPECT_EQ((*list)[1], nullptr);
  EXPECT_EQ((*list)[2]->score, 0);
  EXPECT_FALSE((*list)[3]->id);

  // An empty array is a valid answer without matches and gives a list; the text null gives none.
  auto empty = CatchoomResponseData::CreateFromJSON("[]");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  EXPECT_FALSE(CatchoomResponseData::CreateFromJSON("null"));
}

TEST(CatchoomResponseData, AnythingButAnArrayOfMatchesRaises) {
  // A score of 1.5 is refused instead of being cut to 1. Empty text and an HTML error page raise
  // as well, so a caller can tell a broken answer from one without matches.
  for (const char* text : {"{}", "\"[]\"", "[1]", R"([{"score":"high"}])", R"([{"score":1.5}])",
                           "[", "<html>Bad gateway</html>", ""}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(CatchoomResponseData::CreateFromJSON(text), JsonError);
  }
}

TEST(CatchoomIdData, FollowsTheRecordConvention) {
  auto match = CatchoomIdData::CreateFromJSON(R"({"id":"a"})");
  ASSERT_TRUE(match);
  // The score was not in the input, yet it is written with its default of 0, ahead of the id.
  EXPECT_EQ(match->ToJSON(), R"({"score":0,"id":"a"})");
}

}  // namespace
}  // namespace sp
