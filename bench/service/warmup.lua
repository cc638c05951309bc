-- Signs every seeded account in, so that the warm run's logins are all second logins: each wrk
-- thread walks its own share of bench1..benchN in order (then starts over).
local base = os.getenv("SPIRE_BASE")
local accounts = tonumber(os.getenv("SPIRE_ACCOUNTS") or "10000")

-- Runs once per thread before they start: number them, and tell each how many there are.
local threads = {}
setup = function(thread)
    table.insert(threads, thread)
    thread:set("id", #threads - 1)
    for _, t in ipairs(threads) do t:set("nthreads", #threads) end
end

local step = 0
request = function()
    local n = (id + nthreads * step) % accounts + 1
    step = step + 1
    return wrk.format("GET", base .. "&name=sp_PlayerLogin&parametreler=%27bench" .. n .. "%27%2C%27pw%27")
end
