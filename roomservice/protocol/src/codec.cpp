// MessagePack encoding of the messages. Each message type lists its fields once (Describe), and
// the same list drives the writer and the reader, so the two cannot drift apart.
#include <msgpack.hpp>

#include <array>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <type_traits>

#include "message_fields.h"
#include "rooms/messages.h"

namespace spire::rooms {

using detail::Describe;
namespace {

using Packer = msgpack::packer<msgpack::sbuffer>;

// ---- numbers ------------------------------------------------------------------------------

// Every float goes out through here, never through the packer's pack_float: msgpack writes a
// whole float as an integer, which for 2^63 <= v < 2^64 gives an unsigned integer no int64 holds
// and for v == 2^64 converts out of range (undefined). Whole floats that an int64 holds exactly
// keep that short integer form; every other float, -0 included, goes out as a float32.
template <class P>
void PackFloat(P& p, float v) {
    constexpr float kTwo63 = 9223372036854775808.0f;  // 2^63, exact in a float
    // The range is half-open because -2^63 fits an int64 and 2^63 does not. NaN fails the
    // comparisons and infinities fall outside the bounds, so both take the float32 path and the
    // cast below sees nothing it cannot represent. Negative zero is excluded because an integer
    // would lose its sign. Thus 3.0f becomes the single byte 03, while 1.5f becomes ca 3f c0 00
    // 00.
    if (v >= -kTwo63 && v < kTwo63 && v == std::trunc(v) && !(v == 0 && std::signbit(v))) {
        p.pack_int64(static_cast<int64_t>(v));
        return;
    }
    // MessagePack stores a float32 as the marker 0xca and four big-endian bytes. Shifting the
    // copied bits puts the highest byte first whatever the host's byte order.
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const char out[5] = {static_cast<char>(0xca), static_cast<char>(bits >> 24),
                         static_cast<char>(bits >> 16), static_cast<char>(bits >> 8),
                         static_cast<char>(bits)};
    p.pack_bin_body(out, sizeof out);  // appends the bytes as they are
}

// Writes bare elements with no array header, so the caller must already have opened an array that
// counts them.
template <class P>
void PackFloats(P& p, std::initializer_list<float> values) {
    for (float v : values) PackFloat(p, v);
}

// ---- values -------------------------------------------------------------------------------

void WriteValue(Packer& p, const Value& value);

// Keys go out in the map's sorted order. Calls WriteValue for each entry, which calls back here
// for a nested table; one nested table therefore costs two levels of depth, its tagged array and
// its map.
void WriteTable(Packer& p, const PropertyTable& table) {
    p.pack_map(static_cast<uint32_t>(table.size()));
    for (const auto& [key, v] : table) {
        p.pack(key);
        WriteValue(p, v);
    }
}

// Writes a value as an array of tag and payload, the tag being its index in Value::Storage. The
// tag is what tells the numeric kinds apart, since whole numbers look alike on the wire: int32 7
// is [0, 7], int64 7 is [1, 7] and 7.0f is [2, 7]. Vectors are laid flat beside the tag, so
// Vec2{1, 2} is [5, 1, 2]. Reordering the variant changes the wire format.
void WriteValue(Packer& p, const Value& value) {
    const auto tag = static_cast<int>(value.GetKind());
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Vec2>) {
                p.pack_array(3).pack(tag);
                PackFloats(p, {v.x, v.y});
            } else if constexpr (std::is_same_v<T, Vec3>) {
                p.pack_array(4).pack(tag);
                PackFloats(p, {v.x, v.y, v.z});
            } else if constexpr (std::is_same_v<T, PropertyTable>) {
                p.pack_array(2).pack(tag);
                WriteTable(p, v);
            } else if constexpr (std::is_same_v<T, float>) {
                p.pack_array(2).pack(tag);
                PackFloat(p, v);
            } else {
                // Int32, int64, bool and string go straight to the packer. Float has its own
                // branch above so that it passes through PackFloat.
                p.pack_array(2).pack(tag).pack(v);
            }
        },
        value.GetStorage());
}

