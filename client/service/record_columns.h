#pragma once
// The column tables of the reply records: for each record, the columns of its reply row in the
// order they are read, each with the kind of value it carries and the member it fills. The
// reply readers, the record copy and spire-call iterate these tables, so a new column of a
// record is one line in record_columns.cpp.
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/item_records.h"
#include "service/service_records.h"
#include "service/service_reply.h"

namespace spire {

// What a column carries on the wire. A text member may hold a number or a flag as its text (the
// character record keeps every field as text; the record copy converts by the kind).
enum class ColumnKind { Text, Int32, Int64, Flag };

template <class R>
struct Column {
    using Member = std::variant<std::string R::*, int32_t R::*, int64_t R::*, bool R::*>;

    constexpr Column(std::string_view name, std::string R::*member,
                     ColumnKind kind = ColumnKind::Text)
        : name(name), kind(kind), member(member) {}
    constexpr Column(std::string_view name, int32_t R::*member)
        : name(name), kind(ColumnKind::Int32), member(member) {}
    constexpr Column(std::string_view name, int64_t R::*member)
        : name(name), kind(ColumnKind::Int64), member(member) {}
    constexpr Column(std::string_view name, bool R::*member)
        : name(name), kind(ColumnKind::Flag), member(member) {}

    // The member of a text column (every column of the character record).
    std::string& Text(R& r) const { return r.*std::get<std::string R::*>(member); }
    const std::string& Text(const R& r) const { return r.*std::get<std::string R::*>(member); }

    // The value as the service writes it: numbers in decimal, flags "True" / "False".
    std::string Cell(const R& r) const {
        return std::visit(
            [&](auto m) -> std::string {
                const auto& value = r.*m;
                using V = std::remove_cvref_t<decltype(value)>;
                if constexpr (std::is_same_v<V, std::string>)
                    return value;
                else if constexpr (std::is_same_v<V, bool>)
                    return value ? "True" : "False";
                else
                    return std::to_string(value);
            },
            member);
    }

    // Reads this column of one row text into `r`; a malformed number or flag throws ParseError
    // naming the column.
    void Read(std::string_view row, R& r) const {
        std::visit(
            [&](auto m) {
                auto& value = r.*m;
                using V = std::remove_cvref_t<decltype(value)>;
                if constexpr (std::is_same_v<V, std::string>)
                    value = service_reply::ReadText(row, name);
                else if constexpr (std::is_same_v<V, bool>)
                    value = service_reply::ReadBool(row, name);
                else if constexpr (std::is_same_v<V, int32_t>)
                    value = service_reply::ReadInt(row, name);
                else
                    value = service_reply::ReadLong(row, name);
            },
            member);
    }

    std::string_view name;  // the element name in the reply
    ColumnKind kind;
    Member member;
};

// The table of each record (record_columns.cpp).
template <class R>
std::span<const Column<R>> Columns();

template <>
std::span<const Column<GetGameDefault_Return>> Columns();
template <>
std::span<const Column<CreateAccount_Return>> Columns();
// The 45 fields in declared order; RoomTicket is read on its own (it is no field of the copy).
template <>
std::span<const Column<LoginToGame_Return>> Columns();
// All 18 in declared order; the first three are the currencies.
template <>
std::span<const Column<GetAllExpCaps_Return>> Columns();
template <>
std::span<const Column<GetItemFullInfo_Return>> Columns();
template <>
std::span<const Column<ItemsList_Model>> Columns();
template <>
std::span<const Column<InventoryModel>> Columns();
template <>
std::span<const Column<EquippedInventoryModel>> Columns();
template <>
std::span<const Column<ShopItemModel>> Columns();

// Reads the columns of `r`'s table from one row text, in table order, leaving out the columns
// named in `skipped` (their members keep their values).
template <class R>
void ReadRow(std::string_view row, R& r, std::initializer_list<std::string_view> skipped = {}) {
    for (const Column<R>& column : Columns<R>()) {
        bool skip = false;
        for (std::string_view name : skipped) skip = skip || name == column.name;
        if (!skip) column.Read(row, r);
    }
}

// One record per row of the reply; throws at the first malformed number or flag.
template <class R>
std::vector<R> ReadRows(std::string_view reply,
                        std::initializer_list<std::string_view> skipped = {}) {
    std::vector<R> records;
    const std::vector<std::string_view> rows = service_reply::CutTables(reply);
    records.reserve(rows.size());
    for (std::string_view row : rows) ReadRow(row, records.emplace_back(), skipped);
    return records;
}

}  // namespace spire
