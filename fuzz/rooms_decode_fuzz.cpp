// The room protocol's decoder on any bytes, under the limits of the client library and of the
// service: it accepts or throws DecodeError, and whatever it accepts re-encodes to bytes it
// accepts again and that stay the same from then on. Values print for the logs.
#include "fuzz_support.h"
#include "rooms/endpoint.h"
#include "rooms/messages.h"
#include "round_trip.h"

namespace spire::rooms {
namespace {

void PrintValues(const Message& message) {
    std::visit(
        [](const auto& m) {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, Rpc> || std::is_same_v<T, RpcEvent>) {
                for (const Value& v : m.params) (void)v.ToString();
            } else if constexpr (std::is_same_v<T, SetProperties> ||
                                 std::is_same_v<T, PropertiesChanged>) {
                (void)Value(m.changes).ToString();
            }
        },
        message);
}

}  // namespace
}  // namespace spire::rooms

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace spire::rooms;
    static const DecodeLimits kLimits[] = {
        ClientEndpoint().Limits(),
        DecodeLimits{16 * 1024, 16 * 1024, 8},  // the service's, from its default message size
        DecodeLimits{},
    };
    const std::span<const uint8_t> bytes(data, size);
    for (const DecodeLimits& limits : kLimits) {
        if (auto fault = testing::ReencodingFault(bytes, limits)) spire::fuzz::Broken(*fault);
    }
    try {
        const Message message = Decode(bytes, kLimits[0]);
        PrintValues(message);
        (void)MessageName(message);
    } catch (const DecodeError&) {
    }
    return 0;
}
