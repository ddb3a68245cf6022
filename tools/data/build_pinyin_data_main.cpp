// Builds the pinyin data of the input method from libime's word list and
// language model, the model adapted to the Chinese message catalogs of Debian
// software and then to a game's story and dialogue text: the decoder's three
// files, superJP.db, smartHint.db, py2hz.plist, py2hz_fullsize.plist and
// emoji.db.
//
//   build_pinyin_data --dict=dict_sc.txt --arpa=lm_sc.arpa --catalogs=catalogs
//       --opencc=STCharacters.ocd2 --cldr=annotations/zh.xml
//       --cldr-derived=annotationsDerived/zh.xml --out=resources
//       [--story=story] [--text-weight=W] [--text-unigram-weight=W]
//       [--story-weight=W] [--story-unigram-weight=W]  (weights, for measuring)
//       [--frequencies=essay.txt --t2s=t2s.json] [--frequency-weight=W]
//       [--frequency-discount=D] [--list-frequency-weight=W]
#include <chrono>
#include <iostream>
#include <memory>

#include "tools/data/abbreviation_db.h"
#include "tools/data/arpa_model.h"
#include "tools/data/char_table.h"
#include "tools/data/emoji_db.h"
#include "tools/data/engine_files.h"
#include "tools/data/engine_vocabulary.h"
#include "tools/data/lexicon.h"
#include "tools/data/mo_catalog.h"
#include "tools/data/opencc_forms.h"
#include "tools/data/smart_hint_db.h"
#include "tools/data/source_file.h"
#include "tools/data/text_adaptation.h"
#include "tools/data/tool_args.h"
#include "tools/data/word_frequencies.h"

