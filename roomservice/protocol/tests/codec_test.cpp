/*
 * Checks that messages keep their content, channel and value kinds through Encode and Decode, and
 * that Decode refuses malformed or oversized input with DecodeError. Well-formed messages mostly
 * go through Encode, while broken ones are packed by hand with Pack or written out as bytes. The
 * float tests also encode accepted input again and require the result to be accepted too. The
 * limit tests compare the default limits with those of a ClientEndpoint and try values on both
 * sides of a bound.
 */
#include <gtest/gtest.h>
#include <msgpack.hpp>

#include <bit>
#include <cmath>
#include <limits>

#include "rooms/endpoint.h"
#include "rooms/messages.h"
#include "round_trip.h"

namespace spire::rooms {
namespace {

// Lets a test write MessagePack that Encode would not produce. The packer does not check counts,
// so pack_map(2) must be followed by exactly two keys and two values. The bytes are copied out
// because the buffer dies on return.
std::vector<uint8_t> Pack(const std::function<void(msgpack::packer<msgpack::sbuffer>&)>& fn) {
    msgpack::sbuffer buffer;
    msgpack::packer<msgpack::sbuffer> p(buffer);
    fn(p);
    return {reinterpret_cast<const uint8_t*>(buffer.data()),
            reinterpret_cast<const uint8_t*>(buffer.data()) + buffer.size()};
}

TEST(Codec, EveryValueKindKeepsItsKindThroughTheWire) {
    PropertyTable nested{{"inner", Value(int64_t{1} << 40)}};
    // One parameter for each of the eight kinds that KindName lists. The int64 values do not fit
    // in 32 bits, the string holds a character outside ASCII, and the last table contains another
    // table.
    std::vector<Value> params = {
        Value(int32_t{-7}),    Value(int64_t{-9000000000}),
        Value(1.5f),           Value(true),
        Value("şehir"),        Value(Vec2{1, -2}),
        Value(Vec3{1, 2, -3}), Value(PropertyTable{{"Username", "deniz"}, {"t", nested}})};
    Message decoded = Decode(Encode(RpcEvent{3, 3001, "Setup", params}));
    const auto& rpc = std::get<RpcEvent>(decoded);
    EXPECT_EQ(rpc.sender, 3);
    EXPECT_EQ(rpc.object, 3001);
    EXPECT_EQ(rpc.method, "Setup");
    ASSERT_EQ(rpc.params.size(), params.size());
    for (size_t i = 0; i < params.size(); ++i) {
        // The kind is compared apart from the value, so a failure shows which of the two changed.
        EXPECT_EQ(rpc.params[i].GetKind(), params[i].GetKind()) << i;
        EXPECT_EQ(rpc.params[i], params[i]) << params[i].ToString();
    }
    // A small int64 stays an int64, not an int32.
    auto small = std::get<Rpc>(Decode(Encode(Rpc{1, "m", {Value(int64_t{5})}, true})));
    // 5 would fit in an int32, so the kind has to come from the tag sent with the value and not
    // from its size.
    EXPECT_TRUE(small.params[0].Is<int64_t>());
    EXPECT_TRUE(small.buffered);
}

TEST(Codec, RoundTripsStructuredMessages) {
    // The values follow the member order: actor 2, master 1, then the cleanup flag and 20 for
    // maxPlayers. Actor and master differ so that a swap of the two would show.
    JoinedRoom joined{"S1Town",
                      "Server",
                      2,
                      1,
                      true,
                      20,
                      {{1, "ayse", {{"BaseLevel", Value(int64_t{7})}}}, {2, "deniz", {}}}};
    auto back = std::get<JoinedRoom>(Decode(Encode(joined)));
    EXPECT_EQ(back.room, "S1Town");
    EXPECT_EQ(back.actor, 2);
    EXPECT_EQ(back.master, 1);
    EXPECT_TRUE(back.cleanupCacheOnLeave);
    EXPECT_EQ(back.players, joined.players);

    Positions positions{{{1, 100001, {1, 2, 3}, 90}, {2, 200001, {-1, 0, 0}, 0}}};
    // ChannelOf takes a Message, so the struct is wrapped first. ClientEndpoint::Send uses the
    // same function to choose between reliable and unreliable sending.
    Message m = positions;
    EXPECT_EQ(ChannelOf(m), kPositionChannel);
    EXPECT_EQ(std::get<Positions>(Decode(Encode(m))).entries, positions.entries);

    PlayerLeft left{4, 2, {400001, 400002}};
    EXPECT_EQ(std::get<PlayerLeft>(Decode(Encode(left))).removedObjects, left.removedObjects);

    // A join sent on after a redirect, and the redirect itself (the cluster's processes).
    auto join = std::get<JoinOrCreateRoom>(
        Decode(Encode(JoinOrCreateRoom{"S1Town", "Server", true, 20, true})));
    EXPECT_TRUE(join.redirected);
    EXPECT_EQ(join.maxPlayers, 20);
    // The opposite case, with false, zero and an empty lobby, shows that redirected is really read
    // and not simply true.
    EXPECT_FALSE(
        std::get<JoinOrCreateRoom>(Decode(Encode(JoinOrCreateRoom{"a", "", false, 0, false})))
            .redirected);
    auto redirect = std::get<Redirect>(Decode(Encode(Redirect{"10.0.0.2:5055", "S1Town"})));
    EXPECT_EQ(redirect.address, "10.0.0.2:5055");
    EXPECT_EQ(redirect.room, "S1Town");
    // The number itself is pinned because it is what travels under "t"; renumbering the messages
    // would break peers built with the old numbers.
    EXPECT_EQ(MessageType(Message(Redirect{})), 37);

    Subscribed subscribed{{"Global", "Trade"}, {true, false}};
    EXPECT_EQ(std::get<Subscribed>(Decode(Encode(subscribed))).results, subscribed.results);
    EXPECT_EQ(ChannelOf(Message(Rpc{})), kReliableChannel);
}

TEST(Codec, PositionsAssembledFromEncodedEntriesDecodeAsPositions) {
    const std::vector<PositionEntry> entries = {{1, 100001, {1, 2, 3}, 90},
                                                {2, 200001, {-4, 5, 0}, 0}};
    // MessagePack writes an array's length before its elements, so the prefix needs the final
    // count, and exactly that many entries must be appended after it.
    std::vector<uint8_t> packet = PositionsPrefix(entries.size());
    for (const auto& e : entries) AppendPositionEntry(e, packet);
    EXPECT_EQ(std::get<Positions>(Decode(packet)).entries, entries);
    // Equal bytes are a stronger demand than equal entries: they also catch a different key order
    // or number format, which decoding would hide.
    EXPECT_EQ(packet, Encode(Positions{entries}));
}

TEST(Codec, RefusesMalformedInputWithAClearError) {
    // Default limits, so each case is refused for its own defect and not because of a tightened
    // bound.
    const DecodeLimits limits;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"not a map", Pack([](auto& p) { p.pack_array(1).pack(1); })},
        {"no type", Pack([](auto& p) { p.pack_map(1).pack("l").pack("Server"); })},
        {"unknown type", Pack([](auto& p) { p.pack_map(1).pack("t").pack(999); })},
        {"wrong field type",
         Pack([](auto& p) { p.pack_map(2).pack("t").pack(2).pack("l").pack(5); })},
        {"int32 out of range",
         Pack([](auto& p) { p.pack_map(2).pack("t").pack(8).pack("i").pack(int64_t{1} << 33); })},
        {"bad value tag", Pack([](auto& p) {
             // A value is an array of a tag and its payload, and 42 is the tag of no kind. The
             // fields left out are not the reason for the refusal, since the float test below
             // decodes a Position that lacks two of its fields.
             p.pack_map(2).pack("t").pack(7).pack("p").pack_array(1).pack_array(2).pack(42).pack(1);
         })},
        {"vector with two numbers", Pack([](auto& p) {
             // The array holds the tag and two numbers, one fewer than this tag calls for, so the
             // decoder has to check the length before it reads the components.
             p.pack_map(2)
                 .pack("t")
                 .pack(7)
                 .pack("p")
                 .pack_array(1)
                 .pack_array(3)
                 .pack(6)
                 .pack(1.f)
                 .pack(2.f);
         })},
        {"non-finite float", Pack([](auto& p) {
             // Infinity is a valid MessagePack number, so the refusal must come from the decoder's
             // own check for finite floats.
             p.pack_map(2).pack("t").pack(10).pack("a").pack(
                 std::numeric_limits<double>::infinity());
         })},
        {"float32 NaN", {0x82, 0xa1, 't', 0x0a, 0xa1, 'a', 0xca, 0x7f, 0xc0, 0x00, 0x00}},
        {"double past the largest float",
         {0x82, 0xa1, 't', 0x0a, 0xa1, 'a', 0xcb, 0x47, 0xf0, 0, 0, 0, 0, 0, 0}},
        {"trailing bytes",
         [] {
             // The message is complete before the added byte, so this passes only if Decode
             // insists on using up its whole input.
             auto b = Encode(LeaveRoom{});
             b.push_back(0xc0);
             return b;
         }()},
        {"truncated",
         [] {
             // Without its last byte the message is shorter than the lengths it declares.
             auto b = Encode(JoinLobby{"Server"});
             b.pop_back();
             return b;
         }()},
    };
    for (const auto& c : cases) {
        // The exception type matters: ClientEndpoint::Service catches DecodeError and turns it
        // into an event, while any other type would escape to its caller.
        EXPECT_THROW(Decode(c.bytes, limits), DecodeError) << c.what;
    }
}

