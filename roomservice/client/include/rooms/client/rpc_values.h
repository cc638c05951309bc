#pragma once
// Conversion between the engine's types and the wire values of remote-call parameters:
// int <-> int32, int64_t <-> int64, float, bool, std::string, Vector2, Vector3, PropertyTable.
// A received parameter must have exactly the declared kind; nothing is converted silently.
#include <cstdint>
#include <string>
#include <type_traits>

#include "engine/core/math.h"
#include "rooms/value.h"

namespace spire::rooms {

template <class T>
struct RpcValue;

template <>
struct RpcValue<int32_t> {
    static constexpr Value::Kind kKind = Value::Kind::Int32;
    static Value To(int32_t v) { return Value(v); }
    static int32_t From(const Value& v) { return v.As<int32_t>(); }
};
template <>
struct RpcValue<int64_t> {
    static constexpr Value::Kind kKind = Value::Kind::Int64;
    static Value To(int64_t v) { return Value(v); }
    static int64_t From(const Value& v) { return v.As<int64_t>(); }
};
template <>
struct RpcValue<float> {
    static constexpr Value::Kind kKind = Value::Kind::Float;
    static Value To(float v) { return Value(v); }
    static float From(const Value& v) { return v.As<float>(); }
};
template <>
struct RpcValue<bool> {
    static constexpr Value::Kind kKind = Value::Kind::Bool;
    static Value To(bool v) { return Value(v); }
    static bool From(const Value& v) { return v.As<bool>(); }
};
template <>
struct RpcValue<std::string> {
    static constexpr Value::Kind kKind = Value::Kind::String;
    static Value To(std::string v) { return Value(std::move(v)); }
    static std::string From(const Value& v) { return v.As<std::string>(); }
};
template <>
struct RpcValue<Vector2> {
    static constexpr Value::Kind kKind = Value::Kind::Vec2;
    static Value To(Vector2 v) { return Value(Vec2{v.x, v.y}); }
    static Vector2 From(const Value& v) { return {v.As<Vec2>().x, v.As<Vec2>().y}; }
};
template <>
struct RpcValue<Vector3> {
    static constexpr Value::Kind kKind = Value::Kind::Vec3;
    static Value To(Vector3 v) { return Value(Vec3{v.x, v.y, v.z}); }
    static Vector3 From(const Value& v) {
        const auto& w = v.As<Vec3>();
        return {w.x, w.y, w.z};
    }
};
template <>
struct RpcValue<PropertyTable> {
    static constexpr Value::Kind kKind = Value::Kind::Table;
    static Value To(PropertyTable v) { return Value(std::move(v)); }
    static PropertyTable From(const Value& v) { return v.As<PropertyTable>(); }
};

// The wire type of a handler parameter or a call argument: references and const dropped,
// string literals as std::string.
template <class T>
using RpcType = std::conditional_t<std::is_convertible_v<T, std::string> &&
                                       !std::is_same_v<std::decay_t<T>, std::string>,
                                   std::string, std::decay_t<T>>;

template <class T>
Value ToRpcValue(T&& v) {
    return RpcValue<RpcType<T>>::To(RpcType<T>(std::forward<T>(v)));
}

}  // namespace spire::rooms
