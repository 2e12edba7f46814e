// tarvelo-lint's output: "file:line: error: message" lines and a one-line summary, the form editors and CI
// understand, or the same as JSON.
#pragma once

#include <ostream>

#include "tools/lint/PackageLinter.h"

void WriteTextReport(const LintResult& result, std::ostream& out);
void WriteJsonReport(const LintResult& result, std::ostream& out);
