#pragma once
// Runs one ServiceWorker operation from command-line arguments and turns what it returned into a
// table. Arguments are already checked against the operation index.
#include <string>
#include <vector>

#include "service/operation_index.h"

namespace spire::call {

struct Table {
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
};

struct Outcome {
    std::string note;  // what happened, for operations without records
    std::vector<Table> tables;
    // The operation always answers with a record (a sign-in, a stats read): none means the
    // service refused or did not answer.
    bool recordExpected = false;
};

// Throws ParseError for a reply the client cannot read, std::invalid_argument for an argument of
// the wrong form. Needs a current Engine (routines run on it).
Outcome RunOperation(const OperationInfo& op, const std::vector<std::string>& args);

}  // namespace spire::call
