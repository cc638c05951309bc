-- sp_PlayerGetAllStats of a random seeded account: a read of the same record without the
-- password hash, to show the service's own cost beside the login's.
local base = os.getenv("SPIRE_BASE")
local accounts = tonumber(os.getenv("SPIRE_ACCOUNTS") or "10000")

request = function()
    local n = math.random(1, accounts)
    return wrk.format("GET", base .. "&name=sp_PlayerGetAllStats&parametreler=%27bench" .. n .. "%27")
end

dofile(os.getenv("SPIRE_BENCH_DIR") .. "/report.lua")
