-- The players' sessions, as login_players.py wrote them after signing each one in: `sessions` holds
-- {user = …, header = {Authorization = "Bearer …"}} a player. Every request after the login goes
-- out with its player's ticket, as the client sends it.
sessions = {}
for line in io.lines(os.getenv("SPIRE_TICKETS")) do
    local user, ticket = line:match("^(%S+) (%S+)$")
    sessions[#sessions + 1] = {user = user, header = {["Authorization"] = "Bearer " .. ticket}}
end

-- A random signed-in player.
function random_session()
    return sessions[math.random(1, #sessions)]
end
