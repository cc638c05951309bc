#pragma once
// The property every message the decoder accepts must keep, shared by the codec tests and the
// decoder's fuzz target: encoded again, it decodes, and that decoding encodes to the same bytes.
// A value that broke it would jam every receiver of a relayed message.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "rooms/messages.h"

namespace spire::rooms::testing {

// What broke, or nothing when `bytes` are refused or keep the property.
inline std::optional<std::string> ReencodingFault(std::span<const uint8_t> bytes,
                                                  const DecodeLimits& limits = {}) {
    Message first;
    try {
        first = Decode(bytes, limits);
    } catch (const DecodeError&) {
        return std::nullopt;
    }
    const std::vector<uint8_t> again = Encode(first);
    Message second;
    try {
        second = Decode(again, limits);
    } catch (const DecodeError& e) {
        return std::string(MessageName(first)) + " re-encoded is refused: " + e.what();
    }
    if (second.index() != first.index())
        return std::string(MessageName(first)) + " re-encoded decodes as " + MessageName(second);
    if (Encode(second) != again)
        return std::string(MessageName(first)) + " changes at each re-encoding";
    return std::nullopt;
}

}  // namespace spire::rooms::testing
