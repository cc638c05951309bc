-- sp_PlayerLogin of a random seeded account, in the client's request form. SPIRE_BASE holds the
-- path up to and including the application credentials.
local base = os.getenv("SPIRE_BASE")
local accounts = tonumber(os.getenv("SPIRE_ACCOUNTS") or "10000")

request = function()
    local n = math.random(1, accounts)
    return wrk.format("GET", base .. "&name=sp_PlayerLogin&parametreler=%27bench" .. n .. "%27%2C%27pw%27")
end

dofile(os.getenv("SPIRE_BENCH_DIR") .. "/report.lua")
