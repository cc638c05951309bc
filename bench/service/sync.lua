-- sp_PlayerSyncronizeWithField of a random seeded account: the client's periodic write.
local base = os.getenv("SPIRE_BASE")
local accounts = tonumber(os.getenv("SPIRE_ACCOUNTS") or "10000")

request = function()
    local n = math.random(1, accounts)
    return wrk.format("GET", base .. "&name=sp_PlayerSyncronizeWithField&parametreler=%27bench" .. n ..
        "%27%2C%27Town%27%2C%27100%27%2C%2750%27%2C%27" .. math.random(0, 40) ..
        "%27%2C%272%27%2C%273%27%2C%274%27%2C%2761%27%2C%2735%27%2C%270%27")
end

dofile(os.getenv("SPIRE_BENCH_DIR") .. "/report.lua")
