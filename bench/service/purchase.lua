-- A personal-shop purchase as the client sends it, three requests on one connection: the buyer's
-- payment, the seller's takings, then the offer taken over. Each wrk thread walks its own share
-- of the unsold offers from SPIRE_OFFER_FROM, so no offer is bought twice (a second buyer would
-- be refused and counted as an error).
local base = os.getenv("SPIRE_BASE")
local accounts = tonumber(os.getenv("SPIRE_ACCOUNTS") or "2000")
local first = tonumber(os.getenv("SPIRE_OFFER_FIRST"))
local from = tonumber(os.getenv("SPIRE_OFFER_FROM"))
local count = tonumber(os.getenv("SPIRE_OFFER_COUNT"))
local threads = 4

local created = 0
setup = function(thread)
    thread:set("id", created)
    created = created + 1
end

local step, offer, buyer

init = function(args)
    step = 0
    offer = from + id
end

local function money(user, amount)
    return wrk.format("GET", base .. "&name=sp_PlayerGainMoney&parametreler=%27" .. user ..
        "%27%2C%27" .. amount .. "%27%2C%270%27%2C%270%27")
end

request = function()
    if step == 0 then
        step = 1
        buyer = "bench" .. math.random(1, accounts)
        return money(buyer, "%2D10")
    elseif step == 1 then
        step = 2
        local k = offer - first + 1
        return money("bench" .. ((k % accounts) + 1), "10")
    end
    step = 0
    local code = offer
    offer = offer + threads
    if offer >= from + count then offer = from + id end
    return wrk.format("GET", base .. "&name=sp_PlayerPickExistingItme&parametreler=%27" .. buyer ..
        "%27%2C%27" .. code .. "%27")
end

dofile(os.getenv("SPIRE_BENCH_DIR") .. "/report.lua")
