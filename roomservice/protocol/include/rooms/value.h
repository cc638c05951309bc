#pragma once
// Typed values that travel in remote-call parameters and player properties: int32, int64, float,
// bool, string, two- and three-float vectors, and property tables (string keys, nested values).
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace spire::rooms {

struct Vec2 {
    float x = 0, y = 0;
    bool operator==(const Vec2&) const = default;
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    bool operator==(const Vec3&) const = default;
};

class Value;
// Keys are text; merging a table into another replaces the given keys only.
using PropertyTable = std::map<std::string, Value, std::less<>>;

class Value {
  public:
    // Order matters: it is the wire tag of each kind (see docs/room-protocol.md).
    using Storage =
        std::variant<int32_t, int64_t, float, bool, std::string, Vec2, Vec3, PropertyTable>;
    enum class Kind { Int32, Int64, Float, Bool, String, Vec2, Vec3, Table };

    Value() : m_storage(int32_t{0}) {}
    Value(int32_t v) : m_storage(v) {}                 // NOLINT: values are written inline in calls
    Value(int64_t v) : m_storage(v) {}                 // NOLINT
    Value(float v) : m_storage(v) {}                   // NOLINT
    Value(bool v) : m_storage(v) {}                    // NOLINT
    Value(std::string v) : m_storage(std::move(v)) {}  // NOLINT
    Value(const char* v) : m_storage(std::string(v)) {}  // NOLINT
    Value(Vec2 v) : m_storage(v) {}                      // NOLINT
    Value(Vec3 v) : m_storage(v) {}                      // NOLINT
    Value(PropertyTable v) : m_storage(std::move(v)) {}  // NOLINT

    Kind GetKind() const { return static_cast<Kind>(m_storage.index()); }
    template <class T>
    bool Is() const {
        return std::holds_alternative<T>(m_storage);
    }
    // Throws std::bad_variant_access on a kind mismatch.
    template <class T>
    const T& As() const {
        return std::get<T>(m_storage);
    }
    template <class T>
    const T* TryAs() const {
        return std::get_if<T>(&m_storage);
    }
    const Storage& GetStorage() const { return m_storage; }

    bool operator==(const Value& other) const { return m_storage == other.m_storage; }

    // Short readable form for logs: 12, 12L, 1.5f, true, "text", (1, 2), (1, 2, 3), {k: v}.
    std::string ToString() const;

  private:
    Storage m_storage;
};

const char* KindName(Value::Kind kind);

// Merges `changes` into `target` key by key; other keys of `target` keep their values.
void MergeProperties(PropertyTable& target, const PropertyTable& changes);

}  // namespace spire::rooms
