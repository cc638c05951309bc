/*
 * Asks the environment on every call and caches nothing; an empty variable counts as unset.
 */
#include "world/content_dir.h"

#include <cstdlib>

#ifndef SPIRE_CONTENT_DIR
#define SPIRE_CONTENT_DIR "content"
#endif

namespace spire::world {

std::string ContentDir() {
    if (const char* fromEnv = std::getenv("SPIRE_CONTENT_DIR"); fromEnv && *fromEnv) return fromEnv;
    return SPIRE_CONTENT_DIR;
}

}  // namespace spire::world