// Being noreturn lets the readers below end in a Fail call without a return value.
[[noreturn]] void Fail(const std::string& what) {
    throw DecodeError(what);
}

// msgpack keeps non-negative integers in the unsigned member and negative ones in the signed
// member, so the type decides which to read. Anything above 2^63 - 1 is refused before the cast
// could wrap it to a negative number.
int64_t ReadInteger(const msgpack::object& o, const char* what) {
    if (o.type == msgpack::type::POSITIVE_INTEGER) {
        if (o.via.u64 > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            Fail(std::string(what) + ": integer out of range");
        return static_cast<int64_t>(o.via.u64);
    }
    if (o.type == msgpack::type::NEGATIVE_INTEGER) return o.via.i64;
    Fail(std::string(what) + ": expected an integer");
}

// Reads at 64 bits first so the range check sees the true number: 2147483647 passes, 2147483648 is
// refused instead of wrapping.
int32_t ReadInt32(const msgpack::object& o, const char* what) {
    int64_t v = ReadInteger(o, what);
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        Fail(std::string(what) + ": integer out of 32-bit range");
    return static_cast<int32_t>(v);
}

float ReadFloat(const msgpack::object& o, const char* what) {
    // A whole float may come in the integer form, from any msgpack writer: every 64-bit integer,
    // unsigned ones past int64 included, is within a float's range.
    double d;
    // msgpack unpacks both float widths into the same double member.
    if (o.type == msgpack::type::FLOAT32 || o.type == msgpack::type::FLOAT64)
        d = o.via.f64;
    else if (o.type == msgpack::type::POSITIVE_INTEGER)
        d = static_cast<double>(o.via.u64);
    else if (o.type == msgpack::type::NEGATIVE_INTEGER)
        d = static_cast<double>(o.via.i64);
    else
        Fail(std::string(what) + ": expected a number");
    // Checked while still a double, because narrowing a number beyond the float range is
    // undefined. A float64 such as 1e300 is refused here, as are NaN and the infinities.
    if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max())
        Fail(std::string(what) + ": number is not a finite float");
    return static_cast<float>(d);
}

bool ReadBool(const msgpack::object& o, const char* what) {
    if (o.type != msgpack::type::BOOLEAN) Fail(std::string(what) + ": expected a boolean");
    return o.via.boolean;
}

// Returns a copy because the object's text lives in memory tied to the unpacked packet, while the
// decoded message outlives it.
std::string ReadString(const msgpack::object& o, const char* what) {
    if (o.type != msgpack::type::STR) Fail(std::string(what) + ": expected text");
    return std::string(o.via.str.ptr, o.via.str.size);
}

// The reference points into the unpacked object, so it is usable only while Decode's handle is
// alive.
const msgpack::object_array& ReadArray(const msgpack::object& o, const char* what) {
    if (o.type != msgpack::type::ARRAY) Fail(std::string(what) + ": expected an array");
    return o.via.array;
}

Value ReadValue(const msgpack::object& o);

// When a key is repeated, the last entry wins. Depth and size need no check here, since Decode's
// unpack limits were applied before this runs.
PropertyTable ReadTable(const msgpack::object& o) {
    if (o.type != msgpack::type::MAP) Fail("property table: expected a map");
    PropertyTable table;
    for (uint32_t i = 0; i < o.via.map.size; ++i) {
        const auto& kv = o.via.map.ptr[i];
        table.insert_or_assign(ReadString(kv.key, "property key"), ReadValue(kv.val));
    }
    return table;
}

