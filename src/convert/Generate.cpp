#include "convert/Generate.h"

#include "base/FileKind.h"
#include "convert/FailureReasons.h"
#include "convert/MoviePage.h"
#include "image/AnimationSource.h"
#include "sources/SourceSelection.h"
#include "swf/CharacterIds.h"

namespace quillon {

bool generate(ConversionSettings& settings, UserInterface& ui) {
  // A run given no counter numbers its movie alone, from 1, as every such run does.
  struct OwnIds {
    std::shared_ptr<CharacterIdCounter>& ids;
    const bool own = !ids;
    explicit OwnIds(std::shared_ptr<CharacterIdCounter>& counter) : ids(counter) {
      if (own) ids = std::make_shared<CharacterIdCounter>();
    }
    ~OwnIds() {
      if (own) ids.reset();
    }
    OwnIds(const OwnIds&) = delete;
    OwnIds& operator=(const OwnIds&) = delete;
  } ownIds(settings.characterIds);
  if (ui.stopRequested()) return false;
  // Refused before any source or reader opens it: a FIFO would stop the program in open(), and
  // a device would feed a probe endless bytes.
  Status converted;
  settings.pagePath.clear();
  // Without Ruffle no page can be made: that is known before any work.
  std::string why, ruffle;
  if (settings.page) {
    Result<std::string> folder = ruffleFolder();
    if (folder)
      ruffle = std::move(folder).value();
    else
      why = folder.reason();
  }
  if (why.empty()) why = whyInputRefused(settings.inputPath);
  if (!why.empty())
    converted = fail(why);
  else
    converted =
        convertsAsVideo(settings.inputPath) ? convertVideo(settings, ui) : convertStillImage(settings, ui);
  if (converted && settings.page) {
    const std::vector<std::string> movies =
        settings.outputParts.empty() ? std::vector<std::string>{settings.outputPath} : settings.outputParts;
    const std::string page = pagePathFor(movies);
    if (Status written = writeMoviePage(page, movies, ruffle); written)
      settings.pagePath = page;
    else
      converted = fail("the movie was written, but not its page: " + written.reason());
  }
  // A conversion the person stopped did not fail: nothing more is said about it.
  if (!converted && !ui.stopRequested()) {
    const std::string& reason = converted.reason();
    ui.showFailure("Failed to convert video.", "Caution", settings.inputPath,
                   reason.empty() ? unnamedFailureReason() : reason);
  }
  return converted.ok();
}

bool convertsAsVideo(const std::string& inputPath) {
  return sourceKindFor(inputPath) != SourceKind::None || AnimationSource::isAnimation(inputPath);
}

std::string outputPathFor(const std::string& inputPath) {
  size_t slash = inputPath.rfind('/');
  size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = inputPath.rfind('.');
  // A dot in a folder's name, or the leading dot of a hidden file, starts no extension.
  if (dot == std::string::npos || dot <= nameStart) return inputPath + ".swf";
  return inputPath.substr(0, dot + 1) + "swf";
}

}  // namespace quillon
