#pragma once
// A typed, range-checked reader of TOML configuration files. Each key is declared with one call
// that names it, its target and its range; the file then refuses every table and key nobody
// declared, so a misspelt key is an error, not a silently kept default. Every error reads
//     FILE: [section] key: why        (a key of the top level: FILE: key: why)
// with numbers as a person writes them ("must be between 0.1 and 600"); a file that is not TOML
// reads FILE:LINE: why.
//
//     tomlconfig::File file = tomlconfig::File::Parse(text, "client.toml");
//     tomlconfig::Table service = file.Section("service");
//     service.Text("address", settings.address);
//     service.Number("timeout_seconds", settings.timeoutSeconds, 0.1, 600);
//     file.Finish();  // refuses [servce] and adress
//
// toml++ stays inside this library's .cpp files.
#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace spire::tomlconfig {

class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// What an absent key means: Optional keeps the value its target already holds (the default),
// Required is an error ("must be set").
enum class Presence { Optional, Required };

// "0.1", "600", "1073741824": the shortest text that reads back as the same number.
std::string NumberText(double value);

struct State;

// One table of the file (a [section], a table inside one, or one entry of a list of tables).
// A view: the File it came from must outlive it. Every method throws Error.
class Table {
  public:
    void Flag(std::string_view key, bool& out) const;
    void Number(std::string_view key, double& out, double min, double max) const;
    void Text(std::string_view key, std::string& out) const;
    void Texts(std::string_view key, std::vector<std::string>& out) const;
    void Wholes(std::string_view key, std::vector<int64_t>& out, int64_t min, int64_t max) const;
    // A list of exactly N whole numbers.
    template <size_t N>
    void Wholes(std::string_view key, std::array<int64_t, N>& out, int64_t min, int64_t max) const {
        std::vector<int64_t> values;
        if (WholeList(key, values, min, max, N))
            std::copy(values.begin(), values.end(), out.begin());
    }
    // A list of [first, last] pairs with first <= last.
    void Ranges(std::string_view key, std::vector<std::array<int64_t, 2>>& out, int64_t min,
                int64_t max) const;
    // A whole number from min to max (and within T).
    template <std::integral T>
    void Whole(std::string_view key, T& out, int64_t min, int64_t max) const {
        if (std::cmp_less(min, std::numeric_limits<T>::min())) min = std::numeric_limits<T>::min();
        if (std::cmp_greater(max, std::numeric_limits<T>::max()))
            max = static_cast<int64_t>(std::numeric_limits<T>::max());
        int64_t value = 0;
        if (WholeValue(key, value, min, max)) out = static_cast<T>(value);
    }

    // A table inside this one; absent, it reads as an empty table.
    Table Sub(std::string_view key) const;
    // A list of tables ([[key]] or [{...}, ...]); absent, an empty list.
    std::vector<Table> List(std::string_view key) const;
    // The keys this table holds, for tables whose keys are data (item classes); each must still
    // be read to count as known.
    std::vector<std::string> Keys() const;
    bool Has(std::string_view key) const;

    // The same table, read with another meaning of absent keys.
    Table With(Presence presence) const;

    // Refusals in the file's format, for checks beyond type and range.
    [[noreturn]] void Fail(std::string_view key, std::string_view why) const;
    [[noreturn]] void FailTable(std::string_view why) const;

  private:
    friend class File;
    Table(State* state, const void* node, std::string name, Presence presence)
        : m_state(state), m_node(node), m_name(std::move(name)), m_presence(presence) {}
    // The key's node, marked as declared, or nullptr when absent (refused when it is required
    // and not `mayBeAbsent`).
    const void* Find(std::string_view key, bool mayBeAbsent = false) const;
    bool WholeValue(std::string_view key, int64_t& out, int64_t min, int64_t max) const;
    bool WholeList(std::string_view key, std::vector<int64_t>& out, int64_t min, int64_t max,
                   size_t count) const;

    State* m_state;
    const void* m_node;  // the toml::table, or nullptr when the table is absent
    std::string m_name;  // "service", "tracks.base", "items.families[0]"; "" for the top level
    Presence m_presence;
};

// One parsed file and the record of what was declared in it.
class File {
  public:
    // Parses TOML text; `origin` names it in every error.
    static File Parse(std::string_view text, std::string origin,
                      Presence presence = Presence::Optional);
    // Reads and parses a file; "FILE: cannot be read" when it cannot be opened.
    static File Load(const std::string& path, Presence presence = Presence::Optional);
    ~File();
    File(File&&) noexcept;
    File& operator=(File&&) noexcept;

    // The top level, for keys outside any [section].
    Table Root() const;
    // A [section] of the top level; absent, it reads as an empty table.
    Table Section(std::string_view name) const;
    // Refuses the first table or key that nothing declared, naming it.
    void Finish() const;

  private:
    File() = default;
    std::unique_ptr<State> m_state;
    Presence m_presence = Presence::Optional;
};

}  // namespace spire::tomlconfig