// The inverse of WriteValue. The tag decides how the payload is judged: [0, 3000000000] fails as
// an int32, while [1, 3000000000] is a valid int64.
Value ReadValue(const msgpack::object& o) {
    const auto& a = ReadArray(o, "value");
    if (a.size < 2) Fail("value: missing tag or payload");
    const int32_t tag = ReadInt32(a.ptr[0], "value tag");
    // The check above guarantees just two elements, so each case calls this before it indexes the
    // payload; Vec3 reads up to index 3 and needs exactly four. Surplus elements are refused too.
    auto need = [&](uint32_t n) {
        if (a.size != n) Fail("value: wrong number of elements for its tag");
    };
    // A tag outside the enumerators matches no case and drops through to the Fail after the
    // switch.
    switch (static_cast<Value::Kind>(tag)) {
        case Value::Kind::Int32:
            need(2);
            return Value(ReadInt32(a.ptr[1], "int32 value"));
        case Value::Kind::Int64:
            need(2);
            return Value(ReadInteger(a.ptr[1], "int64 value"));
        case Value::Kind::Float:
            need(2);
            return Value(ReadFloat(a.ptr[1], "float value"));
        case Value::Kind::Bool:
            need(2);
            return Value(ReadBool(a.ptr[1], "bool value"));
        case Value::Kind::String:
            need(2);
            return Value(ReadString(a.ptr[1], "string value"));
        case Value::Kind::Vec2:
            need(3);
            return Value(Vec2{ReadFloat(a.ptr[1], "vector2"), ReadFloat(a.ptr[2], "vector2")});
        case Value::Kind::Vec3:
            need(4);
            return Value(Vec3{ReadFloat(a.ptr[1], "vector3"), ReadFloat(a.ptr[2], "vector3"),
                              ReadFloat(a.ptr[3], "vector3")});
        case Value::Kind::Table:
            need(2);
            return Value(ReadTable(a.ptr[1]));
    }
    Fail("value: unknown tag " + std::to_string(tag));
}

// ---- field types ----------------------------------------------------------------------------

void Write(Packer& p, const std::string& v) {
    p.pack(v);
}
void Write(Packer& p, int32_t v) {
    p.pack(v);
}
void Write(Packer& p, uint32_t v) {
    p.pack(v);
}
void Write(Packer& p, int64_t v) {
    p.pack(v);
}
void Write(Packer& p, bool v) {
    p.pack(v);
}
void Write(Packer& p, float v) {
    PackFloat(p, v);
}
void Write(Packer& p, ErrorCode v) {
    p.pack(static_cast<int32_t>(v));
}
// A vector in a message field has a fixed type and so carries no tag: [x, y, z], against [6, x, y,
// z] for the same vector inside a Value.
void Write(Packer& p, const Vec3& v) {
    p.pack_array(3);
    PackFloats(p, {v.x, v.y, v.z});
}
void Write(Packer& p, const PropertyTable& v) {
    WriteTable(p, v);
}
// Parameters may mix kinds, so each element is written with its tag. This overload is preferred to
// the vector template below because a non-template wins an equal match.
void Write(Packer& p, const std::vector<Value>& v) {
    p.pack_array(static_cast<uint32_t>(v.size()));
    for (const auto& x : v) WriteValue(p, x);
}
// Structs inside lists are arrays without keys, so element order and count are the format. A
// change here must be made in the matching Read, which insists on the exact count.
void Write(Packer& p, const PlayerInfo& v) {
    p.pack_array(3).pack(v.actor).pack(v.user);
    WriteTable(p, v.properties);
}
// AppendPositionEntry writes this same six-element layout separately; the two must change
// together.
void Write(Packer& p, const PositionEntry& v) {
    p.pack_array(6).pack(v.sender).pack(v.object);
    PackFloats(p, {v.position.x, v.position.y, v.position.z, v.rotation});
}
void Write(Packer& p, const RoomSummary& v) {
    p.pack_array(3).pack(v.name).pack(v.players).pack(v.maxPlayers);
}
// Overloads for element types such as std::string or int32_t must be declared above this template:
// they belong to no namespace that argument-dependent lookup would search here.
template <class T>
void Write(Packer& p, const std::vector<T>& v) {
    p.pack_array(static_cast<uint32_t>(v.size()));
    for (const auto& x : v) Write(p, static_cast<const T&>(x));
}
void Write(Packer& p, const std::vector<bool>& v) {
    p.pack_array(static_cast<uint32_t>(v.size()));
    for (bool x : v) p.pack(x);
}

