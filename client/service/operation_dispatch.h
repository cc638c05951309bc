#pragma once
// Calling an operation by its index entry with its arguments as texts: what spire-call and the
// tests generate their dispatch from. SPIRE_SERVICE_OPERATIONS gives the member of each entry;
// Invoke<"Name", &ServiceWorker::Name> checks at compile time that the member's parameters are
// the index's (kinds in order, the player last when the entry takes one) and that its mode
// fits its result (a routine for awaiting and unawaited operations, anything else blocking).
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/numbers.h"
#include "engine/core/routine.h"
#include "service/operation_index.h"
#include "service/operation_request.h"

namespace spire {

struct PlayerItemLists;

namespace operation_dispatch_detail {

template <class F>
struct Signature;
template <class R, class... P>
struct Signature<R (*)(P...)> {
    using Result = R;
    using Params = std::tuple<P...>;
};

template <class P>
consteval ArgKind ParamKind() {
    if constexpr (std::is_same_v<std::remove_cvref_t<P>, PlayerItemLists*>)
        return ArgKind::Player;
    else
        return ArgKindOf<P>();
}

template <class Result, class... P>
consteval bool Matches(const OperationInfo& op, std::tuple<P...>*) {
    const std::array<ArgKind, sizeof...(P)> kinds{ParamKind<P>()...};
    const size_t count = kinds.size() - (op.takesPlayer ? 1 : 0);
    if (op.takesPlayer && (kinds.empty() || kinds.back() != ArgKind::Player)) return false;
    if (count != op.args().size()) return false;
    for (size_t i = 0; i < count; ++i)
        if (kinds[i] != op.args()[i].kind) return false;
    return std::is_same_v<Result, Routine> == (op.mode != WaitMode::Blocking);
}

// Argument i of type P from its text (already checked by the caller, or ParseError).
template <class P>
auto FromText(const std::vector<std::string>& texts, size_t i, PlayerItemLists* player) {
    using D = std::remove_cvref_t<P>;
    if constexpr (std::is_same_v<D, PlayerItemLists*>)
        return player;
    else if constexpr (std::is_same_v<D, int32_t>)
        return ParseInt(texts.at(i));
    else if constexpr (std::is_same_v<D, int64_t>)
        return ParseLong(texts.at(i));
    else
        return D(texts.at(i));
}

}  // namespace operation_dispatch_detail

// Whether the member `Member` has the signature and the result the entry `Name` describes.
template <OperationName Name, auto Member>
consteval bool MemberMatchesIndex() {
    using S = operation_dispatch_detail::Signature<decltype(Member)>;
    return operation_dispatch_detail::Matches<typename S::Result>(
        Operation<Name>(), static_cast<typename S::Params*>(nullptr));
}

// Calls `Member` with `texts` (the caller's arguments, without the player) and returns what it
// returns. A number that does not parse throws ParseError before the call.
template <OperationName Name, auto Member>
decltype(auto) Invoke(const std::vector<std::string>& texts, PlayerItemLists* player) {
    static_assert(MemberMatchesIndex<Name, Member>(),
                  "the member's parameters or result differ from its index entry");
    using Params = typename operation_dispatch_detail::Signature<decltype(Member)>::Params;
    return [&]<size_t... i>(std::index_sequence<i...>)->decltype(auto) {
        // Converted in order first, so a bad number throws before anything is sent.
        std::tuple<decltype(operation_dispatch_detail::FromText<std::tuple_element_t<i, Params>>(
            texts, i, player))...>
            args{operation_dispatch_detail::FromText<std::tuple_element_t<i, Params>>(texts, i,
                                                                                      player)...};
        return Member(std::get<i>(std::move(args))...);
    }
    (std::make_index_sequence<std::tuple_size_v<Params>>());
}

}  // namespace spire
