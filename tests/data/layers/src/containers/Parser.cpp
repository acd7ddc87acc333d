#include "containers/Parser.h"

#include <libavformat/avformat.h>

#include "platform/Demuxer.h"