void Read(const msgpack::object& o, std::string& v) {
    v = ReadString(o, "field");
}
void Read(const msgpack::object& o, int32_t& v) {
    v = ReadInt32(o, "field");
}
// Goes through int64 so that both -1 and 4294967296 are seen and refused before the narrowing
// cast.
void Read(const msgpack::object& o, uint32_t& v) {
    int64_t x = ReadInteger(o, "field");
    if (x < 0 || x > std::numeric_limits<uint32_t>::max()) Fail("field: out of range");
    v = static_cast<uint32_t>(x);
}
void Read(const msgpack::object& o, int64_t& v) {
    v = ReadInteger(o, "field");
}
void Read(const msgpack::object& o, bool& v) {
    v = ReadBool(o, "field");
}
void Read(const msgpack::object& o, float& v) {
    v = ReadFloat(o, "field");
}
// The number is not matched against the enumerators, so a code this build does not list is kept as
// it came. Code that switches on it needs to handle unlisted values.
void Read(const msgpack::object& o, ErrorCode& v) {
    v = static_cast<ErrorCode>(ReadInt32(o, "code"));
}
void Read(const msgpack::object& o, Vec3& v) {
    const auto& a = ReadArray(o, "vector3");
    if (a.size != 3) Fail("vector3: expected three numbers");
    v = {ReadFloat(a.ptr[0], "vector3"), ReadFloat(a.ptr[1], "vector3"),
         ReadFloat(a.ptr[2], "vector3")};
}
void Read(const msgpack::object& o, PropertyTable& v) {
    v = ReadTable(o);
}
void Read(const msgpack::object& o, std::vector<Value>& v) {
    const auto& a = ReadArray(o, "parameters");
    v.clear();
    for (uint32_t i = 0; i < a.size; ++i) v.push_back(ReadValue(a.ptr[i]));
}
void Read(const msgpack::object& o, PlayerInfo& v) {
    const auto& a = ReadArray(o, "player");
    if (a.size != 3) Fail("player: expected actor, user, properties");
    v.actor = ReadInt32(a.ptr[0], "actor");
    v.user = ReadString(a.ptr[1], "user");
    v.properties = ReadTable(a.ptr[2]);
}
void Read(const msgpack::object& o, PositionEntry& v) {
    const auto& a = ReadArray(o, "position entry");
    if (a.size != 6) Fail("position entry: expected six elements");
    v.sender = ReadInt32(a.ptr[0], "sender");
    v.object = ReadInt32(a.ptr[1], "object");
    v.position = {ReadFloat(a.ptr[2], "x"), ReadFloat(a.ptr[3], "y"), ReadFloat(a.ptr[4], "z")};
    v.rotation = ReadFloat(a.ptr[5], "rotation");
}
void Read(const msgpack::object& o, RoomSummary& v) {
    const auto& a = ReadArray(o, "room summary");
    if (a.size != 3) Fail("room summary: expected name, players, max players");
    v.name = ReadString(a.ptr[0], "room name");
    v.players = ReadInt32(a.ptr[1], "players");
    v.maxPlayers = ReadInt32(a.ptr[2], "max players");
}
void Read(const msgpack::object& o, std::vector<bool>& v) {
    const auto& a = ReadArray(o, "list");
    v.clear();
    for (uint32_t i = 0; i < a.size; ++i) v.push_back(ReadBool(a.ptr[i], "list element"));
}
// Each element is read into a fresh T, so defaults from one never leak into the next. The reserve
// is bounded by the container limit Decode applied. A bad element throws and leaves the list
// partly filled, but Decode then returns no message at all.
template <class T>
void Read(const msgpack::object& o, std::vector<T>& v) {
    const auto& a = ReadArray(o, "list");
    v.clear();
    v.reserve(a.size);
    for (uint32_t i = 0; i < a.size; ++i) {
        T x{};
        Read(a.ptr[i], x);
        v.push_back(std::move(x));
    }
}

