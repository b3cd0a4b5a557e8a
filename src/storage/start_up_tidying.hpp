#pragma once
// What start-up does to the storage folder before anything reads it: narrows the base
// folder to its owner, removes temporary files that a write cut short (a crash, a kill)
// left behind, and brings the macro and script indexes back in line with their item
// files, then undoes an import that a crash cut short. Each step prints what it changed
// on standard error and never stops start-up.

namespace dovrenik::start_up_tidying {

void tidy_storage();

}  // namespace dovrenik::start_up_tidying
