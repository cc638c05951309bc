/*
 * Renders values and enum constants as text and merges property tables. Value::ToString visits the
 * stored variant and calls itself for the entries of a table, marking the kind in the text so that
 * values that look alike can be told apart. The two name functions return string literals and have
 * a fallback for numbers outside their enum.
 */
#include <cstdio>

#include "rooms/messages.h"
#include "rooms/value.h"

namespace spire::rooms {
namespace {
// %g keeps six significant digits, so 1234567 prints as 1.23457e+06 and the text cannot restore
// the exact float.
std::string FloatText(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}
}  // namespace

std::string Value::ToString() const {
    // Built by appending: GCC 12 warns falsely (-Wrestrict) on chains of operator+ at -O2.
    std::string out;
    std::visit(
        [&out](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, int32_t>) {
                out += std::to_string(v);
            } else if constexpr (std::is_same_v<T, int64_t>) {
                out += std::to_string(v);
                // The suffix separates kinds: 5 is an int32, 5L an int64 and 5f a float.
                out += 'L';
            } else if constexpr (std::is_same_v<T, float>) {
                out += FloatText(v);
                out += 'f';
            } else if constexpr (std::is_same_v<T, bool>) {
                out += v ? "true" : "false";
            } else if constexpr (std::is_same_v<T, std::string>) {
                out += '"';
                // The text is copied without escaping, so a quote inside it appears as it is.
                out += v;
                out += '"';
            } else if constexpr (std::is_same_v<T, Vec2>) {
                out += '(';
                out += FloatText(v.x);
                out += ", ";
                out += FloatText(v.y);
                out += ')';
            } else if constexpr (std::is_same_v<T, Vec3>) {
                out += '(';
                out += FloatText(v.x);
                out += ", ";
                out += FloatText(v.y);
                out += ", ";
                out += FloatText(v.z);
                out += ')';
            } else {
                // Reached by whatever type no branch above names, which is the table; a new kind
                // needs its own branch before this one.
                out += '{';
                bool first = true;
                for (const auto& [key, value] : v) {
                    if (!first) out += ", ";
                    first = false;
                    out += key;
                    out += ": ";
                    // Recursion goes as deep as the tables are nested, with no limit of its own.
                    out += value.ToString();
                }
                out += '}';
            }
        },
        m_storage);
    return out;
}

// These are type names for display and differ from the enumerators: Int64 gives long, Vec2 gives
// Vector2.
const char* KindName(Value::Kind kind) {
    switch (kind) {
        case Value::Kind::Int32:
            return "int";
        case Value::Kind::Int64:
            return "long";
        case Value::Kind::Float:
            return "float";
        case Value::Kind::Bool:
            return "bool";
        case Value::Kind::String:
            return "string";
        case Value::Kind::Vec2:
            return "Vector2";
        case Value::Kind::Vec3:
            return "Vector3";
        case Value::Kind::Table:
            return "table";
    }
    return "?";
}

// Merges one level only and removes nothing: {a: 1, b: {x: 1}} with changes {b: {y: 2}} becomes
// {a: 1, b: {y: 2}}, because a nested table is replaced whole.
void MergeProperties(PropertyTable& target, const PropertyTable& changes) {
    for (const auto& [key, value] : changes) target.insert_or_assign(key, value);
}

const char* CloseReasonName(CloseReason reason) {
    switch (reason) {
        case CloseReason::None:
            return "None";
        case CloseReason::AuthenticationFailed:
            return "AuthenticationFailed";
        case CloseReason::MessageTooLarge:
            return "MessageTooLarge";
        case CloseReason::RateLimited:
            return "RateLimited";
        case CloseReason::IdleTimeout:
            return "IdleTimeout";
        case CloseReason::ServerFull:
            return "ServerFull";
        case CloseReason::ProtocolError:
            return "ProtocolError";
        case CloseReason::ServerShutdown:
            return "ServerShutdown";
        case CloseReason::TooMuchQueued:
            return "TooMuchQueued";
        case CloseReason::SendFailed:
            return "SendFailed";
        case CloseReason::TooManyFromAddress:
            return "TooManyFromAddress";
    }
    // Reached when a number cast to CloseReason matches no enumerator.
    return "Unknown";
}

}  // namespace spire::rooms
