#pragma once
// The room's object events held back while a level loads (RoomClient's hold). Positions are kept
// as the latest per object: they are unreliable and only the newest matters. Creations, calls and
// leaves are kept in order, within a bound of events and of estimated memory; an object created
// and destroyed (RPCDestroy, or removed with its leaving owner) while held is folded away with
// every event about it. Calls for objects that are gone are dropped at once: they would be dropped
// on release too. Main thread only.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <unordered_map>
#include <variant>
#include <vector>

#include "rooms/client/room_client.h"
#include "rooms/messages.h"

namespace spire::rooms {

class EventHold {
  public:
    using Event = std::variant<Instantiated, RpcEvent, PlayerLeft>;
    enum class Outcome {
        Held,
        Folded,   // it ended an object created while held: both are gone
        Dropped,  // about an object that is gone
        Full,     // a bound is reached: nothing was added
    };

    EventHold(size_t maxEvents, size_t maxBytes) : m_maxEvents(maxEvents), m_maxBytes(maxBytes) {}

    Outcome Add(Instantiated m);
    // `here`: whether the call's object exists outside the hold (a scene object, or one made
    // before the hold began).
    Outcome Add(RpcEvent m, bool here);
    // `here` tells for each removed object whether it exists outside the hold.
    Outcome Add(PlayerLeft m, const std::function<bool(int32_t)>& here);
    // Keeps the newest position of each object. Dropped (the next one comes soon): a position
    // for an object that is gone, or for one not yet held when a bound is reached.
    void Add(const Positions& m, const std::function<bool(int32_t)>& here);

    // The oldest held event, removed from the hold; nothing when none is left.
    std::optional<Event> PopFront();
    // The newest held position of an object, removed from the hold.
    std::optional<PositionEntry> TakePosition(int32_t object);
    // Every held position, removed from the hold.
    std::vector<PositionEntry> TakePositions();
    std::optional<PositionEntry> PeekPosition(int32_t object) const;
    // Calls dropped because their object was gone, since the last call.
    size_t TakeDroppedCalls();
    void Clear();

    // Current figures and the counters that stay across clears.
    const HeldEventStats& Stats() const { return m_stats; }
    HeldEventStats& MutableStats() { return m_stats; }

  private:
    struct Slot {
        Event event;
        size_t bytes = 0;
        bool folded = false;
    };
    bool Fits(size_t bytes) const;
    void Push(Event event, size_t bytes, int32_t indexedObject);
    // Drops an object created while held with every held event about it.
    void Fold(int32_t object);
    void DropFoldedSlots();
    void Account();

    size_t m_maxEvents, m_maxBytes;
    std::deque<Slot> m_slots;
    uint64_t m_firstSequence = 0;  // of m_slots.front()
    size_t m_liveEvents = 0, m_liveBytes = 0, m_foldedSlots = 0;
    // Objects whose creation is held, with the sequence numbers of their held events.
    std::unordered_map<int32_t, std::vector<uint64_t>> m_created;
    std::unordered_map<int32_t, PositionEntry> m_positions;
    size_t m_droppedCalls = 0;
    HeldEventStats m_stats;
};

}  // namespace spire::rooms
