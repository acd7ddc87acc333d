/*
 * Builds the phrases a failed conversion reports, taking a source's or picture's own account first
 * and falling back to general words when that is empty.
 */
#include "convert/FailureReasons.h"

#include <cctype>
#include <cstring>

#include "base/SystemError.h"
#include "image/ImageFile.h"
#include "sources/SourceStatus.h"
#include "sources/VideoSource.h"

namespace quillon {

std::string sourceStatusReason(int status) { return statusText(status); }

std::string sourceFailureReason(const VideoSource& source, int status) {
  std::string own = source.failureReason();
  return own.empty() ? sourceStatusReason(status) : own;
}

std::string unknownInputReason() { return "not a clip or picture this program reads"; }

std::string pictureFailureReason(const ImageFile& image) {
  return image.failureReason().empty() ? unknownInputReason() : image.failureReason();
}

std::string unnamedFailureReason() { return "the conversion failed for a reason it could not name"; }

std::string systemErrorText(int errorNumber) {
  std::string text = systemErrorMessage(errorNumber);
  // An empty text has no first character to change. The cast matters because tolower is undefined
  // for negative values other than EOF, which a plain char can hold; "Permission denied" becomes
  // "permission denied".
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

std::string movieTooLongReason(const std::string& path) {
  return "cannot write " + path +
         ": the movie would pass the 4 GiB a SWF file can hold; lower the quality or the frame rate, or "
         "split it";
}

std::string cannotWriteReason(const std::string& path, int errorNumber) {
  // With errorNumber 0 the sentence ends at the path, so no text for a non-error follows it.
  return "cannot write " + path + (errorNumber != 0 ? ": " + systemErrorText(errorNumber) : std::string());
}

}  // namespace quillon
