// The service's allow-list against the wire contract of docs/contract/procedures.tsv.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "contract_files.h"
#include "gameservice/procedures.h"

namespace spire::gameservice::test {
namespace {

// The names must match the kind words in procedures.tsv, since the test compares the two as
// strings.
std::string KindName(ParamKind kind) {
    switch (kind) {
        case ParamKind::Text:
            return "text";
        case ParamKind::Int32:
            return "int32";
        case ParamKind::Int64:
            return "int64";
    }
    // Reached only by a kind without a case above; "?" then fails the comparison with the
    // contract.
    return "?";
}

// Checks both directions: the first loop looks up each contract line on the allow-list, and the
// second finds allow-list entries the contract never named.
TEST(Contract, TheAllowListHasEveryProcedureWithItsParameterKinds) {
    const std::vector<ContractProcedure> contract = ContractProcedures();
    // An unreadable file gives an empty list, so stopping here reports that once rather than once
    // per allow-list entry.
    ASSERT_FALSE(contract.empty());
    std::set<std::string> named;
    for (const ContractProcedure& p : contract) {
        SCOPED_TRACE(p.name);
        EXPECT_TRUE(named.insert(p.name).second) << "listed twice";
        const ProcedureEntry* entry = FindProcedure(p.name);
        ASSERT_NE(entry, nullptr) << "not on the allow-list";
        std::vector<std::string> kinds;
        for (ParamKind kind : entry->params) kinds.push_back(KindName(kind));
        EXPECT_EQ(kinds, p.kinds);
        EXPECT_NE(entry->handler, nullptr) << "no handler";
        EXPECT_TRUE(std::filesystem::exists(ContractPath("replies/" + p.reply + ".xml")))
            << "no golden reply " << p.reply;
    }
    for (const ProcedureEntry& entry : Procedures())
        EXPECT_TRUE(named.count(std::string(entry.name)))
            << entry.name << " is not in the contract";
}

}  // namespace
}  // namespace spire::gameservice::test