namespace zanvo::data {
namespace {

constexpr const char* kLibime = "Debian source package libime; scripts/setup fetches it";
constexpr const char* kCldr = "Debian package unicode-cldr-core";
constexpr const char* kCatalogs = "message catalogs of Debian packages; scripts/setup fetches them";
constexpr const char* kStory = "story text of Debian game packages; scripts/setup fetches it";
constexpr const char* kFrequencies = "Debian package rime-essay";

void run(const ToolArgs& args) {
  auto start = std::chrono::steady_clock::now();
  auto step = [&](const char* what) {
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << "  [" << s << " s] " << what << "\n" << std::flush;
  };
  const std::string out = args.get("out");

  // Every source is opened before any output is written.
  std::string dictText = readSourceFile(args.get("dict"), kLibime);
  std::string arpaText = readSourceFile(args.get("arpa"), kLibime);
  std::string cldrText = readSourceFile(args.get("cldr"), kCldr);
  std::string cldrDerivedText = readSourceFile(args.get("cldr-derived"), kCldr);
  OpenccForms opencc(args.get("opencc"));
  std::vector<std::string> catalogTexts = readMoFolder(args.get("catalogs"), kCatalogs);
  std::vector<std::string> storyTexts;
  if (const std::string story = args.get("story", ""); !story.empty()) storyTexts = readMoFolder(story, kStory);
  std::string frequencyText;
  std::unique_ptr<OpenccConverter> simplifier;
  if (const std::string list = args.get("frequencies", ""); !list.empty()) {
    frequencyText = readSourceFile(list, kFrequencies);
    simplifier = std::make_unique<OpenccConverter>(args.get("t2s"));
  }
  step("read the sources");

  std::vector<LexiconEntry> lexicon = parseLexicon(dictText);
  ArpaModel model = parseArpa(arpaText);
  arpaText = std::string();
  step("parsed the word list and the model");
  std::cout << "  word list: " << lexicon.size() << " readings; model: " << model.unigrams.size()
            << " unigrams, " << model.bigrams.size() << " bigrams, " << model.trigrams.size()
            << " trigrams\n";

  // The unigrams of the words typed alone: libime's, the game text's, the
  // essay's (kListFrequencyWeight).
  ArpaModel alone;
  alone.unigrams = model.unigrams;

  const double textWeight = std::stod(args.get("text-weight", std::to_string(kTextModelWeight)));
  const double unigramWeight = std::stod(args.get("text-unigram-weight", std::to_string(kTextModelUnigramWeight)));
  TextAdaptation adaptation = adaptModelToText(model, lexicon, catalogTexts, textWeight, unigramWeight);
  catalogTexts = std::vector<std::string>();
  step("adapted the model to the message catalogs");
  std::cout << "  catalogs: " << adaptation.texts << " translations, " << adaptation.words << " words ("
            << adaptation.distinct << " distinct), " << adaptation.pairs << " word pairs; weight " << textWeight << " (unigrams " << unigramWeight << ")"
            << "; model now " << model.bigrams.size() << " bigrams\n";

  if (!storyTexts.empty()) {
    const double storyWeight = std::stod(args.get("story-weight", std::to_string(kStoryModelWeight)));
    const double storyUnigramWeight =
        std::stod(args.get("story-unigram-weight", std::to_string(kStoryModelUnigramWeight)));
    TextAdaptation story =
        adaptModelToText(model, lexicon, storyTexts, storyWeight, storyUnigramWeight, &alone, storyUnigramWeight);
    storyTexts = std::vector<std::string>();
    step("adapted the model to the story text");
    std::cout << "  story text: " << story.texts << " translations, " << story.words << " words ("
              << story.distinct << " distinct), " << story.pairs << " word pairs; weight " << storyWeight
              << " (unigrams " << storyUnigramWeight << "); model now " << model.bigrams.size() << " bigrams\n";
  }

  WordRanks ranks;  // of the words typed alone; empty: the decoder's unigrams
  if (!frequencyText.empty()) {
    const double weight = std::stod(args.get("frequency-weight", std::to_string(kFrequencyListWeight)));
    WordFrequencies list =
        parseWordFrequencies(frequencyText, [&](const std::string& words) { return simplifier->convert(words); });
    frequencyText = std::string();
    const double discount = std::stod(args.get("frequency-discount", std::to_string(kFrequencyListDiscount)));
    const size_t joined = mixWordFrequencies(model, lexicon, list.counts, weight, discount);
    step("mixed the word-frequency list into the unigrams");
    std::cout << "  word frequencies: " << list.entries << " entries, " << list.counts.distinctWords()
              << " simplified words, " << list.counts.wordCount() << " counted; unigram weight " << weight
              << ", discount " << discount << "; " << joined << " word-list words joined the model\n";

    const double listWeight = std::stod(args.get("list-frequency-weight", std::to_string(kListFrequencyWeight)));
    mixWordFrequencies(alone, lexicon, list.counts, listWeight, discount);
    for (ArpaUnigram& u : alone.unigrams) ranks.emplace(std::move(u.word), u.logProb);
    step("ranked the words typed alone");
    std::cout << "  words typed alone: unigram weight " << listWeight << "\n";
  }

  EngineVocabulary vocabulary = buildEngineVocabulary(lexicon, model, fullSyllableCode);
  model = ArpaModel();
  size_t inModel = 0;
  for (const VocabularyWord& w : vocabulary.words) inModel += w.inModel ? 1 : 0;
  std::cout << "  vocabulary: " << vocabulary.words.size() << " words (" << inModel
            << " known to the model), " << vocabulary.bigrams.size() << " bigrams, "
            << vocabulary.trigrams.size() << " trigrams, " << vocabulary.separateReadings.size()
            << " rare readings with ids of their own; left out: " << vocabulary.droppedReadings
            << " readings, " << vocabulary.droppedModelWords << " model words, "
            << vocabulary.droppedBigrams << " bigrams, " << vocabulary.droppedTrigrams
            << " trigrams\n";

  EngineFileCounts counts = writeEngineFiles(vocabulary, out);
  step("wrote zvo.vocab.bin, zvo.pydat, zvo.binlm");
  std::cout << "  syllable index: " << counts.pinyinKeys << " keys\n";

  size_t rows = writeAbbreviationDb(vocabulary, out + "/superJP.db", ranks);
  size_t hints = writeSmartHintDb(vocabulary, out + "/smartHint.db");
  step("wrote superJP.db and smartHint.db");
  std::cout << "  superJP.db: " << rows << " rows; smartHint.db: " << hints << " keys\n";

  auto traditional = [&](std::string_view ch) { return opencc.traditional(ch); };
  auto common = buildCharTable(vocabulary, CharSet::kCommon, traditional);
  auto full = buildCharTable(vocabulary, CharSet::kFull, traditional);
  writeStringPlist(common, out + "/py2hz.plist");
  writeStringPlist(full, out + "/py2hz_fullsize.plist");
  step("wrote py2hz.plist and py2hz_fullsize.plist");

  std::vector<EmojiAnnotation> annotations = parseCldrAnnotations(cldrText);
  std::vector<EmojiAnnotation> derived = parseCldrAnnotations(cldrDerivedText);
  annotations.insert(annotations.end(), derived.begin(), derived.end());
  size_t keys = writeEmojiDb(buildEmojiTable(annotations, PinyinSpeller(vocabulary)),
                             out + "/emoji.db");
  step("wrote emoji.db");
  std::cout << "  emoji.db: " << keys << " keys from " << annotations.size() << " annotations\n";
}

}  // namespace
}  // namespace zanvo::data

int main(int argc, char** argv) {
  return zanvo::data::runTool("build_pinyin_data", [&] {
    zanvo::data::run(zanvo::data::ToolArgs(
        argc, argv, {"dict", "arpa", "catalogs", "text-weight", "text-unigram-weight", "story", "story-weight",
                     "story-unigram-weight", "frequencies", "t2s", "frequency-weight", "frequency-discount",
                     "list-frequency-weight", "opencc", "cldr", "cldr-derived", "out"}));
  });
}
