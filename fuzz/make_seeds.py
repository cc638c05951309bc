#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/ (run from anywhere).

The seeds are small inputs that reach each target's main paths; the fuzzer grows the rest. Each
server seed is a script in the byte form the harness reads (see room_server_fuzz.cpp and
chat_server_fuzz.cpp: an operation byte, a client byte, then the operation's bytes).
Inputs that once broke a property are kept beside them under names starting "regress-"; the
hash-named files beside them were found by the fuzzer (see README.md).
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


# ---- a small MessagePack writer (the room protocol's subset) ----------------------------------
class F32(float):
    """A float written as float32."""


def pack(v):
    if isinstance(v, bool):
        return b"\xc3" if v else b"\xc2"
    if isinstance(v, F32):
        return b"\xca" + struct.pack(">f", v)
    if isinstance(v, float):
        return b"\xcb" + struct.pack(">d", v)
    if isinstance(v, int):
        if 0 <= v < 128:
            return bytes([v])
        if -32 <= v < 0:
            return struct.pack("b", v)
        if 0 <= v < 2**32:
            return b"\xce" + struct.pack(">I", v)
        if 0 <= v < 2**64 and v >= 2**63:
            return b"\xcf" + struct.pack(">Q", v)
        return b"\xd3" + struct.pack(">q", v)
    if isinstance(v, str):
        b = v.encode()
        return (bytes([0xA0 | len(b)]) if len(b) < 32 else b"\xd9" + bytes([len(b)])) + b
    if isinstance(v, bytes):  # already packed
        return v
    if isinstance(v, list):
        return bytes([0x90 | len(v)]) + b"".join(pack(x) for x in v)
    if isinstance(v, dict):
        return bytes([0x80 | len(v)]) + b"".join(pack(k) + pack(x) for k, x in v.items())
    raise TypeError(v)


def msg(t, **fields):
    d = {"t": t}
    d.update(fields)
    return pack(d)


def value(kind, *payload):
    return [kind, *payload]


TICKET = "v1.YXlzZQ.0.4102444800." + "0" * 64
MESSAGES = {
    "hello": msg(1, u="ayse", k=TICKET, v=1),
    "join-lobby": msg(2, l="Server"),
    "leave-lobby": msg(3),
    "join-room": msg(4, r="S1Town", l="Server", c=True, m=20),
    "leave-room": msg(5),
    "instantiate": msg(6, i=100001, n="Player", p=[F32(1.5), 2, F32(-3.25)], a=90, o=False),
    "rpc": msg(7, i=100001, n="takeDamage",
               p=[value(0, 7), value(1, 2**40), value(2, F32(0.5)), value(3, True),
                  value(4, "şehir"), value(5, F32(1), F32(-2)), value(6, 1, 2, 3),
                  value(7, {"inner": value(1, 5)})], b=True),
    "clean-buffer": msg(8, i=100001),
    "set-properties": msg(9, p={"BaseLevel": value(1, 7), "Username": value(4, "ayse")}),
    "position": msg(10, i=100001, p=[F32(10.5), F32(-4), 0], a=F32(45.5)),
    "room-list": msg(11, l="Server", r=""),
    "ping": msg(12, c=123456789),
    "welcome": msg(20, u="ayse", a=True),
    "error": msg(21, c=7, m="the room's event cache is full"),
    "joined-room": msg(24, r="S1Town", l="Server", a=2, m=1, c=True, x=20,
                       y=[[1, "ayse", {"BaseLevel": value(1, 7)}], [2, "deniz", {}]]),
    "player-left": msg(28, a=2, m=1, x=[200001, 200002]),
    "instantiated": msg(29, s=1, i=100001, n="Player", p=[1, 2, 3], a=0, o=1),
    "rpc-event": msg(30, s=1, i=100001, n="Setup", p=[value(2, F32(1e19))]),
    "positions": msg(32, e=[[1, 100001, 1, 2, F32(3.5), 90], [2, 200001, -1, 0, 0, 0]]),
    "room-list-reply": msg(33, l="Server", r=[["S1Town", 2, 20]]),
    "chat-hello": msg(40, u="ayse", k=TICKET, app="spire", ver="1.0", v=1),
    "subscribe": msg(41, ch=["Global", "Trade"], h=10),
    "publish": msg(43, ch="Global", m="merhaba"),
    "subscribed": msg(51, ch=["Global", "Trade"], ok=[True, False]),
    "chat-messages": msg(53, ch="Global", s=["ayse", "deniz"], m=["selam", "merhaba"]),
    # A float of 1e19 in a property: accepted, and it must stay sendable.
    "regress-property-1e19": bytes.fromhex("82a17409a17081a1789202ca5f0ac723"),
    # Rotation 2^64: its integer form would be out of range.
    "regress-rotation-2p64": msg(10, i=100001, p=[0, 0, 0], a=b"\xca\x5f\x80\x00\x00"),
    "regress-float-2p63": msg(9, p={"x": value(2, b"\xca\x5f\x00\x00\x00")}),
}


# ---- the server harnesses' scripts -------------------------------------------------------------
def f32(x):
    return struct.pack("<f", x)


class Script:
    """Bytes in the order the harness reads them (first byte: the small limits when odd)."""

    def __init__(self, tight=False):
        self.b = bytearray([1 if tight else 0])

    def op(self, *parts):
        for p in parts:
            self.b += p if isinstance(p, (bytes, bytearray)) else bytes([p])
        return self


# Room harness: 0 connect, 1 sign in, 2 raw, 3 disconnect, 4 request. Request kinds: 0 JoinLobby,
# 2 JoinOrCreateRoom, 3 LeaveRoom, 4 Instantiate, 5 Rpc, 6 CleanBuffer, 7 SetProperties,
# 8 Position, 9 RoomListRequest, 10 Ping.
def room_signin(s, client, user, admin):
    return s.op(1, client, user, 1 if admin else 0, 0, 1)


def room_join(s, client, room=0, cleanup=True):
    return s.op(4, client, 2, room, 0, 1 if cleanup else 0, 0)


def room_scripts():
    out = {}
    s = Script()
    s.op(0).op(0).op(0)
    room_signin(s, 0, 0, False)
    room_signin(s, 1, 1, True)
    room_signin(s, 2, 2, False)
    room_join(s, 0)
    room_join(s, 1)
    # Client 0 creates its object, calls it buffered, sets properties, moves it.
    s.op(4, 0, 4, 0, 0, 1, f32(1), f32(2), f32(0), f32(90))
    s.op(4, 0, 5, 0, 1, 0, 1, 2, 2, f32(0.5), 4, 2, 0, b"hi")
    s.op(4, 0, 7, 2, 0, 2, f32(1e19), 1, 4, 4, 0, b"ayse")
    s.op(4, 0, 8, 0, 1, f32(3), f32(4), f32(0), f32(1e19))
    # A non-administrator's forceToDC, an administrator's notifyAll, buffered.
    s.op(4, 0, 5, 2, 1, 1, 1, 0)
    s.op(4, 1, 5, 2, 2, 2, 1, 0)
    # A late joiner gets the cache; then everyone leaves.
    room_join(s, 2)
    s.op(4, 1, 6, 0, 1)
    s.op(4, 0, 3).op(3, 1).op(4, 2, 9, 0, 0).op(4, 2, 10, 1, 2, 3, 4)
    out["join-call-leave"] = bytes(s.b)

    s = Script(tight=True)
    for c in range(4):
        s.op(0)
        room_signin(s, c, c, c == 0)
    for c in range(4):
        room_join(s, c)  # the fourth finds the room full
    for n in range(8):  # fills the small event cache
        s.op(4, n % 3, 5, 2, n % 3, 0, 1, 0)
    s.op(4, 0, 7, 3, 0, 0, 1, 0, 0, 0, 1, 0, 2, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0)  # three of three keys
    s.op(2, 1, len(MESSAGES["join-room"]), 0, MESSAGES["join-room"])
    s.op(2, 3, 4, 0, b"\x81\xa1t\x63")
    out["tight-limits"] = bytes(s.b)

    s = Script()
    s.op(0).op(1, 0, 0, 0, 2, 1, 1).op(0).op(1, 1, 1, 0, 3, 1).op(0).op(1, 2, 2, 0, 0, 0, 2)
    s.op(0).op(4, 3, 2, 0, 0, 0, 0)  # a request before Hello
    s.op(0).op(2, 4, len(MESSAGES["hello"]), 0, MESSAGES["hello"])
    out["sign-in-refusals"] = bytes(s.b)

    # Client 0 sends the floats that once jammed a room, then 2 joins; then every message raw.
    s = Script()
    s.op(0).op(0).op(0)
    room_signin(s, 0, 0, False)
    room_signin(s, 1, 1, False)
    room_signin(s, 2, 2, False)
    room_join(s, 0)
    room_join(s, 1)
    s.op(4, 0, 4, 0, 0, 1, f32(0), f32(0), f32(0), f32(0))  # its object 100001
    for name in ("regress-property-1e19", "regress-rotation-2p64", "regress-float-2p63"):
        m = MESSAGES[name]
        s.op(2, 0, len(m), 0, m)
    room_join(s, 2)
    for name, m in MESSAGES.items():
        if not name.startswith("regress-") and name not in ("hello", "chat-hello"):
            s.op(2, 1, len(m), 0, m)
    out["raw-messages"] = bytes(s.b)

    # Properties nested three tables deep, then a joiner: its JoinedRoom nests them deeper.
    s = Script()
    s.op(0).op(0)
    room_signin(s, 0, 0, False)
    room_signin(s, 1, 1, False)
    room_join(s, 0)
    s.op(4, 0, 7, 1, 0, 7, 1, 0, 7, 1, 0, 0, 1, 0, 0, 0)
    room_join(s, 1)
    out["regress-nested-properties"] = bytes(s.b)
    return out


# Chat harness: 0 connect, 1 sign in, 2 raw, 3 disconnect, 4 request. Request kinds: 0
# Subscribe, 2 Unsubscribe, 3 Publish, 5 SetStatus.
def chat_scripts():
    out = {}
    s = Script()
    for c in range(3):
        s.op(0).op(1, c, c, 1)
    s.op(4, 0, 0, 2, 0, 1, 0)           # 0 subscribes Global, Trade, default history
    s.op(4, 0, 3, 0, 7, 0, b"merhaba")   # publishes in Global
    s.op(4, 1, 3, 0, 5, 0, b"selam")     # 1 publishes without subscribing
    s.op(4, 1, 0, 1, 0, 1, 2)            # 1 subscribes Global, two of history
    s.op(4, 1, 3, 0, 3, 0, b"hey")
    s.op(4, 2, 0, 4, 0, 0, 0, 0, 1, 255)  # Global four times, history -1
    s.op(4, 0, 2, 1, 0)                  # unsubscribes Global
    s.op(4, 2, 5, 1, 3, 0, b"afk")
    s.op(3, 0).op(4, 1, 3, 1, 2, 0, b"hi")
    out["subscribe-publish"] = bytes(s.b)

    s = Script(tight=True)
    for c in range(3):
        s.op(0).op(1, c, c, 1)
    for c in range(3):
        s.op(4, c, 0, 4, 0, 1, 3, 2, 1, 0)
    for n in range(6):
        s.op(4, n % 3, 3, n % 4, 22, 0, b"a message over sixteen")
    m = MESSAGES["subscribe"]
    s.op(2, 0, len(m), 0, m)
    out["tight-limits"] = bytes(s.b)
    return out


# ---- the game service's request frame and the client's replies -------------------------------
def request_seeds():
    out = {}
    # Raw text (first byte even), after five bytes of choices: the count and kinds of parameters.
    for name, kinds, text in [
        ("list-texts", [0, 0], b"'a','b''c'"),
        ("list-numbers", [1, 2, 0], b"'-2147483648','9223372036854775807','x'"),
        ("list-empty", [], b"''"),
        ("query", [], b"UserName=spire&Password=p%2520w&name=LoginToGame&parametreler=%27a%27"),
        ("escapes", [0], b"'%2520%21%G0%4'"),
        ("utf8", [0, 0], "'şehir ☃ \U0001F600',".encode() + b"'\xc0\xaf'"),
    ]:
        out[name] = bytes([0, len(kinds)] + kinds + [0] * (4 - len(kinds))) + text
    # Client round trip (first byte odd): password, arguments, two numbers.
    def text(t):
        b = t.encode() if isinstance(t, str) else t
        return struct.pack("<H", len(b)) + b
    out["round-trip"] = (b"\x01" + text("p@ss w0rd!") + b"\x03" + text("ayse") +
                         text("it's 100% \"fine\" #1 $5") + text("şehir") +
                         struct.pack("<I", 2**31 + 5) + struct.pack("<I", 77) + b"\x20\x09")
    out["round-trip-controls"] = b"\x01" + text("\t") + b"\x02" + text("a\nb") + text("%20")
    return out


def reply_seeds():
    row = ("<Table><ItemCode>12</ItemCode><ItemTemplateCode>3</ItemTemplateCode><Stack>5</Stack>"
           "<Stackable>true</Stackable><ItemTemplateName>Health Potion</ItemTemplateName>"
           "<ItemTypeCode>7</ItemTypeCode><ItemLevel>2</ItemLevel><IsBuy>false</IsBuy>"
           "<GoldPrice>100</GoldPrice><SoulPrice>0</SoulPrice><RubyPrice>0</RubyPrice>"
           "<AttributeName>Attack Power</AttributeName><TotalValue>40</TotalValue>"
           "<StoreTypeCode>1</StoreTypeCode><AttributeValueType>Add</AttributeValueType>"
           "<AttributeValue>4</AttributeValue><IsPrimary>true</IsPrimary>"
           "<ItemTypeDescription>Potion</ItemTypeDescription></Table>")
    head = '<?xml version="1.0" encoding="utf-8"?><NewDataSet>'
    login = ("<Table><LastField>S1Town</LastField><PlayerGold>9223372036854775807</PlayerGold>"
             "<BaseLevel>3</BaseLevel><IsAdmin>True</IsAdmin><RoomTicket>v1.x</RoomTicket></Table>")
    return {
        "items": (head + row + row.replace("12", "13") + "</NewDataSet>").encode(),
        "login": (head + login + "</NewDataSet>").encode(),
        "odd-columns": (head + "<Table><ItemCode /><Stack xml:space=\"preserve\"> 5 </Stack>"
                        "<ItemTemplateName>it&amp;#39;s</ItemTemplateName><Stackable>TRUE"
                        "</Stackable></Table><Table></Ta</Table></NewDataSet>").encode(),
        "empty": (head + "</NewDataSet>").encode(),
        # Written rows ('W' first): two inventory rows.
        "written": b"W\x02" + bytes(range(1, 13)) + b"\x05\x00Bo'ot" + bytes(range(20, 32)) +
                   b"\x03\x00a\"b",
    }


def main():
    corpora = {
        "rooms_decode": MESSAGES,
        "room_server": room_scripts(),
        "chat_server": chat_scripts(),
        "service_request": request_seeds(),
        "service_reply": reply_seeds(),
    }
    for target, seeds in corpora.items():
        folder = os.path.join(HERE, "corpus", target)
        os.makedirs(folder, exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