// Wire type numbers in the order of the Message variant.
constexpr std::array<int32_t, std::variant_size_v<Message>> kTypes = {
    1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,  // room, client to server
    20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32,
    33, 34, 35, 36, 37,                      // room, server to client
    40, 41, 42, 43, 44, 50, 51, 52, 53, 54,  // chat
};
// Indexed by the variant's index, like kTypes, so a new message needs its entry at the same
// position in both. Too many entries fail to compile, but too few compile and leave a null name or
// a zero type at the end.
constexpr std::array<const char*, std::variant_size_v<Message>> kNames = {
    "Hello",           "JoinLobby",   "LeaveLobby",   "JoinOrCreateRoom", "LeaveRoom",
    "Instantiate",     "Rpc",         "CleanBuffer",  "SetProperties",    "Position",
    "RoomListRequest", "Ping",        "ClaimDestroy", "Welcome",          "Error",
    "JoinedLobby",     "LeftLobby",   "JoinedRoom",   "JoinFailed",       "LeftRoom",
    "PlayerJoined",    "PlayerLeft",  "Instantiated", "RpcEvent",         "PropertiesChanged",
    "Positions",       "RoomList",    "Pong",         "RoomPlayers",      "ClaimResult",
    "Redirect",        "ChatHello",   "Subscribe",    "Unsubscribe",      "Publish",
    "SetStatus",       "ChatWelcome", "Subscribed",   "Unsubscribed",     "ChatMessages",
    "StatusUpdate",
};

// Counts fields without reading them, because a MessagePack map states its size before its first
// entry.
struct Counter {
    uint32_t n = 0;
    template <class T>
    void operator()(const char*, T&) {
        ++n;
    }
};
struct Writer {
    Packer& p;
    template <class T>
    void operator()(const char* key, T& v) {
        p.pack(std::string_view(key));
        Write(p, v);
    }
};
// Finds each field by searching the map for its key, so the order on the wire does not matter and
// unknown keys are ignored. If a key is repeated, the first entry counts.
struct Reader {
    const msgpack::object_map& map;
    template <class T>
    void operator()(const char* key, T& v) {
        const std::string_view k(key);
        for (uint32_t i = 0; i < map.size; ++i) {
            const auto& kv = map.ptr[i];
            if (kv.key.type == msgpack::type::STR &&
                std::string_view(kv.key.via.str.ptr, kv.key.via.str.size) == k) {
                // Rethrows with the key in front, so the error says where it arose, for example:
                // field "e": list: expected an array.
                try {
                    Read(kv.val, v);
                } catch (const DecodeError& e) {
                    Fail(std::string("field \"") + key + "\": " + e.what());
                }
                return;
            }
        }
        // A missing field keeps its default.
    }
};

// Walks kTypes at compile-time indices, because constructing a variant alternative needs a
// constant index. Type 20 matches at index 13 and yields a default Welcome; 14 matches nothing and
// ends in Fail. Were two entries to share a number, the earlier would be chosen.
template <size_t I = 0>
Message MakeByType(int32_t type) {
    if constexpr (I == std::variant_size_v<Message>) {
        Fail("unknown message type " + std::to_string(type));
    } else {
        if (kTypes[I] == type) return Message(std::in_place_index<I>);
        return MakeByType<I + 1>(type);
    }
}

}  // namespace

int32_t MessageType(const Message& message) {
    return kTypes[message.index()];
}
const char* MessageName(const Message& message) {
    return kNames[message.index()];
}

uint8_t ChannelOf(const Message& message) {
    return std::holds_alternative<Position>(message) || std::holds_alternative<Positions>(message)
               ? kPositionChannel
               : kReliableChannel;
}

// Runs Describe twice over the message, first to count its fields and then to write them. The
// extra map entry is the type under "t", so a message without fields is a map of one entry.
std::vector<uint8_t> Encode(const Message& message) {
    msgpack::sbuffer buffer;
    Packer p(buffer);
    std::visit(
        [&](const auto& m) {
            // The cast is sound because Counter and Writer leave the fields unchanged; a visitor
            // used here must keep to that.
            auto& mut = const_cast<std::decay_t<decltype(m)>&>(m);  // Describe is shared with Read
            Counter c;
            Describe(c, mut);
            p.pack_map(c.n + 1);
            p.pack(std::string_view("t"));
            p.pack(MessageType(message));
            Writer w{p};
            Describe(w, mut);
        },
        message);
    return std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(buffer.data()),
                                reinterpret_cast<const uint8_t*>(buffer.data()) + buffer.size());
}

