#!/usr/bin/env python3
# Signs the seeded players bench1..benchN in, as each client does before anything else, and
# writes their sessions ("user ticket" a line: the RoomTicket of each login reply) for the wrk
# scripts, which send each player's requests with its ticket (Authorization: Bearer).
# Usage: login_players.py PORT BASE ACCOUNTS OUT_FILE   (BASE: the path up to the credentials)
import concurrent.futures
import http.client
import re
import sys

port, base, accounts, out = int(sys.argv[1]), sys.argv[2], int(sys.argv[3]), sys.argv[4]
ticket_of = re.compile(r"<RoomTicket>([^<]+)</RoomTicket>")


def login_range(first, last):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    lines = []
    for n in range(first, last):
        connection.request("GET", f"{base}&name=sp_PlayerLogin&parametreler=%27bench{n}%27%2C%27pw%27")
        reply = connection.getresponse()
        match = ticket_of.search(reply.read().decode())
        if reply.status != 200 or not match:
            sys.exit(f"login_players.py: the login of bench{n} was refused ({reply.status})")
        lines.append(f"bench{n} {match.group(1)}\n")
    connection.close()
    return lines


workers = 8
step = -(-accounts // workers)
with concurrent.futures.ThreadPoolExecutor(workers) as pool:
    parts = pool.map(lambda w: login_range(1 + w * step, min(accounts, (w + 1) * step) + 1), range(workers))
    with open(out, "w") as file:
        for part in parts:
            file.writelines(part)
