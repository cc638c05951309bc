#pragma once
// The wire contract in docs/contract as the service's tests read it: the procedures with their
// parameter kinds, and the golden replies. The client's tests read the same files with their
// own code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace spire::gameservice::test {

struct ContractProcedure {
    std::string name;
    std::vector<std::string> kinds;  // "text", "int32", "int64" in the order sent
    std::string reply;               // the golden reply's kind, "empty" for no row
};

inline std::string ContractPath(const std::string& file) {
    return std::string(SPIRE_CONTRACT_DIR) + "/" + file;
}

inline std::string ReadContractFile(const std::string& file) {
    std::ifstream in(ContractPath(file), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// procedures.tsv without its comment lines; a malformed line fails the calling test.
inline std::vector<ContractProcedure> ContractProcedures() {
    std::vector<ContractProcedure> procedures;
    std::istringstream lines(ReadContractFile("procedures.tsv"));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        ContractProcedure p;
        std::string params;
        if (!std::getline(fields, p.name, '\t') || !std::getline(fields, params, '\t') ||
            !std::getline(fields, p.reply)) {
            ADD_FAILURE() << "procedures.tsv: not three fields: " << line;
            continue;
        }
        std::istringstream words(params == "-" ? "" : params);
        for (std::string word; words >> word;) p.kinds.push_back(word.substr(word.find(':') + 1));
        procedures.push_back(std::move(p));
    }
    return procedures;
}

// Compares a reply body with the golden reply replies/KIND.xml. With SPIRE_WRITE_GOLDENS set in
// the environment the body is written there instead (after a change of the reply on purpose).
inline void ExpectGoldenReply(const std::string& kind, const std::string& body) {
    const std::string file = "replies/" + kind + ".xml";
    if (std::getenv("SPIRE_WRITE_GOLDENS")) {
        std::ofstream(ContractPath(file), std::ios::binary) << body;
        return;
    }
    EXPECT_EQ(body, ReadContractFile(file)) << "the reply differs from docs/contract/" << file;
}

}  // namespace spire::gameservice::test
