#pragma once
// What executing a statement or a statement list gives when it did not fail.

#include "common/result.hpp"

namespace dovrenik {

enum class ExecFlow {
    Normal,   // go on with the next statement
    Break,    // a BREAK is looking for its LOOP
    Stopped,  // the run's stop flag was seen
};

// A failure carries the Japanese text that begins with the statement's keyword.
using ExecResult = Result<ExecFlow>;

}  // namespace dovrenik
