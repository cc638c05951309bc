// The client's reading of game-service replies. On any text: the cut into rows agrees with the
// row count and tiles the reply as promised; a column read is a part of its row; number and flag
// reads fail with ParseError only, and agree with each other; every record reader either fills a
// record per row or throws ParseError. On rows written the way the service writes them, from
// values out of the input, the inventory reader gives back exactly those values.
#include <string>

#include "engine/core/numbers.h"
#include "fuzz_support.h"
#include "service/item_replies.h"
#include "service/record_columns.h"
#include "service/service_records.h"
#include "service/service_reply.h"

namespace {

using spire::ParseError;
using spire::fuzz::InputReader;
using spire::fuzz::Require;
namespace reply = spire::service_reply;
namespace items = spire::item_replies;

constexpr std::string_view kColumns[] = {
    "ItemCode",     "ItemTemplateCode", "Stack",          "Stackable",  "ItemTemplateName",
    "ItemTypeCode", "ItemLevel",        "IsBuy",          "GoldPrice",  "AttributeName",
    "TotalValue",   "StoreTypeCode",    "AttributeValue", "IsPrimary",  "VersionCode",
    "Status",       "Result",           "RoomTicket",     "PlayerGold", "BaseLevelExpCap",
};

template <class Read>
void ExpectParseErrorOnly(Read read) {
    try {
        read();
    } catch (const ParseError&) {
    }
}

void ReadAnything(std::string_view text) {
    const auto rows = reply::CutTables(text);
    Require(rows.size() == reply::CountTables(text), "CutTables and CountTables disagree");
    for (size_t i = 0; i < rows.size(); ++i) {
        Require(rows[i].ends_with("</Ta"), "a row that does not end at \"</Table\"");
        const char* expectedStart =
            i == 0 ? text.data() : rows[i - 1].data() + rows[i - 1].size() - 1;
        Require(rows[i].data() == expectedStart, "rows that do not follow each other");
    }
    for (std::string_view row : rows) {
        for (std::string_view column : kColumns) {
            const std::string_view inner = reply::InnerXML(row, column);
            Require(inner.empty() || (inner.data() >= row.data() &&
                                      inner.data() + inner.size() <= row.data() + row.size()),
                    "a column value outside its row");
            (void)reply::ReadText(row, column);
            // The reads that throw are called where they succeed (a throw costs much here);
            // the record readers below take the throwing paths.
            const auto asLong = spire::TryParseLong(inner);
            const auto asInt = spire::TryParseInt(inner);
            Require(!asInt || asLong == *asInt, "an int column read differently as a long");
            if (asLong) Require(reply::ReadLong(row, column) == *asLong, "ReadLong disagrees");
            if (asInt) Require(reply::ReadInt(row, column) == *asInt, "ReadInt disagrees");
            if (const auto flag = spire::TryParseBool(inner))
                Require(reply::ReadBool(row, column) == *flag, "ReadBool disagrees");
        }
        spire::LoginToGame_Return login;
        spire::ReadRow(row, login);  // text columns only: never throws
        spire::GetAllExpCaps_Return caps;
        ExpectParseErrorOnly([&] { spire::ReadRow(row, caps); });
    }
    const auto expectRows = [&](size_t n) {
        Require(n == rows.size(), "a record count other than the rows");
    };
    ExpectParseErrorOnly([&] { expectRows(items::ReadInventory(text).size()); });
    ExpectParseErrorOnly([&] { expectRows(items::ReadEquips(text).size()); });
    ExpectParseErrorOnly(
        [&] { expectRows(items::ReadShopItems(text, items::Offers::Merchant).size()); });
    ExpectParseErrorOnly(
        [&] { expectRows(items::ReadShopItems(text, items::Offers::PersonalShop).size()); });
    ExpectParseErrorOnly([&] { expectRows(items::ReadAttributeTotals(text).size()); });
    ExpectParseErrorOnly([&] { expectRows(items::ReadItemFullInfo(text).size()); });
    std::vector<spire::ItemsList_Model> templates;
    ExpectParseErrorOnly([&] { items::ReadTemplates(text, templates); });
    Require(templates.size() <= rows.size(), "more templates than rows");
}

// Text as the service writes it into a column: markup characters escaped, a quote as "&#39;"
// (whose '&' the reply escapes once more).
std::string ColumnText(std::string_view raw) {
    std::string out;
    for (const char c : raw) {
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '&')
            out += "&amp;amp;";
        else if (c == '\'')
            out += "&amp;#39;";
        else
            out += c;
    }
    return out;
}

void ReadWritten(InputReader& in) {
    std::vector<spire::InventoryModel> written(in.Below(4));
    std::string text = "<?xml version=\"1.0\"?><NewDataSet>";
    for (auto& r : written) {
        r.ItemCode = static_cast<int32_t>(in.U32());
        r.ItemTemplateCode = static_cast<int32_t>(in.U32());
        r.Stack = static_cast<int32_t>(in.U16());
        r.Stackable = in.Flag();
        r.ItemTypeCode = static_cast<int32_t>(in.Byte());
        // Names hold no markup here: the reader takes other text literally.
        for (const char c : in.Text(32))
            if (c != '<' && c != '>' && c != '&') r.ItemTemplateName += c;
        text += "<Table><ItemCode>" + std::to_string(r.ItemCode) + "</ItemCode><ItemTemplateCode>" +
                std::to_string(r.ItemTemplateCode) + "</ItemTemplateCode><Stack>" +
                std::to_string(r.Stack) + "</Stack><Stackable>" + (r.Stackable ? "true" : "false") +
                "</Stackable><ItemTemplateName>" + ColumnText(r.ItemTemplateName) +
                "</ItemTemplateName><ItemTypeCode>" + std::to_string(r.ItemTypeCode) +
                "</ItemTypeCode></Table>";
    }
    text += "</NewDataSet>";
    const auto read = items::ReadInventory(text);
    Require(read.size() == written.size(), "inventory rows lost or gained");
    for (size_t i = 0; i < read.size(); ++i) {
        const auto& a = read[i];
        const auto& b = written[i];
        Require(a.ItemCode == b.ItemCode && a.ItemTemplateCode == b.ItemTemplateCode &&
                    a.Stack == b.Stack && a.Stackable == b.Stackable &&
                    a.ItemTemplateName == b.ItemTemplateName && a.ItemTypeCode == b.ItemTypeCode,
                "an inventory row read back changed");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0 && data[0] == 'W') {
        InputReader in({data + 1, size - 1});
        ReadWritten(in);
    } else {
        ReadAnything(std::string_view(reinterpret_cast<const char*>(data), size));
    }
    return 0;
}
