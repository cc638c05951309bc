-- sp_PlayerGetInventory of a random seeded account (40 items each), in the client's form.
local base = os.getenv("SPIRE_BASE")
local accounts = tonumber(os.getenv("SPIRE_ACCOUNTS") or "2000")

request = function()
    local n = math.random(1, accounts)
    return wrk.format("GET", base .. "&name=sp_PlayerGetInventory&parametreler=%27bench" .. n .. "%27")
end

dofile(os.getenv("SPIRE_BENCH_DIR") .. "/report.lua")
