/*
 * Ties each message struct to the short string keys it has on the wire. Every overload takes its
 * message by non-const reference, so one list serves a visitor that reads the fields and one that
 * fills them. A key has meaning only within its own message: "m" is maxPlayers in
 * JoinOrCreateRoom, master in JoinedRoom and the text in Error. Changing a key therefore changes
 * the wire format for both ends. No list may use "t", which holds the message type number in the
 * encoded map.
 */
#pragma once
// The fields of every message, listed once: Describe(visitor, message) calls visitor(key, field)
// for each field in wire order. The encoder and the decoder both walk these lists.
#include "rooms/messages.h"

namespace spire::rooms::detail {

template <class V>
void Describe(V& f, Hello& m) {
    f("u", m.user);
    f("k", m.ticket);
    f("v", m.version);
}
template <class V>
void Describe(V& f, JoinLobby& m) {
    f("l", m.lobby);
}
// A message without fields still needs its overload, so that generic code can call Describe on it.
template <class V>
void Describe(V&, LeaveLobby&) {}
template <class V>
void Describe(V& f, JoinOrCreateRoom& m) {
    f("r", m.room);
    f("l", m.lobby);
    f("c", m.cleanupCacheOnLeave);
    f("m", m.maxPlayers);
    f("h", m.redirected);
}
template <class V>
void Describe(V&, LeaveRoom&) {}
// Here "o" is the roomOwned field, while in Instantiated the same key is the owner.
template <class V>
void Describe(V& f, Instantiate& m) {
    f("i", m.object);
    f("n", m.resource);
    f("p", m.position);
    f("a", m.rotation);
    f("o", m.roomOwned);
}
// Has no sender field, so a sender key added by a client is ignored; RpcEvent is the message that
// names one. These four fields and the type make a map of five entries, which counts against the
// container limit in decoding.
template <class V>
void Describe(V& f, Rpc& m) {
    f("i", m.object);
    f("n", m.method);
    f("p", m.params);
    f("b", m.buffered);
}
template <class V>
void Describe(V& f, CleanBuffer& m) {
    f("i", m.object);
}
template <class V>
void Describe(V& f, SetProperties& m) {
    f("p", m.changes);
}
template <class V>
void Describe(V& f, Position& m) {
    f("i", m.object);
    f("p", m.position);
    f("a", m.rotation);
}
template <class V>
void Describe(V& f, RoomListRequest& m) {
    f("l", m.lobby);
    f("r", m.name);
}
template <class V>
void Describe(V& f, Ping& m) {
    f("c", m.clientTime);
}
template <class V>
void Describe(V& f, ClaimDestroy& m) {
    f("i", m.object);
}
template <class V>
void Describe(V& f, Welcome& m) {
    f("u", m.user);
    f("a", m.admin);
}
template <class V>
void Describe(V& f, Error& m) {
    f("c", m.code);
    f("m", m.message);
}
template <class V>
void Describe(V& f, JoinedLobby& m) {
    f("l", m.lobby);
}
template <class V>
void Describe(V& f, LeftLobby& m) {
    f("l", m.lobby);
}
// Since "m" is taken by master, maxPlayers travels as "x" here, unlike in JoinOrCreateRoom.
template <class V>
void Describe(V& f, JoinedRoom& m) {
    f("r", m.room);
    f("l", m.lobby);
    f("a", m.actor);
    f("m", m.master);
    f("c", m.cleanupCacheOnLeave);
    f("x", m.maxPlayers);
    f("y", m.players);
    f("k", m.morePlayers);
}
template <class V>
void Describe(V& f, RoomPlayers& m) {
    f("y", m.players);
}
template <class V>
void Describe(V& f, JoinFailed& m) {
    f("c", m.code);
    f("m", m.message);
}
template <class V>
void Describe(V&, LeftRoom&) {}
// Under "y" is a single player here, but a list in JoinedRoom.
template <class V>
void Describe(V& f, PlayerJoined& m) {
    f("y", m.player);
}
template <class V>
void Describe(V& f, PlayerLeft& m) {
    f("a", m.actor);
    f("m", m.master);
    f("x", m.removedObjects);
}
template <class V>
void Describe(V& f, Instantiated& m) {
    f("s", m.sender);
    f("i", m.object);
    f("n", m.resource);
    f("p", m.position);
    f("a", m.rotation);
    f("o", m.owner);
}
template <class V>
void Describe(V& f, RpcEvent& m) {
    f("s", m.sender);
    f("i", m.object);
    f("n", m.method);
    f("p", m.params);
}
template <class V>
void Describe(V& f, PropertiesChanged& m) {
    f("a", m.actor);
    f("p", m.changes);
}
// PositionsPrefix and AppendPositionEntry build the same bytes without a Positions object, so a
// key or field changed here must be changed there too.
template <class V>
void Describe(V& f, Positions& m) {
    f("e", m.entries);
}
template <class V>
void Describe(V& f, RoomList& m) {
    f("l", m.lobby);
    f("r", m.rooms);
}
template <class V>
void Describe(V& f, Pong& m) {
    f("c", m.clientTime);
    f("s", m.serverTime);
}
template <class V>
void Describe(V& f, ClaimResult& m) {
    f("i", m.object);
    f("w", m.won);
}
template <class V>
void Describe(V& f, Redirect& m) {
    f("a", m.address);
    f("r", m.room);
}
// Both versions travel: "v" is the version field that Hello also has, "ver" the application's own.
template <class V>
void Describe(V& f, ChatHello& m) {
    f("u", m.user);
    f("k", m.ticket);
    f("app", m.appId);
    f("ver", m.appVersion);
    f("v", m.version);
}
template <class V>
void Describe(V& f, Subscribe& m) {
    f("ch", m.channels);
    f("h", m.history);
}
template <class V>
void Describe(V& f, Unsubscribe& m) {
    f("ch", m.channels);
}
template <class V>
void Describe(V& f, Publish& m) {
    f("ch", m.channel);
    f("m", m.message);
}
template <class V>
void Describe(V& f, SetStatus& m) {
    f("s", m.status);
    f("m", m.message);
}
template <class V>
void Describe(V& f, ChatWelcome& m) {
    f("u", m.user);
}
// Nothing here ties the lengths of the two lists together, so code that pairs them by index must
// compare their sizes first.
template <class V>
void Describe(V& f, Subscribed& m) {
    f("ch", m.channels);
    f("ok", m.results);
}
template <class V>
void Describe(V& f, Unsubscribed& m) {
    f("ch", m.channels);
}
template <class V>
void Describe(V& f, ChatMessages& m) {
    f("ch", m.channel);
    f("s", m.senders);
    f("m", m.messages);
}
template <class V>
void Describe(V& f, StatusUpdate& m) {
    f("u", m.user);
    f("s", m.status);
    f("m", m.message);
}

}  // namespace spire::rooms::detail
