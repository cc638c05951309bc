-- A personal-shop purchase as the client sends it: one request, the offer taken over by a random
-- signed-in buyer with its ticket; the service moves the prices from the buyer to the seller in the
-- same transaction. Each wrk thread walks its own share of the unsold offers from
-- SPIRE_OFFER_FROM, so no offer is bought twice (a second buyer would be refused and counted as an
-- error).
local base = os.getenv("SPIRE_BASE")
local from = tonumber(os.getenv("SPIRE_OFFER_FROM"))
local count = tonumber(os.getenv("SPIRE_OFFER_COUNT"))
local threads = 4
dofile(os.getenv("SPIRE_BENCH_DIR") .. "/sessions.lua")

local created = 0
setup = function(thread)
    thread:set("id", created)
    created = created + 1
end

local offer

init = function(args)
    offer = from + id
end

request = function()
    local buyer = random_session()
    local code = offer
    offer = offer + threads
    if offer >= from + count then offer = from + id end
    return wrk.format("GET", base .. "&name=sp_PlayerPickExistingItme&parametreler=%27" .. buyer.user ..
        "%27%2C%27" .. code .. "%27", buyer.header)
end

dofile(os.getenv("SPIRE_BENCH_DIR") .. "/report.lua")
