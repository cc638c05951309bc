#pragma once
// The wire contract in docs/contract as the client's tests read it: the procedures with their
// parameters, and the golden replies the game service's tests check its replies against.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace spire::testing {

struct ContractParameter {
    std::string name;
    std::string kind;  // "text", "int32", "int64"
};

struct ContractProcedure {
    std::vector<ContractParameter> parameters;  // in the order sent
    std::string reply;                          // golden reply kind, "empty" for no row
};

inline std::string ReadContractFile(const std::string& file) {
    std::ifstream in(std::string(SPIRE_CONTRACT_DIR) + "/" + file, std::ios::binary);
    EXPECT_TRUE(in) << "docs/contract/" << file << " is missing";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// procedures.tsv by procedure name.
inline std::map<std::string, ContractProcedure> ContractProcedures() {
    std::map<std::string, ContractProcedure> procedures;
    std::istringstream lines(ReadContractFile("procedures.tsv"));
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name, parameters, reply;
        if (!std::getline(fields, name, '\t') || !std::getline(fields, parameters, '\t') ||
            !std::getline(fields, reply)) {
            ADD_FAILURE() << "procedures.tsv: not three fields: " << line;
            continue;
        }
        ContractProcedure& p = procedures[name];
        p.reply = reply;
        std::istringstream words(parameters == "-" ? "" : parameters);
        for (std::string word; words >> word;) {
            const size_t colon = word.find(':');
            p.parameters.push_back({word.substr(0, colon), word.substr(colon + 1)});
        }
    }
    return procedures;
}

}  // namespace spire::testing
