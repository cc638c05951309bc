/*
 * Keeps room events in a queue whose entries can be cancelled in place. Add estimates an event's
 * memory, checks both bounds and pushes a slot. A slot's sequence number is m_firstSequence plus
 * its index, and m_created lists these numbers per object so that Fold can find and blank the
 * slots. Blanked slots stay until DropFoldedSlots takes them from the front or compacts the queue.
 * Account derives the published figures, which Fits reads, so it has to follow each change of
 * slots or positions.
 */
#include "event_hold.h"

#include <algorithm>
#include <string>
#include <utility>

namespace spire::rooms {
namespace {

// A call of this name on a run-time object removes the object (every object the game makes at run
// time handles it so); the room service folds its cache by the same rule.
constexpr std::string_view kDestroyMethod = "RPCDestroy";

// What one node of a standard hash map costs beside its value: the next link, the cached hash
// and a share of the bucket array.
constexpr size_t kHashNodeOverhead = 3 * sizeof(void*);

// Estimated heap memory of the parts of a value beyond its own size.
size_t HeapBytes(const std::string& s) {
    // An empty string's capacity is that of the built-in buffer, so a string within it costs no
    // heap. Beyond it, one byte is added for the terminating zero.
    return s.capacity() > std::string().capacity() ? s.capacity() + 1 : 0;
}

size_t HeapBytes(const Value& v) {
    if (const auto* s = v.TryAs<std::string>()) return HeapBytes(*s);
    if (const auto* table = v.TryAs<PropertyTable>()) {
        size_t bytes = 0;
        for (const auto& [key, value] : *table)
            bytes += sizeof(PropertyTable::value_type) + 4 * sizeof(void*) + HeapBytes(key) +
                     HeapBytes(value);
        return bytes;
    }
    return 0;
}

size_t HeapBytes(const EventHold::Event& event) {
    if (const auto* i = std::get_if<Instantiated>(&event)) return HeapBytes(i->resource);
    if (const auto* r = std::get_if<RpcEvent>(&event)) {
        size_t bytes = HeapBytes(r->method) + r->params.capacity() * sizeof(Value);
        for (const auto& p : r->params) bytes += HeapBytes(p);
        return bytes;
    }
    return std::get<PlayerLeft>(event).removedObjects.capacity() * sizeof(int32_t);
}

constexpr size_t kPositionBytes =
    sizeof(std::pair<const int32_t, PositionEntry>) + kHashNodeOverhead;
constexpr size_t kCreatedObjectBytes =
    sizeof(std::pair<const int32_t, std::vector<uint64_t>>) + kHashNodeOverhead;

}  // namespace

// Held positions count as events too. With a bound of 10, 7 live events and 2 positions, one more
// fits and the next does not.
bool EventHold::Fits(size_t bytes) const {
    return m_stats.events + 1 <= m_maxEvents && m_stats.bytes + bytes <= m_maxBytes;
}

// With m_firstSequence 5 and 3 slots, the new slot gets number 8. An indexedObject of 0 leaves the
// event out of m_created, so Fold will not find it.
void EventHold::Push(Event event, size_t bytes, int32_t indexedObject) {
    const uint64_t sequence = m_firstSequence + m_slots.size();
    m_slots.push_back({std::move(event), bytes, false});
    ++m_liveEvents;
    m_liveBytes += bytes;
    if (indexedObject != 0) m_created[indexedObject].push_back(sequence);
    Account();
}

EventHold::Outcome EventHold::Add(Instantiated m) {
    const int32_t object = m.object;
    Event event(std::move(m));
    const size_t bytes = sizeof(Slot) + HeapBytes(event) + sizeof(uint64_t) + kCreatedObjectBytes;
    if (!Fits(bytes)) return Outcome::Full;
    Push(std::move(event), bytes, object);
    return Outcome::Held;
}

EventHold::Outcome EventHold::Add(RpcEvent m, bool here) {
    const int32_t object = m.object;
    const bool created = m_created.contains(object);
    // Tested before the bounds, so a destroy call is taken even when the hold is full, and it
    // frees room. A destroy of an object not created while held goes on below like other calls.
    if (created && object >= kFirstRuntimeObject && m.method == kDestroyMethod) {
        Fold(object);
        ++m_stats.folded;  // the call itself
        return Outcome::Folded;
    }
    if (!created && !here) {
        ++m_droppedCalls;
        ++m_stats.droppedCalls;
        return Outcome::Dropped;
    }
    Event event(std::move(m));
    const size_t bytes = sizeof(Slot) + HeapBytes(event) + (created ? sizeof(uint64_t) : 0);
    if (!Fits(bytes)) return Outcome::Full;
    Push(std::move(event), bytes, created ? object : 0);
    return Outcome::Held;
}

EventHold::Outcome EventHold::Add(PlayerLeft m, const std::function<bool(int32_t)>& here) {
    // Objects created while held go with every event about them; the others are removed on
    // release, after the events before the leave.
    bool folded = false;
    // Returning true takes the id off the list. Say 1001 was created while held, 1002 exists
    // outside and 1003 is unknown: 1001 is folded, 1003 dropped, and the leave is held with 1002
    // alone.
    std::erase_if(m.removedObjects, [&](int32_t object) {
        if (m_positions.erase(object)) Account();
        if (m_created.contains(object)) {
            Fold(object);
            folded = true;
            return true;
        }
        return !here(object);
    });
    if (m.removedObjects.empty()) return folded ? Outcome::Folded : Outcome::Dropped;
    Event event(std::move(m));
    const size_t bytes = sizeof(Slot) + HeapBytes(event);
    if (!Fits(bytes)) return Outcome::Full;
    Push(std::move(event), bytes, 0);
    return Outcome::Held;
}

void EventHold::Add(const Positions& m, const std::function<bool(int32_t)>& here) {
    for (const auto& e : m.entries) {
        auto it = m_positions.find(e.object);
        // Replacing needs no bound check, as it adds neither an event nor memory.
        if (it != m_positions.end()) {
            it->second = e;
            ++m_stats.positionsReplaced;
            continue;
        }
        if (!m_created.contains(e.object) && !here(e.object)) continue;
        if (!Fits(kPositionBytes)) continue;
        m_positions.emplace(e.object, e);
        Account();
    }
}

void EventHold::Fold(int32_t object) {
    auto it = m_created.find(object);
    if (it == m_created.end()) return;
    for (uint64_t sequence : it->second) {
        if (sequence < m_firstSequence) continue;  // released already
        Slot& slot = m_slots[sequence - m_firstSequence];
        if (slot.folded) continue;
        // The slot keeps its place, so the sequence numbers of later slots stay valid.
        slot.folded = true;
        slot.event = PlayerLeft{};  // frees what the event held
        --m_liveEvents;
        m_liveBytes -= slot.bytes;
        ++m_foldedSlots;
        ++m_stats.folded;
    }
    m_created.erase(it);
    m_positions.erase(object);
    DropFoldedSlots();
    Account();
}

void EventHold::DropFoldedSlots() {
    while (!m_slots.empty() && m_slots.front().folded) {
        m_slots.pop_front();
        ++m_firstSequence;
        --m_foldedSlots;
    }
    // Many folded slots inside: close the gaps and renumber the index.
    if (m_foldedSlots < 1024 || m_foldedSlots < m_liveEvents) return;
    std::deque<Slot> kept;
    for (auto& slot : m_slots)
        if (!slot.folded) kept.push_back(std::move(slot));
    m_slots = std::move(kept);
    m_foldedSlots = 0;
    // Closing the gaps changed the numbers, so the lists are rebuilt from the events. The keys
    // stay as they were, so an object whose creation was released is not indexed again.
    for (auto& [object, sequences] : m_created) sequences.clear();
    for (size_t i = 0; i < m_slots.size(); ++i) {
        const Event& e = m_slots[i].event;
        int32_t object = 0;
        if (const auto* c = std::get_if<Instantiated>(&e)) object = c->object;
        if (const auto* r = std::get_if<RpcEvent>(&e)) object = r->object;
        auto it = m_created.find(object);
        if (it != m_created.end()) it->second.push_back(m_firstSequence + i);
    }
}

// Blanked slots are dropped before the pop so that the front is a live event. Once a creation is
// released, a destroy call for its object no longer folds; Add holds or drops it by `here`.
std::optional<EventHold::Event> EventHold::PopFront() {
    DropFoldedSlots();
    if (m_slots.empty()) return std::nullopt;
    Slot slot = std::move(m_slots.front());
    m_slots.pop_front();
    ++m_firstSequence;
    --m_liveEvents;
    m_liveBytes -= slot.bytes;
    // A released creation is an object like any other from now on.
    if (const auto* c = std::get_if<Instantiated>(&slot.event)) m_created.erase(c->object);
    DropFoldedSlots();
    Account();
    // The event is a member of the local slot, so without std::move it would be copied.
    return std::move(slot.event);
}

std::optional<PositionEntry> EventHold::TakePosition(int32_t object) {
    auto it = m_positions.find(object);
    if (it == m_positions.end()) return std::nullopt;
    PositionEntry e = it->second;
    m_positions.erase(it);
    Account();
    return e;
}

std::optional<PositionEntry> EventHold::PeekPosition(int32_t object) const {
    auto it = m_positions.find(object);
    if (it == m_positions.end()) return std::nullopt;
    return it->second;
}

// The order is that of the hash map, so callers must not rely on it.
std::vector<PositionEntry> EventHold::TakePositions() {
    std::vector<PositionEntry> out;
    out.reserve(m_positions.size());
    for (const auto& [object, e] : m_positions) out.push_back(e);
    m_positions.clear();
    Account();
    return out;
}

size_t EventHold::TakeDroppedCalls() {
    return std::exchange(m_droppedCalls, 0);
}

// Numbering may restart at 0 only because m_created is emptied with the slots. Peaks and running
// counters in m_stats stay.
void EventHold::Clear() {
    m_slots.clear();
    m_firstSequence = 0;
    m_liveEvents = m_liveBytes = m_foldedSlots = 0;
    m_created.clear();
    m_positions.clear();
    m_droppedCalls = 0;
    Account();
}

void EventHold::Account() {
    m_stats.positions = m_positions.size();
    m_stats.events = m_liveEvents + m_stats.positions;
    // Blanked slots still occupy the deque and count with their bare size; what their events held
    // is already off m_liveBytes.
    m_stats.bytes = m_liveBytes + m_foldedSlots * sizeof(Slot) + m_stats.positions * kPositionBytes;
    m_stats.peakEvents = std::max(m_stats.peakEvents, m_stats.events);
    m_stats.peakBytes = std::max(m_stats.peakBytes, m_stats.bytes);
}

}  // namespace spire::rooms
