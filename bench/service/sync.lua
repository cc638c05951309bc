-- sp_PlayerSyncronizeWithField of a random signed-in player, with its ticket: the client's
-- periodic write.
local base = os.getenv("SPIRE_BASE")
dofile(os.getenv("SPIRE_BENCH_DIR") .. "/sessions.lua")

request = function()
    local s = random_session()
    return wrk.format("GET", base .. "&name=sp_PlayerSyncronizeWithField&parametreler=%27" .. s.user ..
        "%27%2C%27Town%27%2C%27100%27%2C%2750%27%2C%27" .. math.random(0, 40) ..
        "%27%2C%272%27%2C%273%27%2C%274%27%2C%2761%27%2C%2735%27%2C%270%27", s.header)
end

dofile(os.getenv("SPIRE_BENCH_DIR") .. "/report.lua")