namespace {
// A packer target that appends to a byte vector.
struct VectorSink {
    std::vector<uint8_t>& out;
    void write(const char* data, size_t size) { out.insert(out.end(), data, data + size); }
};
}  // namespace

// Adds to the end of `out` without clearing it, so entries can be gathered one after another in a
// single buffer.
void AppendPositionEntry(const PositionEntry& entry, std::vector<uint8_t>& out) {
    VectorSink sink{out};
    msgpack::packer<VectorSink> p(sink);
    p.pack_array(6).pack(entry.sender).pack(entry.object);
    PackFloats(p, {entry.position.x, entry.position.y, entry.position.z, entry.rotation});
}

// `count` must equal the number of entries that follow: too high and Decode runs out of input, too
// low and it finds trailing bytes. For three entries the prefix is 82 a1 74 20 a1 65 93; from 16
// entries on, the array header takes more than one byte.
std::vector<uint8_t> PositionsPrefix(size_t count) {
    std::vector<uint8_t> out;
    VectorSink sink{out};
    msgpack::packer<VectorSink> p(sink);
    p.pack_map(2).pack(std::string_view("t")).pack(MessageType(Message(Positions{})));
    p.pack(std::string_view("e")).pack_array(static_cast<uint32_t>(count));
    return out;
}

Message Decode(std::span<const uint8_t> bytes, const DecodeLimits& limits) {
    msgpack::object_handle handle;
    try {
        // The arguments are, in order, the limits for arrays, maps, strings, binary data,
        // extension data and depth.
        msgpack::unpack_limit unpackLimit(limits.maxContainer, limits.maxContainer,
                                          limits.maxString, limits.maxString, limits.maxString,
                                          limits.maxDepth);
        size_t offset = 0;
        handle = msgpack::unpack(reinterpret_cast<const char*>(bytes.data()), bytes.size(), offset,
                                 nullptr, nullptr, unpackLimit);
        // unpack stops after one complete value and leaves `offset` there, so a packet holding
        // more than one value is caught here.
        if (offset != bytes.size()) Fail("message: trailing bytes after the map");
    } catch (const DecodeError&) {
        // DecodeError is itself a std::exception, so this clause must come first or the
        // trailing-bytes error would be wrapped in the text below.
        throw;
    } catch (const std::exception& e) {
        // Turns msgpack's own exceptions, for empty or truncated input and exceeded limits, into
        // the one type callers are told to expect.
        Fail(std::string("not a MessagePack value within limits: ") + e.what());
    }
    // `handle` owns the unpacked tree that `root` and `map` refer to, which is why it is declared
    // outside the try and must live until the fields are read.
    const msgpack::object& root = handle.get();
    if (root.type != msgpack::type::MAP) Fail("message: expected a map");
    const msgpack::object_map& map = root.via.map;
    std::optional<int32_t> type;
    for (uint32_t i = 0; i < map.size; ++i) {
        const auto& kv = map.ptr[i];
        // The loop does not stop at a match, so with a repeated "t" the last one sets the type.
        if (kv.key.type == msgpack::type::STR && kv.key.via.str.size == 1 &&
            kv.key.via.str.ptr[0] == 't')
            type = ReadInt32(kv.val, "message type");
    }
    if (!type) Fail("message: no type");
    // Starts from a default-built message and then fills in the fields present, so a
    // JoinOrCreateRoom sent without its player limit arrives with maxPlayers 0.
    Message message = MakeByType(*type);
    std::visit(
        [&](auto& m) {
            Reader r{map};
            Describe(r, m);
        },
        message);
    return message;
}

}  // namespace spire::rooms
