-- sp_PlayerGetInventory of a random signed-in player (40 items each), with its ticket, in the
-- client's form.
local base = os.getenv("SPIRE_BASE")
dofile(os.getenv("SPIRE_BENCH_DIR") .. "/sessions.lua")

request = function()
    local s = random_session()
    return wrk.format("GET", base .. "&name=sp_PlayerGetInventory&parametreler=%27" .. s.user .. "%27",
        s.header)
end

dofile(os.getenv("SPIRE_BENCH_DIR") .. "/report.lua")
