#pragma once

#include <string>

namespace quillon {

class ImageFile;
class VideoSource;

/// The words a failed conversion gives for its cause. They are kept here, together, so that the
/// dialog and the command line say the same thing for the same fault, in a user's words.

/// A source's status code (source_status) as a reason.
[[nodiscard]] std::string sourceStatusReason(int status);

/// Why `source` answered `status`: its own account when it has one, else the status's words.
[[nodiscard]] std::string sourceFailureReason(const VideoSource& source, int status);

/// An input that no source or reader takes.
[[nodiscard]] std::string unknownInputReason();

/// Why a picture did not load into `image`: its own account (which says what the bytes look like
/// when no reader takes them), or the general words when it has none.
[[nodiscard]] std::string pictureFailureReason(const ImageFile& image);

/// A failure no step gave a reason for.
[[nodiscard]] std::string unnamedFailureReason();

/// "cannot write PATH", with the system's account of errorNumber when it is not 0.
[[nodiscard]] std::string cannotWriteReason(const std::string& path, int errorNumber);
/// Why a movie stopped being written when it would have passed the 4 GiB a SWF file's header
/// can say.
[[nodiscard]] std::string movieTooLongReason(const std::string& path);

/// The system's text for errorNumber, starting in lower case as the middle of a sentence.
[[nodiscard]] std::string systemErrorText(int errorNumber);

}  // namespace quillon
