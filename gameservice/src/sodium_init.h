#pragma once
#include <sodium.h>

#include <stdexcept>

namespace spire::gameservice {

// libsodium must be initialised once before its random numbers and hashes are used.
inline void EnsureSodium() {
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw std::runtime_error("libsodium could not be initialised");
}

}  // namespace spire::gameservice
