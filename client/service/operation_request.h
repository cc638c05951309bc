#pragma once
// An operation's request built from the index: Request<"ChangeField">(username, field) gives the
// procedure and the parameter list. The arguments must match the index's in number and kind
// (text: anything a string_view takes; 32-bit and 64-bit: int32_t and int64_t exactly), checked
// at compile time, so an operation sends the parameters the index names and no others.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "service/operation_index.h"
#include "service/service_request.h"

namespace spire {

struct OperationRequest {
    std::string_view procedure;
    std::string parameters;  // before URLFixer
};

// The kind of a caller's argument of type A; Player for anything that is no argument kind.
template <class A>
consteval ArgKind ArgKindOf() {
    using D = std::remove_cvref_t<A>;
    if constexpr (std::is_same_v<D, int32_t>)
        return ArgKind::Int32;
    else if constexpr (std::is_same_v<D, int64_t>)
        return ArgKind::Int64;
    else if constexpr (std::is_convertible_v<const A&, std::string_view>)
        return ArgKind::Text;
    else
        return ArgKind::Player;
}

// Whether arguments of types A... are the arguments `op` lists, in number and kind.
template <class... A>
consteval bool ArgumentsMatch(const OperationInfo& op) {
    const std::array<ArgKind, sizeof...(A)> kinds{ArgKindOf<A>()...};
    if (kinds.size() != op.args().size()) return false;
    for (size_t i = 0; i < kinds.size(); ++i)
        if (kinds[i] != op.args()[i].kind) return false;
    return true;
}

template <OperationName Name, class... A>
OperationRequest Request(const A&... args) {
    constexpr const OperationInfo& op = Operation<Name>();
    static_assert(ArgumentsMatch<A...>(op),
                  "the arguments differ from the index's in number or kind");
    std::vector<service_request::Arg> sent;
    sent.reserve(sizeof...(A));
    [[maybe_unused]] size_t i = 0;
    ((op.args()[i++].sent ? void(sent.emplace_back(args)) : void()), ...);
    return {op.procedure, service_request::ParameterList(sent)};
}

}  // namespace spire
