/*
 * Leaves opening to the MediaReader, whose result the player returns unchanged.
 */
#include "platform/vidlink/player/file_player.h"

namespace vidlink {

bool FilePlayer::Open(const std::string& location, const ReadLimits& limits) {
  return reader_.Open(location, limits);
}

}   // namespace vidlink