// Floats whose whole-number form no int64 holds: msgpack's own float writer turns them into an
// unsigned integer the decoder refuses (2^63 <= v < 2^64) or converts out of range (2^64).
TEST(Codec, AcceptedFloatsReencodeToBytesTheDecoderAcceptsAgain) {
    // The values lie around the integer edges: 2^63 is the first float that int64 cannot hold,
    // 0x1.fffffep62 the last one below it, and -2^63 still fits exactly. The two integer rows
    // check conversion to float: 2^64 - 1 has no exact float and rounds up to 2^64.
    struct Case {
        const char* what;
        std::vector<uint8_t> number;  // the MessagePack bytes of Position's rotation
        float expected;
    } cases[] = {
        {"1e19", {0xca, 0x5f, 0x0a, 0xc7, 0x23}, 1e19f},
        {"2^63", {0xca, 0x5f, 0x00, 0x00, 0x00}, 0x1p63f},
        {"2^64", {0xca, 0x5f, 0x80, 0x00, 0x00}, 0x1p64f},
        {"largest float below 2^63", {0xca, 0x5e, 0xff, 0xff, 0xff}, 0x1.fffffep62f},
        {"-2^63", {0xca, 0xdf, 0x00, 0x00, 0x00}, -0x1p63f},
        {"-1e19", {0xca, 0xdf, 0x0a, 0xc7, 0x23}, -1e19f},
        {"largest float", {0xca, 0x7f, 0x7f, 0xff, 0xff}, std::numeric_limits<float>::max()},
        {"-0", {0xca, 0x80, 0x00, 0x00, 0x00}, -0.0f},
        {"1.5", {0xca, 0x3f, 0xc0, 0x00, 0x00}, 1.5f},
        {"unsigned 2^64 - 1 as an integer",
         {0xcf, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff},
         0x1p64f},
        {"int64 minimum as an integer",
         {0xd3, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
         -0x1p63f},
    };
    for (const auto& c : cases) {
        // Start of a map with two entries, the type of Position and the key of its rotation; the
        // number from the case completes it.
        std::vector<uint8_t> bytes = {0x82, 0xa1, 't', 0x0a, 0xa1, 'a'};
        bytes.insert(bytes.end(), c.number.begin(), c.number.end());
        Position decoded;
        ASSERT_NO_THROW(decoded = std::get<Position>(Decode(bytes))) << c.what;
        // Bits are compared because -0.0f == 0.0f is true, which would let a lost sign pass.
        EXPECT_EQ(std::bit_cast<uint32_t>(decoded.rotation), std::bit_cast<uint32_t>(c.expected))
            << c.what;
        EXPECT_EQ(testing::ReencodingFault(bytes), std::nullopt) << c.what;
        // The same float in every place a float travels: position entries, vectors, values.
        const Vec3 v{c.expected, c.expected, c.expected};
        const Message relayed[] = {
            Positions{{{1, 100001, v, c.expected}}},
            Instantiated{1, 100001, "Player", v, c.expected, 1},
            PropertiesChanged{1, {{"x", Value(c.expected)}, {"v", Value(Vec2{v.x, v.y})}}},
            RpcEvent{1, 100001, "m", {Value(v)}},
        };
        // Here the bytes come from Encode itself, so its float writing is tested in each kind of
        // message and not only the decoder's reading.
        for (const Message& m : relayed) {
            EXPECT_EQ(testing::ReencodingFault(Encode(m)), std::nullopt)
                << c.what << " in " << MessageName(m);
        }
        std::vector<uint8_t> assembled = PositionsPrefix(1);
        // AppendPositionEntry writes an entry without going through Encode, so it gets a check of
        // its own.
        AppendPositionEntry({1, 100001, v, c.expected}, assembled);
        try {  // every case runs, so that a sanitizer sees each conversion
            EXPECT_EQ(
                std::bit_cast<uint32_t>(std::get<Positions>(Decode(assembled)).entries[0].rotation),
                std::bit_cast<uint32_t>(c.expected))
                << c.what;
        } catch (const DecodeError& e) {
            ADD_FAILURE() << c.what << ": " << e.what();
        }
    }
}

TEST(Codec, APropertyOfOneE19StaysAFloatInEveryJoinAfterIt) {
    // SetProperties {x: 1e19f}, as a client sent it.
    const std::vector<uint8_t> sent = {0x82, 0xa1, 0x74, 0x09, 0xa1, 0x70, 0x81, 0xa1,
                                       0x78, 0x92, 0x02, 0xca, 0x5f, 0x0a, 0xc7, 0x23};
    const auto set = std::get<SetProperties>(Decode(sent));
    // 1e19 is a whole number, so a float written in a shorter integer form could come back as
    // another kind. The assertion stops the test before As<float> is called on such a value.
    ASSERT_TRUE(set.changes.at("x").Is<float>());
    EXPECT_EQ(set.changes.at("x").As<float>(), 1e19f);
    EXPECT_EQ(testing::ReencodingFault(sent), std::nullopt);
    // What the server sends on with it: to the room now, and to every later joiner.
    const JoinedRoom joined{"S1Town", "Server", 2, 1, false, 20, {{1, "ayse", set.changes}}};
    const auto back = std::get<JoinedRoom>(Decode(Encode(joined)));
    EXPECT_EQ(back.players, joined.players);
    const auto changed =
        std::get<PropertiesChanged>(Decode(Encode(PropertiesChanged{1, set.changes})));
    EXPECT_EQ(changed.changes, set.changes);
}

TEST(Codec, WhatTheServiceAcceptsReachesEveryReceiverNestedAsItIsSent) {
    // Tables nested ever deeper, in properties and in call parameters, until the service's
    // decoder refuses both; whatever it accepted must decode where it is sent on.
    const DecodeLimits service;
    // Constructing the endpoint initialises ENet but opens no connection. The limits are copied,
    // as the temporary is gone after this line.
    const DecodeLimits client = ClientEndpoint().Limits();
    // Only DecodeError counts as a refusal; any other exception fails the test.
    const auto accepts = [&](const Message& m) {
        try {
            Decode(Encode(m), service);
            return true;
        } catch (const DecodeError&) {
            return false;
        }
    };
    PropertyTable t{{"x", 1}};
    int nesting = 0;
    // Each pass wraps the table once more: nesting 0 is {x: 1}, nesting 1 is {x: {x: 1}}. The loop
    // ends only because the service's limits refuse deep input at some point.
    for (;; t = PropertyTable{{"x", Value(t)}}, ++nesting) {
        const bool properties = accepts(SetProperties{t});
        const bool call = accepts(Rpc{1, "m", {Value(t)}, true});
        // Properties and parameters sit at different depths in their messages, so one may be
        // refused earlier than the other; the loop goes on while either is accepted.
        if (!properties && !call) break;
        std::vector<Message> sentOn;
        if (properties) {
            // In this message the table lies inside a player inside a list, deeper than in
            // SetProperties. A client limit equal to the service's could therefore refuse what the
            // service had accepted.
            sentOn.push_back(JoinedRoom{"S1Town", "Server", 2, 1, false, 20, {{1, "ayse", t}}});
            sentOn.push_back(PlayerJoined{{1, "ayse", t}});
            sentOn.push_back(PropertiesChanged{1, t});
        }
        if (call) sentOn.push_back(RpcEvent{1, 100001, "m", {Value(t)}});
        for (const Message& m : sentOn)
            EXPECT_NO_THROW(Decode(Encode(m), client)) << MessageName(m) << ", nesting " << nesting;
    }
    // Guards against an empty pass: nesting 0 and 1 must have been accepted, or the checks in the
    // loop would have proved little.
    EXPECT_GE(nesting, 2);
}

TEST(Codec, DecodeLimitsBoundNestingAndSizes) {
    // A table nested deeper than the limit.
    PropertyTable t{{"x", 1}};
    // Ten wraps around the first table make eleven levels, which the default limits must refuse.
    for (int i = 0; i < 10; ++i) t = PropertyTable{{"x", Value(t)}};
    EXPECT_THROW(Decode(Encode(SetProperties{t})), DecodeError);
    DecodeLimits small;
    // The bound is inclusive: 16 characters pass and 17 are refused.
    small.maxString = 16;
    EXPECT_THROW(Decode(Encode(JoinLobby{std::string(17, 'a')}), small), DecodeError);
    EXPECT_NO_THROW(Decode(Encode(JoinLobby{std::string(16, 'a')}), small));
    small.maxContainer = 5;  // the Rpc map itself has five entries
    // With five allowed, the map of five entries gets through, so it is the list of six parameters
    // that is refused; the next line shows that five parameters pass.
    EXPECT_THROW(Decode(Encode(Rpc{1, "m", {1, 2, 3, 4, 5, 6}, false}), small), DecodeError);
    EXPECT_NO_THROW(Decode(Encode(Rpc{1, "m", {1, 2, 3, 4, 5}, false}), small));
}

TEST(Codec, IgnoresFieldsItDoesNotExpect) {
    // A client that adds a sender field to its call gets nothing for it: Rpc has no sender.
    auto bytes = Pack([](auto& p) {
        // Type 8 decodes to CleanBuffer, whose field list has only "i". The decoder must skip the
        // unknown keys along with their values, here a number and a string, and still read the
        // object as 5.
        p.pack_map(4).pack("t").pack(8).pack("i").pack(5).pack("s").pack(99).pack("zz").pack("x");
    });
    EXPECT_EQ(std::get<CleanBuffer>(Decode(bytes)).object, 5);
}

}  // namespace
}  // namespace spire::rooms
