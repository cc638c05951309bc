/*
 * Turns a parsed TOML tree into typed values and records which nodes were asked for, so that
 * leftovers can be refused. Parse fills one State on the heap; a Table is a light view that points
 * to that State and to its own node. The typed reads go through Find, which adds the node to
 * `known`, then check type and range and write the target only once the whole value has passed.
 * Finish compares the tree with `known`, so it belongs after the last read.
 */
#include "tomlconfig/reader.h"

#include <toml++/toml.h>

#include <charconv>
#include <fstream>
#include <sstream>
#include <unordered_set>

namespace spire::tomlconfig {

// Tables hold raw pointers to this State and into `root`, so neither may be replaced while a Table
// is in use. `known` holds addresses rather than names, which keeps two entries of one list apart
// even when their keys are the same.
struct State {
    std::string origin;
    toml::table root;
    std::unordered_set<const toml::node*> known;  // every node something declared
};

namespace {

const toml::node* AsNode(const void* node) {
    return static_cast<const toml::node*>(node);
}

std::string Join(const std::string& table, std::string_view key) {
    return table.empty() ? std::string(key) : table + "." + std::string(key);
}

std::string Indexed(std::string_view name, size_t index) {
    return std::string(name) + "[" + std::to_string(index) + "]";
}

// An empty `key` makes the refusal about the table itself: "c.toml: [servce]: unknown table". An
// empty `table` drops the brackets: "c.toml: verison: unknown key".
std::string Message(const std::string& origin, const std::string& table, std::string_view key,
                    std::string_view why) {
    std::string out = origin + ": ";
    if (!table.empty()) out += "[" + table + "]";
    if (!table.empty() && !key.empty()) out += " ";
    out += key;
    out += ": ";
    out += why;
    return out;
}

std::string Between(int64_t min, int64_t max) {
    return "must be between " + std::to_string(min) + " and " + std::to_string(max);
}

// Walks the tree depth first and throws at the first unmarked node. `name` is the path so far: for
// an undeclared [service.extra], `service` is marked and entered, then `extra` is not found and is
// reported as [service.extra]. toml++ keeps keys sorted, so "first" means key order, not file
// order.
void Refuse(const State& state, const toml::table& table, const std::string& name) {
    for (const auto& [key, node] : table) {
        const std::string_view k = key.str();
        if (!state.known.contains(&node)) {
            const bool isTable = node.is_table() || node.is_array_of_tables();
            if (isTable) throw Error(Message(state.origin, Join(name, k), "", "unknown table"));
            throw Error(Message(state.origin, name, k, "unknown key"));
        }
        if (const toml::table* inner = node.as_table()) {
            Refuse(state, *inner, Join(name, k));
        } else if (const toml::array* list = node.as_array()) {
            // Only entries that List marked are entered. The index goes into the name, so a stray
            // `min` in the second entry of `rolls` reads "[rolls[1]] min".
            for (size_t i = 0; i < list->size(); ++i) {
                const toml::node& element = (*list)[i];
                if (element.is_table() && state.known.contains(&element))
                    Refuse(state, *element.as_table(), Indexed(Join(name, k), i));
            }
        }
    }
}

}  // namespace

std::string NumberText(double value) {
    // The fixed form keeps exponents out of messages, so 1000000 does not become 1e+06. It can
    // need over 300 characters for very large or very small doubles, hence the size of the buffer.
    char text[400];
    const auto [end, error] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    if (error != std::errc()) return std::to_string(value);
    return std::string(text, end);
}

// --- Table

const void* Table::Find(std::string_view key, bool mayBeAbsent) const {
    // A null m_node stands for an absent table, in which every key is absent too. Optional then
    // keeps the targets as they are, and Required names the first key read, as in "[start] gold:
    // must be set".
    const toml::node* node = m_node ? AsNode(m_node)->as_table()->get(key) : nullptr;
    if (node) {
        // Marks this node alone, not what it holds: keys inside an opened table must still be read
        // one by one.
        m_state->known.insert(node);
    } else if (m_presence == Presence::Required && !mayBeAbsent) {
        Fail(key, "must be set");
    }
    return node;
}

void Table::Fail(std::string_view key, std::string_view why) const {
    throw Error(Message(m_state->origin, m_name, key, why));
}

void Table::FailTable(std::string_view why) const {
    throw Error(Message(m_state->origin, m_name, "", why));
}

void Table::Flag(std::string_view key, bool& out) const {
    const toml::node* node = AsNode(Find(key));
    if (!node) return;
    if (!node->is_boolean()) Fail(key, "must be true or false");
    out = node->as_boolean()->get();
}

void Table::Number(std::string_view key, double& out, double min, double max) const {
    const toml::node* node = AsNode(Find(key));
    if (!node) return;
    if (!node->is_number()) Fail(key, "must be a number");
    // A whole number is accepted where a fraction may stand, so `timeout_seconds = 3` gives 3.0.
    const double value = node->is_integer() ? static_cast<double>(node->as_integer()->get())
                                            : node->as_floating_point()->get();
    // Written as a negated "in range" because every comparison with NaN is false; testing `value <
    // min || value > max` would let `nan` through.
    if (!(value >= min && value <= max))
        Fail(key, "must be between " + NumberText(min) + " and " + NumberText(max));
    out = value;
}

void Table::Text(std::string_view key, std::string& out) const {
    const toml::node* node = AsNode(Find(key));
    if (!node) return;
    if (!node->is_string()) Fail(key, "must be a text");
    out = node->as_string()->get();
}

void Table::Texts(std::string_view key, std::vector<std::string>& out) const {
    const toml::node* node = AsNode(Find(key));
    if (!node) return;
    const toml::array* list = node->as_array();
    if (!list) Fail(key, "must be a list of texts");
    std::vector<std::string> texts;
    for (const toml::node& element : *list) {
        if (!element.is_string()) Fail(key, "must be a list of texts");
        texts.push_back(element.as_string()->get());
    }
    // Assigned only after each element has passed, so a refused list leaves the target untouched.
    out = std::move(texts);
}

bool Table::WholeValue(std::string_view key, int64_t& out, int64_t min, int64_t max) const {
    const toml::node* node = AsNode(Find(key));
    if (!node) return false;
    if (!node->is_integer()) Fail(key, "must be a whole number");
    const int64_t value = node->as_integer()->get();
    if (value < min || value > max) Fail(key, Between(min, max));
    out = value;
    return true;
}

// The elements of a list of whole numbers; `count` 0 takes any length.
static bool ReadWholes(const Table& table, const toml::node* node, std::string_view key,
                       std::vector<int64_t>& out, int64_t min, int64_t max, size_t count) {
    const std::string what = count ? "must be a list of " + std::to_string(count) + " whole numbers"
                                   : "must be a list of whole numbers";
    const toml::array* list = node->as_array();
    if (!list || (count && list->size() != count)) table.Fail(key, what);
    std::vector<int64_t> values;
    for (size_t i = 0; i < list->size(); ++i) {
        const toml::node& element = (*list)[i];
        // The index joins the key, so the message points at the element: "position[1]: must be
        // between -100 and 100".
        if (!element.is_integer()) table.Fail(Indexed(key, i), "must be a whole number");
        const int64_t value = element.as_integer()->get();
        if (value < min || value > max) table.Fail(Indexed(key, i), Between(min, max));
        values.push_back(value);
    }
    out = std::move(values);
    return true;
}

bool Table::WholeList(std::string_view key, std::vector<int64_t>& out, int64_t min, int64_t max,
                      size_t count) const {
    const toml::node* node = AsNode(Find(key));
    if (!node) return false;
    return ReadWholes(*this, node, key, out, min, max, count);
}

void Table::Wholes(std::string_view key, std::vector<int64_t>& out, int64_t min,
                   int64_t max) const {
    WholeList(key, out, min, max, 0);
}

void Table::Ranges(std::string_view key, std::vector<std::array<int64_t, 2>>& out, int64_t min,
                   int64_t max) const {
    const toml::node* node = AsNode(Find(key));
    if (!node) return;
    const toml::array* list = node->as_array();
    // Unlike Wholes, which takes an empty list, a list of ranges needs at least one entry.
    if (!list || list->empty()) Fail(key, "must be a list of [first, last] ranges");
    std::vector<std::array<int64_t, 2>> ranges;
    for (size_t i = 0; i < list->size(); ++i) {
        const std::string name = Indexed(key, i);
        std::vector<int64_t> pair;
        // Passing the indexed name makes a bad bound read "spans[0][0]". Count 0 lets any length
        // through, so that [1, 2, 3] gets the message about [first, last] below instead of one
        // about a count. A range of one number, such as [1, 1], is valid.
        ReadWholes(*this, &(*list)[i], name, pair, min, max, 0);
        if (pair.size() != 2 || pair[0] > pair[1]) Fail(name, "must be [first, last]");
        ranges.push_back({pair[0], pair[1]});
    }
    out = std::move(ranges);
}

// An absent table is not refused here: its required keys name themselves when read.
Table Table::Sub(std::string_view key) const {
    const toml::node* node = AsNode(Find(key, true));
    // Built before the type check so that FailTable reports the full path of the inner table. Past
    // that check m_node is either null or a table, which Find, Keys and Has rely on when they call
    // as_table().
    const Table table(m_state, node, Join(m_name, key), m_presence);
    if (node && !node->is_table()) table.FailTable("must be a table");
    return table;
}

std::vector<Table> Table::List(std::string_view key) const {
    // A Required table refuses an absent list here, unlike Sub: an empty result would have no
    // entry left to report a missing key.
    const toml::node* node = AsNode(Find(key, m_presence == Presence::Optional));
    std::vector<Table> tables;
    if (!node) return tables;
    const toml::array* list = node->as_array();
    if (!list || !list->is_array_of_tables()) Fail(key, "must be a list of tables");
    for (size_t i = 0; i < list->size(); ++i) {
        const toml::node& element = (*list)[i];
        // Find marked only the list. Without this mark Refuse would pass over the entry, and
        // unknown keys in it would go unnoticed.
        m_state->known.insert(&element);
        tables.push_back(Table(m_state, &element, Indexed(Join(m_name, key), i), m_presence));
    }
    return tables;
}

std::vector<std::string> Table::Keys() const {
    std::vector<std::string> keys;
    if (m_node)
        for (const auto& [key, node] : *AsNode(m_node)->as_table()) keys.emplace_back(key.str());
    return keys;
}

// Marks nothing, so a key that is only tested with Has is still refused by Finish.
bool Table::Has(std::string_view key) const {
    return m_node && AsNode(m_node)->as_table()->contains(key);
}

// The copy shares the State and the node, so what is read through either view counts for both.
Table Table::With(Presence presence) const {
    return Table(m_state, m_node, m_name, presence);
}

// --- File

File::~File() = default;
// The moves are defaulted here because unique_ptr needs the complete State to delete it. Moving a
// File leaves the State at its address, so Tables taken earlier stay valid; assigning over a File
// destroys its old State and leaves that one's Tables dangling.
File::File(File&&) noexcept = default;
File& File::operator=(File&&) noexcept = default;

File File::Parse(std::string_view text, std::string origin, Presence presence) {
    File file;
    file.m_presence = presence;
    file.m_state = std::make_unique<State>();
    // `origin` is moved from here on, so the code below uses the copy in the State.
    file.m_state->origin = std::move(origin);
    try {
        file.m_state->root = toml::parse(text, file.m_state->origin);
    } catch (const toml::parse_error& error) {
        // toml++'s exception is turned into Error, so callers have one type to catch. This is the
        // one message that carries a line number.
        std::ostringstream message;
        message << file.m_state->origin << ":" << error.source().begin.line << ": "
                << error.description();
        throw Error(message.str());
    }
    return file;
}

File File::Load(const std::string& path, Presence presence) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error(path + ": cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    return Parse(text.str(), path, presence);
}

Table File::Root() const {
    return Table(m_state.get(), &m_state->root, "", m_presence);
}

// `name` is looked up as a single key, so a dotted name is not split; a nested table takes a
// further Sub call.
Table File::Section(std::string_view name) const {
    return Root().Sub(name);
}

void File::Finish() const {
    Refuse(*m_state, m_state->root, "");
}

}  // namespace spire::tomlconfig
