-- sp_PlayerGetAllStats of a random signed-in player, with its ticket: a read of the same record
-- without the password hash, to show the service's own cost beside the login's.
local base = os.getenv("SPIRE_BASE")
dofile(os.getenv("SPIRE_BENCH_DIR") .. "/sessions.lua")

request = function()
    local s = random_session()
    return wrk.format("GET", base .. "&name=sp_PlayerGetAllStats&parametreler=%27" .. s.user .. "%27",
        s.header)
end

dofile(os.getenv("SPIRE_BENCH_DIR") .. "/report.lua")
