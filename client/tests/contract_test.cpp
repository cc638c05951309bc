// The client against the wire contract of docs/contract: the operation index names procedures
// of the contract with its parameters, and every golden reply (the game service's tests check
// its replies against the same files) reads into the client's records with every column where
// the client's column tables expect it.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <set>

#include "contract_files.h"
#include "service/item_replies.h"
#include "service/operation_index.h"
#include "service/record_columns.h"

namespace spire::testing {
namespace {

using Cells = std::vector<std::map<std::string, std::string>>;

// The golden rows as column maps, read without the client's code: the element texts between
// "<Table>" and "</Table>", "&amp;#39;" as the quote the client decodes it to.
Cells GoldenRows(const std::string& reply) {
    Cells rows;
    const std::regex table("<Table>([^]*?)</Table>"), column("<(\\w+)>([^<]*)</\\1>|<(\\w+) />");
    for (std::sregex_iterator t(reply.begin(), reply.end(), table), end; t != end; ++t) {
        auto& row = rows.emplace_back();
        const std::string text = (*t)[1];
        for (std::sregex_iterator c(text.begin(), text.end(), column); c != end; ++c) {
            if ((*c)[3].matched) {
                row[(*c)[3]] = "";
                continue;
            }
            row[(*c)[1]] = std::regex_replace((*c)[2].str(), std::regex("&amp;#39;"), "'");
        }
    }
    return rows;
}

template <class R>
Cells CellsOf(const std::vector<R>& records) {
    Cells rows;
    for (const R& r : records) {
        auto& row = rows.emplace_back();
        for (const Column<R>& column : Columns<R>()) row[std::string(column.name)] = column.Cell(r);
    }
    return rows;
}

struct ReplyKind {
    std::string name;
    std::function<Cells(std::string_view)> read;  // the client's reader of this kind
    std::set<std::string> unread = {};            // golden columns the reader leaves alone
    std::set<std::string> absent = {};            // reader columns the reply does not carry
};

std::vector<ReplyKind> ReplyKinds() {
    namespace replies = item_replies;
    return {
        {"game_default", [](auto r) { return CellsOf(ReadRows<GetGameDefault_Return>(r)); }},
        {"create_account", [](auto r) { return CellsOf(ReadRows<CreateAccount_Return>(r)); }},
        // The ticket is read on its own (LoginToGame), the copy does not take it.
        {"character",
         [](auto r) { return CellsOf(ReadRows<LoginToGame_Return>(r)); },
         {"RoomTicket"}},
        {"stats", [](auto r) { return CellsOf(ReadRows<GetAllExpCaps_Return>(r)); }},
        {"item_full_info", [](auto r) { return CellsOf(replies::ReadItemFullInfo(r)); }},
        {"item_templates",
         [](auto r) {
             std::vector<ItemsList_Model> list;
             replies::ReadTemplates(r, list);
             return CellsOf(list);
         }},
        {"inventory", [](auto r) { return CellsOf(replies::ReadInventory(r)); }},
        {"equips", [](auto r) { return CellsOf(replies::ReadEquips(r)); }},
        {"personal_shop",
         [](auto r) { return CellsOf(replies::ReadShopItems(r, replies::Offers::PersonalShop)); }},
        // Merchant offers carry no item code; the record's stays 0.
        {"merchant_shop",
         [](auto r) { return CellsOf(replies::ReadShopItems(r, replies::Offers::Merchant)); },
         {},
         {"ItemCode"}},
        {"attribute_totals",
         [](auto r) {
             Cells rows;
             for (const auto& [name, value] : replies::ReadAttributeTotals(r))
                 rows.push_back({{"AttributeName", name}, {"TotalValue", std::to_string(value)}});
             return rows;
         }},
        {"empty", [](auto r) { return Cells(service_reply::CountTables(r)); }},
    };
}

TEST(Contract, EveryGoldenReplyReadsIntoTheClientsRecords) {
    std::set<std::string> named;
    for (const auto& [procedure, p] : ContractProcedures()) named.insert(p.reply);
    std::set<std::string> read;
    for (const ReplyKind& kind : ReplyKinds()) {
        SCOPED_TRACE(kind.name);
        read.insert(kind.name);
        const std::string reply = ReadContractFile("replies/" + kind.name + ".xml");
        const Cells golden = GoldenRows(reply);
        Cells client;
        ASSERT_NO_THROW(client = kind.read(reply));
        ASSERT_EQ(client.size(), golden.size());
        for (size_t i = 0; i < golden.size(); ++i) {
            for (const auto& [column, value] : golden[i]) {
                if (kind.unread.count(column)) continue;
                ASSERT_TRUE(client[i].count(column)) << "the client does not read " << column;
                EXPECT_EQ(client[i].at(column), value) << column << " of row " << i;
            }
            for (const auto& [column, value] : client[i]) {
                if (!kind.absent.count(column)) {
                    EXPECT_TRUE(golden[i].count(column)) << "the reply lacks " << column;
                }
            }
        }
        if (kind.name != "empty") {
            EXPECT_FALSE(golden.empty()) << "a golden reply without rows";
        }
    }
    EXPECT_EQ(read, named) << "reply kinds of procedures.tsv and of this test differ";
}

TEST(Contract, TheIndexUsesEveryProcedureOfTheContract) {
    std::set<std::string> used;
    for (const OperationInfo& op : OperationIndex()) used.insert(std::string(op.procedure));
    for (const auto& [procedure, p] : ContractProcedures())
        EXPECT_TRUE(used.count(procedure)) << procedure << " has no operation";
}

}  // namespace
}  // namespace spire::testing
