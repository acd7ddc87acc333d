#include "platform/Demuxer.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "containers/Parser.h"
